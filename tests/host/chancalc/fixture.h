#pragma once
// A started host with a recording and, standing for a module, a channel calculation built as
// the module builds its own: a calculation class and a settings class registered with the class
// registry, a calculation that aggregates the host calculator and sets it up (evaluator,
// sources with the inverse scaling of its output range, expression, output binding), a settings
// object that persists itself as one text line, and a settings dialog that computes the output
// range with a temporary calculation. Its expression is made of a stub calculation function,
// StubBeats(source, gain): an event at every 100th sample whose value is gain x the source's
// sample there, shown as a channel by EventInterp.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "chancalc/table.h"
#include "host.h"
#include "support/host_test.h"
#include "quellmar/chancalc.h"
#include "quellmar/engine.h"
#include "recording/recording_document.h"

namespace cctest {

using quellmar::Ref;
using quellmar::RecordingDocument;

inline constexpr GUID kStubFunctionGuid = pl::guid("{3C1E9A52-7B44-4D0F-8E21-5A6B7C8D9E0F}");
inline constexpr GUID kTestCalcGuid = pl::guid("{6A2F0B13-94C5-4E7D-A1B2-C3D4E5F60718}");

// The settings of the test calculation.
struct TestValues {
  LONG gain = 2;
  double minimum = 0.0;
  double maximum = 500.0;
  LONG source = 0;
  bool auto_scale = false;
};

// Objects of the test calculation alive now (calculations and settings).
std::atomic<int>& LiveTestObjects();
// Called with the record when the test calculation prepares one (while its values are computed).
std::function<void(LONG record)>& OnPrepareRecord();

class ChanCalcTest : public testsupport::HostTest {
 protected:
  ChanCalcTest() : HostTest(false) {}
  void SetUp() override;
  void TearDown() override;

  quellmar::Framework& fw() { return host_.framework(); }
  quellmar::chancalc::ChannelCalculations& calcs() { return doc_->calculations(); }
  IKymarChannelList* list() { return static_cast<IKymarChannelList*>(doc_.get()); }

  // The recording: Ch1 "Pressure" (mmHg) = 100 + 40 sin(2 pi i / 250), Ch2 "Flow" (ml/s) = the
  // sample index / 10, and an empty Ch3 without a title; record 0: 1000 samples at 1 ms, record 1: 600
  // samples at 2 ms.
  static float Pressure(LONG i) { return static_cast<float>(100.0 + 40.0 * std::sin(2 * 3.14159265358979 * i / 250.0)); }
  static float Flow(LONG i) { return static_cast<float>(i) / 10.0f; }

  DWORD TestClassId() { return fw().MakeId(kTestCalcGuid, 0); }
  DWORD TestSettingsId() { return fw().MakeId(kTestCalcGuid, 1); }
  // A new settings object of the test calculation (one reference for the caller).
  Ref<IUnknown> NewSettings(const TestValues& values);
  // The values of a settings object of the test calculation.
  static TestValues ValuesOf(IUnknown* settings);
  // Puts the test calculation on `channel`.
  HRESULT PutTestCalc(LONG channel, const TestValues& values);

  // What the test calculation's channel holds at sample i of a record whose source is `source`:
  // gain x the source at the last multiple of 100, as computed whatever the range [min, max].
  static float Expected(const TestValues& v, const std::vector<float>& source, size_t i);
  // A value as the channel of range [min, max] stores it: the value itself.
  static float Stored(const TestValues& v, double value);

  Ref<RecordingDocument> doc_;
};

// The test class's settings dialog: whether it scales automatically (a temporary calculation
// computes the output range), and what the last range request answered.
void SetEditAutoScale(bool on);
HRESULT LastRangeResult();

// Child data that writes down which channels the document said had changed.
class ChangeLog final : public IKymarDataChildData {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetChildId(DWORD* id) noexcept override {
    *id = 0x7E570001;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateChild(LPARAM, LPARAM, LPARAM, IUnknown*, IKymarDataChildData** child) noexcept override {
    *child = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnRecordsChanged(LPARAM, LPARAM, LPARAM, LONG, LONG) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnRecordsShifted(LPARAM, LONG, LONG) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnRecordsChanged2(LPARAM, DWORD, LONG channel, LPARAM, LPARAM, LPARAM, LONG first,
                                              LONG end) noexcept override {
    changes.push_back({channel, first, end});
    return S_OK;
  }
  void STDMETHODCALLTYPE DestroyChild(LONG) noexcept override {}

  struct Change {
    LONG channel, first, end;
    bool operator==(const Change&) const = default;
  };
  std::vector<Change> changes;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace cctest
