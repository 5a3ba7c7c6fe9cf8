// Feeds arbitrary text to the main job's --views parser and checks what must always hold: a list
// it takes is "none" (no views) or the names of distinct views that, joined by commas, give the
// text back exactly, and every file name those views write is one the output folder recognises as
// a view output; a list it refuses has a message and no views.
//
// Input: the text of the option.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mainjob/view_outputs.h"

using namespace quellmar::mainjob;

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}
const char* Word(JobView v) {
  switch (v) {
    case JobView::kData: return "data";
    case JobView::kAnalysis: return "analysis";
    case JobView::kClassifier: return "classifier";
    case JobView::kTable: return "table";
  }
  return "";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<JobView> views = {JobView::kAnalysis};
  std::string error;
  if (!ParseViewList(text, &views, &error)) {
    Check(!error.empty());
    Check(views.empty());
    return 0;
  }
  Check(error.empty());
  if (text == "none") {
    Check(views.empty());
    return 0;
  }
  std::string joined;
  std::set<JobView> seen;
  for (JobView v : views) {
    Check(seen.insert(v).second);
    joined += (joined.empty() ? "" : ",") + std::string(Word(v));
  }
  Check(joined == text);
  for (long group : {0L, 1L, 2147483647L})
    for (const std::string& name : ViewOutputNames(views, group)) Check(IsViewOutputName(name));
  return 0;
}
