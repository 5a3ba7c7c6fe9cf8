// The recording document: creation, its faces, building and changing records, the
// notifications of its subject and of its child data, and closing.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>


#include "chancalc/table.h"
#include "quellmar/tabulon.h"
#include "framework_object.h"
#include "objects.h"
#include "recording_document.h"
#include "finite_lanes.h"
#include "print/print_service.h"
#include "parts.h"

namespace quellmar {

// ---------------------------------------------------------------------------------------------
// Records

LONG RecordingDocument::Record::Length() const {
  size_t n = 0;
  for (size_t c = 0; c < std::max(channels.size(), runs.size()); ++c) n = std::max(n, ChannelLength(static_cast<LONG>(c)));
  return static_cast<LONG>(n);
}

bool RecordingDocument::Record::HasData(LONG c) const {
  if (c < 0) return false;
  if (Runs(c)) return true;  // runs are kept only when there are samples
  if (static_cast<size_t>(c) >= channels.size() || !channels[static_cast<size_t>(c)]) return false;
  // An empty channel has no data, except in the record being sampled, where it grows.
  return !channels[static_cast<size_t>(c)]->empty() || live;
}

std::shared_ptr<const std::vector<float>> RecordingDocument::Record::Dense(LONG c) const {
  if (!HasData(c)) return nullptr;
  if (channels.size() <= static_cast<size_t>(c)) channels.resize(static_cast<size_t>(c) + 1);
  auto& slot = channels[static_cast<size_t>(c)];
  if (!slot) slot = std::make_shared<const std::vector<float>>(Runs(c)->Expand());
  return slot;
}

const std::vector<float>* RecordingDocument::Record::Channel(LONG c) const {
  if (!HasData(c)) return nullptr;
  return Dense(c).get();
}

namespace {

// The smallest and largest finite sample of v[0, n) (+inf and -inf when none is finite), a zero
// of either sign when an extreme is zero.
void LaneRangeOf(const float* v, size_t n, float* lo, float* hi) {
  FiniteLanes lanes;
  lanes.Fold(v, n);
  *lo = lanes.Lowest();
  *hi = lanes.Highest();
}

// Samples from which a channel's scan is shared out to other threads, and the most threads.
constexpr size_t kSharedScanSamples = size_t{1} << 22;
constexpr size_t kMostScanThreads = 4;

// The smallest and largest finite sample, as a scan from the first sample that keeps the first of
// equal candidates would give them (the only equal floats that differ are 0 and -0): a zero
// extreme is the first zero of the samples. A long channel is scanned in parts on up to four
// threads (the parts' extremes are the whole's, whatever their order), or on this one when no
// thread can be had. False when none is finite.
bool FiniteRangeOf(const float* v, size_t n, float* lo, float* hi) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float a = kInf, b = -kInf;
  const size_t cores = quellmar::UsableProcessors();
  const size_t parts = n < kSharedScanSamples ? 1 : std::min({kMostScanThreads, cores, n / (kSharedScanSamples / 2)});
  if (parts > 1) {
    float partLo[kMostScanThreads], partHi[kMostScanThreads];
    std::vector<std::thread> threads;
    const size_t each = n / parts;
    size_t tail = each;  // where the parts without a thread begin (n once every part has one)
    try {
      threads.reserve(parts - 1);
      for (size_t t = 1; t < parts; ++t) {
        const size_t from = t * each, to = t + 1 == parts ? n : from + each;
        tail = from;
        threads.emplace_back([=, &partLo, &partHi] { LaneRangeOf(v + from, to - from, &partLo[t], &partHi[t]); });
        tail = n;
      }
    } catch (...) {
      // No more threads: the parts that have none are scanned here.
    }
    LaneRangeOf(v, each, &a, &b);
    if (tail < n) {
      float tailLo, tailHi;
      LaneRangeOf(v + tail, n - tail, &tailLo, &tailHi);
      a = std::min(a, tailLo);
      b = std::max(b, tailHi);
    }
    for (size_t t = 0; t < threads.size(); ++t) {
      threads[t].join();
      a = std::min(a, partLo[t + 1]);
      b = std::max(b, partHi[t + 1]);
    }
  } else {
    LaneRangeOf(v, n, &a, &b);
  }
  if (!(a <= b)) return false;
  if (a == 0.0f || b == 0.0f) {
    const float first = *std::find(v, v + n, 0.0f);
    if (a == 0.0f) a = first;
    if (b == 0.0f) b = first;
  }
  *lo = a;
  *hi = b;
  return true;
}

}  // namespace

