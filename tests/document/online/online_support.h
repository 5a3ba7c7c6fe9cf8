#pragma once
// The shared module host (tests/support/module_host.h) with the module attached, its calculation
// functions and document class registered, and the simulated acquisition device, on the
// platform's virtual clock: a recording document with its module document is sampled into while
// the test moves the clock, and what the document found is taken down so that two analyses can
// be compared.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <pl/automation.h>
#include <pl/regional.h>

#include "analysis/align/bpalign.h"
#include "analysis/average/bpaverage.h"
#include "analysis/measure/bpanalysis.h"
#include "analysis/region/bpregion.h"
#include "analysis/showaverage/bpshowaverage.h"
#include "device/control.h"
#include "document/doc/doc.h"
#include "framework/document/document_class.h"
#include "framework/entry/module_ids.h"
#include "framework/entry/module_object.h"
#include "framework/services/host_services.h"
#include "framework/services/msgid.h"
#include "host.h"
#include "recording/recording_document.h"
#include "support/module_host.h"
#include "tableview/view/tvf_table_view.h"
#include "views/table/bp_table_view.h"

namespace onlinetest {

using quellmar::Ref;
using quellmar::RecordingDocument;
namespace device = quellmar::device;

constexpr const wchar_t* kDocClassName = testsupport::kModuleDocClass;

// Everything an analysis leaves in the document, and the measurements of every record.
struct AnalysisState {
  std::vector<float> durations, heights;
  std::vector<COLORREF> colours;
  std::vector<uint64_t> positions;
  std::vector<std::array<int64_t, 4>> groups;  // record, number in record, start sample, first cycle
  std::array<double, 4> extremes{};            // min/max height, min/max duration
  std::array<double, 4> limits{};              // classifier: min/max height, min/max period
  std::array<int32_t, 4> region{};             // start sample, start record, end sample, end record
  bool regionValid = false;
  std::vector<std::vector<unsigned char>> measurements;  // per record, its BPAnalysis events
  std::vector<std::wstring> comments;                     // the module's cycle comments
};

class WithOnlineDocument : public testsupport::ModuleHost {
 protected:
  void SetUp() override {
    pl::SetVirtualClock(true);
    ModuleHost::SetUp();
  }
  // The module attached, its five analysis functions and its document class registered.
  void Prepare() override {
    ASSERT_NO_FATAL_FAILURE(Attach());
    for (ICalcEnumClass2* c : {BPEnums::BPRegionClass(), BPEnums::BPAlignClass(), BPEnums::BPAverageClass(),
                               BPEnums::BPAnalysisClass(), BPEnums::BPShowAverageClass()})
      ASSERT_EQ(host_.framework().RegisterClassObject(c), S_OK);
    ASSERT_NO_FATAL_FAILURE(RegisterDocumentClass());
    host_.workspace().SetupClasses();
  }
  void TearDown() override {
    if (recording_) host_.sampling().Untarget(Target());
    ModuleHost::TearDown();
  }

  // The device: arterial and ventricular pressure at 1 kHz, 72 beats per minute with some
  // variability, noise and drift.
  static device::WaveformConfig Device() {
    device::WaveformConfig c;
    c.sampleRate = 1000;
    c.seed = 11;
    c.heartRate = 72;
    c.heartRateVariability = 0.05;
    c.pressureVariability = 0.03;
    c.noise = {0.4, 0.4, 0.02};
    c.drift = {2, 2, 0.05};
    return c;
  }
  device::Sampler& Sampler() { return host_.sampling().sampler(); }

  // Opens `recording` (a new empty one when null) with its module document and makes it the
  // device's target; the device records arterial and ventricular pressure.
  Pressora::Doc* Open(Ref<RecordingDocument> recording = nullptr) {
    if (!recording) recording = host_.workspace().MakeRecording(L"online");
    if (!ModuleHost::Open(recording, kDocClassName)) return nullptr;
    EXPECT_EQ(Sampler().Configure(Device()), "");
    EXPECT_TRUE(Sampler().SetChannels({device::Channel::Arterial, device::Channel::Ventricular}));
    EXPECT_EQ(host_.sampling().Target(Target()), S_OK);
    return doc_;
  }
  IUnknown* Target() { return static_cast<IKymarSamplingTarget*>(recording_.get()); }

  // Real-time pacing on the virtual clock, pumped by the device's timer every 50 ms: `records`
  // records of `seconds` each (0 records: one record until stopped).
  static device::SamplingMode RealTime(double seconds, int32_t records) {
    device::SamplingMode m;
    m.pacing = device::Pacing::RealTime;
    m.recordLength = records ? static_cast<int64_t>(seconds * 1000) : 0;
    m.recordCount = records;
    m.blockSize = 0;
    m.timerPeriodMs = 50;
    return m;
  }

