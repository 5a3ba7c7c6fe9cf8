/*
 * Keeps a sparse grid of cell texts in sorted vectors and converts it to and from a byte stream,
 * and to delimited text files. Writes go through Set, which keeps rows sorted by index, entries
 * sorted by column and no row without entries; lookups, the used range and both output forms rely
 * on that. Character data sits in one pool per row, addressed by offset and length, so an entry
 * can only be read together with its own row. DecodeSheet checks the bytes and rebuilds a sheet
 * through Set, while EncodeSheet and DelimitedText walk the rows directly.
 */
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

// Appends the text to the end of the row's pool and points the entry at it. The entry's previous
// bytes stay where they are, so the caller must have added them to r.unused beforehand, while the
// old length and width are still in the entry.
void Sheet::Store(Row& r, Entry& e, const std::wstring& text) {
  e.offset = static_cast<uint32_t>(r.pool.size());
  e.length = static_cast<uint32_t>(text.size());
  e.wide = false;
  for (wchar_t c : text)
    if (static_cast<uint32_t>(c) >= 0x80) {
      e.wide = true;
      break;
    }
  if (e.wide) {
    r.pool.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  } else {
    const size_t at = r.pool.size();
    r.pool.resize(at + text.size());
    for (size_t i = 0; i < text.size(); ++i) r.pool[at + i] = static_cast<char>(text[i]);
  }
}

// The length counts characters, not bytes, so a wide text spans length * sizeof(wchar_t) bytes of
// the pool. Those bytes can start at any offset after one-byte texts, which is why they are copied
// with memcpy and not read through a wchar_t pointer.
std::wstring Sheet::TextOf(const Row& r, const Entry& e) {
  std::wstring text(e.length, L'\0');
  if (e.wide)
    std::memcpy(text.data(), r.pool.data() + e.offset, e.length * sizeof(wchar_t));
  else
    for (size_t i = 0; i < e.length; ++i) text[i] = static_cast<unsigned char>(r.pool[e.offset + i]);
  return text;
}

namespace {

size_t PoolBytes(bool wide, uint32_t length) { return wide ? size_t(length) * sizeof(wchar_t) : length; }

}  // namespace

// Finds or makes the row, then the entry, and stores the text. Emptying a cell that does not exist
// succeeds and creates nothing. Any write may move rows and entries, so pointers obtained from
// Find do not outlive it.
bool Sheet::Set(int32_t row, int32_t column, std::wstring text, bool asValue) {
  if (!InSheet(row, column)) return false;
  // A sheet is mostly filled in row and column order: a cell after the last one goes at the end
  // without a search.
  auto rowAt = rows_.end();
  if (rows_.empty() || rows_.back().index < row) {
    if (text.empty()) return true;
    rows_.emplace_back().index = row;
    rowAt = rows_.end() - 1;
  } else {
    rowAt = std::lower_bound(rows_.begin(), rows_.end(), row, [](const Row& r, int32_t i) { return r.index < i; });
    if (rowAt == rows_.end() || rowAt->index != row) {
      if (text.empty()) return true;
      rowAt = rows_.insert(rowAt, Row{});
      rowAt->index = row;
    }
  }
  Row& r = *rowAt;
  auto cellAt = r.entries.end();
  if (!r.entries.empty() && r.entries.back().column >= column)
    cellAt = std::lower_bound(r.entries.begin(), r.entries.end(), column,
                              [](const Entry& e, int32_t c) { return e.column < c; });
  const bool present = cellAt != r.entries.end() && cellAt->column == column;
  // Counted before the entry is erased or overwritten, as its old length is lost afterwards.
  if (present) r.unused += PoolBytes(cellAt->wide, cellAt->length);
  if (text.empty()) {
    if (present) {
      r.entries.erase(cellAt);
      --size_;
      // A row must not stay behind without entries: UsedRange calls front() and back() on each
      // row's entries unchecked.
      if (r.entries.empty()) rows_.erase(rowAt);
    }
    return true;
  }
  if (!present) {
    cellAt = r.entries.insert(cellAt, Entry{});
    cellAt->column = column;
    ++size_;
  }
  Entry& e = *cellAt;
  e.value = 0;
  // A text that does not parse is still stored, as plain text with the value 0, and Set returns
  // true.
  e.number = asValue && ParseNumber(text, &e.value);
  Store(r, e, text);
  // Texts written over are dropped from the pool once they take more of it than the live ones.
  if (r.unused > r.pool.size() / 2) {
    Row packed;
    packed.index = r.index;
    packed.entries = r.entries;
    // TextOf reads through the copied entry's old offset into r before Store replaces that offset
    // with one in the new pool. The new row starts with unused at 0.
    for (Entry& p : packed.entries) Store(packed, p, TextOf(r, p));
    r = std::move(packed);
  }
  return true;
}

