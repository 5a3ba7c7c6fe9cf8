// Reads the table-view manager's column-order record from arbitrary bytes and checks what the
// document relies on: the answer is S_OK, E_FAIL or the version-too-new code; a too-new record
// changes nothing; a damaged one leaves the order empty for the next view to rebuild; a record
// taken lists each column once, writes back as a whole version-2 record (the same bytes when it
// was one) and reads again into the same bytes.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/binstream/binstream.h"
#include "tableview/manager/table_view_mgr.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string Save(TVF_TableViewMgr* manager) {
  std::stringbuf buf;
  ORV::BinOStream out(&buf);
  Check(manager->SaveColumnOrder(0, &out) == S_OK);
  Check(out.good());
  return buf.str();
}

HRESULT Load(TVF_TableViewMgr* manager, const std::string& bytes) {
  std::stringbuf buf(bytes);
  ORV::BinIStream in(&buf);
  return manager->LoadColumnOrder(0, &in);
}

std::string Record(const std::vector<int32_t>& values) {
  std::string bytes;
  for (const int32_t v : values) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string known = Record({2, 3, 2, 0, 1, 110, 120, 130, 1337});
  const std::string input(reinterpret_cast<const char*>(data), size);

  TVF_TableViewMgr* manager = nullptr;
  Check(TVF_TableViewMgr::Create(&manager) == S_OK);
  Check(Load(manager, known) == S_OK);
  const std::vector<int32_t> knownOrder = manager->DisplayOrder();
  const std::vector<int32_t> knownWidths = manager->Widths();

  const HRESULT result = Load(manager, input);
  if (result == TVF_TableViewMgr::kVersionTooNew) {
    Check(manager->DisplayOrder() == knownOrder && manager->Widths() == knownWidths);
  } else if (result == E_FAIL) {
    Check(manager->DisplayOrder().empty() && manager->Widths().empty());
  } else {
    Check(result == S_OK);
    const std::vector<int32_t>& order = manager->DisplayOrder();
    std::vector<int32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) Check(sorted[i] == static_cast<int32_t>(i));
    Check(manager->Widths().empty() || manager->Widths().size() == order.size());
    const std::string written = Save(manager);
    Check(written.size() == 12 + 8 * order.size());
    if (input.size() >= 4 && input[0] == 2 && input[1] == 0 && input[2] == 0 && input[3] == 0)
      Check(input.compare(0, written.size(), written) == 0);
    Check(Load(manager, written) == S_OK);
    Check(Save(manager) == written);
  }
  manager->Release();
  return 0;
}