bool RecordingDocument::Record::FiniteExtremes(LONG c, double* lo, double* hi) const {
  double a = std::numeric_limits<double>::infinity(), b = -a;
  auto take = [&](float v) {
    if (std::isfinite(v)) {
      a = std::min<double>(a, v);
      b = std::max<double>(b, v);
    }
  };
  if (!HasData(c)) return false;
  if (const SampleRuns* r = Runs(c)) {
    r->ForEachRun([&](float v, size_t) { take(v); });
  } else {
    const std::vector<float>* s = channels[static_cast<size_t>(c)].get();
    if (extremes.size() <= static_cast<size_t>(c)) extremes.resize(static_cast<size_t>(c) + 1);
    Extremes& e = extremes[static_cast<size_t>(c)];
    if (e.samples != s || e.size != s->size()) {
      float l = 0, h = 0;
      const bool any = FiniteRangeOf(s->data(), s->size(), &l, &h);
      e = Extremes{s, s->size(), any, l, h};
    }
    if (!e.any) return false;
    *lo = e.lo;
    *hi = e.hi;
    return true;
  }
  if (!(a <= b)) return false;
  *lo = a;
  *hi = b;
  return true;
}

void RecordingDocument::Record::SetSamples(size_t c, std::shared_ptr<const std::vector<float>> samples) {
  if (channels.size() <= c) channels.resize(c + 1);
  channels[c] = samples && !samples->empty() ? std::move(samples) : nullptr;
  if (c < runs.size()) runs[c] = nullptr;
  if (c < extremes.size()) extremes[c] = Extremes{};
}

void RecordingDocument::Record::SetRuns(size_t c, std::shared_ptr<const SampleRuns> samples) {
  if (runs.size() <= c) runs.resize(c + 1);
  runs[c] = samples && !samples->empty() ? std::move(samples) : nullptr;
  if (c < channels.size()) channels[c] = nullptr;
  if (c < extremes.size()) extremes[c] = Extremes{};
}

// ---------------------------------------------------------------------------------------------
// Creation and faces

RecordingDocument::RecordingDocument(Framework* framework, std::wstring title)
    : Tracked("RecordingDocument"), framework_(framework), title_(std::move(title)) {}

RecordingDocument::~RecordingDocument() = default;

Ref<RecordingDocument> RecordingDocument::Create(Framework* framework, std::wstring title) {
  return Ref<RecordingDocument>::Adopt(new RecordingDocument(framework, std::move(title)));
}

