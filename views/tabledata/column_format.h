#pragma once
// The table's per-column number formats and their record in the document stream.
//
// Record (all values int32, little-endian), one entry per kind held, in ascending kind order,
// then two terminators:
//
//   entry i    kind (0..18) | 1 (entry tag, not checked when read) | significant figures |
//              format kind (the column kind when written)
//   end        20 | 20
//
// An empty map writes just the two terminators. Entries of kinds outside 0..18 are not written.
//
// Reading is all or nothing: the entries read are put into the map only when the whole record
// is sound (every value read, each kind 0..18, the two terminators). A damaged record changes
// nothing and reports failure. The record holds no count: each entry costs 16 bytes of the
// stream and at most 19 kinds are held, so the reader allocates nothing beyond that, whatever
// the stream holds. Significant figures read are clamped to 1..10 (the range the Format Column
// dialog allows).
#include <cstdint>
#include <map>

#include "foundation/binstream/binstream.h"

namespace Pressora {

struct ColumnFormat {
  int32_t sigFigs = 6;
  // The column kind that decides integer formatting (kinds 16, 17 and 18 are whole numbers);
  // equal to the entry's kind when the entry is made.
  int32_t formatKind = 0;
};

class ColumnFormatMap {
 public:
  static constexpr int32_t kDefaultSigFigs = 6;
  static constexpr int32_t kMinSigFigs = 1;
  static constexpr int32_t kMaxSigFigs = 10;
  static constexpr int32_t kEntryTag = 1;
  static constexpr int32_t kTerminator = 20;

  // The entry of `kind`, made as {6, kind} when there is none.
  ColumnFormat& FindOrInsert(int32_t kind);
  // The entry of `kind`, or null.
  const ColumnFormat* Find(int32_t kind) const noexcept;
  // The entries by ascending kind (the Format Column dialog's "apply to all" changes them all).
  std::map<int32_t, ColumnFormat>& Entries() noexcept { return entries_; }
  const std::map<int32_t, ColumnFormat>& Entries() const noexcept { return entries_; }

  // Writes the record. Each value is skipped once the stream has failed (a short write fails
  // it); the caller tests the stream's status.
  void Write(IBinOutStream& out) const;
  // Reads a record (see above): true when it was sound and has been taken into the map.
  bool Read(IBinInStream& in);

  // The state of the Format Column dialog's "Apply to all columns" box (not stored).
  uint8_t applyToAll = 0;

 private:
  std::map<int32_t, ColumnFormat> entries_;
};

}  // namespace Pressora
