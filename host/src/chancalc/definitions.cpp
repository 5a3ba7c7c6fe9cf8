/*
 * Converts calculated channels to and from a little-endian byte stream, and a formula with its
 * units to and from one line of text. The stream is a header of magic, version and count followed
 * by one record per channel, each ending in its settings text. Both decoders check everything
 * before they write to their outputs, so a refused input leaves the caller's values as they were.
 * A change to an encoder needs the same change in its decoder, since fields carry no tags and are
 * told apart by order alone.
 */
#include "chancalc/definitions.h"

#include <set>

#include "pl/utf16.h"

namespace quellmar::chancalc {

namespace {

// Low byte first whatever the machine's own order: 0x1234 is stored as 34 12.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A cursor over borrowed bytes. Each read checks the remaining length first and, when it fails,
// leaves both the position and the output alone.
class Reader {
 public:
  Reader(const uint8_t* bytes, size_t size) : p_(bytes), left_(size) {}
  size_t left() const { return left_; }
  bool U16(uint16_t* v) {
    if (left_ < 2) return false;
    *v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
    Advance(2);
    return true;
  }
  bool U32(uint32_t* v) {
    if (left_ < 4) return false;
    *v = static_cast<uint32_t>(p_[0]) | (static_cast<uint32_t>(p_[1]) << 8) | (static_cast<uint32_t>(p_[2]) << 16) |
         (static_cast<uint32_t>(p_[3]) << 24);
    Advance(4);
    return true;
  }
  bool Bytes(uint8_t* out, size_t n) {
    if (left_ < n) return false;
    for (size_t i = 0; i < n; ++i) out[i] = p_[i];
    Advance(n);
    return true;
  }
  const uint8_t* here() const { return p_; }
  // Does not check n against left_; the caller must have done so, or left_ would wrap round to a
  // huge size.
  void Advance(size_t n) {
    p_ += n;
    left_ -= n;
  }