IUnknown* RecordingDocument::QueryInterfaceImpl(REFIID iid) {
  if (iid == IID_IUnknown || iid == iid_of<IKymarDocument>::value) return static_cast<IKymarDocument*>(this);
  if (iid == iid_of<IZELHostDocument>::value) return static_cast<IZELHostDocument*>(this);
  if (iid == iid_of<IKymarDataDocument>::value) return static_cast<IKymarDataDocument*>(this);
  if (iid == iid_of<IKymarRecordData>::value) return static_cast<IKymarRecordData*>(this);
  if (iid == iid_of<IKymarChannelList>::value) return static_cast<IKymarChannelList*>(this);
  if (iid == iid_of<IKymarCommentList>::value) return static_cast<IKymarCommentList*>(this);
  if (iid == iid_of<IKymarSelection>::value) return static_cast<IKymarSelection*>(this);
  if (iid == iid_of<IKymarViewPosition>::value) return static_cast<IKymarViewPosition*>(this);
  if (iid == iid_of<IKymarChildDataStore>::value) return static_cast<IKymarChildDataStore*>(this);
  if (iid == iid_of<IKymarSettingsStore>::value) return static_cast<IKymarSettingsStore*>(this);
  if (iid == iid_of<IZELDocumentStore>::value) return static_cast<IZELDocumentStore*>(this);
  if (iid == iid_of<IAnalysisManager>::value) return static_cast<IAnalysisManager*>(this);
  if (iid == iid_of<ISubject>::value) return static_cast<ISubject*>(this);
  if (iid == iid_of<IZELSettingsStore>::value) return static_cast<IZELSettingsStore*>(this);
  if (iid == iid_of<IKymarOnlineSource>::value) return static_cast<IKymarOnlineSource*>(this);
  if (iid == iid_of<IKymarSamplingTarget>::value) return static_cast<IKymarSamplingTarget*>(this);
  if (iid == iid_of<IHostSamplingTarget>::value) return static_cast<IHostSamplingTarget*>(this);
  if (iid == iid_of<IKymarRecordFactory>::value) return static_cast<IKymarRecordFactory*>(this);
  if (iid == iid_of<IKymarRecordMaps>::value) return static_cast<IKymarRecordMaps*>(this);
  if (iid == iid_of<IKymarPreviewChannels>::value) return static_cast<IKymarPreviewChannels*>(this);
  if (iid == iid_of<ICommentSource>::value) return static_cast<ICommentSource*>(this);
  return nullptr;
}

void RecordingDocument::Close() {
  closed_ = true;
  // Records made from this one go with it.
  CloseScratchRecords();
  // A run into the document ends first, so that its sinks hear the end.
  if (auto control = std::move(sampling_control_)) control->ReleaseTarget(0, static_cast<IKymarSamplingTarget*>(this));
  EndOnlineRecord();
  online_.sampling = false;
  // The channel calculations hold evaluators, which hold the document.
  if (calcs_) calcs_->Close();
  // Module objects may call back into the document while they go: take them out first.
  for (IOnlineDataSink* sink : sinks_.TakeAll()) sink->Release();
  auto children = std::move(children_);
  children_.clear();
  auto streams = std::move(streams_);
  streams_.clear();
  auto persistence = std::move(client_persistence_);
  client_persistence_.clear();
  auto items = std::move(settings_items_);
  settings_items_.clear();
  for (auto& c : clients_) c.has_persistence = false;
  if (framework_ && subject_used_) framework_->ForgetSubject(static_cast<ISubject*>(this));
  subject_used_ = false;
  host_settings_.Reset();
  tabulon_.Reset();
  storage_.Reset();
}

void RecordingDocument::Dispose() noexcept {
  // A control that still held the document would hold a reference: it holds none now, and the
  // document must not be handed to it any more.
  sampling_control_.Reset();
  LeaveScratchParent();
  Close();
  for (auto& [key, object] : record_objects_) object->Orphan();
  record_objects_.clear();
  CommentsChanging();
  comments_.clear();
  RecordsChanging();
  records_.clear();
  records_.shrink_to_fit();
}

// ---------------------------------------------------------------------------------------------
// Building

LONG RecordingDocument::AddChannel(const ChannelSpec& spec) {
  channels_.push_back(spec);
  sources_.emplace_back();
  return static_cast<LONG>(channels_.size() - 1);
}

void RecordingDocument::SetChannelSources(LONG channel, std::vector<LONG> sources) {
  if (channel < 0 || channel >= channel_count()) throw std::invalid_argument("no such channel");
  for (LONG s : sources)
    if (s < 0 || s >= channel_count() || s == channel) throw std::invalid_argument("bad source channel");
  sources_[static_cast<size_t>(channel)] = std::move(sources);
}

