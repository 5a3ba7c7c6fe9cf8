// Sampling into the recording document: the device's notifications (SamplingTarget), the
// open record that grows as data arrive, and the online sinks (IKymarOnlineSource) that hear
// each notification after the document has taken it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "recording_document.h"

#include "device/sampler.h"

namespace quellmar {

// ---------------------------------------------------------------------------------------------
// The host's services

void RecordingDocument::SetHostSettings(IZELSettingsStore* settings) {
  host_settings_ = Ref<IZELSettingsStore>::Share(settings);
}

// The control held so far is told to let go of this document before it is replaced, also when
// `control` is null. Setting the same control again skips that, so a run already going into the
// document is not disturbed.
void RecordingDocument::SetSamplingControl(ISamplingControl* control) {
  if (sampling_control_ && sampling_control_.get() != control)
    sampling_control_->ReleaseTarget(0, static_cast<IKymarSamplingTarget*>(this));
  sampling_control_ = Ref<ISamplingControl>::Share(control);
}

// ---------------------------------------------------------------------------------------------
// The open record

LONG RecordingDocument::BeginOnlineRecord(double sampleInterval, const std::vector<LONG>& channels) {
  // A filled `online_.open` is what marks a record as open. That is also why an empty channel list
  // is refused below: such a record would look as if none were being sampled.
  if (!online_.open.empty()) throw std::logic_error("a record is being sampled already");
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // along with zero and negative intervals.
  if (!(sampleInterval > 0) || !std::isfinite(sampleInterval))
    throw std::invalid_argument("the sample interval must be positive");
  // A channel may appear once only: with {2, 2} the second vector would take the first one's place
  // in the record, and the samples of the first run channel would reach no reader.
  std::vector<bool> used(static_cast<size_t>(channel_count()), false);
  for (LONG c : channels) {
    if (c < 0 || c >= channel_count() || used[static_cast<size_t>(c)])
      throw std::invalid_argument("bad channel of a sampled record");
    used[static_cast<size_t>(c)] = true;
  }
  if (channels.empty()) throw std::invalid_argument("a sampled record needs a channel");
  Record rec;
  rec.key = next_key_++;
  rec.interval = sampleInterval;
  rec.live = true;
  rec.growing = std::make_shared<bool>(true);
  if (!records_.empty()) {
    const Record& prev = records_.back();
    // A previous record starting at 2.0 s with 1000 samples of 0.001 s puts this one at 3.0 s. The
    // first record keeps the default start of 0.
    rec.start_s = prev.start_s + prev.Length() * prev.interval;
  }
  rec.channels.resize(static_cast<size_t>(channel_count()));
  std::vector<std::shared_ptr<std::vector<float>>> open;
  // Each vector gets two holders: the record, which sees it as const, and `online_.open`, through
  // which AppendOnline grows it. Channels not listed stay null in the record, meaning no data.
  for (LONG c : channels) {
    auto samples = std::make_shared<std::vector<float>>();
    rec.channels[static_cast<size_t>(c)] = samples;
    open.push_back(std::move(samples));
  }
  RecordsChanging();
  records_.push_back(std::move(rec));
  const LONG index = record_count() - 1;
  // The open state is complete before the notifications below go out, so a listener that asks
  // during them finds this record as the one being sampled.
  online_.open = std::move(open);
  online_.told = 0;
  online_record_ = index;
  RecordsShifted(index, index + 1);
  RecordsChanged(index, index + 1);
  return index;
}

void RecordingDocument::AppendOnline(const float* const* data, int32_t count) {
  // Both are checked because SetOnlineRecord can name an online record without there being any
  // vectors to append to.
  if (online_.open.empty() || online_record_ < 0) throw std::logic_error("no record is being sampled");
  if (count <= 0) return;
  // The first vector stands for all: they start empty and each append adds `count` samples to
  // every one. The length must fit a LONG, so with 2147483000 samples present a block of 647 still
  // fits and one of 648 throws.
  const size_t have = online_.open.front()->size();
  if (have + static_cast<size_t>(count) > static_cast<size_t>(std::numeric_limits<LONG>::max()))
    throw std::length_error("the sampled record is full");
  // The vectors are the record's own (shared with its readers, which see the new samples).
  RecordsChanging();
  for (size_t i = 0; i < online_.open.size(); ++i) online_.open[i]->insert(online_.open[i]->end(), data[i], data[i] + count);
  // A record factory's record computes its calculated channels over the whole growing record
  // when told of it (the recording's own computes them when the record ends): it is told each
  // time another second has come, not at every block.
  const size_t now = online_.open.front()->size();
  // With an interval of 0.003 s a second is 334 samples. Blocks of 100 return here at 100, 200 and
  // 300, are told at 400, and next at 800, the first length to reach 734. What remains untold at
  // the end is covered by EndOnlineRecord. Intervals of a second or more are told at every block.
  if (scratch_parent_) {
    const double interval = RecordAt(online_record_) ? RecordAt(online_record_)->interval : 0.0;
    const double second = interval > 0 ? std::ceil(1.0 / interval) : 1.0;
    if (static_cast<double>(now) < static_cast<double>(online_.told) + second) return;
  }
  online_.told = now;
  RecordsChanged(online_record_, online_record_ + 1);
}

void RecordingDocument::EndOnlineRecord() {
  // Having no open record is no error, which lets OnSamplingStop call this whether or not
  // OnRecordEnd came before.
  if (online_.open.empty()) return;
  const LONG r = online_record_;
  // This drops only the writing side; the record keeps its vectors. The open state goes before
  // RecordsChanged, so the record counts as finished while calculated channels are computed and
  // children are told.
  online_.open.clear();
  online_record_ = -1;
  if (r < 0 || r >= record_count()) return;
  Record& rec = records_[static_cast<size_t>(r)];
  rec.live = false;
  // Readers made of the record share this flag and learn from it that no more samples will come.
  if (rec.growing) *rec.growing = false;
  RecordsChanged(r, r + 1);
}

// ---------------------------------------------------------------------------------------------
// The device's notifications

template <class F>
void RecordingDocument::ToSinks(F&& call) {
  sinks_.ForEach([&](IOnlineDataSink* sink) {
    // A sink that unregisters itself (or another) during the call stays alive for it.
    Ref<IOnlineDataSink> keep = Ref<IOnlineDataSink>::Share(sink);
    call(sink);
  });
}

// A sink objects only by succeeding and setting VARIANT_FALSE. A failing call, or one that leaves
// the preset VARIANT_TRUE alone, counts as consent. `message` may be null and is written only on a
// refusal.
bool RecordingDocument::CheckContinuity(std::wstring* message) {
  return sinks_.All([&](IOnlineDataSink* sink) {
    Ref<IOnlineDataSink> keep = Ref<IOnlineDataSink>::Share(sink);
    IORVString* text = nullptr;
    VARIANT_BOOL mayAppend = VARIANT_TRUE;
    HRESULT hr = sink->CheckOnlineContinuity(&text, &mayAppend);
    std::wstring reason = TakeString(text);
    if (SUCCEEDED(hr) && mayAppend == VARIANT_FALSE) {
      if (message) *message = reason;
      return false;
    }
    return true;
  });
}

void RecordingDocument::OnSamplingStart(const device::SamplingRun& run) {
  online_.sampling = true;
  online_.interval = run.sampleInterval;
  online_.run_samples = 0;
  online_.channels.clear();
  // Each device channel goes into the document's channel of the same title and unit, or into a
  // new one.
  for (device::Channel c : run.channels) {
    const std::wstring title = device::ChannelTitle(c), unit = device::ChannelUnit(c);
    LONG index = -1;
    // Channels already taken by this run are passed over, so two device channels with equal title
    // and unit get two document channels. BeginOnlineRecord depends on these indices being
    // distinct.
    for (LONG i = 0; i < channel_count() && index < 0; ++i)
      if (channels_[static_cast<size_t>(i)].title == title && channels_[static_cast<size_t>(i)].unit == unit &&
          std::find(online_.channels.begin(), online_.channels.end(), i) == online_.channels.end())
        index = i;
    if (index < 0) {
      ChannelSpec spec;
      spec.title = title;
      spec.unit = unit;
      index = AddChannel(spec);
    }
    online_.channels.push_back(index);
  }
  const LONG count = static_cast<LONG>(online_.channels.size());
  ToSinks([&](IOnlineDataSink* s) { s->OnSamplingStart(count, 0, 0); });
}

bool RecordingDocument::OnRecordStart(const device::RecordInfo& record) {
  if (!online_.sampling) return false;
  LONG r;
  try {
    // A refusal is turned into false here, so the exception does not travel into the device's
    // code.
    r = BeginOnlineRecord(online_.interval, online_.channels);
  } catch (const std::exception&) {
    return false;
  }
  const Record& rec = records_[static_cast<size_t>(r)];
  // Key and start are copied because `rec` points into `records_`, and a sink that adds or removes
  // records during its call could leave it dangling.
  const LONG key = rec.key;
  const double start = rec.start_s;
  LONGLONG absolute = 0;
  // The record's first sample counted over the whole recording: after records of 500 and 700
  // samples it is 1200.
  for (LONG i = 0; i < r; ++i) absolute += records_[static_cast<size_t>(i)].Length();
  const KymarOnlineRecordInfo info{record.deviceSample, online_.interval};
  Ref<IUnknown> source;
  GetRecordObject(r, source.Out());
  ToSinks([&](IOnlineDataSink* s) {
    // The source comes first, so that a sink already has the record's data object when it hears of
    // the start.
    s->SetOnlineDataSource(source.get());
    s->OnOnlineRecordStart(r, static_cast<LPARAM>(key), start, &info, absolute, record.index, VARIANT_TRUE);
  });
  return true;
}

void RecordingDocument::OnData(const float* const* channels, int32_t count) {
  if (online_.open.empty()) return;
  try {
    AppendOnline(channels, count);
  } catch (const std::exception&) {
    // The record cannot take more: the run ends here (the device ends it once, after this
    // notification).
    if (sampling_control_) sampling_control_->StopSampling(0, 0, 0);
    return;
  }
  // Counts samples per channel over all records of the run: three blocks of 200 make 600, however
  // many channels there are. A block that was refused is neither counted nor told to the sinks.
  online_.run_samples += count;
  ToSinks([&](IOnlineDataSink* s) { s->OnOnlineData(count); });
}

void RecordingDocument::OnRecordEnd(const device::RecordInfo&, int64_t samples) {
  const LONG r = online_record_;
  if (online_.open.empty() || r < 0) return;
  // Read before EndOnlineRecord, which resets the online index. The sinks hear last and so find
  // the record closed.
  const LONG key = records_[static_cast<size_t>(r)].key;
  EndOnlineRecord();
  ToSinks([&](IOnlineDataSink* s) { s->OnOnlineRecordEnd(r, static_cast<LPARAM>(samples), static_cast<LPARAM>(key)); });
}

void RecordingDocument::OnSamplingStop(device::StopReason reason) {
  // Closes a record the device left open; after an ordinary OnRecordEnd it does nothing.
  EndOnlineRecord();
  // The flag lets the sinks hear one stop for a started run; a repeated stop ends here.
  if (!online_.sampling) return;
  online_.sampling = false;
  // Reasons not listed in the switch are reported as a requested stop, which does not count as
  // failed.
  LONG code = KYMAR_STOP_REQUESTED;
  switch (reason) {
    case device::StopReason::Completed: code = KYMAR_STOP_COMPLETED; break;
    case device::StopReason::DeviceFailed: code = KYMAR_STOP_DEVICE_FAILED; break;
    case device::StopReason::TargetRefused: code = KYMAR_STOP_REFUSED; break;
    default: break;
  }
  const LONG failed = code == KYMAR_STOP_DEVICE_FAILED || code == KYMAR_STOP_REFUSED ? 1 : 0;
  const auto samples = static_cast<LPARAM>(online_.run_samples);
  ToSinks([&](IOnlineDataSink* s) { s->OnSamplingStop(failed, code, samples); });
}

// ---------------------------------------------------------------------------------------------
// IKymarOnlineSource

HRESULT RecordingDocument::RegisterSink(IOnlineDataSink* sink, DWORD* cookie) noexcept {
  if (cookie) *cookie = 0;
  if (!sink) return E_POINTER;
  if (closed_) return E_UNEXPECTED;
  try {
    // A list that did not grow means the sink was registered already: the answer is S_FALSE and no
    // second reference is taken, so the one Release in UnregisterSink stays balanced.
    const size_t before = sinks_.size();
    const uint32_t c = sinks_.Add(sink);
    const bool added = sinks_.size() > before;
    if (added) sink->AddRef();
    if (cookie) *cookie = c;
    return added ? S_OK : S_FALSE;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RecordingDocument::UnregisterSink(DWORD cookie) noexcept {
  IOnlineDataSink* sink = sinks_.Find(cookie);
  if (!sink) return E_INVALIDARG;
  // The sink leaves the list before its reference is given up, since Release may destroy it and
  // the list must not still point to it.
  sinks_.Remove(cookie);
  sink->Release();
  return S_OK;
}

void AddDeviceChannels(RecordingDocument& doc, const device::Sampler& sampler) {
  const device::WaveformConfig& config = sampler.device().config();
  for (device::Channel c : sampler.channels()) {
    ChannelSpec spec;
    spec.title = device::ChannelTitle(c);
    spec.unit = device::ChannelUnit(c);
    // Ranges are indexed by the device channel, not by its place in the run: channels {3, 1} read
    // entries 3 and 1. Titles and units come from the same functions as in OnSamplingStart, which
    // therefore finds these channels again instead of adding new ones without a range.
    const device::ChannelRange& range = config.range[static_cast<size_t>(c)];
    spec.has_range = true;
    spec.range_min = range.low;
    spec.range_max = range.high;
    doc.AddChannel(spec);
  }
}

}  // namespace quellmar
