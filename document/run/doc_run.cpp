// The document's offline analysis run and the measurements it makes on demand: the region is fed
// record by record to the cycle detector under the host's progress box; markers and waveforms
// of a cycle group are evaluated by the host's calculation service over one record when a view
// asks for them (the document keeps no measurements of its own).
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "analysis/average/average_event.h"
#include "analysis/coord/bpcoordinator.h"
#include "analysis/detector/detector_host.h"
#include "analysis/measure/analysis_result.h"
#include "document/chancalc/chancalc.h"
#include "document/commands/doc_ids.h"
#include "document/doc/doc.h"
#include "document/run/analysis_markers.h"
#include "foundation/containers.h"
#include "foundation/resstring.h"
#include "framework/services/host_services.h"
#include "framework/services/host_wrappers.h"
#include "framework/registration/registered_types.h"
#include "quellmar/chancalc.h"
#include "ui/device.h"

namespace Pressora {

namespace {

// Message 139 and its caption 100.
constexpr UINT kNoDetectionSourceTextId = 139;
constexpr UINT kCaptionId = 100;
// Message 2520 and its caption 2521: channel calculations turned off.
constexpr UINT kCalcsTurnedOffTextId = 2520;
constexpr UINT kCalcsTurnedOffCaptionId = 2521;
// Series colours of one cycle of a group.
constexpr COLORREF kAcceptedCycleColour = 0xA0FFA0;
constexpr COLORREF kRejectedCycleColour = 0xA0A0FF;


// The position `a` lies after `b` (record first, then sample).
bool After(const RecordPosition& a, const RecordPosition& b) noexcept {
  return a.record != b.record ? a.record > b.record : a.sample > b.sample;
}

// The whole percent of `done` in `total`, truncated toward zero, within 0 to 100.
LONG Percent(float done, int64_t total) noexcept {
  if (total <= 0) return 100;
  const double p = static_cast<double>(done) * 100.0 / static_cast<double>(total);
  if (!(p > 0.0)) return 0;
  return p >= 100.0 ? 100 : static_cast<LONG>(p);
}

// A host unit object for a unit text (null when the units service is missing).
ORV::COMPtr<IZELUnit> MakeUnit(const WCHAR* text) {
  ORV::COMPtr<IZELUnit> unit;
  UnitSpec{ORV::String(text), 0}.MakeHostUnit(unit.Out());
  return unit;
}

template <class I>
ORV::COMPtr<I> QueryFace(IUnknown* from) {
  ORV::COMPtr<I> face;
  if (from && FAILED(from->QueryInterface(iid_of<I>::value, face.OutVoid()))) face.Reset();
  return face;
}

}  // namespace

void Doc::RunAnalysis(bool useSaved) {
  if (runGuard) return;
  ORV::ReentryGuard guard(runGuard);  // cleared when the run ends, also by an exception

  IKymarRecordData* recordData = KymarChildDocument::GetRecordData();
  const LONG channel = Settings().sourceChannel;

  // The region: the stored one, the whole channel or the host's selection.
  RecordPosition start{0, 0}, end{0, 0};
  if (useSaved) {
    start = {Settings().regionStartSample, Settings().regionStartRecord};
    end = {Settings().regionEndSample, Settings().regionEndRecord};
  } else if (Settings().wholeChannel) {
    if (!recordData || FAILED(recordData->GetDataPosition(KYMAR_END_OF_DATA, &end))) end = {0, 0};
  } else if (IKymarSelection* selection = GetSelection()) {
    if (FAILED(selection->GetSelection(0, &start, &end))) start = end = {0, 0};
  }

  // Every run starts from an empty analysis; this also clears the stored region.
  ResetAnalysis();
  if (start == end) return;

  // The region must lie in the recording, and its start must not lie after its end.
  if (!recordData) return;
  LONG records = 0;
  if (FAILED(recordData->GetRecordCount(0, &records))) return;
  if (start.record < 0 || start.record >= records || end.record < 0 || end.record >= records) return;
  LONG startLength = 0, endLength = 0;
  if (FAILED(recordData->GetRecordLength(0, start.record, &startLength)) ||
      FAILED(recordData->GetRecordLength(0, end.record, &endLength)))
    return;
  if (start.sample < 0 || start.sample >= startLength || end.sample < 0 || end.sample > endLength) return;
  if (After(start, end)) return;

  WaitCursor wait;

  BPSettings& s = Settings();
  s.regionStartSample = start.sample;
  s.regionStartRecord = start.record;
  s.regionEndSample = end.sample;
  s.regionEndRecord = end.record;
  s.regionValid = true;

  // The work: the channel's samples of the region.
  IKymarDataDocument* data = GetDataDocument();
  int64_t total = 0;
  for (LONG r = start.record; r <= end.record; ++r) {
    LONG count = 0;
    LONG key = 0;
    if (r != end.record && data && SUCCEEDED(data->GetRecordKey(r, &key)))
      data->GetSampleCount(KYMAR_END_OF_DATA, key, channel, &count);
    total += (r == end.record ? end.sample : count) - (r == start.record ? start.sample : 0);
  }
  // A region whose channel holds fewer samples than its records still moves on.
  const int64_t step = total > 0 ? total : 1;

  ORV::COMPtr<IZELProgressIndicator> progress;
  CreateProgressIndicator(progress.Out(), ORV::String(L"Processing"), ORV::String(), ORV::String());

  float done = 0.0f;
  bool cancelled = false;
  // Where the analysed data ends so far.
  RecordPosition reached = start;
  for (LONG r = start.record; r <= end.record && !cancelled && !detector->Failed(); ++r) {
    if (progress) {
      ORV::String text = ORV::String::StringFromWString(L"Block " + std::to_wstring(static_cast<int64_t>(r) + 1));
      progress->SetText(text.Rep());
    }
    LONG length = 0;
    recordData->GetRecordLength(0, r, &length);
    double interval = -1.0;
    ORV::COMPtr<IUnknown> source;
    GetRecordData(channel, RecordPosition{0, r}, length, &interval, source.Out());
    if (!source) {
      // The channel has no data here: the analysis keeps what it found, and the stored region
      // ends where the analysed data ends.
      s.regionEndSample = reached.sample;
      s.regionEndRecord = reached.record;
      break;
    }
    StartDetectorBlock(r, source.Get(), interval);

    const int64_t to = r == end.record ? end.sample : length;
    int64_t from = r == start.record ? start.sample : 0;
    while (from < to) {
      from += step;
      done += static_cast<float>(step);
      if (from > to) {
        done -= static_cast<float>(from - to);
        from = to;
      }
      bool notReady = false;
      if (!detector->Process(static_cast<LONG>(from), notReady) && notReady) {
        HMODULE module = AnalysisModuleInstance();
        ORV::String text = ORV::LoadResString(module, kNoDetectionSourceTextId, true);
        ORV::String caption = ORV::LoadResString(module, kCaptionId, true);
        // Through the host application, as the module's other messages: a host without a
        // user to answer (a job) takes it as the analysis' failure.
        HostMessageBox(GetActiveWindow(), text.c_str(), caption.c_str(), MB_ICONSTOP | MB_OK, 0, S_OK);
      }
      // A failed detection has shown its message: the run ends with the cycles found so far.
      if (detector->Failed()) break;
      const LONG percent = Percent(done, total);
      if (!progress || progress->SetPosition(percent) != S_OK) {
        cancelled = true;
        break;
      }
    }
    detector->EndBlock();
    source.Reset();
    reached = RecordPosition{static_cast<LONG>(to), r};
    if (cancelled) ResetAnalysis();
  }

  if (progress) {
    ORV::String text(L"Updating Views");
    progress->SetText(text.Rep());
  }
  detector->ReleaseUnusedRoom();
  UpdateClassifierLimits();
  const uint64_t groups = detector->groups.size();
  if (currentGroup >= groups) currentGroup = groups ? groups - 1 : 0;
  RefreshViews();
}

HRESULT Doc::GetRecordData(LONG channel, RecordPosition position, LONG count, double* interval, IUnknown** source) {
  if (source) *source = nullptr;
  IKymarRecordData* recordData = KymarChildDocument::GetRecordData();
  if (!recordData || !source) return 0;
  ORV::COMPtr<IUnknown> channelData;
  recordData->GetChannelData(KYMAR_CHANNEL_DATA, position.record, channel, channelData.Out());
  if (!channelData) return 0;
  if (interval) recordData->GetRecordValue(KYMAR_KIND_CHANNEL_VALUES, position.record, interval);
  // A record being sampled is read as the record that goes on that it is: the source follows it
  // as it grows (at what has come, more may follow), so that nothing is decided at its current
  // end that the next samples would change. The analysis caches then hold only what stays.
  LONG online = -1;
  if (recordData->GetOnlineState(0, &online) == S_OK && online == position.record && position.sample >= 0)
    count = std::numeric_limits<LONG>::max() - position.sample;
  return recordData->CreateDataSource(KYMAR_KIND_CHANNEL_VALUES, channel, position, count, 0, source);
}

void Doc::StartDetectorBlock(LONG record, IUnknown* source, double interval) {
  // The detection values go through their text form, so that the detector works with the
  // six significant digits the expressions carry.
  const BPSettings& s = Settings();
  std::wostringstream out;
  out.imbue(std::locale::classic());
  out << s.sourceChannel << L'\t' << s.minPeakHeight << L'\t' << s.minPeakPeriod << L'\n';
  std::wistringstream in(out.str());
  in.imbue(std::locale::classic());
  int32_t channel = 0;
  double height = 0.0, period = 0.0;
  in >> channel >> height >> period;
  detector->channel = channel;
  detector->minPeakHeight = height;
  detector->minPeakPeriod = period;
  detector->StartBlock(record, source, interval);
}

void Doc::UpdateClassifierLimits() {
  BPSettings& s = Settings();
  if (!s.classifyAllGood || !detector->extremesValid) return;
  const double hMax = detector->maxHeight, hMin = detector->minHeight;
  const double dMax = detector->maxDuration, dMin = detector->minDuration;
  const double cH = (hMin + hMax) * 0.5;
  const double wH = hMax - hMin <= 0 ? 0.6 * 0.1 * hMax : 0.6 * (hMax - hMin);
  const double cD = (dMin + dMax) * 0.5;
  const double wD = dMax - dMin <= 0 ? 0.6 * 0.1 * dMax : 0.6 * (dMax - dMin);

  bool changed = false;
  auto update = [&changed](double& field, double value) {
    if (!(field == value)) {  // a NaN counts as different
      field = value;
      changed = true;
    }
  };
  update(s.maxHeight, cH + wH);
  update(s.minHeight, cH - wH);
  update(s.maxPeriod, cD + wD);
  update(s.minPeriod, cD - wD);
  if (changed) NotifySettingsChanged();
}

void Doc::UpdateChannelCalcs(bool remap) {
  ORV::COMPtr<IKymarChannelList> channels = QueryFace<IKymarChannelList>(KymarChildDocument::GetRecordData());
  if (!channels) return;
  LONG count = 0;
  if (FAILED(channels->GetChannelCount(KYMAR_CHANNEL_REF_DOCUMENT, &count))) return;
  const bool arterial = Settings().pressureType != 0;
  bool switchedOff = false;
  for (LONG i = 0; i < count; ++i) {
    ORV::COMPtr<IChannelCalc> calc;
    if (!FindChanCalcOnChannel(i, calc.Out(), GetKymarDocument()) || !calc) continue;
    ORV::COMPtr<IUnknown> held;
    calc->GetSettings(held.Out());
    ORV::COMPtr<IPersistObject> settingsObject = QueryFace<IPersistObject>(held.Get());
    ChanCalcSettings* settings = ChanCalcSettings::FromUnknown(settingsObject.Get());
    if (!settings) continue;

    bool counterpart = true;
    if (remap) {
      // The measurement's counterpart in the list of the pressure type now set.
      const int32_t mapped = RemapMeasurementType(settings->measurementType, arterial);
      counterpart = mapped >= 0;
      if (counterpart) settings->measurementType = mapped;
      ORV::COMPtr<IKymarDocument> recording;
      if (IKymarDataDocument* data = GetDataDocument()) data->GetRecordingDocument(recording.Out());
      if (recording) settings->ApplyToChannel(i, recording.Get());
    }
    if (counterpart) {
      calc->Setup(settingsObject.Get(), FALSE);
      continue;
    }
    // No counterpart: the host takes the calculation off the channel.
    switchedOff = true;
    IZELClassRegistry* registry = GetClassRegistry();
    ORV::COMPtr<IKymarChanCalcMessage> message;
    if (!registry || FAILED(registry->CreateObject(nullptr, GetChanCalcSwitchOffObjectId(),
                                                   iid_of<IKymarChanCalcMessage>::value, message.OutVoid())) ||
        !message)
      continue;
    message->SetContent(0, i, nullptr);
    if (ORV::COMPtr<IMessage> face = QueryFace<IMessage>(message.Get())) SendKeepingMessage(Target(), face.Get());
  }
  if (switchedOff) {
    HMODULE module = AnalysisModuleInstance();
    ORV::String text = ORV::LoadResString(module, kCalcsTurnedOffTextId, true);
    ORV::String caption = ORV::LoadResString(module, kCalcsTurnedOffCaptionId, true);
    // Task-modal, warning icon, OK.
    HostMessageBox(GetTopmostWindow(), text.c_str(), caption.c_str(), MB_TASKMODAL | MB_ICONWARNING | MB_OK, 0, S_OK);
  }
}

void Doc::EvaluateAnalysis(LONG record, LONG outParamNum, double* interval, LONG* length, IEnumEventEx** stream) {
  if (stream) *stream = nullptr;
  IKymarRecordData* recordData = KymarChildDocument::GetRecordData();
  if (!recordData || !stream || !length || !interval) return;
  *length = 0;
  recordData->GetRecordLength(0, record, length);

  BPSettings& s = Settings();
  ORV::COMPtr<IUnknown> pressure;
  GetRecordData(s.sourceChannel, RecordPosition{0, record}, *length, interval, pressure.Out());
  ORV::COMPtr<IUnknown> ecg;
  if (s.edpFromEcg) {
    double ecgInterval = *interval;
    GetRecordData(s.ecgChannel, RecordPosition{0, record}, *length, &ecgInterval, ecg.Out());
    s.ecgValid = static_cast<bool>(ecg);
  }
  // Without pressure data there is nothing to measure.
  if (!pressure) return;

  ORV::COMPtr<ICalcEnum> enumerator(CreateCalcEvaluator(GetDataDocument()));
  if (!enumerator) return;
  ORV::String text = s.AnalysisExpr(outParamNum, 0);
  DWORD flags = 0;
  enumerator->SetNumericParams(text.Rep(), &flags);

  ORV::COMPtr<IZELUnit> pressureUnit = MakeUnit(L"V");
  ORV::COMPtr<IZELUnit> ecgUnit;
  IUnknown* inputs[2] = {pressure.Get(), nullptr};
  IZELUnit* units[2] = {pressureUnit.Get(), nullptr};
  LONG inputCount = 1;
  if (s.edpFromEcg && s.ecgValid && s.pressureType == 0) {
    ecgUnit = MakeUnit(L"V");
    inputs[1] = ecg.Get();
    units[1] = ecgUnit.Get();
    inputCount = 2;
  }
  enumerator->BeginRecord(record, inputCount, inputs, units, *interval, 0);
  enumerator->Restart(0);
  ORV::COMPtr<IEnumEventEx> events = QueryFace<IEnumEventEx>(enumerator.Get());
  *stream = events.Detach();
}

void Doc::GetAnalysisMarkers(LONG* count, std::vector<Marker>& markers) {
  if (count) *count = 0;
  markers.clear();
  tauX.clear();
  tauY.clear();

  auto* view = views[kAnalysisView].open ? dynamic_cast<Registration::RegisteredAnalysisView*>(views[kAnalysisView].window)
                                         : nullptr;
  if (!IsDataGroup(currentGroup)) {
    if (view) view->SetCycleText(0, 0, 0, ORV::String());
    return;
  }
  const CycleGroup group = detector->groups[static_cast<size_t>(currentGroup)];

  double interval = 0.0;
  LONG length = 0;
  ORV::COMPtr<IEnumEventEx> stream;
  EvaluateAnalysis(group.record, 0, &interval, &length, stream.Out());
  if (!stream) return;

  LONG eventSize = 0;
  stream->GetRecordSize(&eventSize);
  if (eventSize < static_cast<LONG>(sizeof(BPEnums::BPAnalysisResult))) return;
  LONG index = 0, moved = 0;
  stream->GetIndex(&index);
  stream->Skip(group.groupInRecord - index, &moved);
  stream->GetIndex(&index);
  std::vector<unsigned char> buffer(static_cast<size_t>(eventSize));
  ULONG copied = 0;
  LONG reached = 0;
  stream->Next(eventSize, length, buffer.data(), &copied, &reached);
  if (copied == 0) return;
  BPEnums::BPAnalysisResult e;
  std::memcpy(static_cast<void*>(&e), buffer.data(), sizeof e);

  std::wstring note;
  AnalysisMarkers::Build(e, interval, AnalysisMarkers::LoadedTexts(), markers, tauX, tauY, note);
  if (count) *count = static_cast<LONG>(markers.size());
  if (view) view->SetCycleText(group.firstCycle, e.used, Settings().numToAvg, ORV::String::StringFromWString(note));
}

void Doc::GetAverageWaveform(LONG cycle, Series* series) {
  if (!series) return;
  *series = Series{};
  waveform.clear();
  if (!IsDataGroup(currentGroup)) return;
  const CycleGroup group = detector->groups[static_cast<size_t>(currentGroup)];
  IKymarRecordData* recordData = KymarChildDocument::GetRecordData();
  if (!recordData) return;

  LONG length = 0;
  recordData->GetRecordLength(0, group.record, &length);
  double interval = 0.0;
  ORV::COMPtr<IUnknown> pressure;
  GetRecordData(Settings().sourceChannel, RecordPosition{0, group.record}, length, &interval, pressure.Out());
  if (!pressure) return;

  ORV::COMPtr<ICalcEnum> enumerator(CreateCalcEvaluator(GetDataDocument()));
  if (!enumerator) return;
  ORV::String text = Settings().AverageExpr();
  DWORD flags = 0;
  enumerator->SetNumericParams(text.Rep(), &flags);
  ORV::COMPtr<IZELUnit> unit = MakeUnit(L"?");
  IUnknown* inputs[1] = {pressure.Get()};
  IZELUnit* units[1] = {unit.Get()};
  enumerator->BeginRecord(group.record, 1, inputs, units, interval, 0);
  enumerator->Restart(0);

  // The group's averaging event.
  BPEnums::AverageEventRef average;
  if (ORV::COMPtr<IEnumEventObjectEx> events = QueryFace<IEnumEventObjectEx>(enumerator.Get())) {
    LONG index = 0, moved = 0;
    events->GetIndex(&index);
    events->Skip(group.groupInRecord - index, &moved);
    events->GetIndex(&index);
    CalcEventObjectRecord record{};
    ULONG copied = 0;
    LONG reached = 0;
    events->Next(1, length, &record, &copied, &reached);
    if (copied > 0 && record.object) {
      if (ORV::COMPtr<IEventObject> object = QueryFace<IEventObject>(record.object))
        average.Reset(BPEnums::BPAverageEvent::From(object.Get()));
    }
    if (copied > 0 && record.object) record.object->Release();
  }

  LONG alignment = 0;
  if (average) {
    const BPEnums::BPAverageEvent& a = *average;
    if (cycle == 0) {
      waveform = a.waveform;
      series->colour = 0;
      alignment = a.pre;
    } else {
      // Cycle k of the group: from entry k-1's cycle start to entry k's cycle end.
      if (cycle < 0 || static_cast<size_t>(cycle) >= a.records.size()) {
        enumerator->EndRecord();
        return;
      }
      const BPEnums::AlignEntry& previous = a.records[static_cast<size_t>(cycle) - 1];
      const BPEnums::AlignEntry& entry = a.records[static_cast<size_t>(cycle)];
      const LONG first = previous.cycleStart;
      const LONG last = entry.cycleEnd;
      alignment = entry.position - first;
      if (last > first) {
        waveform.resize(static_cast<size_t>(last - first));
        KymarBuffer buffer(GetDataDocument(), Settings().sourceChannel, KYMAR_KIND_CHANNEL_VALUES);
        buffer.Fill(RecordPosition{first, group.record}, waveform);
      }
      const bool accepted = static_cast<size_t>(cycle) < a.accepted.size() && a.accepted[static_cast<size_t>(cycle)];
      series->colour = accepted ? kAcceptedCycleColour : kRejectedCycleColour;
    }
  }
  series->count = static_cast<int32_t>(waveform.size());
  series->samples = series->count > 0 ? waveform.data() : nullptr;
  series->xStep = interval;
  series->xOrigin = -static_cast<double>(alignment) * interval;
  enumerator->EndRecord();
}

}  // namespace Pressora
