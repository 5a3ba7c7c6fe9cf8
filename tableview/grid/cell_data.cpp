// Cell values of the in-place controls.
#include "tableview/grid/cell_data.h"

#include <locale>
#include <sstream>
#include <string>

#include <windows.h>

namespace TVF_Grid {

CellData::~CellData() = default;

void TVF_CellUint32Data::SetValue(int32_t value) {
  value_ = value;
  text_ = ORV::String(std::to_wstring(value).c_str());
}

int32_t ParseCellInteger(const ORV::String& text) {
  int32_t value = static_cast<int32_t>(0x80000001u);
  std::string narrow;
  const int length = static_cast<int>(text.Length());
  if (length > 0) {
    const int n = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), length, nullptr, 0, nullptr, nullptr);
    if (n > 0) {
      narrow.resize(static_cast<size_t>(n));
      ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), length, narrow.data(), n, nullptr, nullptr);
    }
  }
  std::istringstream in(narrow);
  in.imbue(std::locale::classic());
  // A failed extraction keeps the start value: the standard library stores 0 for a text that is
  // no number (and the limit for one out of range), which would read as channel 0.
  int32_t read = 0;
  if (in >> read) value = read;
  return value;
}

}  // namespace TVF_Grid