  // Prepares and begins a run through the host's sampling control; its result.
  HRESULT Begin(const device::SamplingMode& mode) {
    EXPECT_TRUE(Sampler().SetMode(mode));
    ISamplingControl& control = host_.sampling();
    VARIANT_BOOL go = VARIANT_FALSE;
    IORVString* text = nullptr;
    HRESULT hr = control.PrepareSampling(0, &go, &text);
    quellmar::TakeString(text);
    if (hr != S_OK || !go) return hr;
    hr = control.BeginSampling(0, 0, &text);
    quellmar::TakeString(text);
    return hr;
  }
  // Moves the virtual clock on by `ms` in steps of a second; `each` runs after every step.
  template <class F>
  void Advance(uint64_t ms, F&& each) {
    for (uint64_t t = 0; t < ms; t += 1000) {
      pl::automation::AdvanceClock(std::min<uint64_t>(1000, ms - t));
      each();
    }
  }
  void Advance(uint64_t ms) {
    Advance(ms, [] {});
  }

  // The BPAnalysis events of a record, as the views and the table get them.
  std::vector<unsigned char> Measurements(LONG record) {
    double interval = 0;
    LONG length = 0;
    IEnumEventEx* stream = nullptr;
    doc_->EvaluateAnalysis(record, 0, &interval, &length, &stream);
    std::vector<unsigned char> all;
    if (!stream) return all;
    std::vector<unsigned char> buffer(168 * 16);
    for (;;) {
      ULONG count = 0;
      LONG reached = 0;
      stream->Next(static_cast<LONG>(buffer.size()), length, buffer.data(), &count, &reached);
      if (count == 0) break;
      all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count) * 168);
    }
    stream->Release();
    return all;
  }

  AnalysisState State() {
    AnalysisState a;
    const Pressora::CycleDetector& d = *doc_->detector;
    a.durations = d.durations;
    a.heights = d.heights;
    a.colours = d.classColours;
    a.positions = d.positions;
    for (const auto& g : d.groups) a.groups.push_back({g.record, g.groupInRecord, g.startSample, g.firstCycle});
    a.extremes = {d.minHeight, d.maxHeight, d.minDuration, d.maxDuration};
    const BPSettings& s = doc_->Settings();
    a.limits = {s.minHeight, s.maxHeight, s.minPeriod, s.maxPeriod};
    a.region = {s.regionStartSample, s.regionStartRecord, s.regionEndSample, s.regionEndRecord};
    a.regionValid = s.regionValid;
    for (LONG r = 0; r < recording_->record_count(); ++r) a.measurements.push_back(Measurements(r));
    for (const auto& c : recording_->Comments())
      if (c.owner == MsgIdClass<CVPDocGUID, 1>::Id())
        a.comments.push_back(std::to_wstring(c.position.record) + L":" + std::to_wstring(c.position.sample) + L" " +
                             c.text);
    return a;
  }

  static void ExpectSame(const AnalysisState& online, const AnalysisState& offline) {
    EXPECT_EQ(online.durations, offline.durations);
    EXPECT_EQ(online.heights, offline.heights);
    EXPECT_EQ(online.colours, offline.colours);
    EXPECT_EQ(online.positions, offline.positions);
    EXPECT_EQ(online.groups, offline.groups);
    EXPECT_EQ(online.extremes, offline.extremes);
    EXPECT_EQ(online.limits, offline.limits);
    EXPECT_EQ(online.region, offline.region);
    EXPECT_EQ(online.regionValid, offline.regionValid);
    ASSERT_EQ(online.measurements.size(), offline.measurements.size());
    for (size_t r = 0; r < online.measurements.size(); ++r) {
      EXPECT_FALSE(online.measurements[r].empty()) << "record " << r;
      EXPECT_TRUE(online.measurements[r] == offline.measurements[r]) << "measurements of record " << r;
    }
    EXPECT_EQ(online.comments, offline.comments);
  }
};

// The module registered whole, as the host has it register itself, so that its views open.
class WithOnlineDocumentAndViews : public WithOnlineDocument {
 protected:
  void Prepare() override { ModuleHost::Prepare(); }

  // Opens the module's Table view on the recording as a user does; its table, or null.
  TableView::TVF_TableView* OpenTable() {
    LONG id = 0;
    for (auto& c : host_.framework().Classes())
      if (c.name == L"Pressora Table View") id = c.id;
    EXPECT_EQ(host_.workspace().OpenViewOf(id, static_cast<IKymarDocument*>(recording_.get())), S_OK);
    auto views = host_.workspace().Views();
    if (views.empty() || !views.back().frame) return nullptr;
    tableView_ = views.back().view.get();
    pl::automation::RunUntilIdle();
    auto* view = dynamic_cast<Pressora::BPTableViewEx*>(owl::GetWindowPtr(views.back().frame->view_window()));
    if (!view) return nullptr;
    for (HWND child = GetWindow(view->GetHandle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (auto* table = dynamic_cast<TableView::TVF_TableView*>(owl::GetWindowPtr(child))) return table;
    return nullptr;
  }
  void CloseTable() {
    if (tableView_) {
      EXPECT_EQ(host_.workspace().CloseView(tableView_), S_OK);
    }
    tableView_ = nullptr;
  }
  void TearDown() override {
    CloseTable();
    WithOnlineDocument::TearDown();
  }

  IDocView2* tableView_ = nullptr;
};

}  // namespace onlinetest
