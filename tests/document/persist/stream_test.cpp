// The document stream on its own: the bytes written for a known document, the current form read
// back, each older form, damaged settings records, too-new column orders, cut streams and
// failing writes.
#include <gtest/gtest.h>

#include "tests/support/memory_stream.h"
#include "stream_fixtures.h"

namespace {

using namespace persisttest;
namespace ds = Pressora::DocumentStream;
using testing_support::MemoryStream;

// The handler is passed as a plain function address with no state of its own, so the count has to
// sit at namespace scope. Tests that run several cases set it back to zero before each one.
int g_messages = 0;
void CountMessage() { ++g_messages; }

class DocumentStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The setter returns the handler that was installed before, and TearDown puts it back, so the
    // counting handler does not stay in place for later tests in the same process.
    previous_ = BPSettingsMessages::SetLoadFailedHandler(&CountMessage);
    g_messages = 0;
  }
  void TearDown() override { BPSettingsMessages::SetLoadFailedHandler(previous_); }

  // Reads `bytes` as the host would hand them over.
  HRESULT ReadStream(const Bytes& bytes, BPSettings& settings, FakeTable& table) {
    MemoryStream stream(bytes, STGM_READ);
    HRESULT hr = ds::Read(&stream, settings, table);
    // The stream is a local object, so a reference still held after the read would outlive it. A
    // count of one shows that each AddRef made during the read was matched by a Release.
    EXPECT_EQ(stream.refs_, 1) << "the reader keeps no reference";
    return hr;
  }

  // A document with something in every part.
  static BPSettings KnownSettings() {
    // The values differ from the defaults, for example minPeakHeight 25 where the default is 20. A
    // test can therefore tell a record that was read from settings that were left alone or reset.
    BPSettings s;
    s.sourceChannel = 1;
    s.regionStartRecord = 0;
    s.regionStartSample = 100;
    s.regionEndRecord = 2;
    s.regionEndSample = 5000;
    s.regionValid = true;
    s.minPeakHeight = 25.0;
    s.pressureType = 1;
    s.tableColumns[4] = false;
    return s;
  }
  static void FillTable(FakeTable& t) {
    t.formats.FindOrInsert(3).sigFigs = 4;
    t.formats.FindOrInsert(16).sigFigs = 2;
    t.order = {{1, 0, 2}, {110, 95, 130}};
  }

  BPSettingsMessages::LoadFailedHandler previous_ = nullptr;
};

TEST_F(DocumentStreamTest, AKnownDocumentIsWrittenAsHeaderSettingsTableBlockFormatsAndOrder) {
  const BPSettings settings = KnownSettings();
  FakeTable table;
  FillTable(table);
  MemoryStream stream;
  ASSERT_EQ(ds::Write(&stream, settings, table), S_OK);
  EXPECT_EQ(stream.writes_, 1) << "the stream is handed over in one write";

  Bytes expected = Header();
  Append(expected, SettingsRecord(settings));
  Put(expected, {-1, 2});
  // Each format takes four words: its key, 1, its significant figures and the key again. Key 3
  // with 4 figures gives 3, 1, 4, 3, and the two words of 20 close the record.
  Put(expected, {3, 1, 4, 3, 16, 1, 2, 16, 20, 20});
  // The order record is version 2, a count of 3, three order entries, three widths and the end
  // word 1337.
  Put(expected, {2, 3, 1, 0, 2, 110, 95, 130, 1337});
  EXPECT_EQ(stream.data_, expected);

  // The settings record in it, at the offsets a reader of the file relies on.
  const Bytes& b = stream.data_;
  // The parts are the header word, the 276-byte settings record, two words of table block, ten
  // words of formats and nine words of order: 4 + 276 + 8 + 40 + 36 = 364 bytes.
  ASSERT_EQ(b.size(), 4 + BPSettings::kRecordBytes + 8 + 40 + 36);
  // Offsets count from the start of the stream, so a field lies four bytes further on than in the
  // settings record. The copy avoids reading an int32_t through a byte pointer that may be
  // unaligned.
  auto at = [&](size_t offset) {
    int32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
  };
  EXPECT_EQ(at(4), 3);           // record version
  EXPECT_EQ(at(8), 1);           // source channel
  EXPECT_EQ(at(12), 0);          // region start record, sample
  EXPECT_EQ(at(16), 100);
  EXPECT_EQ(at(20), 2);          // region end record, sample
  EXPECT_EQ(at(24), 5000);
  EXPECT_EQ(at(28), 1);          // region valid
  // The end marker is the last word of the record, at 272 within it and at 276 in the stream.
  EXPECT_EQ(at(4 + 276 - 4), 29347);
}