 private:
  const uint8_t* p_;
  size_t left_;
};

// Replaces the separators and the backslash by two-character escapes, so a raw tab or newline in
// the finished text can only be a field's end.
void Escape(std::wstring& out, std::wstring_view text) {
  for (wchar_t c : text) {
    switch (c) {
      case L'\\': out += L"\\\\"; break;
      case L'\t': out += L"\\t"; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      default: out.push_back(c);
    }
  }
}

// Reads an escaped field up to (not including) `end`; false for a bad escape or a missing end.
bool Field(std::wstring_view text, size_t* at, wchar_t end, std::wstring* out) {
  out->clear();
  size_t i = *at;
  while (i < text.size()) {
    wchar_t c = text[i];
    // The end is tested before the control characters below, since it is itself a tab or a
    // newline. *at moves past it only on success.
    if (c == end) {
      *at = i + 1;
      return true;
    }
    if (c == L'\t' || c == L'\n' || c == L'\r') return false;  // only as escapes inside a field
    if (c == L'\\') {
      // A backslash as the last character has nothing to escape.
      if (i + 1 >= text.size()) return false;
      switch (text[i + 1]) {
        case L'\\': out->push_back(L'\\'); break;
        case L't': out->push_back(L'\t'); break;
        case L'n': out->push_back(L'\n'); break;
        case L'r': out->push_back(L'\r'); break;
        default: return false;
      }
      i += 2;
      continue;
    }
    out->push_back(c);
    ++i;
  }
  // The text ran out before the end character, so the field is incomplete.
  return false;
}

}  // namespace

std::vector<uint8_t> EncodeCalculations(const std::vector<StoredCalculation>& calculations) {
  std::vector<uint8_t> out;
  PutU32(out, kStreamMagic);
  PutU32(out, kStreamVersion);
  PutU32(out, static_cast<uint32_t>(calculations.size()));
  for (const auto& c : calculations) {
    // The fixed fields of a record take 4 + 16 + 2 + 16 + 2 + 4 = 44 bytes, with the settings text
    // after them.
    PutU32(out, static_cast<uint32_t>(c.channel));
    out.insert(out.end(), c.calculation_class.begin(), c.calculation_class.end());
    PutU16(out, c.calculation_sub);
    out.insert(out.end(), c.settings_class.begin(), c.settings_class.end());
    PutU16(out, c.settings_sub);
    // The length counts UTF-16 units, not bytes: a text of 3 units is stored as the number 3 and 6
    // bytes.
    PutU32(out, static_cast<uint32_t>(pl::utf16::EncodedLength(c.settings)));
    pl::utf16::AppendLE(out, c.settings);
  }
  return out;
}

bool DecodeCalculations(const uint8_t* bytes, size_t size, std::vector<StoredCalculation>* out, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!bytes && size) return fail("no data");
  Reader r(bytes, size);
  uint32_t magic = 0, version = 0, count = 0;
  if (!r.U32(&magic) || magic != kStreamMagic) return fail("not a stream of calculated channels");
  if (!r.U32(&version)) return fail("the stream is cut short");
  if (version != kStreamVersion) return fail("the stream's version is not known");
  if (!r.U32(&count)) return fail("the stream is cut short");
  // Checked before the reserve below, so a damaged count cannot ask for far more memory than the
  // stream could fill. Dividing the bytes left avoids a product that might overflow.
  if (count > r.left() / kRecordFixedBytes) return fail("the count of calculated channels exceeds the stream");
  std::vector<StoredCalculation> result;
  result.reserve(count);
  std::set<int32_t> channels;
  for (uint32_t i = 0; i < count; ++i) {
    StoredCalculation c;
    uint32_t channel = 0, units = 0;
    if (!r.U32(&channel) || !r.Bytes(c.calculation_class.data(), 16) || !r.U16(&c.calculation_sub) ||
        !r.Bytes(c.settings_class.data(), 16) || !r.U16(&c.settings_sub) || !r.U32(&units))
      return fail("a calculated channel's record is cut short");
    c.channel = static_cast<int32_t>(channel);
    if (c.channel < 0) return fail("a calculated channel's number is negative");
    // insert reports whether the number was new, so the second record for one channel fails the
    // whole stream.
    if (!channels.insert(c.channel).second) return fail("a channel carries two calculations");
    // Halving what is left avoids doubling units in 32 bits, where 0x80000000 would wrap to 0.
    // With 7 bytes left, at most 3 units fit.
    if (units > r.left() / 2) return fail("a settings text runs past the end of the stream");
    if (!pl::utf16::DecodeLE(r.here(), static_cast<size_t>(units) * 2, c.settings))
      return fail("a settings text is not UTF-16");
    // here() did not move the cursor, so the text is stepped over once it has been decoded.
    r.Advance(static_cast<size_t>(units) * 2);
    result.push_back(std::move(c));
  }
  // The count and the stream's size have to agree exactly; leftover bytes refuse the stream.
  if (r.left() != 0) return fail("bytes follow the last calculated channel");
  *out = std::move(result);
  return true;
}

// The leading 1 is the tag the decoder insists on. Formula "Ch1*2" with units "mV" gives 1, tab,
// Ch1*2, tab, mV, newline.
std::wstring EncodeFormulaSettings(std::wstring_view formula, std::wstring_view units) {
  std::wstring out = L"1\t";
  Escape(out, formula);
  out.push_back(L'\t');
  Escape(out, units);
  out.push_back(L'\n');
  return out;
}

bool DecodeFormulaSettings(std::wstring_view text, std::wstring* formula, std::wstring* units) {
  if (text.size() < 2 || text[0] != L'1' || text[1] != L'\t') return false;
  size_t at = 2;
  std::wstring f, u;
  // The formula ends at the tab and the units at the newline, which must be the last character;
  // text after it is refused.
  if (!Field(text, &at, L'\t', &f) || !Field(text, &at, L'\n', &u) || at != text.size()) return false;
  *formula = std::move(f);
  *units = std::move(u);
  return true;
}

}  // namespace quellmar::chancalc
