#pragma once
// The module document's stream in the host document: its layout, the writer and the reader.
//
// Layout (little-endian int32 unless said otherwise):
//
//   header word        0x5515AAAA (bytes AA AA 15 55): binary stream version 0x15
//   settings record    BPSettings, version 3, ending with its end marker 29347
//   table block marker -1
//   table block        2 (its version)
//   column formats     the table data's column-format record
//   column order       the table-view manager's column-order record
//
// Older forms the reader takes:
//   - no header word: the first word is not AA AA xx 55, so the stream is version 1 and those
//     bytes are the settings record;
//   - a legacy table block (settings version 2 or 3, first word after the record not -1): a
//     count c, then c + 1 int32, then one more when c differs from the last of them, all
//     skipped; the column order follows. A count below -1 skips nothing;
//   - settings of a version other than 2 and 3: nothing after the record is read.
// A table block of a version other than 2 has a layout nobody knows: neither the column
// formats nor the column order are read (the order is rebuilt when the table view is made).
//
// Nothing here knows the document: the table's two records are written and read through
// TableState, so the fuzz target and the unit tests run the reader on its own.
#include <cstdint>
#include <vector>

#include <windows.h>

#include "analysis/settings/bpsettings.h"
#include "foundation/binstream/binstream.h"

namespace Pressora::DocumentStream {

inline constexpr uint32_t kHeaderWord = 0x5515AAAAu;
inline constexpr int32_t kStreamVersion = 0x15;
inline constexpr int32_t kTableBlockMarker = -1;
inline constexpr int32_t kTableBlockVersion = 2;

// The owner of the table's two records. Each call may make what it needs first (the document
// makes its table data and its table-view manager on first use).
class TableState {
 public:
  virtual void WriteColumnFormats(IBinOutStream& out) = 0;
  virtual void SaveColumnOrder(IBinOutStream& out) = 0;
  virtual void ReadColumnFormats(IBinInStream& in) = 0;
  // The column-order reader's result: 0xA0048205 (a record too new) ends the load with it;
  // any other result is the reader's own business.
  virtual HRESULT LoadColumnOrder(IBinInStream& in) = 0;
  // Called once when the settings read have a table block after them (version 2 or 3), before
  // the block is read: the document makes its table data here.
  virtual void PrepareTable() {}

 protected:
  ~TableState() = default;
};

// Writes the whole stream into `stream` with one write. S_OK when every byte arrived; else the
// stream's failure (STG_E_WRITEFAULT for a short write, E_POINTER for no stream), and then
// nothing can be relied on in the stream.
HRESULT Write(IStream* stream, const BPSettings& settings, TableState& table) noexcept;

// The bytes of the whole stream (what Write writes); an empty vector when memory ran out.
std::vector<uint8_t> Bytes(const BPSettings& settings, TableState& table) noexcept;

// Reads a stream of any of the forms above into `settings` and `table`. A settings record that
// is cut short or lacks its end marker shows its message and leaves the defaults (BPSettings::
// Read). S_OK, whatever the stream held, except 0xA0048205 for a column-order record too new
// (what was read before it stays).
HRESULT Read(IStream* stream, BPSettings& settings, TableState& table) noexcept;

// The same over a binary input stream positioned at the stream's start (its header word not yet
// read).
HRESULT Read(ORV::BinIStream& in, BPSettings& settings, TableState& table) noexcept;

}  // namespace Pressora::DocumentStream
