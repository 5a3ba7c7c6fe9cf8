// The file dialogs under the automation script, and the documents folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pl/automation_ui.h"
#include "pl/com.h"
#include "pl/commdlg.h"
#include "pl/shlobj.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace pl::automation;

std::vector<std::wstring>& Failures() {
  static std::vector<std::wstring> f;
  return f;
}

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Failures().clear();
    SetFailureHandler([](const wchar_t* m) { Failures().push_back(m); });
    ClearFileDialogAnswers();
    ClearShownFileDialogs();
    dir = fs::path(testenv::TempDir()) / "files";
    fs::create_directories(dir);
    buf[0] = 0;
    ofn = OPENFILENAMEW{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = L"Text (*.txt)\0*.txt\0CSV (*.csv)\0*.csv\0";
    ofn.lpstrFile = buf;
    ofn.nMaxFile = 1024;
    ofn.lpstrInitialDir = dirText.c_str();
    ofn.lpstrDefExt = L"txt";
    ofn.lpstrTitle = L"Export table";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  }
  void TearDown() override { SetFailureHandler(nullptr); }
  fs::path dir;
  std::wstring dirText = (fs::path(testenv::TempDir()) / "files").wstring();
  wchar_t buf[1024];
  OPENFILENAMEW ofn{};
};

TEST_F(FileDialogTest, SaveAnswersTheScriptedPathWithItsParts) {
  struct Case {
    const wchar_t* answer;
    std::wstring path;
  } cases[] = {
      {L"table", dirText + L"/table.txt"},          // the default extension
      {L"table.csv", dirText + L"/table.csv"},      // an extension of its own
      {L"sub/../t2", dirText + L"/t2.txt"},         // taken in the initial folder
  };
  for (const Case& c : cases) {
    PushFileDialogAnswer(c.answer, L"Export");
    ASSERT_TRUE(GetSaveFileNameW(&ofn)) << testing::PrintToString(std::wstring(c.answer));
    EXPECT_EQ(std::wstring(buf), c.path);
    EXPECT_EQ(std::wstring(buf + ofn.nFileOffset), fs::path(c.path).filename().wstring());
    EXPECT_EQ(std::wstring(buf + ofn.nFileExtension), fs::path(c.path).extension().wstring().substr(1));
    EXPECT_EQ(ofn.nFilterIndex, 1u);
  }
  ASSERT_EQ(ShownFileDialogs().size(), 3u);
  EXPECT_TRUE(ShownFileDialogs()[0].save);
  EXPECT_EQ(ShownFileDialogs()[0].title, L"Export table");
  EXPECT_EQ(ShownFileDialogs()[0].filter, L"Text (*.txt)|*.txt|CSV (*.csv)|*.csv");
  EXPECT_EQ(ShownFileDialogs()[0].initialDir, dirText);
  EXPECT_TRUE(Failures().empty());
}

TEST_F(FileDialogTest, ExistingFileIsConfirmedBeforeItIsReplaced) {
  std::ofstream(dir / "old.txt") << "x";
  struct Case {
    int answer;
    BOOL result;
  } cases[] = {{IDYES, TRUE}, {IDNO, FALSE}};
  for (const Case& c : cases) {
    PushFileDialogAnswer(L"old.txt");
    PushMessageBoxAnswer(c.answer, L"old.txt already exists");
    EXPECT_EQ(GetSaveFileNameW(&ofn), c.result);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(PendingMessageBoxAnswers(), 0);
  }
  EXPECT_TRUE(Failures().empty());
}

TEST_F(FileDialogTest, CancelUnansweredAndImpossibleAnswers) {
  struct Case {
    std::function<void()> push;
    DWORD flags;
    bool save;
    const wchar_t* message;  // null: no failure
  } cases[] = {
      {[] { PushFileDialogCancel(); }, 0, true, nullptr},
      {[] {}, 0, true, L"unanswered file dialog"},
      {[] { PushFileDialogAnswer(L"x", L"Import"); }, 0, true, L"expected title \"Import\""},
      {[] { PushFileDialogAnswer(L"missing.txt"); }, OFN_FILEMUSTEXIST, false, L"does not exist"},
      {[] { PushFileDialogAnswer(L"nowhere/a.txt"); }, OFN_PATHMUSTEXIST, true, L"does not exist"},
  };
  for (const Case& c : cases) {
    Failures().clear();
    c.push();
    ofn.Flags = c.flags;
    EXPECT_FALSE(c.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn));
    if (c.message) {
      ASSERT_EQ(Failures().size(), 1u);
      EXPECT_NE(Failures()[0].find(c.message), std::wstring::npos) << testing::PrintToString(Failures()[0]);
      EXPECT_NE(Failures()[0].find(L"Export table"), std::wstring::npos);
    } else {
      EXPECT_TRUE(Failures().empty());
    }
  }
}

TEST_F(FileDialogTest, LongPathsAndSmallBuffers) {
  std::wstring longName(300, L'n');
  PushFileDialogAnswer(longName.c_str());
  std::wstring big(2048, L'\0');
  ofn.lpstrFile = big.data();
  ofn.nMaxFile = 2048;
  ofn.Flags = 0;
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::wstring(big.c_str()), dirText + L"/" + longName + L".txt");
  PushFileDialogAnswer(L"table");
  ofn.lpstrFile = buf;
  ofn.nMaxFile = 8;
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_EQ(static_cast<size_t>(buf[0]), dirText.size() + 11);  // what it needs, with the NUL
  ofn.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST(DocumentsFolder, FromTheEnvironmentOrUnderHome) {
  std::string temp = testenv::TempDir();
  const char* oldX = std::getenv("XDG_DOCUMENTS_DIR");
  const char* oldH = std::getenv("HOME");
  std::string keepX = oldX ? oldX : "", keepH = oldH ? oldH : "";
  struct Case {
    const char* xdg;  // null: unset
    std::string want;
  } cases[] = {{nullptr, temp + "/Documents"}, {"/nonexistent-docs", "/nonexistent-docs"}, {"", temp + "/Documents"}};
  setenv("HOME", temp.c_str(), 1);
  for (const Case& c : cases) {
    if (c.xdg) setenv("XDG_DOCUMENTS_DIR", c.xdg, 1);
    else unsetenv("XDG_DOCUMENTS_DIR");
    fs::remove_all(temp + "/Documents");
    std::wstring want(c.want.begin(), c.want.end());
    wchar_t path[MAX_PATH];
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), E_FAIL);  // not there
    if (c.want.rfind("/nonexistent", 0) == 0) continue;
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
    EXPECT_EQ(std::wstring(path), want);
    EXPECT_TRUE(fs::is_directory(c.want));
    LPWSTR known = nullptr;
    EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &known), S_OK);
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(std::wstring(known), want);
    CoTaskMemFree(known);
  }
  wchar_t path[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x001a, nullptr, 0, path), E_INVALIDARG);
  setenv("HOME", keepH.c_str(), 1);
  if (oldX) setenv("XDG_DOCUMENTS_DIR", keepX.c_str(), 1);
  else unsetenv("XDG_DOCUMENTS_DIR");
}

}  // namespace