void RecordingDocument::SetChannelUnit(LONG channel, std::wstring unit) {
  if (channel < 0 || channel >= channel_count()) throw std::invalid_argument("no such channel");
  channels_[static_cast<size_t>(channel)].unit = std::move(unit);
}

LONG RecordingDocument::AppendRecord(RecordSpec record) { return InsertRecord(record_count(), std::move(record)); }

LONG RecordingDocument::InsertRecord(LONG index, RecordSpec record) {
  if (index < 0 || index > record_count()) throw std::invalid_argument("record index out of range");
  if (!(record.sample_interval_s > 0) || !std::isfinite(record.sample_interval_s))
    throw std::invalid_argument("the sample interval must be positive");
  LONG r = InsertRecordAt(index, std::move(record));
  RecordsShifted(r, r + 1);
  RecordsChanged(r, r + 1);
  return r;
}

LONG RecordingDocument::InsertRecordAt(LONG index, RecordSpec&& spec) {
  while (spec.channels.size() > channels_.size()) AddChannel(ChannelSpec{});
  Record rec;
  rec.key = next_key_++;
  rec.interval = spec.sample_interval_s;
  if (std::isnan(spec.start_time_s)) {
    if (index > 0) {
      const Record& prev = records_[static_cast<size_t>(index - 1)];
      rec.start_s = prev.start_s + prev.Length() * prev.interval;
    } else {
      rec.start_s = 0;
    }
  } else {
    rec.start_s = spec.start_time_s;
  }
  for (auto& samples : spec.channels)
    rec.channels.push_back(samples.empty() ? nullptr : std::make_shared<const std::vector<float>>(std::move(samples)));
  // Extremes the samples came with answer FiniteExtremes without a scan of the samples.
  for (size_t c = 0; c < spec.extremes.size() && c < rec.channels.size(); ++c) {
    const KnownExtremes& e = spec.extremes[c];
    if (!e.known || !rec.channels[c]) continue;
    if (rec.extremes.size() <= c) rec.extremes.resize(c + 1);
    rec.extremes[c] = Record::Extremes{rec.channels[c].get(), rec.channels[c]->size(), e.any, e.lo, e.hi};
  }
  RecordsChanging();
  records_.insert(records_.begin() + index, std::move(rec));
  if (online_record_ >= index) ++online_record_;
  // Comments in later records move with their records.
  CommentsChanging();
  comments_.ShiftRecords(index, 1);
  return index;
}

void RecordingDocument::RemoveRecords(LONG first, LONG count) {
  if (first < 0 || count < 0 || first > record_count() || count > record_count() - first)
    throw std::invalid_argument("record range out of range");
  if (count == 0) return;
  if (!online_.open.empty() && online_record_ >= first && online_record_ < first + count)
    throw std::logic_error("the record being sampled cannot be removed");
  if (online_record_ >= first + count) online_record_ -= count;
  for (LONG r = first; r < first + count; ++r) {
    auto it = record_objects_.find(records_[static_cast<size_t>(r)].key);
    if (it != record_objects_.end()) {
      it->second->Orphan();
      record_objects_.erase(it);
    }
  }
  RecordsChanging();
  records_.erase(records_.begin() + first, records_.begin() + first + count);
  // The comments of the removed records go; later ones move with their records.
  CommentsChanging();
  comments_.RemoveIf([&](const CommentStore::Entry& c) {
    return c.position.record >= first && c.position.record < first + count;
  });
  comments_.ShiftRecords(first + count, -count);
  if (sel_start_.record >= first || sel_end_.record >= first) {
    sel_start_ = sel_end_ = KymarRecordPosition{0, 0};
  }
  RecordsShifted(first + count, first);
  if (first < record_count()) RecordsChanged(first, first + 1);
}

