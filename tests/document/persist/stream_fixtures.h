#pragma once
// Small fixtures for the document stream: a table state with the real column-format map and a
// column-order record kept as plain values, older settings records cut from a current one, and
// byte builders.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/settings/bpsettings.h"
#include "document/persist/document_stream.h"
#include "foundation/xorv.h"
#include "views/tabledata/column_format.h"

namespace persisttest {

using Bytes = std::vector<uint8_t>;

inline void Put(Bytes& b, int32_t v) {
  uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  b.insert(b.end(), raw, raw + 4);
}
inline void Put(Bytes& b, std::initializer_list<int32_t> values) {
  for (int32_t v : values) Put(b, v);
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The settings record as BPSettings writes it (version 3, 276 bytes).
inline Bytes SettingsRecord(const BPSettings& s) {
  std::stringbuf buf;
  ORV::BinOStream out(&buf);
  s.Write(out);
  const std::string str = buf.str();
  return Bytes(str.begin(), str.end());
}

// A record of version 1 or 2 (the older 196-byte layout) with the same values: the version-3
// record without the classifier window, the analysis window and notch, and the last two flags.
inline Bytes OlderSettingsRecord(const BPSettings& s, int32_t version) {
  Bytes v3 = SettingsRecord(s);
  Bytes b(v3.begin(), v3.begin() + 116);
  b.insert(b.end(), v3.begin() + 148, v3.begin() + 164);
  b.insert(b.end(), v3.begin() + 204, v3.begin() + 264);
  b.insert(b.end(), v3.begin() + 272, v3.end());
  std::memcpy(b.data(), &version, 4);
  return b;
}

inline Bytes Header() { return {0xAA, 0xAA, 0x15, 0x55}; }

// The column-order record of the table-view manager, as values.
struct ColumnOrder {
  std::vector<int32_t> order;
  std::vector<int32_t> widths;
  bool operator==(const ColumnOrder&) const = default;
};

inline Bytes OrderRecord(const ColumnOrder& o, int32_t version = 2) {
  Bytes b;
  Put(b, {version, static_cast<int32_t>(o.order.size())});
  for (int32_t v : o.order) Put(b, v);
  for (int32_t v : o.widths) Put(b, v);
  Put(b, 1337);
  return b;
}

// The table's two records: the real column-format map, and a column-order reader that follows
// the manager's record (a version above 2 throws as the manager does).
class FakeTable final : public Pressora::DocumentStream::TableState {
 public:
  void WriteColumnFormats(IBinOutStream& out) override {
    ++formatWrites;
    formats.Write(out);
  }
  void SaveColumnOrder(IBinOutStream& out) override {
    ++orderWrites;
    out.WriteLong(2);
    out.WriteLong(static_cast<int32_t>(order.order.size()));
    for (int32_t v : order.order) out.WriteLong(v);
    for (int32_t v : order.widths) out.WriteLong(v);
    out.WriteLong(1337);
  }
  void ReadColumnFormats(IBinInStream& in) override {
    ++formatReads;
    formatsSound = formats.Read(in);
  }
  HRESULT LoadColumnOrder(IBinInStream& in) override {
    ++orderReads;
    sawFailedStream = in.GetStatus() != S_OK;
    uint32_t version = 0;
    in.ReadULong(&version);
    if (version > 2) throw XORV(ORV::XORV_E_NEWERVERSION);
    order = {};
    int32_t n = 0;
    in.ReadLong(&n);
    for (int32_t i = 0; i < n && in.GetStatus() == S_OK; ++i) {
      int32_t v = 0;
      in.ReadLong(&v);
      order.order.push_back(v);
    }
    if (version > 1)
      for (int32_t i = 0; i < n && in.GetStatus() == S_OK; ++i) {
        int32_t v = 0;
        in.ReadLong(&v);
        order.widths.push_back(v);
      }
    int32_t end = 0;
    in.ReadLong(&end);
    return end == 1337 ? S_OK : E_FAIL;
  }
  void PrepareTable() override { ++prepared; }

  Pressora::ColumnFormatMap formats;
  bool formatsSound = false;
  ColumnOrder order;
  int formatWrites = 0, orderWrites = 0, formatReads = 0, orderReads = 0, prepared = 0;
  bool sawFailedStream = false;
};

}  // namespace persisttest
