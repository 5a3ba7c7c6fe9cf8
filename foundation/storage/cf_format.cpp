/*
 * Converts element names, element records and the file header between their in-memory fields and
 * little-endian bytes at the offsets set in the format header. Records go both ways, and decoding
 * refuses bytes that break the layout's rules. The header is encoded here but not decoded, in
 * pieces that a caller can also write separately. The functions keep no state, and the caller
 * supplies buffers of the stated sizes.
 */
#include "foundation/storage/cf_format.h"

namespace ORV::Storage {

// Null text gives an empty name and success. The limit counts UTF-16 units, so a character outside
// the BMP uses two of the 31. On failure `out` is left empty.
bool EncodeName(const WCHAR* text, ElementName& out) {
  out.clear();
  if (!text) return true;
  std::wstring_view view(text);
  if (pl::utf16::EncodedLength(view) > kMaxNameUnits) return false;
  out = pl::utf16::Encode(view);
  return true;
}

std::wstring DecodeName(const ElementName& name) { return pl::utf16::Decode(name); }

// Masking with 0xFFDF folds 'a' (0x61) and 'A' (0x41) to 0x41, but it also folds pairs that are
// not letters: '{' (0x7B) matches '[' (0x5B).
bool NamesMatch(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((static_cast<uint16_t>(a[i]) & 0xFFDF) != (static_cast<uint16_t>(b[i]) & 0xFFDF)) return false;
  return true;
}

namespace {
void PutFiletime(uint8_t* p, const FILETIME& t) {
  PutU32(p, t.dwLowDateTime);
  PutU32(p + 4, t.dwHighDateTime);
}
FILETIME GetFiletime(const uint8_t* p) { return FILETIME{GetU32(p), GetU32(p + 4)}; }
void PutGuid(uint8_t* p, const GUID& g) {
  PutU32(p, g.Data1);
  PutU16(p + 4, g.Data2);
  PutU16(p + 6, g.Data3);
  std::memcpy(p + 8, g.Data4, 8);
}
GUID GetGuid(const uint8_t* p) {
  GUID g{};
  g.Data1 = GetU32(p);
  g.Data2 = GetU16(p + 4);
  g.Data3 = GetU16(p + 6);
  std::memcpy(g.Data4, p + 8, 8);
  return g;
}
}  // namespace

void EncodeRecord(const ElementRecord& r, uint8_t* out) {
  // The zero fill supplies the name's terminating NUL and fixes the gaps between fields, such as
  // bytes 76-79 and 136-139.
  std::memset(out, 0, kRecordSize);
  const size_t units = r.name.size() < kMaxNameUnits ? r.name.size() : kMaxNameUnits;
  for (size_t i = 0; i < units; ++i) PutU16(out + kRecName + 2 * i, static_cast<uint16_t>(r.name[i]));
  PutU64(out + kRecStart, static_cast<uint64_t>(r.startPosition));
  PutU32(out + kRecFirst, r.firstCluster);
  PutU64(out + kRecSize, static_cast<uint64_t>(r.size));
  PutU32(out + kRecEnd, r.endCluster);
  PutFiletime(out + kRecMTime, r.modified);
  PutFiletime(out + kRecCTime, r.created);
  PutFiletime(out + kRecATime, r.accessed);
  PutGuid(out + kRecClass, r.classId);
  PutU32(out + kRecType, r.type);
}

// Fields are assigned before the type and size checks, so `r` may be partly filled when this
// returns false.
bool DecodeRecord(const uint8_t* in, ElementRecord& r) {
  size_t units = kNameUnits;
  for (size_t i = 0; i < kNameUnits; ++i) {
    if (GetU16(in + kRecName + 2 * i) == 0) {
      units = i;
      break;
    }
  }
  if (units == kNameUnits) return false;
  r.name.assign(units, u'\0');
  for (size_t i = 0; i < units; ++i) r.name[i] = static_cast<char16_t>(GetU16(in + kRecName + 2 * i));
  r.startPosition = static_cast<int64_t>(GetU64(in + kRecStart));
  r.firstCluster = GetU32(in + kRecFirst);
  r.size = static_cast<int64_t>(GetU64(in + kRecSize));
  r.endCluster = GetU32(in + kRecEnd);
  r.modified = GetFiletime(in + kRecMTime);
  r.created = GetFiletime(in + kRecCTime);
  r.accessed = GetFiletime(in + kRecATime);
  r.classId = GetGuid(in + kRecClass);
  r.type = GetU32(in + kRecType);
  if (r.type != kTypeStorage && r.type != kTypeStream) return false;
  // A stored size with its top bit set turns negative in the cast above and is refused here.
  if (r.startPosition != 0 || r.size < 0) return false;
  return true;
}

void EncodeHeaderPrefix(uint8_t* out) {
  // Clears 0x94 bytes, which also pads the 27-unit signature with zeros up to the version at
  // 0x080.
  std::memset(out, 0, kOffSelector);
  for (size_t i = 0; kSignature[i] != 0; ++i) PutU16(out + 2 * i, static_cast<uint16_t>(kSignature[i]));
  PutU32(out + kOffVersion, kVersion);
  PutU32(out + kOffFixed1, 0x200);
  PutU32(out + kOffFixed2, 0x20000);
  PutU64(out + kOffFixed3, 0x7FFFFFFF);
}

// Offsets stay those of the header, and `at` subtracts 0x98, so the first count at 0x09C lands 4
// bytes into `out`.
void EncodeHeaderBody(const RootStorageInfo& info, uint8_t* out) {
  // `out` is header offset kOffShift.
  auto at = [out](uint32_t headerOffset) { return out + (headerOffset - kOffShift); };
  PutU32(at(kOffShift), info.clusterShift);
  for (uint32_t i = 0; i < 2; ++i) {
    PutU32(at(kOffCount + 4 * i), info.count[i]);
    PutU32(at(kOffNegCount + 4 * i), static_cast<uint32_t>(info.negatedCount[i]));
    PutU32(at(kOffMapStart + 4 * i), info.mapStart[i]);
    std::memcpy(at(kOffRoot + kRecordSize * i), info.root[i].data(), kRecordSize);
  }
  PutU32(at(kOffReserved), info.reserved);
}

void EncodeHeader(const RootStorageInfo& info, uint8_t* out) {
  EncodeHeaderPrefix(out);
  // The selector lies between prefix and body and neither of them writes it, so a whole header
  // needs this separate step.
  PutU32(out + kOffSelector, info.selector);
  EncodeHeaderBody(info, out + kOffShift);
}

}  // namespace ORV::Storage