// Two binary searches, first by row and then by column. On a miss *in is left as it was; on a hit
// it gives the row whose pool holds the entry's text.
const Sheet::Entry* Sheet::Find(int32_t row, int32_t column, const Row** in) const {
  auto rowAt = std::lower_bound(rows_.begin(), rows_.end(), row, [](const Row& r, int32_t i) { return r.index < i; });
  if (rowAt == rows_.end() || rowAt->index != row) return nullptr;
  auto cellAt = std::lower_bound(rowAt->entries.begin(), rowAt->entries.end(), column,
                                 [](const Entry& e, int32_t c) { return e.column < c; });
  if (cellAt == rowAt->entries.end() || cellAt->column != column) return nullptr;
  if (in) *in = &*rowAt;
  return &*cellAt;
}

std::optional<Cell> Sheet::Get(int32_t row, int32_t column) const {
  const Row* in = nullptr;
  const Entry* e = Find(row, column, &in);
  if (!e) return std::nullopt;
  return CellOf(*in, *e);
}

// Rows are sorted, so the first and last give the row bounds, but columns need a pass over the
// rows, looking only at each one's first and last entry. The starting values lie just outside the
// valid columns, so the first row replaces both.
Range Sheet::UsedRange() const {
  Range r;
  if (rows_.empty()) return r;
  r.empty = false;
  r.firstRow = rows_.front().index;
  r.lastRow = rows_.back().index;
  r.firstColumn = kColumns;
  r.lastColumn = -1;
  for (const Row& row : rows_) {
    r.firstColumn = std::min(r.firstColumn, row.entries.front().column);
    r.lastColumn = std::max(r.lastColumn, row.entries.back().column);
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
  // Keeps the decimal point a '.' whatever the global locale is.
  in.imbue(std::locale::classic());
  double v = 0;
  in >> std::ws >> v;
  if (in.fail()) return false;
  in >> std::ws;
  // Only the end of the text is tested, because skipping blanks when the stream is already at its
  // end may set the fail state for a valid number.
  if (!in.eof()) return false;
  if (!std::isfinite(v)) return false;
  if (value) *value = v;
  return true;
}

bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

}  // namespace

// On failure *value is left untouched, and value may be null when only the answer matters. For "
// 12.5 " the blanks are trimmed to the four characters "12.5", which from_chars must consume
// completely; "1 2" stops after the "1" and is refused.
bool ParseNumber(const std::wstring& text, double* value) {
  // What the stream reads, read by std::from_chars: the same numbers, correctly rounded both
  // ways. A '+' sign, which from_chars does not take, and a number beyond a double's range, which
  // the stream takes where it underflows, are left to the stream.
  size_t first = 0, end = text.size();
  while (first < end && IsBlank(text[first])) ++first;
  while (end > first && IsBlank(text[end - 1])) --end;
  char narrow[64];
  // The buffer takes at most 63 characters; longer numbers go to the stream, which has no such
  // limit. An empty or blank text goes there too and fails.
  if (end - first >= sizeof narrow || first == end || text[first] == L'+') return StreamNumber(text, value);
  for (size_t i = first; i < end; ++i) {
    if (text[i] > 0x7F) return false;
    narrow[i - first] = static_cast<char>(text[i]);
  }
  const char* const last = narrow + (end - first);
  double v = 0;
  const std::from_chars_result r = std::from_chars(narrow, last, v);
  if (r.ec == std::errc::result_out_of_range) return StreamNumber(text, value);
  // from_chars also accepts "inf" and "nan", so the finite check is what keeps them from becoming
  // number cells.
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return false;
  if (value) *value = v;
  return true;
}

// Takes each wchar_t as one whole code point. U+20AC, for instance, falls in the three-byte branch
// and gives E2 82 AC.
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

// The lead byte gives the sequence length and the first bits, and each continuation byte adds six
// more. C0, C1 and F5 upwards are refused as leads, since they could only start overlong forms or
// values past U+10FFFF. *out is replaced only when all the bytes are good.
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
    // Must come before the continuation bytes are read, or a sequence cut off at the end would be
    // read past the buffer.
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

// Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or more
// would shift into the sign bit.
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Rows and entries are already in the order the decoder demands, so no sorting is needed. The
// numeric value is not written, as decoding parses it again from the text. A number cell "7" at
// row 2, column 1 takes 14 bytes: 02 00 00 00, 01 00 00 00, 01, 01 00 00 00, 37.
std::vector<uint8_t> EncodeSheet(const Sheet& sheet) {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  Put32(out, kVersion);
  Put32(out, static_cast<uint32_t>(sheet.size()));
  for (const Sheet::Row& r : sheet.rows_)
    for (const Sheet::Entry& e : r.entries) {
      Put32(out, static_cast<uint32_t>(r.index));
      Put32(out, static_cast<uint32_t>(e.column));
      out.push_back(e.number ? 1 : 0);
      // An ASCII text is its own UTF-8.
      const std::string wide = e.wide ? ToUtf8(Sheet::TextOf(r, e)) : std::string();
      const char* text = e.wide ? wide.data() : r.pool.data() + e.offset;
      const size_t length = e.wide ? wide.size() : e.length;
      Put32(out, static_cast<uint32_t>(length));
      out.insert(out.end(), text, text + length);
    }
  return out;
}

// Builds a local sheet and moves it to *out only after the last check. Throughout, at never
// exceeds size, so size - at cannot wrap around.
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
    // Stored values of 0x80000000 and above turn negative in the cast and are refused here as
    // well.
    if (!Sheet::InSheet(row, column)) return fail("a cell lies outside the sheet");
    const std::pair<int32_t, int32_t> here{row, column};
    // The strict comparison also refuses a cell given twice, which would otherwise overwrite the
    // first. It also means each Set below appends without a search.
    if (!first && !(last < here)) return fail("the cells are not in row and column order");
    if (kind > 1) return fail("a cell has an unknown kind");
    // Set treats an empty text as emptying the cell, so the sheet would end up with fewer cells
    // than the count.
    if (length == 0) return fail("a cell has no text");
    // Compared with the bytes left instead of adding length to at, so a huge length cannot
    // overflow the sum.
    if (length > size - at) return fail("a cell's text exceeds the stream");
    std::wstring text;
    if (!FromUtf8(reinterpret_cast<const char*>(data + at), length, &text)) return fail("a cell's text is not UTF-8");
    at += length;
    double value = 0;
    // Without this check Set would quietly keep the cell as text, and it would encode again with
    // kind 0 instead of 1.
    if (kind == 1 && !ParseNumber(text, &value)) return fail("a number cell's text is not a number");
    sheet.Set(row, column, std::move(text), kind == 1);
    first = false;
    last = here;
  }
  if (at != size) return fail("bytes follow the last cell");
  *out = std::move(sheet);
  return true;
}

// Walks all rows from 0 to the last used one, with `it` advancing only when its row is reached, so
// rows without cells still produce a line of separators. Wide texts go through field and one-byte
// texts through asciiField, which copies straight from the pool.
std::string DelimitedText(const Sheet& sheet, wchar_t separator) {
  const Range r = sheet.UsedRange();
  std::string out;
  if (r.empty) return out;
  const std::string sep = ToUtf8(std::wstring(1, separator));
  // The closing 0 ends the character set for find_first_of.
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
      // The bytes copied so far are dropped and the whole text is converted, as this character
      // needs more than one byte.
      if (static_cast<uint32_t>(text[i]) >= 0x80) {
        out.resize(at);
        out += ToUtf8(text);
        return;
      }
      out[at + i] = static_cast<char>(text[i]);
    }
  };
  // An ASCII text is quoted when it holds the separator (if that is ASCII), a quote or a line break.
  std::string asciiSpecial = "\"\r\n";
  if (static_cast<uint32_t>(separator) < 0x80) asciiSpecial.push_back(static_cast<char>(separator));
  auto asciiField = [&](std::string_view text) {
    if (text.find_first_of(asciiSpecial) == std::string_view::npos) {
      out += text;
      return;
    }
    out.push_back('"');
    for (char c : text) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  };
  auto it = sheet.rows_.begin();
  for (int32_t row = 0; row <= r.lastRow; ++row) {
    int32_t next = 0;  // the next column to write
    if (it != sheet.rows_.end() && it->index == row) {
      for (const Sheet::Entry& e : it->entries) {
        // A separator goes before each column except column 0. With cells a and b in columns 0 and
        // 2 and a last used column of 3, this loop adds one for the empty column 1, the next line
        // one before b, and the loop after the entries one for column 3: "a,,b,".
        for (; next < e.column; ++next)
          if (next > 0) out += sep;
        if (next > 0) out += sep;
        if (e.wide)
          field(Sheet::TextOf(*it, e));
        else
          asciiField(std::string_view(it->pool.data() + e.offset, e.length));
        ++next;
      }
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

// Writes to the target name with ".partial" appended, in the same directory, so the rename need
// not cross file systems. Until the rename succeeds, an existing target keeps its content.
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
    // Closing flushes the buffered bytes, so a write error such as a full disk may show only now;
    // the stream is tested after this and before the rename.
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
    // A separate error code keeps the removal from throwing and leaves ec intact for the message
    // below.
    std::error_code ignored;
    fs::remove(temp, ignored);
    if (error) *error = "cannot replace " + path + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace quellmar::tabulon