void RecordingDocument::SetSamples(LONG record, LONG channel, std::vector<float> samples) {
  if (record < 0 || record >= record_count() || channel < 0) throw std::invalid_argument("no such record or channel");
  while (channel >= channel_count()) AddChannel(ChannelSpec{});
  Record& rec = records_[static_cast<size_t>(record)];
  SamplesChanging(channel);
  rec.SetSamples(static_cast<size_t>(channel),
                 samples.empty() ? nullptr : std::make_shared<const std::vector<float>>(std::move(samples)));
  ChannelChanged(channel, record, record + 1);
}

void RecordingDocument::SetSampleRuns(LONG record, LONG channel, SampleRuns samples) {
  if (record < 0 || record >= record_count() || channel < 0) throw std::invalid_argument("no such record or channel");
  while (channel >= channel_count()) AddChannel(ChannelSpec{});
  Record& rec = records_[static_cast<size_t>(record)];
  SamplesChanging(channel);
  if (samples.dense())
    rec.SetSamples(static_cast<size_t>(channel), std::make_shared<const std::vector<float>>(samples.TakeSamples()));
  else
    rec.SetRuns(static_cast<size_t>(channel), samples.empty() ? nullptr : std::make_shared<const SampleRuns>(std::move(samples)));
  ChannelChanged(channel, record, record + 1);
}

LONG RecordingDocument::RecordLength(LONG record) const {
  const Record* r = RecordAt(record);
  return r ? r->Length() : 0;
}

const std::vector<float>& RecordingDocument::Samples(LONG record, LONG channel) const {
  static const std::vector<float> kNone;
  const Record* r = RecordAt(record);
  const std::vector<float>* s = r ? r->Channel(channel) : nullptr;
  return s ? *s : kNone;
}

void RecordingDocument::SetShowDates(bool show) {
  settings_integers_[{KYMAR_KEY_SHOW_DATES, -1}] = show ? 1 : 0;
}

bool RecordingDocument::ShowDates() const {
  auto it = settings_integers_.find({KYMAR_KEY_SHOW_DATES, -1});
  return it != settings_integers_.end() && it->second != 0;
}

chancalc::ChannelCalculations& RecordingDocument::calculations() {
  if (!calcs_) calcs_ = std::make_unique<chancalc::ChannelCalculations>(*this);
  return *calcs_;
}

void RecordingDocument::SetViewRange(KymarDataPos start, KymarDataPos end, double compression) {
  view_start_ = start;
  view_end_ = end;
  view_compression_ = compression;
}

// ---------------------------------------------------------------------------------------------
// Notifications of the child data

namespace {
struct ChangedArgs {
  LONG first, end;
};
struct ShiftedArgs {
  LONG a, b;
};
struct ChannelArgs {
  LONG channel, first, end;
};
}  // namespace

void RecordingDocument::NotifyChildren(void (*call)(IKymarDataChildData*, const void*), const void* arg,
                                       Hearers who) {
  // A child may change the store while it is told: tell a copy.
  std::vector<Ref<IKymarDataChildData>> children;
  for (auto& [id, child] : children_) {
    if (who != Hearers::kAll) {
      const bool generator = static_cast<bool>(QueryAs<IDynamicCommentGenerator>(child.get()));
      if (generator != (who == Hearers::kGenerators)) continue;
    }
    children.push_back(child);
  }
  for (auto& child : children) call(child.get(), arg);
}

void RecordingDocument::RecordsChanged(LONG first, LONG end) {
  ChangedArgs args{first, end};
  auto tell = [](IKymarDataChildData* c, const void* p) {
    auto* a = static_cast<const ChangedArgs*>(p);
    c->OnRecordsChanged(0, 0, 0, a->first, a->end);
  };
  // The comments generated in these records go before the calculations place them again; the
  // other children hear after the calculated channels are computed, so that they find them so.
  NotifyChildren(tell, &args, Hearers::kGenerators);
  if (calcs_) calcs_->RecordsChanged(first, end);
  NotifyChildren(tell, &args, Hearers::kOthers);
}

