#include "tabulon/sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <system_error>

namespace quellmar::tabulon {

bool Sheet::Set(int32_t row, int32_t column, std::wstring text, bool asValue) {
  if (!InSheet(row, column)) return false;
  if (text.empty()) {
    cells_.erase({row, column});
    return true;
  }
  Cell c;
  c.number = asValue && ParseNumber(text, &c.value);
  c.text = std::move(text);
  const std::pair<int32_t, int32_t> at{row, column};
  // A sheet is mostly filled in row and column order: a cell after the last one goes at the end
  // without a search.
  if (cells_.empty() || cells_.rbegin()->first < at)
    cells_.emplace_hint(cells_.end(), at, std::move(c));
  else
    cells_.insert_or_assign(at, std::move(c));
  return true;
}

const Cell* Sheet::Get(int32_t row, int32_t column) const {
  auto it = cells_.find({row, column});
  return it == cells_.end() ? nullptr : &it->second;
}

Range Sheet::UsedRange() const {
  Range r;
  if (cells_.empty()) return r;
  r.empty = false;
  r.firstRow = cells_.begin()->first.first;
  r.lastRow = cells_.rbegin()->first.first;
  r.firstColumn = kColumns;
  r.lastColumn = -1;
  for (auto& [at, cell] : cells_) {
    r.firstColumn = std::min(r.firstColumn, at.second);
    r.lastColumn = std::max(r.lastColumn, at.second);
  }
  return r;
}

namespace {

// The classic locale's stream reading of a number: blanks, the number, blanks, nothing else.
bool StreamNumber(const std::wstring& text, double* value) {
  std::string narrow;
  for (wchar_t c : text) {
    if (c > 0x7F) return false;
    narrow.push_back(static_cast<char>(c));
  }
  std::istringstream in(narrow);
  in.imbue(std::locale::classic());
  double v = 0;
  in >> std::ws >> v;
  if (in.fail()) return false;
  in >> std::ws;
  if (!in.eof()) return false;
  if (!std::isfinite(v)) return false;
  if (value) *value = v;
  return true;
}

bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

}  // namespace

bool ParseNumber(const std::wstring& text, double* value) {
  // What the stream reads, read by std::from_chars: the same numbers, correctly rounded both
  // ways. A '+' sign, which from_chars does not take, and a number beyond a double's range, which
  // the stream takes where it underflows, are left to the stream.
  size_t first = 0, end = text.size();
  while (first < end && IsBlank(text[first])) ++first;
  while (end > first && IsBlank(text[end - 1])) --end;
  char narrow[64];
  if (end - first >= sizeof narrow || first == end || text[first] == L'+') return StreamNumber(text, value);
  for (size_t i = first; i < end; ++i) {
    if (text[i] > 0x7F) return false;
    narrow[i - first] = static_cast<char>(text[i]);
  }
  const char* const last = narrow + (end - first);
  double v = 0;
  const std::from_chars_result r = std::from_chars(narrow, last, v);
  if (r.ec == std::errc::result_out_of_range) return StreamNumber(text, value);
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return false;
  if (value) *value = v;
  return true;
}

std::string ToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool FromUtf8(const char* data, size_t size, std::wstring* out) {
  std::wstring text;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  size_t i = 0;
  while (i < size) {
    const uint8_t b = p[i];
    uint32_t c;
    size_t n;
    if (b < 0x80) {
      c = b;
      n = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      c = b & 0x1F;
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      c = b & 0x0F;
      n = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      c = b & 0x07;
      n = 4;
    } else {
      return false;
    }
    if (size - i < n) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
      return false;
    text.push_back(static_cast<wchar_t>(c));
    i += n;
  }
  *out = std::move(text);
  return true;
}

namespace {

constexpr char kMagic[4] = {'T', 'B', 'L', 'N'};
constexpr uint32_t kVersion = 1;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::vector<uint8_t> EncodeSheet(const Sheet& sheet) {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  Put32(out, kVersion);
  Put32(out, static_cast<uint32_t>(sheet.size()));
  for (auto& [at, cell] : sheet.cells()) {
    const std::string text = ToUtf8(cell.text);
    Put32(out, static_cast<uint32_t>(at.first));
    Put32(out, static_cast<uint32_t>(at.second));
    out.push_back(cell.number ? 1 : 0);
    Put32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
  }
  return out;
}

bool DecodeSheet(const uint8_t* data, size_t size, Sheet* out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "Tabulon stream: " + why;
    return false;
  };
  if (size < 12 || std::memcmp(data, kMagic, 4) != 0) return fail("not a worksheet");
  if (Get32(data + 4) != kVersion) return fail("version " + std::to_string(Get32(data + 4)) + " is not known");
  const uint32_t count = Get32(data + 8);
  size_t at = 12;
  // Every cell takes at least 14 bytes: a count beyond the bytes left is refused before any
  // cell is read.
  if (count > (size - at) / 14) return fail("the cell count exceeds the stream");
  Sheet sheet;
  bool first = true;
  std::pair<int32_t, int32_t> last{0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    if (size - at < 13) return fail("a cell is cut short");
    const int32_t row = static_cast<int32_t>(Get32(data + at));
    const int32_t column = static_cast<int32_t>(Get32(data + at + 4));
    const uint8_t kind = data[at + 8];
    const uint32_t length = Get32(data + at + 9);
    at += 13;
    if (!Sheet::InSheet(row, column)) return fail("a cell lies outside the sheet");
    const std::pair<int32_t, int32_t> here{row, column};
    if (!first && !(last < here)) return fail("the cells are not in row and column order");
    if (kind > 1) return fail("a cell has an unknown kind");
    if (length == 0) return fail("a cell has no text");
    if (length > size - at) return fail("a cell's text exceeds the stream");
    std::wstring text;
    if (!FromUtf8(reinterpret_cast<const char*>(data + at), length, &text)) return fail("a cell's text is not UTF-8");
    at += length;
    double value = 0;
    if (kind == 1 && !ParseNumber(text, &value)) return fail("a number cell's text is not a number");
    sheet.Set(row, column, std::move(text), kind == 1);
    first = false;
    last = here;
  }
  if (at != size) return fail("bytes follow the last cell");
  *out = std::move(sheet);
  return true;
}

std::string DelimitedText(const Sheet& sheet, wchar_t separator) {
  const Range r = sheet.UsedRange();
  std::string out;
  if (r.empty) return out;
  const std::string sep = ToUtf8(std::wstring(1, separator));
  const wchar_t special[] = {separator, L'"', L'\r', L'\n', 0};
  // Each field is appended where it goes (a field of ASCII text byte by byte).
  auto field = [&](const std::wstring& text) {
    const bool quote = text.find_first_of(special) != std::wstring::npos;
    if (quote) {
      std::wstring q = L"\"";
      for (wchar_t c : text) {
        if (c == L'"') q.push_back(L'"');
        q.push_back(c);
      }
      q.push_back(L'"');
      out += ToUtf8(q);
      return;
    }
    const size_t at = out.size();
    out.resize(at + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      if (static_cast<uint32_t>(text[i]) >= 0x80) {
        out.resize(at);
        out += ToUtf8(text);
        return;
      }
      out[at + i] = static_cast<char>(text[i]);
    }
  };
  auto it = sheet.cells().begin();
  for (int32_t row = 0; row <= r.lastRow; ++row) {
    int32_t next = 0;  // the next column to write
    while (it != sheet.cells().end() && it->first.first == row) {
      for (; next < it->first.second; ++next)
        if (next > 0) out += sep;
      if (next > 0) out += sep;
      field(it->second.text);
      ++next;
      ++it;
    }
    for (; next <= r.lastColumn; ++next)
      if (next > 0) out += sep;
    out += "\r\n";
  }
  return out;
}

bool SaveDelimited(const Sheet& sheet, const std::string& path, wchar_t separator, std::string* error) {
  return SaveText(DelimitedText(sheet, separator), path, error);
}

bool SaveText(const std::string& text, const std::string& path, std::string* error) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  fs::path temp = target;
  temp += ".partial";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      if (error) *error = "cannot write " + temp.string();
      return false;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      if (error) *error = "cannot write " + temp.string();
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    if (error) *error = "cannot replace " + path + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace quellmar::tabulon
