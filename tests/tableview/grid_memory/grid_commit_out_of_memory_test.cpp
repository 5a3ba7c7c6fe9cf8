// The grid's in-place edit when memory runs out inside a commit: hiding the focused edit moves the
// focus, and the edit's kill-focus handler reads its text again while the commit is under way.
// When that allocation fails, the next edits must still be committed. The allocation fails here on
// demand (support/failing_new.h), armed when the edit loses the focus.
#include <new>

#include "support/failing_new.h"
#include "tests/tableview/grid/grid_fixture.h"

namespace gridtest {
namespace {

// The edit's procedure under the grid's own (the alias), and whether its next loss of the focus
// arms the failing allocation.
WNDPROC editProc = nullptr;
bool failAtKillFocus = false;

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KILLFOCUS && failAtKillFocus) {
    failAtKillFocus = false;
    failing_new::countdown = 0;
  }
  return CallWindowProcW(editProc, hwnd, msg, wParam, lParam);
}

class GridCommitOutOfMemory : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    WNDCLASSEXW edit{};
    if (!::GetClassInfoExW(nullptr, WC_EDITW, &edit)) GTEST_SKIP() << "the platform has no edit control";
    Build(3, 50, 100);
    grid->editable = true;
  }
  HWND Edit() const { return pane()->InPlaceControl() ? pane()->InPlaceControl()->Handle() : nullptr; }
};

TEST_F(GridCommitOutOfMemory, AFailedCommitLeavesTheGridCommittingTheNextEdits) {
  pane()->StartEditAt(4, 0);
  ASSERT_TRUE(pane()->IsEditing());
  ASSERT_EQ(::GetFocus(), Edit());
  ::SetWindowTextW(Edit(), L"12");
  editProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(Edit(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc)));
  ASSERT_NE(editProc, nullptr);
  failAtKillFocus = true;
  bool failed = false;
  try {
    grid->OnKeyDown(VK_TAB, 1, 0);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  const bool armed = !failAtKillFocus;
  failing_new::countdown = -1;
  failAtKillFocus = false;
  ASSERT_TRUE(armed) << "the edit did not lose the focus in the commit";
  ASSERT_TRUE(failed) << "the allocation in the edit's kill-focus handler did not fail";
  pl::automation::RunUntilIdle();
  // The commit that failed reported nothing and left the edit open.
  ASSERT_TRUE(pane()->IsEditing());
  EXPECT_TRUE(client.edits.empty());

  // Tab again commits it; the next edit is committed with its text too.
  EXPECT_TRUE(grid->OnKeyDown(VK_TAB, 1, 0));
  EXPECT_FALSE(pane()->IsEditing());
  ASSERT_EQ(client.edits.size(), 1u);
  EXPECT_EQ(client.edits[0].first, TableView::MakeCellAddress(1, 5));
  EXPECT_EQ(client.edits[0].second, L"12");
  pane()->StartEditAt(5, 1);
  ASSERT_TRUE(pane()->IsEditing());
  ::SetWindowTextW(Edit(), L"34");
  EXPECT_TRUE(grid->OnKeyDown(VK_TAB, 1, 0));
  EXPECT_FALSE(pane()->IsEditing());
  ASSERT_EQ(client.edits.size(), 2u);
  EXPECT_EQ(client.edits[1].first, TableView::MakeCellAddress(2, 6));
  EXPECT_EQ(client.edits[1].second, L"34");
}

}  // namespace
}  // namespace gridtest
