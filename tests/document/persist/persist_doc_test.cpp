// The module document's persistence object in process over a started host: its answers as an
// IPersistStreamInit, the stream it writes for a known document (settings, column formats and
// column order), the region end while an online record is open, and a stream that cannot be
// written: the save reports it, the document stays dirty, and the host's save fails and leaves
// the previous file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "docfile/docfile.h"
#include "document/doc/doc.h"
#include "tests/support/memory_stream.h"
#include "stream_fixtures.h"
#include "support/module_host.h"
#include "tableview/manager/table_view_mgr.h"
#include "views/tabledata/bp_table_view_data.h"

namespace {

using namespace persisttest;
using quellmar::RecordingDocument;
using quellmar::Ref;
using testing_support::MemoryStream;

class PersistDocTest : public testsupport::ModuleHost {
 protected:
  void Prepare() override {
    ASSERT_NO_FATAL_FAILURE(RegisterDocumentClass());
    host_.workspace().SetupClasses();
  }

  // A recording of one channel and two records, opened with its module document.
  Pressora::Doc* Open() {
    Ref<RecordingDocument> recording = host_.workspace().MakeRecording(L"persist");
    recording->AddChannel(quellmar::ChannelSpec{L"Pressure", L"mmHg"});
    for (int r = 0; r < 2; ++r) {
      quellmar::RecordSpec rec;
      rec.sample_interval_s = 0.001;
      rec.channels.push_back(std::vector<float>(3000, 80.0f));
      recording->AppendRecord(std::move(rec));
    }
    return ModuleHost::Open(recording, L"");
  }

  // Gives the document's table two column formats.
  static void FillFormats(Pressora::Doc& doc) {
    ASSERT_NE(doc.GetTableViewData(), nullptr);
    doc.GetTableViewData()->FindOrInsertFormat(3).sigFigs = 4;
    doc.GetTableViewData()->FindOrInsertFormat(16).sigFigs = 2;
  }