void RecordingDocument::RecordsShifted(LONG a, LONG b) {
  ShiftedArgs args{a, b};
  NotifyChildren(
      [](IKymarDataChildData* c, const void* p) {
        auto* s = static_cast<const ShiftedArgs*>(p);
        c->OnRecordsShifted(0, s->a, s->b);
      },
      &args);
}

void RecordingDocument::ChannelChanged(LONG channel, LONG first, LONG end) {
  // The generators first hear of the channel and of every calculated channel that reads it.
  NotifyChannelChanged(channel, first, end, Hearers::kGenerators);
  for (LONG c : DependentsOf(channel)) NotifyChannelChanged(c, first, end, Hearers::kGenerators);
  std::vector<LONG> computed;
  if (calcs_) computed = calcs_->InputChanged(channel, first, end);
  NotifyChannelChanged(channel, first, end, Hearers::kOthers);
  for (LONG c : computed) NotifyChannelChanged(c, first, end, Hearers::kOthers);
}

void RecordingDocument::NotifyChannelChanged(LONG channel, LONG first, LONG end, Hearers who) {
  ChannelArgs args{channel, first, end};
  NotifyChildren(
      [](IKymarDataChildData* c, const void* p) {
        auto* s = static_cast<const ChannelArgs*>(p);
        c->OnRecordsChanged2(0, 0, s->channel, 0, 0, 0, s->first, s->end);
      },
      &args, who);
}

// ---------------------------------------------------------------------------------------------
// The subject

DWORD RecordingDocument::NotificationId(WORD subId) {
  return framework_ ? framework_->MakeId(KYMAR_ANALYSIS_MANAGER_GUID, subId) : 0;
}

HRESULT RecordingDocument::Notify(DWORD value, const void* data) noexcept {
  if (!framework_) return E_UNEXPECTED;
  // The observers may release the document while they are told.
  Ref<RecordingDocument> keep = Ref<RecordingDocument>::Share(this);
  return framework_->Notify(static_cast<ISubject*>(this), value, data);
}

HRESULT RecordingDocument::Attach(IObserver* observer) noexcept {
  if (!framework_) return E_UNEXPECTED;
  subject_used_ = true;
  return framework_->Attach(static_cast<ISubject*>(this), observer);
}

HRESULT RecordingDocument::Detach(IObserver* observer) noexcept {
  if (!framework_) return E_UNEXPECTED;
  return framework_->Detach(static_cast<ISubject*>(this), observer);
}

HRESULT RecordingDocument::SubscribeEvent(IObserver* observer, DWORD value, DWORD flag) noexcept {
  if (!framework_) return E_UNEXPECTED;
  subject_used_ = true;
  return framework_->Subscribe(static_cast<ISubject*>(this), observer, value, flag);
}

HRESULT RecordingDocument::Announce(IUnknown* moduleDocument) {
  auto observer = QueryAs<IObserver>(moduleDocument);
  if (!observer) return E_NOINTERFACE;
  observer->Subscribe(static_cast<ISubject*>(this), 0, 0);
  SendFirstUpdate();
  return S_OK;
}

void RecordingDocument::SendFirstUpdate() {
  KymarFirstUpdate data{0, 0};
  Notify(KYMAR_NOTIFY_FIRST_UPDATE, &data);
}

void RecordingDocument::RequestClear(LONG value) { Notify(NotificationId(KYMAR_NOTIFY_CLEAR_REQUEST), &value); }
void RecordingDocument::RequestReanalyse(LONG value) { Notify(NotificationId(KYMAR_NOTIFY_REANALYSE_REQUEST), &value); }
void RecordingDocument::RequestRegionReport(LONG value) { Notify(NotificationId(KYMAR_NOTIFY_REPORT_REGION), &value); }

// ---------------------------------------------------------------------------------------------
// IKymarDocument

namespace {
template <class I>
HRESULT Hand(I* face, I** out) {
  if (!out) return E_POINTER;
  face->AddRef();
  *out = face;
  return S_OK;
}
}  // namespace

