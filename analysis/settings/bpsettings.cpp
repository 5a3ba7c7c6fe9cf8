/*
 * Saves and restores the settings record of a blood-pressure analysis and fetches the source
 * channel's scaling from the host. Write and Read walk the fields in one fixed order with no tags
 * or lengths, so a field added to one needs the same place in the other. Read overwrites fields as
 * they arrive and trusts the result only once the end marker matches; otherwise it reports the
 * failure through a replaceable process-wide handler and sets the defaults. ReadChannelInfo stands
 * apart from this: it fills runtime fields that are never stored, and needs sourceChannel and
 * currentRecord set first.
 */
#include "analysis/settings/bpsettings.h"

#include <atomic>
#include <cstring>

#include "foundation/resstring.h"
#include "framework/entry/module_object.h"
#include "framework/services/host_wrappers.h"
#include "quellmar/recording.h"
#include "ui/device.h"

namespace {

// ---- Writing and reading items straight through the stream buffer ----

void PutLong(ORV::BinOStream& out, int32_t v) noexcept { out.Write(&v, sizeof v); }
void PutFlag(ORV::BinOStream& out, bool v) noexcept { PutLong(out, v ? 1 : 0); }
void PutDouble(ORV::BinOStream& out, double v) noexcept { out.Write(&v, sizeof v); }

// A skipped int32 keeps its value.
void GetLong(ORV::BinIStream& in, int32_t& v) noexcept {
  int32_t x = 0;
  if (in.Read(&x, sizeof x)) v = x;
}
// A skipped flag reads false, a skipped double 0.0 (the defaults then replace both).
void GetFlag(ORV::BinIStream& in, bool& v) noexcept {
  int32_t x = 0;
  in.Read(&x, sizeof x);
  v = x != 0;
}
void GetDouble(ORV::BinIStream& in, double& v) noexcept {
  double x = 0.0;
  in.Read(&x, sizeof x);
  v = x;
}

void ShowLoadFailedBox() {
  HMODULE module = AnalysisModuleInstance();
  ORV::String text = ORV::LoadResString(module, BPSettings::kLoadFailedTextId, true);
  ORV::String caption = ORV::LoadResString(module, BPSettings::kCaptionId, true);
  HostMessageBox(GetTopmostWindow(), text.c_str(), caption.c_str(), MB_ICONEXCLAMATION | MB_OK, 0, S_OK);
}

// Null stands for the built-in message box. Constant initialisation makes the handler usable even
// from another file's static initialisers.
constinit std::atomic<BPSettingsMessages::LoadFailedHandler> gLoadFailed{nullptr};

void ReportLoadFailed() noexcept {
  // Read is noexcept, so an exception from the string loading or the handler that got past this
  // point would end the process.
  try {
    if (auto handler = gLoadFailed.load(std::memory_order_acquire))
      handler();
    else
      ShowLoadFailedBox();
  } catch (...) {
    // The message is a courtesy; the defaults are set whatever happens to it.
  }
}

// Keeps a reference for the scope.
template <class I>
struct Held {
  // Filled directly through &p as an out parameter, so a held pointer has to be released and
  // cleared before p is filled again.
  I* p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
};

}  // namespace

HMODULE AnalysisModuleInstance() noexcept { return OwnModuleInstance(); }

BPSettingsMessages::LoadFailedHandler BPSettingsMessages::SetLoadFailedHandler(LoadFailedHandler handler) noexcept {
  // Handing back the previous handler lets a caller install its own for a while and then restore
  // the old one.
  return gLoadFailed.exchange(handler, std::memory_order_acq_rel);
}

void BPSettings::SetDefaults() noexcept {
  // The assignment below resets the runtime fields too, currentRecord to -1 for instance, so the
  // range has to be carried across it by hand.
  const double keepRange = fullScaleRange;
  *this = BPSettings();
  fullScaleRange = keepRange;
}

ORV::BinOStream& BPSettings::Write(ORV::BinOStream& out) const noexcept {
  // The constant goes out, not storedVersion: a record read as version 1 is saved again in the
  // version-3 layout.
  PutLong(out, kWrittenVersion);
  PutLong(out, sourceChannel);
  // The stored order differs from the declaration order: here the record number precedes the
  // sample, and further down the maximum limits precede the minimum ones.
  PutLong(out, regionStartRecord);
  PutLong(out, regionStartSample);
  PutLong(out, regionEndRecord);
  PutLong(out, regionEndSample);
  PutFlag(out, regionValid);
  PutFlag(out, showCycleMarkers);
  PutFlag(out, analyseWhileSampling);
  PutLong(out, pressureType);
  PutFlag(out, wholeChannel);
  PutDouble(out, minPeakHeight);
  PutDouble(out, minPeakPeriod);
  PutDouble(out, smoothingSec);
  PutFlag(out, edpFromEcg);
  PutFlag(out, ecgTriggerOnMax);
  PutLong(out, ecgChannel);
  PutFlag(out, classifyAllGood);
  PutDouble(out, maxPeriod);
  PutDouble(out, minPeriod);
  PutDouble(out, maxHeight);
  PutDouble(out, minHeight);
  PutDouble(out, classifierDurationMin);
  PutDouble(out, classifierDurationMax);
  PutDouble(out, classifierHeightMin);
  PutDouble(out, classifierHeightMax);
  PutLong(out, numToAvg);
  PutFlag(out, tauWithoutB);
  PutDouble(out, tauFitEnd);
  PutDouble(out, analysisXMin);
  PutDouble(out, analysisXMax);
  PutDouble(out, analysisYMin);
  PutDouble(out, analysisYMax);
  PutDouble(out, dicroticNotch);
  for (bool c : tableColumns) PutFlag(out, c);
  PutFlag(out, followLatestRow);
  PutFlag(out, showSummary);
  PutLong(out, kEndMarker);
  return out;
}

