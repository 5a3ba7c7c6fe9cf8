#pragma once
// A stand-in document for the table data: settings, cycle groups, BPAnalysis streams made from
// prepared values, units and cycle texts, the key of its analysis, and a progress indicator that
// records what it is told and cancels on request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/orvstring.h"
#include "views/tabledata/bp_table_view_data.h"

namespace tabledatatest {

inline std::string Narrow(const ORV::String& s) {
  std::string out;
  for (const WCHAR* p = s.c_str(); *p; ++p) out.push_back(*p < 0x80 ? static_cast<char>(*p) : '#');
  return out;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// One BPAnalysis event as the table reads it: the value at byte 8, the cycles used at byte 84;
// its position decides whether a read to the stream's limit (1000) reaches it.
struct Event {
  double value;
  int32_t used;
  LONG position = 0;
};

// A BPAnalysis stream over prepared events of 168 bytes.
class FakeStream final : public IEnumEventEx {
 public:
  FakeStream(std::vector<Event> events, int* live, int* reads)
      : events_(std::move(events)), live_(live), reads_(reads) {
    ++*live_;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid != IID_IUnknown && iid != iid_of<IEnumEventEx>::value) return E_NOINTERFACE;
    *out = static_cast<IEnumEventEx*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    const ULONG left = --refs_;
    if (left == 0) {
      --*live_;
      delete this;
    }
    return left;
  }
  // Reads as many events as the buffer holds, up to the first one at or beyond `end`.
  HRESULT STDMETHODCALLTYPE Next(LONG bufferBytes, LONG end, void* buffer, ULONG* count, LONG* reached) noexcept override {
    *count = 0;
    *reached = end;
    auto* out = static_cast<unsigned char*>(buffer);
    while (next_ < events_.size() && bufferBytes >= kSize * static_cast<LONG>(*count + 1) &&
           events_[next_].position < end) {
      unsigned char record[kSize] = {};
      std::memcpy(record + 8, &events_[next_].value, sizeof(double));
      std::memcpy(record + 84, &events_[next_].used, sizeof(int32_t));
      std::memcpy(out + static_cast<size_t>(*count) * kSize, record, kSize);
      ++next_;
      ++*count;
    }
    ++*reads_;
    return *count > 0 ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Seek(BOOL, LONG, LONG, LONG) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* p) noexcept override {
    *p = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override {
    const LONG target = std::max<LONG>(0, std::min<LONG>(static_cast<LONG>(next_) + n, static_cast<LONG>(events_.size())));
    *skipped = target - static_cast<LONG>(next_);
    next_ = static_cast<size_t>(target);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumEventEx**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRecordSize(LONG* bytes) noexcept override {
    *bytes = kSize;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEventKind(DWORD* kind) noexcept override {
    *kind = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIndex(LONG* index) noexcept override {
    *index = static_cast<LONG>(next_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling*) noexcept override { return E_NOTIMPL; }

  static constexpr LONG kSize = 168;

 private:
  ~FakeStream() = default;
  std::vector<Event> events_;
  size_t next_ = 0;
  ULONG refs_ = 1;
  int* live_;
  int* reads_;
};

// A progress indicator that records its texts and positions; it answers "cancel" from the
// position `cancelAt` on (never when negative).
class FakeProgress final : public IZELProgressIndicator {
 public:
  explicit FakeProgress(int cancelAt) : cancelAt_(cancelAt) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }  // owned by the test
  HRESULT STDMETHODCALLTYPE Reserved_03() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetPosition(LONG percent) noexcept override {
    positions.push_back(percent);
    return cancelAt_ >= 0 && percent >= cancelAt_ ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetText(IORVString* text) noexcept override {
    ORV::String s;
    s.AssignFrom(text);
    texts.push_back(Narrow(s));
    return S_OK;
  }

  ULONG refs = 0;
  std::vector<LONG> positions;
  std::vector<std::string> texts;

 private:
  int cancelAt_;
};

// What the stand-in document holds; the test keeps it and changes it between calls.
struct DocState {
  BPSettings settings;
  std::vector<Pressora::CycleGroup> groups;
  // Events per (record, OutParamNum); a pair without an entry gives no stream.
  std::map<std::pair<LONG, LONG>, std::vector<Event>> events;
  std::map<int32_t, std::wstring> units;  // by OutParamNum; "u<n>" when absent
  int evaluations = 0;
  int liveStreams = 0;
  int streamReads = 0;  // Next calls on every stream
  FakeProgress* progress = nullptr;  // null: the host has no progress indicator
  std::vector<std::string> progressCaptions;
  std::wstring analysisKey;   // what AnalysisKey answers (empty: the source cannot tell)
  std::wstring growthKey;     // what GrowthKey answers (empty: the groups may change anywhere)
  bool noLabels = false;      // cycle texts are empty instead of "t<cycle>"
  int labelsMade = 0;         // CycleLabel calls
};

class FakeSource final : public Pressora::TableDataSource {
 public:
  explicit FakeSource(DocState* state) : s_(state) {}
  const BPSettings& Settings() override { return s_->settings; }
  const std::vector<Pressora::CycleGroup>& Groups() override { return s_->groups; }
  void EvaluateAnalysis(LONG record, LONG outParamNum, LONG* limit, IEnumEventEx** stream) override {
    ++s_->evaluations;
    *limit = 1000;
    *stream = nullptr;
    auto it = s_->events.find({record, outParamNum});
    if (it != s_->events.end()) *stream = new FakeStream(it->second, &s_->liveStreams, &s_->streamReads);
  }
  ORV::String MeasurementUnits(int32_t outParamNum) override {
    auto it = s_->units.find(outParamNum);
    std::wstring text = it != s_->units.end() ? it->second : L"u" + std::to_wstring(outParamNum);
    return ORV::String::StringFromWString(text);
  }
  ORV::String CycleLabel(int64_t cycle) override {
    ++s_->labelsMade;
    return s_->noLabels ? ORV::String() : ORV::String::StringFromWString(L"t" + std::to_wstring(cycle));
  }
  std::wstring AnalysisKey(int32_t) override { return s_->analysisKey; }
  std::wstring GrowthKey(int32_t) override { return s_->growthKey; }
  void CreateProgress(const ORV::String& caption, IZELProgressIndicator** out) override {
    s_->progressCaptions.push_back(Narrow(caption));
    *out = s_->progress;
    if (*out) (*out)->AddRef();
  }

 private:
  DocState* s_;
};

// The table data over a stand-in document; released at the end of the scope.
struct Table {
  explicit Table(DocState* state) {
    EXPECT_EQ(Pressora::BPTableViewData::CreateOver(std::make_unique<FakeSource>(state), &data), S_OK);
  }
  ~Table() {
    if (data) {
      EXPECT_EQ(data->Release(), 0u);
    }
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  Pressora::BPTableViewData* operator->() const { return data; }

  std::string Text(DWORD flags, int32_t column, int32_t row, HRESULT* hr = nullptr) const {
    ORV::String text(L"unset");
    HRESULT r = data->GetCellText(flags, TableView::MakeCellAddress(column, row), &text);
    if (hr) *hr = r;
    return Narrow(text);
  }
  int32_t Columns() const {
    int32_t n = -1;
    data->GetColumns(0, &n);
    return n;
  }
  int32_t Rows(DWORD flags) const {
    int32_t n = -1;
    data->GetRowCount(flags, &n);
    return n;
  }

  Pressora::BPTableViewData* data = nullptr;
};

}  // namespace tabledatatest