HRESULT RecordingDocument::GetSelection(IKymarSelection** selection) noexcept {
  return Hand<IKymarSelection>(this, selection);
}

HRESULT RecordingDocument::GetChannelCount(LONG, LONG* count) noexcept {
  if (!count) return E_POINTER;
  *count = channel_count();
  return S_OK;
}

HRESULT RecordingDocument::GetTimeFormatFlags(DWORD* flags) noexcept {
  if (!flags) return E_POINTER;
  *flags = time_format_flags_;
  return S_OK;
}

HRESULT RecordingDocument::GetDataDocument(IKymarDataDocument** data) noexcept {
  return Hand<IKymarDataDocument>(this, data);
}

HRESULT RecordingDocument::GetSettingsStore(IUnknown** store) noexcept {
  if (!store) return E_POINTER;
  // One object for both readers: the host's graph settings (IZELSettingsStore slots 12, 18
  // and 20, the first face) and the recording's own store (IKymarSettingsStore).
  *store = static_cast<IZELSettingsStore*>(this);
  AddRef();
  return S_OK;
}

HRESULT RecordingDocument::GetFrameworkObject(DWORD classId, LONG reserved, IUnknown** object) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!framework_) return E_INVALIDARG;
    if (classId == framework_->MakeId(KYMAR_ANALYSIS_MANAGER_GUID, 0)) {
      *object = static_cast<IAnalysisManager*>(this);
      AddRef();
      return S_OK;
    }
    if (classId == framework_->MakeId(KYMAR_TABULON_CLASS_GUID, 0)) return TabulonObject(reserved != 0, object);
    return E_INVALIDARG;
  });
}

HRESULT RecordingDocument::GetSamplingObject(IUnknown** sampler) noexcept {
  if (!sampler) return E_POINTER;
  *sampler = nullptr;
  if (!sampling_control_) return S_FALSE;
  *sampler = sampling_control_.get();
  (*sampler)->AddRef();
  return S_OK;
}

HRESULT RecordingDocument::GetRecordObject(LONG record, IUnknown** object) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!object) return E_POINTER;
    *object = nullptr;
    const Record* r = RecordAt(record);
    if (!r) return S_FALSE;
    auto& slot = record_objects_[r->key];
    if (!slot) slot = Ref<HostRecordObject>::Adopt(new HostRecordObject(this, r->key));
    *object = static_cast<IKymarRecordObject*>(slot.get());
    (*object)->AddRef();
    return S_OK;
  });
}

HRESULT RecordingDocument::GetChildDataStore(IKymarChildDataStore** store) noexcept {
  return Hand<IKymarChildDataStore>(this, store);
}

HRESULT RecordingDocument::GetViewPosition(LONG, IKymarViewPosition** position) noexcept {
  return Hand<IKymarViewPosition>(this, position);
}

// ---------------------------------------------------------------------------------------------
// IZELHostDocument

HRESULT RecordingDocument::GetDocumentSite(IUnknown** site) noexcept {
  return Guarded([&]() -> HRESULT {
    // The site of host/src/print: the print service and help.
    return print::MakeDocumentSite(framework_, site);
  });
}

HRESULT RecordingDocument::GetParentObject(IUnknown** parent) noexcept {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  return S_FALSE;
}

HRESULT RecordingDocument::GetDocumentObject(IKymarDocument** document, LPARAM, LPARAM) noexcept {
  return Hand<IKymarDocument>(this, document);
}

HRESULT RecordingDocument::CreateHostObject(DWORD classId, IUnknown** object) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!framework_ || classId != framework_->MakeId(ZEL_PROGRESS_SERVICE_GUID, KYMAR_VIEW_POSITION_SUBID))
      return E_INVALIDARG;
    *object = static_cast<IKymarViewPosition*>(this);
    AddRef();
    return S_OK;
  });
}

}  // namespace quellmar