ORV::BinIStream& BPSettings::Read(ORV::BinIStream& in) noexcept {
  GetLong(in, storedVersion);
  GetLong(in, sourceChannel);
  GetLong(in, regionStartRecord);
  GetLong(in, regionStartSample);
  GetLong(in, regionEndRecord);
  GetLong(in, regionEndSample);
  GetFlag(in, regionValid);
  GetFlag(in, showCycleMarkers);
  GetFlag(in, analyseWhileSampling);
  GetLong(in, pressureType);
  GetFlag(in, wholeChannel);
  GetDouble(in, minPeakHeight);
  GetDouble(in, minPeakPeriod);
  GetDouble(in, smoothingSec);
  GetFlag(in, edpFromEcg);
  GetFlag(in, ecgTriggerOnMax);
  GetLong(in, ecgChannel);
  GetFlag(in, classifyAllGood);
  GetDouble(in, maxPeriod);
  GetDouble(in, minPeriod);
  GetDouble(in, maxHeight);
  GetDouble(in, minHeight);
  // The version decides while it was read; after a short read nothing more is read anyway.
  const bool current = storedVersion > 2;
  // An older record has no such items, so these fields keep what the object held before the call;
  // they are defaults only on a fresh object.
  if (current) {
    GetDouble(in, classifierDurationMin);
    GetDouble(in, classifierDurationMax);
    GetDouble(in, classifierHeightMin);
    GetDouble(in, classifierHeightMax);
  }
  GetLong(in, numToAvg);
  GetFlag(in, tauWithoutB);
  GetDouble(in, tauFitEnd);
  if (current) {
    GetDouble(in, analysisXMin);
    GetDouble(in, analysisXMax);
    GetDouble(in, analysisYMin);
    GetDouble(in, analysisYMax);
    GetDouble(in, dicroticNotch);
  }
  for (bool& c : tableColumns) GetFlag(in, c);
  if (current) {
    GetFlag(in, followLatestRow);
    GetFlag(in, showSummary);
  }
  int32_t marker = 0;
  const bool complete = in.Read(&marker, sizeof marker);
  // A record read with the wrong layout takes its marker from the wrong offset, so this one test
  // catches both short and misread records. SetDefaults also wipes the fields already filled.
  if (!complete || marker != kEndMarker) {
    ReportLoadFailed();
    SetDefaults();
  }
  return in;
}

void BPSettings::ReadChannelInfo(IKymarDataDocument* data) noexcept {
  // The fall-backs go in first, so each early return or failing call below leaves usable values.
  unitScale = 1.0;
  unitAttribute = 1;
  fullScaleRange = 10.0;
  if (!data) return;

  Held<IKymarChannelUnits> units;
  if (FAILED(data->GetChannelUnits(KYMAR_KIND_SCALING_UNITS, currentRecord, sourceChannel, &units.p))) {
    // A pointer set by a failed call is released and cleared before the second attempt writes to
    // the same place.
    if (units.p) units.p->Release();
    units.p = nullptr;
    if (FAILED(data->GetChannelUnits(KYMAR_KIND_SCALING_UNITS, KYMAR_RECORD_DEFAULT, sourceChannel, &units.p))) {
      if (units.p) units.p->Release();
      units.p = nullptr;
    }
  }
  if (units.p) {
    double scale = 1.0;
    unitScale = SUCCEEDED(units.p->GetScale(&scale)) ? scale : 1.0;
    IORVString* text = nullptr;
    KymarUnitInfo info{0, 0};
    if (SUCCEEDED(units.p->GetUnitInfo(&text, &info)) && info.valid) unitAttribute = info.prefix;
    // The text itself is not used, but a string handed out must still be released, whether or not
    // the call succeeded.
    if (text) text->Release();
  }

  KymarScaling scaling{1.0, 0.0};
  HRESULT hr = data->GetChannelScaling(KYMAR_KIND_SCALING_UNITS, currentRecord, sourceChannel, &scaling);
  if (FAILED(hr)) {
    // The failed call may have altered the structure, so the second attempt starts from the
    // neutral scaling again.
    scaling = KymarScaling{1.0, 0.0};
    hr = data->GetChannelScaling(KYMAR_KIND_SCALING_UNITS, KYMAR_RECORD_DEFAULT, sourceChannel, &scaling);
  }
  // The offset cancels out, leaving 64000 times the factor: factor 0.001 with offset 5 gives
  // 32.005 + 31.995 = 64.
  if (SUCCEEDED(hr))
    fullScaleRange = (scaling.offset + 32000.0) * scaling.factor - (scaling.offset - 32000.0) * scaling.factor;
}
