#include "views/tabledata/column_format.h"

#include <algorithm>

#include "views/tabledata/table_columns.h"

namespace Pressora {

ColumnFormat& ColumnFormatMap::FindOrInsert(int32_t kind) {
  auto [it, made] = entries_.try_emplace(kind);
  if (made) it->second = ColumnFormat{kDefaultSigFigs, kind};
  return it->second;
}

const ColumnFormat* ColumnFormatMap::Find(int32_t kind) const noexcept {
  auto it = entries_.find(kind);
  return it == entries_.end() ? nullptr : &it->second;
}

void ColumnFormatMap::Write(IBinOutStream& out) const {
  // The stream skips every write once it has failed. A kind the record cannot hold (outside
  // 0..18; 20 would read as the terminator) is left out, so that it cannot spoil the record.
  for (const auto& [kind, format] : entries_) {
    if (kind < 0 || kind >= TableColumns::kKindCount) continue;
    out.WriteLong(kind);
    out.WriteLong(kEntryTag);
    out.WriteLong(format.sigFigs);
    out.WriteLong(format.formatKind);
  }
  out.WriteLong(kTerminator);
  out.WriteLong(kTerminator);
}

bool ColumnFormatMap::Read(IBinInStream& in) {
  // Entries go to a private map first, so that a damaged record leaves the formats alone. It
  // holds at most one entry per kind 0..18 however long the record runs.
  std::map<int32_t, ColumnFormat> read;
  for (;;) {
    int32_t kind = 0;
    if (FAILED(in.ReadLong(&kind))) return false;
    if (kind == kTerminator) {
      int32_t second = 0;
      if (FAILED(in.ReadLong(&second)) || second != kTerminator) return false;
      break;
    }
    if (kind < 0 || kind >= TableColumns::kKindCount) return false;
    int32_t tag = 0, sigFigs = 0, formatKind = 0;
    if (FAILED(in.ReadLong(&tag)) || FAILED(in.ReadLong(&sigFigs)) || FAILED(in.ReadLong(&formatKind)))
      return false;
    read[kind] = ColumnFormat{std::clamp(sigFigs, kMinSigFigs, kMaxSigFigs), formatKind};
  }
  for (const auto& [kind, format] : read) entries_[kind] = format;
  return true;
}

}  // namespace Pressora