  static Bytes SaveToMemory(Pressora::Doc& doc, BOOL clearDirty, HRESULT* hr) {
    MemoryStream stream;
    *hr = doc.persist.Save(&stream, clearDirty);
    return stream.data_;
  }
};

// Reads a column-order record into the document's manager.
void LoadOrder(Pressora::Doc& doc, const ColumnOrder& order) {
  ASSERT_NE(doc.GetTableViewMgr(), nullptr);
  const Bytes record = OrderRecord(order);
  std::stringbuf buf(std::string(record.begin(), record.end()));
  ORV::BinIStream in(&buf);
  ASSERT_EQ(doc.GetTableViewMgr()->GetManager()->LoadColumnOrder(0, &in), S_OK);
}

TEST_F(PersistDocTest, TheObjectAnswersAsTheDocumentsPersistenceObject) {
  Pressora::Doc* doc = Open();
  ASSERT_NE(doc, nullptr);
  IPersistStreamInit* p = &doc->persist;
  IUnknown* face = nullptr;
  EXPECT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&face)), S_OK);
  EXPECT_EQ(face, static_cast<IUnknown*>(p));
  EXPECT_EQ(p->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&face)), S_OK);
  EXPECT_EQ(p->QueryInterface(IID_IStream, reinterpret_cast<void**>(&face)), E_NOINTERFACE);
  EXPECT_EQ(face, nullptr);
  EXPECT_EQ(p->AddRef(), 1u);
  EXPECT_EQ(p->Release(), 1u);
  CLSID id{};
  EXPECT_EQ(p->GetClassID(&id), S_OK);
  EXPECT_EQ(id, CVPDocGUID);
  ULARGE_INTEGER size{};
  EXPECT_EQ(p->GetSizeMax(&size), E_NOTIMPL);

  // The document hands it to the host document when it is made.
  EXPECT_TRUE(doc->persist.attached);
  EXPECT_EQ(recording_->attached_stream_count(), 1u);

  // Dirty after a settings change; a save that does not ask keeps it, one that asks clears it.
  EXPECT_EQ(p->IsDirty(), S_FALSE);
  doc->NotifySettingsChanged();
  EXPECT_EQ(p->IsDirty(), S_OK);
  HRESULT hr = E_FAIL;
  SaveToMemory(*doc, FALSE, &hr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(p->IsDirty(), S_OK);
  SaveToMemory(*doc, TRUE, &hr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(p->IsDirty(), S_FALSE);

  // InitNew on an object the host holds returns the settings to their defaults.
  doc->Settings().minPeakHeight = 55.0;
  EXPECT_EQ(p->InitNew(), S_OK);
  EXPECT_DOUBLE_EQ(doc->Settings().minPeakHeight, 20.0);
  // One the host never held keeps everything (and touches no document).
  PersistStreamSettings<Pressora::Doc> unheld(nullptr);
  EXPECT_EQ(unheld.InitNew(), S_FALSE);
}

TEST_F(PersistDocTest, AKnownDocumentSavesItsSettingsColumnFormatsAndColumnOrderAndLoadsThemBack) {
  Pressora::Doc* doc = Open();
  ASSERT_NE(doc, nullptr);
  BPSettings& s = doc->Settings();
  s.regionStartRecord = 0;
  s.regionStartSample = 10;
  s.regionEndRecord = 1;
  s.regionEndSample = 2000;
  s.regionValid = true;
  s.tauFitEnd = 7.5;
  s.tableColumns[3] = false;
  FillFormats(*doc);
  LoadOrder(*doc, {{1, 0, 2}, {110, 95, 130}});

  HRESULT hr = E_FAIL;
  const Bytes bytes = SaveToMemory(*doc, TRUE, &hr);
  ASSERT_EQ(hr, S_OK);
  Bytes expected = Header();
  Append(expected, SettingsRecord(s));
  Put(expected, {-1, 2});
  Put(expected, {3, 1, 4, 3, 16, 1, 2, 16, 20, 20});
  Put(expected, {2, 3, 1, 0, 2, 110, 95, 130, 1337});
  EXPECT_EQ(bytes, expected);

  // Loaded into the document again after everything was changed.
  const Bytes settingsBefore = SettingsRecord(s);
  s.SetDefaults();
  doc->GetTableViewData()->FindOrInsertFormat(3).sigFigs = 9;
  LoadOrder(*doc, {{0}, {100}});
  MemoryStream in(bytes, STGM_READ);
  EXPECT_EQ(doc->persist.Load(&in), S_OK);
  EXPECT_TRUE(doc->persist.loaded);
  EXPECT_EQ(SettingsRecord(doc->Settings()), settingsBefore);
  EXPECT_EQ(doc->GetTableViewData()->Formats().Find(3)->sigFigs, 4);
  EXPECT_EQ(doc->GetTableViewMgr()->DisplayOrder(), (std::vector<int32_t>{1, 0, 2}));
  EXPECT_EQ(doc->GetTableViewMgr()->Widths(), (std::vector<int32_t>{110, 95, 130}));
  // A load does not analyse by itself.
  EXPECT_TRUE(doc->detector->groups.empty());
}

TEST_F(PersistDocTest, WhileAnOnlineRecordIsAnalysedTheStreamHoldsTheRegionAnalysedSoFar) {
  Pressora::Doc* doc = Open();
  ASSERT_NE(doc, nullptr);
  BPSettings& s = doc->Settings();
  s.analyseWhileSampling = true;
  s.regionValid = true;
  s.regionEndRecord = -1;
  s.regionEndSample = -1;
  doc->onlineRecordOpen = true;
  doc->samplesInRecord = 1234;
  doc->recordIndex = 2;
  HRESULT hr = E_FAIL;
  const Bytes bytes = SaveToMemory(*doc, TRUE, &hr);
  doc->onlineRecordOpen = false;
  ASSERT_EQ(hr, S_OK);
  int32_t endRecord = 0, endSample = 0;
  std::memcpy(&endRecord, bytes.data() + 4 + 16, 4);
  std::memcpy(&endSample, bytes.data() + 4 + 20, 4);
  EXPECT_EQ(endRecord, 2);
  EXPECT_EQ(endSample, 1234);
  EXPECT_EQ(s.regionEndRecord, -1);
  EXPECT_EQ(s.regionEndSample, -1);

  // Without analyse-while-sampling the open marker is stored as it is.
  s.analyseWhileSampling = false;
  doc->onlineRecordOpen = true;
  const Bytes plain = SaveToMemory(*doc, TRUE, &hr);
  doc->onlineRecordOpen = false;
  std::memcpy(&endSample, plain.data() + 4 + 20, 4);
  EXPECT_EQ(endSample, -1);
}

// A stream object the host's save reaches that hands the document's save a stream refusing
// every write.
class RefusingStreamPersist final : public IPersistStreamInit {
 public:
  explicit RefusingStreamPersist(IPersistStreamInit* inner) : inner_(inner) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    return inner_->QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) noexcept override { return inner_->GetClassID(id); }
  HRESULT STDMETHODCALLTYPE IsDirty() noexcept override { return inner_->IsDirty(); }
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM s) noexcept override { return inner_->Load(s); }
  HRESULT STDMETHODCALLTYPE Save(LPSTREAM, BOOL clearDirty) noexcept override {
    MemoryStream full;
    full.failWrites_ = true;
    return inner_->Save(&full, clearDirty);
  }
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) noexcept override { return inner_->GetSizeMax(size); }
  HRESULT STDMETHODCALLTYPE InitNew() noexcept override { return inner_->InitNew(); }

 private:
  IPersistStreamInit* inner_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(PersistDocTest, AStreamThatCannotBeWrittenFailsTheHostsSaveAndLeavesThePreviousFile) {
  Pressora::Doc* doc = Open();
  ASSERT_NE(doc, nullptr);
  doc->NotifySettingsChanged();

  // The save itself: the stream's answer, and the document stays dirty.
  MemoryStream refusing;
  refusing.failWrites_ = true;
  EXPECT_EQ(doc->persist.Save(&refusing, TRUE), STG_E_ACCESSDENIED);
  EXPECT_EQ(doc->persist.IsDirty(), S_OK);

  // A good save to the file first.
  const std::string path = testenv::TempDir() + "/persist.qmd";
  quellmar::docfile::Error err;
  ASSERT_TRUE(quellmar::docfile::Save(*recording_, path, &err)) << err.message;
  EXPECT_EQ(doc->persist.IsDirty(), S_FALSE);
  const std::string before = ReadAll(path);

  // Then a host document whose only module stream is the document's, reached through a stream
  // that refuses writes: the host's save fails and the file is the earlier one.
  doc->Settings().tauFitEnd = 9.0;
  doc->NotifySettingsChanged();
  Ref<RecordingDocument> other = host_.workspace().MakeRecording(L"other");
  other->AddChannel(quellmar::ChannelSpec{L"Pressure", L"mmHg"});
  RefusingStreamPersist through(&doc->persist);
  ASSERT_EQ(other->AttachStream(nullptr, 0, &through, 0, 0, nullptr), S_OK);
  EXPECT_FALSE(quellmar::docfile::Save(*other, path, &err));
  EXPECT_EQ(err.kind, quellmar::docfile::ErrorKind::kStreamSave);
  EXPECT_EQ(err.hr, STG_E_ACCESSDENIED);
  EXPECT_TRUE(ReadAll(path) == before);
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  EXPECT_EQ(doc->persist.IsDirty(), S_OK) << "the change is still to be saved";
  other->Close();

  // The next good save stores the change.
  ASSERT_TRUE(quellmar::docfile::Save(*recording_, path, &err)) << err.message;
  EXPECT_EQ(doc->persist.IsDirty(), S_FALSE);
  auto back = quellmar::docfile::Open(&host_.framework(), path, &err);
  ASSERT_TRUE(back) << err.message;
  std::vector<quellmar::SavedStream> streams;
  back->SaveStreams(&streams);
  ASSERT_EQ(streams.size(), 1u);
  double tauFitEnd = 0;
  std::memcpy(&tauFitEnd, streams[0].bytes.data() + 4 + 156, 8);
  EXPECT_DOUBLE_EQ(tauFitEnd, 9.0);
  back->Close();
}

}  // namespace