TEST_F(DocumentStreamTest, TheCurrentFormReadsBackWhole) {
  FakeTable written;
  FillTable(written);
  const Bytes bytes = ds::Bytes(KnownSettings(), written);
  // An empty buffer would read back as the defaults with a message, so the test stops here instead
  // of failing later in a less obvious way.
  ASSERT_FALSE(bytes.empty());

  BPSettings back;
  FakeTable table;
  table.order = {{4, 4}, {1, 1}};  // replaced by what the stream holds
  EXPECT_EQ(ReadStream(bytes, back, table), S_OK);
  EXPECT_EQ(g_messages, 0);
  // Comparing the serialised records covers every field that is stored, without listing them here.
  EXPECT_EQ(SettingsRecord(back), SettingsRecord(KnownSettings()));
  EXPECT_EQ(back.storedVersion, 3);
  EXPECT_EQ(table.prepared, 1);
  EXPECT_TRUE(table.formatsSound);
  ASSERT_NE(table.formats.Find(3), nullptr);
  EXPECT_EQ(table.formats.Find(3)->sigFigs, 4);
  EXPECT_EQ(table.formats.Find(16)->sigFigs, 2);
  EXPECT_EQ(table.order, written.order);
  EXPECT_FALSE(table.sawFailedStream);
}

