// Reads the module document's stream from arbitrary bytes, as a saved document hands it over,
// and checks what the document relies on: the reader ends (however large a count the bytes
// claim), answers S_OK or the too-new code of the column order, shows the settings message at
// most once and then leaves the defaults and the table alone; and whatever it read writes back
// in the current form, which reads again without a message into the same bytes.
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "document/persist/document_stream.h"
#include "foundation/xorv.h"
#include "tableview/manager/table_view_mgr.h"
#include "tests/support/memory_stream.h"
#include "views/tabledata/column_format.h"

namespace {

namespace ds = Pressora::DocumentStream;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

int g_messages = 0;
void CountMessage() { ++g_messages; }

void SilenceBootLog() {
  static std::wstringbuf* sink = [] {
    auto* b = new std::wstringbuf;
    std::wcerr.rdbuf(b);
    return b;
  }();
  sink->str(std::wstring());
}

// The document's table state without a document: the table data's format map and a manager.
class Table final : public ds::TableState {
 public:
  Table() { Check(TVF_TableViewMgr::Create(&mgr) == S_OK); }
  ~Table() { mgr->Release(); }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  void WriteColumnFormats(IBinOutStream& out) override { formats.Write(out); }
  void SaveColumnOrder(IBinOutStream& out) override { mgr->GetManager()->SaveColumnOrder(0, &out); }
  void ReadColumnFormats(IBinInStream& in) override {
    ++formatReads;
    formats.Read(in);
  }
  HRESULT LoadColumnOrder(IBinInStream& in) override {
    ++orderReads;
    return mgr->GetManager()->LoadColumnOrder(0, &in);
  }
  void PrepareTable() override { ++prepared; }

  Pressora::ColumnFormatMap formats;
  TVF_TableViewMgr* mgr = nullptr;
  int formatReads = 0, orderReads = 0, prepared = 0;
};

HRESULT ReadBytes(const std::vector<uint8_t>& bytes, BPSettings& settings, Table& table) {
  g_messages = 0;
  testing_support::MemoryStream stream(bytes, STGM_READ);
  const HRESULT hr = ds::Read(&stream, settings, table);
  Check(stream.refs_ == 1);
  return hr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (BPSettingsMessages::SetLoadFailedHandler(&CountMessage), true);
  (void)installed;
  SilenceBootLog();

  const std::vector<uint8_t> input(data, data + size);
  BPSettings settings;
  Table table;
  const HRESULT hr = ReadBytes(input, settings, table);
  Check(hr == S_OK || hr == ORV::XORV_E_NEWERVERSION);
  Check(g_messages == 0 || g_messages == 1);
  if (g_messages == 1) {
    // The defaults, and nothing after the record was touched.
    Check(settings.storedVersion == 1);
    Check(table.prepared == 0 && table.formatReads == 0 && table.orderReads == 0);
  }
  Check(table.formatReads <= 1 && table.orderReads <= 1);

  // What was read writes back in the current form and reads again into the same bytes.
  const std::vector<uint8_t> written = ds::Bytes(settings, table);
  Check(written.size() >= 4 + BPSettings::kRecordBytes + 8 + 8 + 12);
  Check(written[0] == 0xAA && written[1] == 0xAA && written[2] == 0x15 && written[3] == 0x55);
  BPSettings again;
  Table tableAgain;
  Check(ReadBytes(written, again, tableAgain) == S_OK);
  Check(g_messages == 0);
  Check(again.storedVersion == BPSettings::kWrittenVersion);
  Check(tableAgain.formatReads == 1 && tableAgain.orderReads == 1);
  Check(ds::Bytes(again, tableAgain) == written);
  return 0;
}
