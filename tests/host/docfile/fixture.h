#pragma once
// A started host per test (its audit must find nothing at the end), a document with several
// records, channels, comments, a selection and a shown range, module stream objects with real
// reference counts, and a comparison of two documents field by field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "docfile/docfile.h"
#include "host.h"
#include "support/host_test.h"
#include "support/test_env.h"

namespace doctest {

using quellmar::Ref;
using quellmar::RecordingDocument;

// {753DD95A-5486-4953-BBD0-F0EBD1A5DB77} and two more.
constexpr GUID kModuleClass = {0x753DD95A, 0x5486, 0x4953, {0xBB, 0xD0, 0xF0, 0xEB, 0xD1, 0xA5, 0xDB, 0x77}};
constexpr GUID kOtherClass = {0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
constexpr GUID kThirdClass = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

// A module stream object: its state is a byte string; Save writes it, Load reads it.
class TestStream final : public IPersistStreamInit {
 public:
  TestStream(GUID clsid, std::string initial) : state(std::move(initial)), clsid_(clsid) {}
  HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IPersistStreamInit) {
      *out = static_cast<IPersistStreamInit*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() noexcept override { return ++refs_; }
  ULONG Release() noexcept override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetClassID(CLSID* clsid) noexcept override {
    *clsid = clsid_;
    return S_OK;
  }
  HRESULT IsDirty() noexcept override { return dirty ? S_OK : S_FALSE; }
  HRESULT Load(IStream* stream) noexcept override {
    ++loads;
    if (log) log->push_back("load");
    state.clear();
    char buf[4096];
    ULONG n = 0;
    while (SUCCEEDED(stream->Read(buf, sizeof buf, &n)) && n > 0) state.append(buf, n);
    return S_OK;
  }
  HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override {
    if (signal_fd >= 0) {
      // Tell the parent process that the save is under way, then wait to be killed.
      char c = 's';
      (void)!::write(signal_fd, &c, 1);
      for (;;) ::pause();
    }
    if (fail_save) return E_FAIL;
    ULONG n = 0;
    stream->Write(state.data(), static_cast<ULONG>(state.size()), &n);
    if (clearDirty) dirty = false;
    return S_OK;
  }
  HRESULT GetSizeMax(ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
  HRESULT InitNew() noexcept override { return S_OK; }

  std::string state;
  bool dirty = true;
  bool fail_save = false;
  int signal_fd = -1;
  int loads = 0;
  std::vector<std::string>* log = nullptr;

 private:
  ~TestStream() = default;
  std::atomic<ULONG> refs_{1};
  GUID clsid_;
};

// Records the order of what a module sees: its first update.
class TestObserver final : public IObserver {
 public:
  explicit TestObserver(std::vector<std::string>* log) : log_(log) {}
  HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IObserver>::value) {
      *out = static_cast<IObserver*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() noexcept override { return ++refs_; }
  ULONG Release() noexcept override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Subscribe(ISubject* subject, LPARAM, LPARAM) noexcept override {
    return subject->SubscribeEvent(this, KYMAR_NOTIFY_FIRST_UPDATE, 0);
  }
  HRESULT Notify(ISubject*, DWORD value, LPARAM, const void*) noexcept override {
    if (value == KYMAR_NOTIFY_FIRST_UPDATE) log_->push_back("first update");
    return S_OK;
  }

 private:
  ~TestObserver() = default;
  std::atomic<ULONG> refs_{1};
  std::vector<std::string>* log_;
};

inline std::vector<float> Wave(size_t n, float scale) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = scale * static_cast<float>(i % 977) - 3.25f;
  return v;
}

class DocFileTest : public testsupport::HostTest {
 protected:
  DocFileTest() : HostTest(false) {}
  void TearDown() override {
    for (auto& d : docs_) d->Close();
    docs_.clear();
    HostTest::TearDown();
  }
  quellmar::Framework* fw() { return &host_.framework(); }
  std::string PathOf(const std::string& name) { return testenv::TempDir() + "/" + name; }
  // Documents are closed before the host shuts down.
  Ref<RecordingDocument> Keep(Ref<RecordingDocument> d) {
    if (d) docs_.push_back(d);
    return d;
  }

  // Three channels (the third computed from the other two), three records: the first longer
  // than two sample blocks, the second without the second channel, the third inserted at the
  // front so that record keys and indices differ; odd samples (NaN payloads, infinities,
  // negative zero); notes, comments (a tie, every channel, texts beyond the BMP and a lone
  // surrogate), a selection with channels and a shown range.
  Ref<RecordingDocument> MakeDocument(const std::wstring& title = L"Day recording \u00e9") {
    auto doc = Keep(RecordingDocument::Create(fw(), title));
    quellmar::ChannelSpec p;
    p.title = L"Pressure";
    p.unit = L"mmHg";
    p.display_scale = 0.5;
    p.prefix = 3;
    p.has_range = true;
    p.range_min = -20;
    p.range_max = 300;
    doc->AddChannel(p);
    doc->AddChannel({L"ECG", L"mV"});
    doc->AddChannel({L"Mean \U0001F600", L""});
    doc->SetChannelSources(2, {0, 1});

    std::vector<float> odd = Wave(2 * 65536 + 17, 0.25f);
    uint32_t nan_payload = 0x7FC01234, neg_zero = 0x80000000;
    std::memcpy(&odd[5], &nan_payload, 4);
    std::memcpy(&odd[6], &neg_zero, 4);
    odd[7] = std::numeric_limits<float>::infinity();
    odd[65536] = -std::numeric_limits<float>::infinity();
    doc->AppendRecord({0.001, 2.0, {odd, Wave(2 * 65536 + 17, 0.01f), Wave(1000, 1.0f)}});
    doc->AppendRecord({0.002, std::numeric_limits<double>::quiet_NaN(), {Wave(300, 2.0f), {}, Wave(300, 3.0f)}});
    doc->InsertRecord(0, {0.0005, 0.0, {Wave(10, 1.0f)}});
    doc->notes() = {L"header note", L""};
    doc->SetShowDates(true);

    doc->AddComment(0, {100, 1}, 0x00010001, 0x00FF00, L"cycle \U0001F4C8");
    doc->AddComment(-1, {0, 0}, 7, 0x0000FF, L"user");
    doc->AddComment(1, {100, 1}, 0x00010001, 0x123456, std::wstring(1, wchar_t(0xD800)) + L" lone");
    doc->AddComment(2, {300, 2}, 0xFFFFFFFF, 0xFFFFFFFF, L"at the end");
    doc->SetSelection(0, {10, 1}, {50, 2});
    doc->AddChannel(0, 2, KymarValueRange{1.5, -2.5});
    doc->AddChannel(0, 0, KymarValueRange{0, 100});
    KymarDataPos start = 0, end = 0;
    doc->ToDataPosition({5000, 1}, &start);
    doc->ToDataPosition({20, 2}, &end);
    doc->SetViewRange(start, end, 4.0);
    return doc;
  }

  // A stream object attached to `doc` (the document holds a reference; so does the caller).
  TestStream* Attach(RecordingDocument* doc, GUID clsid, std::string state) {
    auto* s = new TestStream(clsid, std::move(state));
    streams_.push_back(Ref<TestStream>::Adopt(s));
    EXPECT_EQ(doc->AttachStream(nullptr, 0, s, 0, 0, nullptr), S_OK);
    return s;
  }

  std::vector<Ref<RecordingDocument>> docs_;
  std::vector<Ref<TestStream>> streams_;
};

inline bool SameBytes(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Everything a saved document keeps, compared field by field (doubles by value; NaN equals NaN).
inline void ExpectSameDocument(RecordingDocument& a, RecordingDocument& b) {
  auto same = [](double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
  EXPECT_EQ(a.title(), b.title());
  EXPECT_EQ(a.ShowDates(), b.ShowDates());
  EXPECT_EQ(a.notes(), b.notes());
  ASSERT_EQ(a.channel_count(), b.channel_count());
  for (LONG c = 0; c < a.channel_count(); ++c) {
    const auto &x = a.channel(c), &y = b.channel(c);
    EXPECT_EQ(x.title, y.title) << c;
    EXPECT_EQ(x.unit, y.unit) << c;
    EXPECT_TRUE(same(x.display_scale, y.display_scale)) << c;
    EXPECT_EQ(x.prefix, y.prefix) << c;
    EXPECT_EQ(x.has_range, y.has_range) << c;
    EXPECT_TRUE(same(x.range_min, y.range_min) && same(x.range_max, y.range_max)) << c;
    EXPECT_EQ(a.SourcesOf(c), b.SourcesOf(c)) << c;
    EXPECT_EQ(a.DependentsOf(c), b.DependentsOf(c)) << c;
  }
  ASSERT_EQ(a.record_count(), b.record_count());
  for (LONG r = 0; r < a.record_count(); ++r) {
    EXPECT_EQ(a.RecordAt(r)->interval, b.RecordAt(r)->interval) << r;
    EXPECT_EQ(a.RecordAt(r)->start_s, b.RecordAt(r)->start_s) << r;
    EXPECT_EQ(a.RecordLength(r), b.RecordLength(r)) << r;
    for (LONG c = 0; c < a.channel_count(); ++c) EXPECT_TRUE(SameBytes(a.Samples(r, c), b.Samples(r, c))) << r << " " << c;
  }
  auto ca = a.Comments(), cb = b.Comments();
  ASSERT_EQ(ca.size(), cb.size());
  for (size_t i = 0; i < ca.size(); ++i) {
    EXPECT_EQ(ca[i].channel, cb[i].channel) << i;
    EXPECT_EQ(ca[i].position, cb[i].position) << i;
    EXPECT_EQ(ca[i].owner, cb[i].owner) << i;
    EXPECT_EQ(ca[i].color, cb[i].color) << i;
    EXPECT_EQ(ca[i].text, cb[i].text) << i;
  }
  EXPECT_EQ(a.selection_start(), b.selection_start());
  EXPECT_EQ(a.selection_end(), b.selection_end());
  auto sa = a.selected_channels(), sb = b.selected_channels();
  ASSERT_EQ(sa.size(), sb.size());
  for (size_t i = 0; i < sa.size(); ++i) {
    EXPECT_EQ(sa[i].first, sb[i].first);
    EXPECT_TRUE(same(sa[i].second.first, sb[i].second.first) && same(sa[i].second.second, sb[i].second.second));
  }
  // The shown range names the same samples (record keys may differ).
  KymarDataPos as = 0, ae = 0, bs = 0, be = 0;
  a.GetShownRange(&as, &ae);
  b.GetShownRange(&bs, &be);
  KymarRecordPosition pa{-1, -1}, pb{-1, -1};
  EXPECT_EQ(a.ToRecordPosition(as, &pa), b.ToRecordPosition(bs, &pb));
  EXPECT_EQ(pa, pb);
  EXPECT_EQ(a.ToRecordPosition(ae, &pa), b.ToRecordPosition(be, &pb));
  EXPECT_EQ(pa, pb);
  double ka = 0, kb = 0;
  a.GetCompression(&ka);
  b.GetCompression(&kb);
  EXPECT_TRUE(same(ka, kb));
}

// A file's bytes, and a file made of given bytes.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace doctest