// Each older form and what of it is read.
TEST_F(DocumentStreamTest, OlderFormsAreReadAsTheyWereWritten) {
  BPSettings s = KnownSettings();
  s.classifierDurationMin = -1.0;  // not in the older records: the defaults stay
  const ColumnOrder stored{{2, 0, 1}, {100, 101, 102}};
  const ColumnOrder before{{9}, {99}};  // the manager's order before the load
  struct Case {
    const char* name;
    Bytes bytes;
    int formatReads;     // 1: the column-format record was read
    bool orderRead;      // the column order came from the stream
    int32_t version;     // settings version read
  };
  // The order record is appended even where it must not be read. A reader that went too far would
  // replace the earlier order, and the comparison in the loop would show it.
  auto legacy = [&](int32_t version, std::initializer_list<int32_t> block) {
    Bytes b = OlderSettingsRecord(s, version);  // no header word either
    for (int32_t v : block) Put(b, v);
    Append(b, OrderRecord(stored));
    return b;
  };
  auto headed = [&](const Bytes& record, std::initializer_list<int32_t> block, bool withOrder) {
    Bytes b = Header();
    Append(b, record);
    for (int32_t v : block) Put(b, v);
    if (withOrder) Append(b, OrderRecord(stored));
    return b;
  };
  // In a legacy block the count c is followed by c + 1 values, and in these rows a last value
  // above c has one more word behind it. The order record shows whether the skip was exact: in 3,
  // 0, 1, 2, 5, 77 a reader that left 77 behind would take it as the order's version, and the fake
  // table throws on versions above 2. One word too many after 3, 0, 1, 2, 3 would swallow the
  // version 2 and take the count 3 for it, which throws as well. A first word of -1 marks the
  // newer block, whose version follows.
  const Case cases[] = {
      {"no header word, settings version 1: nothing after the record", legacy(1, {-1, 2, 20, 20}), 0, false, 1},
      {"no header word, settings version 3 and the current table block",
       [&] {
         Bytes b = SettingsRecord(s);
         Put(b, {-1, 2, 20, 20});
         Append(b, OrderRecord(stored));
         return b;
       }(),
       1, true, 3},
      {"legacy block c = 3 with 0, 1, 2, 3: four values, then the order", legacy(2, {3, 0, 1, 2, 3}), 0, true, 2},
      {"legacy block c = 3 with 0, 1, 2, 5: one more value", legacy(2, {3, 0, 1, 2, 5, 77}), 0, true, 2},
      {"legacy block c = 0 with 0", legacy(2, {0, 0}), 0, true, 2},
      {"legacy block c = 0 with 4: one more value", legacy(2, {0, 4, 8}), 0, true, 2},
      {"a count below -1 skips nothing", legacy(2, {-7}), 0, true, 2},
      {"settings version 3 with a legacy block", headed(SettingsRecord(s), {1, 0, 1}, true), 0, true, 3},
      {"table block version 3: neither formats nor order", headed(SettingsRecord(s), {-1, 3, 20, 20}, true), 0, false, 3},
      {"table block version 1: neither formats nor order", headed(SettingsRecord(s), {-1, 1}, true), 0, false, 3},
      {"settings version 4 (end marker sound): nothing after the record",
       [&] {
         Bytes rec = SettingsRecord(s);
         // The version is the first word, stored low byte first, so changing one byte turns 3 into
         // 4 and leaves the end marker intact.
         rec[0] = 4;
         return headed(rec, {-1, 2, 20, 20}, true);
       }(),
       0, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, not for each case, so the count is cleared here.
    g_messages = 0;
    BPSettings back;
    FakeTable table;
    table.order = before;
    EXPECT_EQ(ReadStream(c.bytes, back, table), S_OK);
    EXPECT_EQ(g_messages, 0);
    EXPECT_EQ(back.storedVersion, c.version);
    // These fields exist in every layout, though not at the same place. Table column 4 is at 220
    // in the 276-byte record, but at 116 + 16 + 16 = 148 in the 196-byte one, so reading it with
    // the wrong layout would fail here.
    EXPECT_EQ(back.sourceChannel, 1);
    EXPECT_EQ(back.regionEndSample, 5000);
    EXPECT_TRUE(back.regionValid);
    EXPECT_DOUBLE_EQ(back.minPeakHeight, 25.0);
    EXPECT_FALSE(back.tableColumns[4]);
    EXPECT_EQ(table.formatReads, c.formatReads);
    EXPECT_EQ(table.orderReads, c.orderRead ? 1 : 0);
    EXPECT_EQ(table.order, c.orderRead ? stored : before);
    // The fake sets this flag inside LoadColumnOrder, so it carries information just for the cases
    // in which the order was read.
    if (c.orderRead) {
      EXPECT_FALSE(table.sawFailedStream);
    }
  }
}

TEST_F(DocumentStreamTest, ADamagedSettingsRecordFallsBackToTheDefaultsWithItsMessage) {
  const BPSettings defaults;
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes badMarker = Header();
  Append(badMarker, SettingsRecord(KnownSettings()));
  // Header word plus 272 bytes reaches the end marker, and flipping its lowest bit turns 29347
  // into 29346. Everything else stays well formed, so the marker alone must cause the rejection,
  // and the table data behind it would be readable if the load went on.
  badMarker[4 + 272] ^= 0x01;
  Put(badMarker, {-1, 2, 20, 20});
  Append(badMarker, OrderRecord({{0}, {100}}));
  Bytes truncated = Header();
  Bytes rec = SettingsRecord(KnownSettings());
  truncated.insert(truncated.end(), rec.begin(), rec.begin() + 100);
  const Case cases[] = {
      {"a wrong end marker", badMarker},
      {"only a header word and a truncated record", truncated},
      {"only a header word", Header()},
      {"two bytes", {0xAA, 0xAA}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_messages = 0;
    // Starting from non-default settings proves that the read itself puts the defaults in place,
    // rather than leaving an untouched object as it was.
    BPSettings back = KnownSettings();
    FakeTable table;
    table.order = {{3}, {100}};
    // Damage is reported through the message handler, once, and not through the result: the load
    // still succeeds.
    EXPECT_EQ(ReadStream(c.bytes, back, table), S_OK);
    EXPECT_EQ(g_messages, 1);
    EXPECT_EQ(SettingsRecord(back), SettingsRecord(defaults));
    // The defaults are version 1: nothing after the record is read, the table keeps its state.
    EXPECT_EQ(table.prepared, 0);
    EXPECT_EQ(table.formatReads, 0);
    EXPECT_EQ(table.orderReads, 0);
    EXPECT_EQ(table.order, (ColumnOrder{{3}, {100}}));
  }
}

TEST_F(DocumentStreamTest, AColumnOrderTooNewEndsTheLoadWithItsCodeAndKeepsWhatWasRead) {
  Bytes b = Header();
  Append(b, SettingsRecord(KnownSettings()));
  Put(b, {-1, 2, 5, 1, 3, 5, 20, 20});
  // Version 3 makes the fake table throw from LoadColumnOrder. The read has to turn that exception
  // into its HRESULT, and it comes after the settings and formats were stored, which are not
  // rolled back.
  Append(b, OrderRecord({{0}, {100}}, 3));
  BPSettings back;
  FakeTable table;
  EXPECT_EQ(ReadStream(b, back, table), ORV::XORV_E_NEWERVERSION);
  EXPECT_EQ(SettingsRecord(back), SettingsRecord(KnownSettings()));
  ASSERT_NE(table.formats.Find(5), nullptr);
  EXPECT_EQ(table.formats.Find(5)->sigFigs, 3);
}

TEST_F(DocumentStreamTest, AStreamCutInsideTheTableBlockEndsQuicklyAndTheOrderSeesAFailedStream) {
  struct Case {
    const char* name;
    std::initializer_list<int32_t> block;
  };
  // The count 0x7FFFFFFF announces over two billion values with two words present, so the skip
  // must stop when the stream fails instead of running the count out. The last case ends before
  // the repeated key 3 and the closing 20, 20.
  const Case cases[] = {
      {"nothing after the settings", {}},
      {"a legacy count far beyond the data", {0x7FFFFFFF, 1, 2}},
      {"a column-format record without its terminators", {-1, 2, 3, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = Header();
    Append(b, SettingsRecord(KnownSettings()));
    for (int32_t v : c.block) Put(b, v);
    BPSettings back;
    FakeTable table;
    // The order reader cannot find its 1337 here and returns E_FAIL, yet the load answers S_OK.
    // That differs from the thrown code of a too-new order, which does become the result.
    EXPECT_EQ(ReadStream(b, back, table), S_OK);
    EXPECT_EQ(g_messages, 0);
    EXPECT_EQ(SettingsRecord(back), SettingsRecord(KnownSettings()));
    EXPECT_EQ(table.orderReads, 1);
    EXPECT_TRUE(table.sawFailedStream);
    // The table starts with an empty order, so this shows that no entries were made up from the
    // failed reads.
    EXPECT_TRUE(table.order.order.empty());
  }
}

TEST_F(DocumentStreamTest, AStreamThatCannotBeWrittenIsReported) {
  const BPSettings settings = KnownSettings();
  FakeTable table;
  FillTable(table);
  {
    MemoryStream refusing;
    refusing.failWrites_ = true;
    // The stream's own error code comes back unchanged, so the caller can see why the write
    // failed.
    EXPECT_EQ(ds::Write(&refusing, settings, table), STG_E_ACCESSDENIED);
  }
  {
    // A stream that takes nothing and says S_OK has not taken the bytes.
    class Sink final : public IStream {
     public:
      HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override {
        *out = nullptr;
        return E_NOINTERFACE;
      }
      // The sink is a local object whose lifetime does not depend on its references, so the counts
      // are constants.
      ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
      ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
      HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* n) noexcept override {
        if (n) *n = 0;
        return S_FALSE;
      }
      HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* n) noexcept override {
        // Reporting zero bytes along with S_OK forces the writer to compare the count with the
        // length it passed. Checking the HRESULT alone would take this for a complete save.
        if (n) *n = 0;
        return S_OK;
      }
      HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
      HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) noexcept override { return E_NOTIMPL; }
      HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override {
        return E_NOTIMPL;
      }
      HRESULT STDMETHODCALLTYPE Commit(DWORD) noexcept override { return S_OK; }
      HRESULT STDMETHODCALLTYPE Revert() noexcept override { return S_OK; }
      HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
      HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
      HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) noexcept override { return E_NOTIMPL; }
      HRESULT STDMETHODCALLTYPE Clone(IStream**) noexcept override { return E_NOTIMPL; }
    } sink;
    EXPECT_EQ(ds::Write(&sink, settings, table), STG_E_WRITEFAULT);
  }
  // A null stream is answered with its own code, distinct from both write failures above.
  EXPECT_EQ(ds::Write(nullptr, settings, table), E_POINTER);
}

}  // namespace
