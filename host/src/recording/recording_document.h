#pragma once
// The host's recording document: records of channels of float samples, comments, the
// selection, the recording view's position, the child-data store, the settings store, the
// document store of module streams and the analysis manager, answered by one COM object
// through every interface of quellmar/recording.h (see README.md in this folder).
//
// Tests and the import code build a document in memory through the C++ API below; the host's
// workspace makes one per open document, hands it to the module's document class as the host
// object, subscribes the module document to it (ISubject) and sends the first update
// (Announce). Close() lets go of every module object the document holds; the workspace calls it
// when the document closes, before its last release.
#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comutil.h"
#include "device/control.h"
#include "device/sampler.h"
#include "device/sink_list.h"
#include "quellmar/framework.h"
#include "quellmar/online.h"
#include "quellmar/recording.h"
#include "quellmar/recordmap.h"
#include "quellmar/scratch.h"
#include "recording/comment_store.h"
#include "recording/sample_runs.h"
#include "tracked.h"

namespace quellmar {

class Framework;
class HostComment;
class HostRecordObject;
namespace import {
struct Recording;
}
namespace chancalc {
class ChannelCalculations;
}
namespace tabulon {
class Tabulon;
}
namespace device {
class Sampler;
}

// How a channel is described. A channel without a range takes the range of its samples for its
// scaling; a channel without either has no scaling.
struct ChannelSpec {
  std::wstring title;
  std::wstring unit;
  double display_scale = 1.0;
  LONG prefix = ZEL_PREFIX_NONE;
  bool has_range = false;
  double range_min = 0;
  double range_max = 0;
};

// One record as the builder gives it: the samples of each channel (by channel index; a missing
// or empty vector: no data of that channel in the record).
// A channel's smallest and largest finite sample, when whoever made the samples found them on
// the way (`known`): as Record::FiniteExtremes finds them, a zero extreme with the sign of the
// first zero; `any` false when no sample is finite.
struct KnownExtremes {
  bool known = false;
  bool any = false;
  float lo = 0, hi = 0;
};

struct RecordSpec {
  double sample_interval_s = 0.001;
  // Seconds from the start of the recording; NaN: right after the previous record.
  double start_time_s = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::vector<float>> channels;
  // By channel; a channel without known extremes has them found when they are first asked for.
  std::vector<KnownExtremes> extremes;
};

// A saved module stream: the class id of its object and its bytes.
struct SavedStream {
  GUID class_id{};
  std::vector<uint8_t> bytes;
};

// An analysis-manager client as the manager knows it.
struct AnalysisClient {
  LONG id = 0;
  std::wstring caption, name;
  bool acts = true;
  bool has_persistence = false;
  bool loaded = false;
  int changes = 0;  // ReportChange calls
  bool has_region = false;
  LONG region_value = 0;
  KymarRecordPosition region_start{0, 0}, region_end{0, 0};
};

class QMAPI RecordingDocument final : public IKymarDocument,
                                      public IZELHostDocument,
                                      public IKymarDataDocument,
                                      public IKymarRecordData,
                                      public IKymarChannelList,
                                      public IKymarCommentList,
                                      public IKymarSelection,
                                      public IKymarViewPosition,
                                      public IKymarChildDataStore,
                                      public IKymarSettingsStore,
                                      public IZELDocumentStore,
                                      public IAnalysisManager,
                                      public ISubject,
                                      public IZELSettingsStore,
                                      public IKymarOnlineSource,
                                      public IKymarSamplingTarget,
                                      public IHostSamplingTarget,
                                      public IKymarRecordFactory,
                                      public IKymarRecordMaps,
                                      public IKymarPreviewChannels,
                                      public ICommentSource,
                                      public device::SamplingTarget,
                                      public Tracked {
 public:
  // A new empty document with one reference for the caller. `framework` gives the registry ids
  // and the subject registry of the notifications; it must outlive the document.
  static Ref<RecordingDocument> Create(Framework* framework, std::wstring title);

  QM_IUNKNOWN_METHODS

  // --- Building and changing the recording (the host's side) ---
  const std::wstring& title() const { return title_; }
  // Adds a channel to the recording; returns its index. Records get no data of it.
  LONG AddChannel(const ChannelSpec& spec);
  const ChannelSpec& channel(LONG index) const { return channels_.at(static_cast<size_t>(index)); }
  LONG channel_count() const { return static_cast<LONG>(channels_.size()); }
  // The channels `channel` is computed from (its calculation's sources). Throws
  // std::invalid_argument for an unknown channel.
  void SetChannelSources(LONG channel, std::vector<LONG> sources);
  // Renames the units of a channel (the user edits them). Throws std::invalid_argument for an
  // unknown channel.
  void SetChannelUnit(LONG channel, std::wstring unit);
  // Appends a record and returns its index; channels beyond the recording's get added with empty
  // specs. Throws std::invalid_argument for a sample interval that is not positive and finite.
  LONG AppendRecord(RecordSpec record);
  // Inserts a record before `index` (0 to the record count).
  LONG InsertRecord(LONG index, RecordSpec record);
  // Removes `count` records from `first` on.
  void RemoveRecords(LONG first, LONG count);
  // Replaces the samples of one channel in one record.
  void SetSamples(LONG record, LONG channel, std::vector<float> samples);
  // The same with the samples given as runs of one value, kept as they are (the way the
  // channel calculations keep what they compute).
  void SetSampleRuns(LONG record, LONG channel, SampleRuns samples);
  LONG record_count() const { return static_cast<LONG>(records_.size()); }
  LONG RecordLength(LONG record) const;
  const std::vector<float>& Samples(LONG record, LONG channel) const;
  // The recording's start as seconds since 1970-01-01 00:00 UTC (for time and date texts).
  void SetStartClock(double seconds_since_1970) {
    start_clock_s_ = seconds_since_1970;
    has_start_clock_ = true;
  }
  bool has_start_clock() const { return has_start_clock_; }
  double start_clock() const { return start_clock_s_; }
  // Header notes of an imported file (not positioned; not in the comment list).
  std::vector<std::wstring>& notes() { return notes_; }
  // Whether time texts carry the date (the settings store's KYMAR_KEY_SHOW_DATES).
  void SetShowDates(bool show);
  bool ShowDates() const;
  // The time-format flags word the document's time axes follow (GetTimeFormatFlags): the low
  // byte the kind (1 time since the data's start, 2 since the record's start, 3 clock time),
  // 0x20000000 milliseconds, 0x40000000 universal time, 0x80000000 plain seconds. 2 at the start.
  void SetTimeFormatFlags(DWORD flags) { time_format_flags_ = flags; }
  // The record being sampled (-1: none), for the online record queries.
  void SetOnlineRecord(LONG record) { online_record_ = record; }
  LONG online_record() const { return online_record_; }

  // --- The host's services the document hands out ---
  // The host's own settings (the graph display settings): the settings store (slot 21) reads
  // what the document does not hold from them. Held until Close.
  void SetHostSettings(IZELSettingsStore* settings);
  // The host's sampling control (slot 50); null: no acquisition device. Held until Close,
  // which also takes the document back from it when it is its target.
  void SetSamplingControl(ISamplingControl* control);

  // --- Sampling into the document (the device's SamplingTarget) ---
  // Each notification of the device reaches the document first (it keeps the data) and then
  // every registered online sink, in registration order, each with a reference held for the
  // call. The open record's sample vectors grow in place, so readers made of it while it is
  // open see every sample as it arrives.
  bool CheckContinuity(std::wstring* message) override;
  void OnSamplingStart(const device::SamplingRun& run) override;
  bool OnRecordStart(const device::RecordInfo& record) override;
  void OnData(const float* const* channels, int32_t count) override;
  void OnRecordEnd(const device::RecordInfo& record, int64_t samples) override;
  void OnSamplingStop(device::StopReason reason) override;
  // The append-to-open-record path the notifications use: a new record at the end (its start
  // right after the previous record) holding growing data of `channels` (channel indices),
  // then samples appended to it (data[i] belongs to channels[i]), then its end. Throws
  // std::logic_error for a second open record or appending without one, std::invalid_argument
  // for a bad interval or channel.
  LONG BeginOnlineRecord(double sampleInterval, const std::vector<LONG>& channels);
  void AppendOnline(const float* const* data, int32_t count);
  void EndOnlineRecord();
  bool sampling() const { return online_.sampling; }
  size_t sink_count() const { return sinks_.size(); }

  // Comments (the same list IKymarCommentList works on). Returns the comment's id, or -1 when
  // the channel or position is outside the recording.
  LONG AddComment(LONG channel, KymarRecordPosition position, DWORD owner, COLORREF color, std::wstring_view text,
                  CommentStore::TextEnd end = CommentStore::TextEnd::kView);
  struct CommentView {
    LONG id;
    LONG channel;
    KymarRecordPosition position;
    DWORD owner;
    COLORREF color;
    std::wstring text;
  };
  // Every comment in list order (position, then the order of adding).
  std::vector<CommentView> Comments() const;
  // The same, one by one without copying their texts (valid during the call).
  struct CommentRef {
    LONG id;
    LONG channel;
    KymarRecordPosition position;
    DWORD owner;
    COLORREF color;
    const std::wstring& text;
  };
  void VisitComments(const std::function<void(const CommentRef&)>& visit) const;
  // The comments as they are kept (list order).
  const CommentStore& comment_store() const { return comments_; }
  int open_updates() const { return open_updates_; }
  // The number of changes of the comment list so far (comments added or removed, records
  // inserted or removed, an update ended, the list cleared): while it stays the same, so do the
  // comments, their order and where the store keeps them.
  uint64_t comment_changes() const { return comment_changes_; }
  // Called before each such change, on the thread making it (none when empty): a reader of the
  // comments on another thread stops, and is waited for, before anything in the list moves.
  void SetCommentsWatch(std::function<void()> before) { comments_watch_ = std::move(before); }

  // The selection and the recording view.
  KymarRecordPosition selection_start() const { return sel_start_; }
  KymarRecordPosition selection_end() const { return sel_end_; }
  std::vector<std::pair<LONG, KymarValueRange>> selected_channels() const { return sel_channels_; }
  KymarDataPos view_start() const { return view_start_; }
  void SetViewRange(KymarDataPos start, KymarDataPos end, double compression);
  // Whether AttachStream takes module stream objects (true); a document that cannot keep
  // module streams (read-only, say) refuses them with E_ACCESSDENIED.
  void SetStreamsAccepted(bool accepted) { streams_accepted_ = accepted; }
  // The document's Tabulon worksheet (host/src/tabulon), made and attached to the document
  // store on first use when `create`; null when there is none (or the document is closed).
  tabulon::Tabulon* GetTabulon(bool create);
  // IKymarDocument slot 25 for the Tabulon's class: its IKymarTabulon with a reference; S_FALSE
  // (null) when there is none and `create` is false.
  HRESULT TabulonObject(bool create, IUnknown** object);
  // --- IKymarRecordFactory (host/src/scratch) ---
  HRESULT STDMETHODCALLTYPE CreateRecord(DWORD flags, IUnknown** record) noexcept override;
  HRESULT STDMETHODCALLTYPE SetStorage(LONG reserved, IStorage* storage) noexcept override;
  // --- IKymarPreviewChannels (host/src/scratch) ---
  HRESULT STDMETHODCALLTYPE AddChannel(LONG reserved, LONG reserved2, LONG reserved3, IORVString* name,
                                       KymarChannelRef* channel) noexcept override;
  HRESULT STDMETHODCALLTYPE SetCalculatedLength(LONG reserved, LONG samples) noexcept override;
  // The most samples of a record its calculated channels are computed over; -1: all of them.
  LONG calculated_length() const noexcept { return calculated_length_; }
  // --- IKymarRecordData slots 33 to 43 and ICommentSource, the data accessor (host/src/accessor) ---
  HRESULT STDMETHODCALLTYPE GetColumns(DWORD flags, LONG channel, const KymarRecordRange* range,
                                       const KymarColumnStart* start, LONGLONG maxColumns, const KymarScaling* scaling,
                                       LONG lineStyle, IColumnBuffer** columns) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUnitsText(DWORD flags, LONG record, LONG channel, IORVString** units) noexcept override;
  HRESULT STDMETHODCALLTYPE IsUnitsValid(DWORD flags, LONG record, LONG channel, SHORT* valid) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChannelInfo(DWORD flags, LONG record, LONG channel, IUnknown** info) noexcept override;
  HRESULT STDMETHODCALLTYPE Find(DWORD flags, LONG channel, LONGLONG from, LONGLONG to, LONG reserved1, LONG reserved2,
                                 LONG reserved3, double* found) noexcept override;
  HRESULT STDMETHODCALLTYPE GetOnlineState(LONG reserved, LONG* state) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTitleText(LONG reserved, LONG channel, IORVString** title) noexcept override;
  HRESULT STDMETHODCALLTYPE HasChannelData(DWORD flags, LONG record, LONG channel) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLength(LONG reserved, LONG record, LONG* samples) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordClock(LONG reserved, LONG record, double* seconds) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateEnumerator(DWORD kinds, LONG channel, KymarRecordPosition from, LONG endSample,
                                             DWORD messageId, IKymarCommentEnum** enumerator) noexcept override;
  // --- IKymarRecordMaps (host/src/recordmap) ---
  HRESULT STDMETHODCALLTYPE CreatePixMap(DWORD flags, IRecordDataPixMap** map) noexcept override;
  // The records made by CreateRecord that are still open, and the storage given to this one.
  size_t scratch_record_count() const { return scratch_children_.size(); }
  IStorage* storage() const { return storage_.get(); }
  // Shows a comment of this recording in its view (the show-comment message): it becomes the
  // shown comment (KYMAR_SHOW_COMMENT_SELECT) and the view starts at it
  // (KYMAR_SHOW_COMMENT_SCROLL). E_INVALIDARG for a comment that is not in the list.
  HRESULT ShowComment(IKymarComment* comment, DWORD flags);
  // The id of the comment last shown (-1: none) and how many show requests were taken.
  LONG shown_comment() const { return shown_comment_; }
  int show_comment_count() const { return show_comment_count_; }

  // --- Notifications ---
  // The ISubject of the document (the face modules subscribe to).
  ISubject* subject() { return static_cast<ISubject*>(this); }
  // Subscribes `moduleDocument` (through its IObserver slot 3) to this document and sends the
  // first update (KYMAR_NOTIFY_FIRST_UPDATE with {0, 0}). E_NOINTERFACE when the object has no
  // IObserver.
  HRESULT Announce(IUnknown* moduleDocument);
  void SendFirstUpdate();
  // The analysis manager's requests to its clients (as notifications of the document).
  void RequestClear(LONG value);
  void RequestReanalyse(LONG value);
  void RequestRegionReport(LONG value);
  DWORD NotificationId(WORD subId);  // ZELMakeId(id of KYMAR_ANALYSIS_MANAGER_GUID, subId)

  // --- Stores ---
  // Child data: the dynamic comment generators' answers, asked of every child that answers
  // IDynamicCommentGenerator.
  std::vector<LONG> CommentGenerators(LONG kind, LONG channel);
  // True when no generator answers 0 for the range (it is commented, or no concern of theirs).
  bool RangeCommented(LONG kind, LONG channel, LONG generator, LONG record, LONG low, LONG high);
  // A calculated channel goes: every generator hears OnGeneratorRemoved(-1, channel).
  void CalculatedChannelRemoved(LONG channel);
  size_t child_count() const { return children_.size(); }

  // The module streams: Save has each attached object save into memory (clearing its dirty
  // state) and returns the bytes, with the saved streams no object has claimed yet; Load keeps
  // streams for objects that attach later and hands those of attached objects to their Load at
  // once. A failing Save keeps that object's previous bytes and its HRESULT is the result.
  HRESULT SaveStreams(std::vector<SavedStream>* out);
  // The bytes the attached objects' streams would save now, in attaching order, without
  // clearing their dirty state or changing what was saved (a failing object gives no bytes).
  std::vector<std::vector<uint8_t>> StreamBytes();
  HRESULT LoadStreams(std::vector<SavedStream> streams);
  // S_OK when an attached object reports IsDirty S_OK.
  HRESULT StreamsDirty();
  size_t attached_stream_count() const { return streams_.size(); }

  std::vector<AnalysisClient> analysis_clients() const;
  void SetClientActs(LONG clientId, bool acts);

  // The channel calculations of the recording (host/src/chancalc): which channels are
  // computed by which calculation. Made on first use.
  chancalc::ChannelCalculations& calculations();

  // Lets go of every module object the document holds (online sinks, attached streams, child
  // data, the manager's persistence objects, settings items) and of the observers of its
  // subject; takes the document back from the sampling control (a run into it ends first,
  // and its sinks hear that) and lets go of the host's services. Sinks registered later are
  // refused.
  void Close();

  std::string Describe() const override { return "RecordingDocument \"" + Narrow(title_) + "\""; }

  // --- IKymarDocument ---
  HRESULT STDMETHODCALLTYPE GetSelection(IKymarSelection** selection) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChannelCount(LONG reserved, LONG* count) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTimeFormatFlags(DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDataDocument(IKymarDataDocument** data) noexcept override;
  HRESULT STDMETHODCALLTYPE GetSettingsStore(IUnknown** store) noexcept override;
  HRESULT STDMETHODCALLTYPE GetFrameworkObject(DWORD classId, LONG reserved, IUnknown** object) noexcept override;
  HRESULT STDMETHODCALLTYPE GetSamplingObject(IUnknown** sampler) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordObject(LONG record, IUnknown** object) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChildDataStore(IKymarChildDataStore** store) noexcept override;
  HRESULT STDMETHODCALLTYPE GetViewPosition(LONG reserved, IKymarViewPosition** position) noexcept override;
  // --- IZELHostDocument ---
  HRESULT STDMETHODCALLTYPE GetDocumentSite(IUnknown** site) noexcept override;
  HRESULT STDMETHODCALLTYPE GetParentObject(IUnknown** parent) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDocumentObject(IKymarDocument** document, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateHostObject(DWORD classId, IUnknown** object) noexcept override;
  // --- IKymarDataDocument ---
  HRESULT STDMETHODCALLTYPE GetOnlineRecordKey(LONG* key, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE GetOnlineRecordIndex(LONG* record) noexcept override;
  HRESULT STDMETHODCALLTYPE IsValidPosition(KymarDataPos position) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChannelText(DWORD property, LONG record, LONG channel, IORVString** text) noexcept override;
  HRESULT STDMETHODCALLTYPE GetSampleInterval(LONG record, double* seconds) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordKey(LONG record, LONG* key) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChannelScaling(DWORD kind, LONG record, LONG channel, KymarScaling* scaling) noexcept override;
  HRESULT STDMETHODCALLTYPE GetSampleCount(DWORD flags, LONG recordKey, LONG channel, LONG* count) noexcept override;
  HRESULT STDMETHODCALLTYPE ToDataPosition(KymarRecordPosition position, KymarDataPos* dataPosition) noexcept override;
  HRESULT STDMETHODCALLTYPE ToRecordPosition(KymarDataPos dataPosition, KymarRecordPosition* position) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateReader(DWORD kind, KymarDataPos position, KymarLimits limits, LONG channel,
                                         LONG reserved, IEnumFloatEx** reader) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChannelTitle(DWORD flags, LONG channel, DWORD flags2, IORVString** title) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordingDocument(IKymarDocument** document) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTotalSamples(LONG reserved, LONGLONG* samples) noexcept override;
  HRESULT STDMETHODCALLTYPE AbsoluteToDataPosition(LONGLONG absolute, KymarDataPos* dataPosition) noexcept override;
  HRESULT STDMETHODCALLTYPE ToAbsoluteSample(KymarDataPos dataPosition, LONGLONG* absolute) noexcept override;
  HRESULT STDMETHODCALLTYPE FormatPosition(KymarDataPos dataPosition, DWORD flags, IORVString** text) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChannelUnits(DWORD kind, LONG record, LONG channel, IKymarChannelUnits** units) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordStart(LONG record, KymarDataPos* start) noexcept override;
  HRESULT STDMETHODCALLTYPE ToStreamPosition(KymarDataPos position, DWORD flags, LONG* sample) noexcept override;
  // --- IKymarRecordData ---
  HRESULT STDMETHODCALLTYPE GetRecordCount(LONG reserved, LONG* count) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordLength(DWORD flags, LONG record, LONG* samples) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDataPosition(DWORD which, KymarRecordPosition* position) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChannelData(DWORD flags, LONG record, LONG channel, IUnknown** data) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordValue(DWORD kind, LONG record, double* value) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateDataSource(DWORD kind, LONG channel, KymarRecordPosition position, LONG count,
                                             LONG reserved, IUnknown** source) noexcept override;
  // --- IKymarChannelList ---
  HRESULT STDMETHODCALLTYPE GetChannel(KymarChannelRef channel, IKymarChannel** object) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChannelCount(DWORD flags, LONG* count) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChannelDocument(LONG channel, IKymarDataDocument** data) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDependencies(LONG reserved, KymarChannelRef channel, DWORD mask, IORVBitset** users,
                                            IORVBitset** sources) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateCalculator(IUnknown* outer, IUnknown** inner) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateCalcUnits(const KymarOutputScaling* scaling, IORVString* units, LONG reserved1,
                                            LONG reserved2, IUnknown** out) noexcept override;
  HRESULT STDMETHODCALLTYPE BindCalcOutput(LONG channel, DWORD kind, IUnknown* calculator) noexcept override;
  // Slots 14 and 15, the host child objects (child_objects.cpp): kept in the child-data store.
  HRESULT STDMETHODCALLTYPE AttachChildObject(LONG reserved, IKymarDataChildData* child) noexcept override;
  HRESULT STDMETHODCALLTYPE FindChildObject(LONG reserved, DWORD id, IUnknown** object) noexcept override;
  // --- IKymarCommentList ---
  HRESULT STDMETHODCALLTYPE BeginUpdate() noexcept override;
  HRESULT STDMETHODCALLTYPE EndUpdate() noexcept override;
  HRESULT STDMETHODCALLTYPE RemoveByOwner(DWORD owner) noexcept override;
  HRESULT STDMETHODCALLTYPE AddComment(LONG reserved, LONG channel, KymarRecordPosition position, DWORD owner,
                                       LONG reserved2, COLORREF color, IORVString* text) noexcept override;
  HRESULT STDMETHODCALLTYPE RemoveByKind(LONG channel, DWORD owner) noexcept override;
  HRESULT STDMETHODCALLTYPE FindAt(LONG reserved, LONG channel, KymarRecordPosition position, LONG limit, DWORD owner,
                                   IKymarCommentArray** found) noexcept override;
  HRESULT STDMETHODCALLTYPE RemoveInRange(LONG first, LONG end, LONG channel, DWORD owner) noexcept override;
  HRESULT STDMETHODCALLTYPE GetComments(LONG channel, DWORD owner, IKymarCommentArray** comments) noexcept override;
  // --- IKymarSelection ---
  HRESULT STDMETHODCALLTYPE GetSelection(LONG reserved, KymarRecordPosition* start, KymarRecordPosition* end) noexcept override;
  HRESULT STDMETHODCALLTYPE SetSelection(LONG reserved, KymarRecordPosition start, KymarRecordPosition end) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRange(KymarRecordPosition* start, KymarRecordPosition* end) noexcept override;
  HRESULT STDMETHODCALLTYPE HasSelection(VARIANT_BOOL* selected) noexcept override;
  HRESULT STDMETHODCALLTYPE Clear() noexcept override;
  HRESULT STDMETHODCALLTYPE AddChannel(LONG reserved, LONG channel, KymarValueRange range) noexcept override;
  // --- IKymarViewPosition ---
  HRESULT STDMETHODCALLTYPE GetShownRange(KymarDataPos* start, KymarDataPos* end) noexcept override;
  HRESULT STDMETHODCALLTYPE ShowPosition(const KymarDataPos* position, LONG flag) noexcept override;
  HRESULT STDMETHODCALLTYPE GetCompression(double* compression) noexcept override;
  // --- IKymarChildDataStore ---
  HRESULT STDMETHODCALLTYPE FindChild(LONG reserved, DWORD id, IKymarDataChildData** child) noexcept override;
  HRESULT STDMETHODCALLTYPE AddChild(LONG reserved, IKymarDataChildData* child) noexcept override;
  HRESULT STDMETHODCALLTYPE RemoveChild(LONG reserved, DWORD id) noexcept override;
  // --- IKymarSettingsStore ---
  HRESULT STDMETHODCALLTYPE SetItem(IUnknown* key, IUnknown* item) noexcept override;
  HRESULT STDMETHODCALLTYPE GetItem(IUnknown* key, IUnknown** item) noexcept override;
  HRESULT STDMETHODCALLTYPE GetInteger(IUnknown* key, LONG* value) noexcept override;
  HRESULT STDMETHODCALLTYPE SetInteger(IUnknown* key, LONG value) noexcept override;
  // --- IZELDocumentStore ---
  HRESULT STDMETHODCALLTYPE AttachStream(IUnknown* hostDocument, LONG reserved, IPersistStreamInit* stream,
                                         LONG reserved2, LONG reserved3, IORVString** name) noexcept override;
  // --- IAnalysisManager ---
  HRESULT STDMETHODCALLTYPE RegisterClient(IORVString* caption, IORVString* name, LONG* clientId) noexcept override;
  HRESULT STDMETHODCALLTYPE ReportChange(LONG clientId) noexcept override;
  HRESULT STDMETHODCALLTYPE RegisterPersistence(LONG clientId, LONG reserved, IPersistStreamInit* stream,
                                                VARIANT_BOOL loaded) noexcept override;
  HRESULT STDMETHODCALLTYPE WantsAction(LONG clientId, VARIANT_BOOL* act) noexcept override;
  HRESULT STDMETHODCALLTYPE ReportRegion(LONG clientId, LONG value, KymarRecordPosition start,
                                         KymarRecordPosition end) noexcept override;
  // --- ISubject ---
  HRESULT STDMETHODCALLTYPE Notify(DWORD value, const void* data) noexcept override;
  HRESULT STDMETHODCALLTYPE Attach(IObserver* observer) noexcept override;
  HRESULT STDMETHODCALLTYPE Detach(IObserver* observer) noexcept override;
  HRESULT STDMETHODCALLTYPE SubscribeEvent(IObserver* observer, DWORD value, DWORD flag) noexcept override;
  // --- IZELSettingsStore (slot 12 is IKymarSettingsStore's GetInteger: the document's value,
  //     else the host's) ---
  HRESULT STDMETHODCALLTYPE GetBoolean(IUnknown* key, LONG* value) noexcept override;
  HRESULT STDMETHODCALLTYPE GetEnumValue(IUnknown* key, LONG* value) noexcept override;
  // --- IKymarOnlineSource ---
  HRESULT STDMETHODCALLTYPE RegisterSink(IOnlineDataSink* sink, DWORD* cookie) noexcept override;
  HRESULT STDMETHODCALLTYPE UnregisterSink(DWORD cookie) noexcept override;
  // --- IHostSamplingTarget ---
  device::SamplingTarget* STDMETHODCALLTYPE GetSamplingTarget() noexcept override { return this; }

  // Slots no caller uses, across all the faces.
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07) QM_RESERVED(08)
  QM_RESERVED(09) QM_RESERVED(10) QM_RESERVED(11) QM_RESERVED(12) QM_RESERVED(13) QM_RESERVED(14)
  QM_RESERVED(15) QM_RESERVED(16) QM_RESERVED(17) QM_RESERVED(18) QM_RESERVED(19) QM_RESERVED(20)
  QM_RESERVED(21) QM_RESERVED(22) QM_RESERVED(23) QM_RESERVED(24) QM_RESERVED(25) QM_RESERVED(26)
  QM_RESERVED(27) QM_RESERVED(28) QM_RESERVED(29) QM_RESERVED(30) QM_RESERVED(31) QM_RESERVED(32)
  QM_RESERVED(33) QM_RESERVED(34) QM_RESERVED(35) QM_RESERVED(36) QM_RESERVED(37) QM_RESERVED(38)
  QM_RESERVED(39) QM_RESERVED(40) QM_RESERVED(41) QM_RESERVED(42) QM_RESERVED(43) QM_RESERVED(44)
  QM_RESERVED(45) QM_RESERVED(46) QM_RESERVED(47) QM_RESERVED(48) QM_RESERVED(49) QM_RESERVED(50)
  QM_RESERVED(51) QM_RESERVED(52) QM_RESERVED(53) QM_RESERVED(54) QM_RESERVED(55) QM_RESERVED(56)
  QM_RESERVED(57) QM_RESERVED(58) QM_RESERVED(59) QM_RESERVED(60) QM_RESERVED(61) QM_RESERVED(62)
  QM_RESERVED(63) QM_RESERVED(64) QM_RESERVED(65) QM_RESERVED(66) QM_RESERVED(67) QM_RESERVED(68)
  QM_RESERVED(70) QM_RESERVED(71) QM_RESERVED(73) QM_RESERVED(74) QM_RESERVED(75) QM_RESERVED(76)

  // Used by the document's own objects.
  struct Record {
    LONG key = 0;
    double interval = 0;
    double start_s = 0;
    // Each channel's samples (null: no data). A channel kept as runs of one value (`runs`, what
    // the channel calculations store) has none here until something asks for its samples one
    // by one (Channel, Dense): then they are expanded once and kept beside the runs.
    mutable std::vector<std::shared_ptr<const std::vector<float>>> channels;
    std::vector<std::shared_ptr<const SampleRuns>> runs;  // null: not kept as runs
    struct Extremes {
      const std::vector<float>* samples = nullptr;
      size_t size = 0;
      bool any = false;
      double lo = 0, hi = 0;
    };
    mutable std::vector<Extremes> extremes;  // FiniteExtremes' answers, by channel
    // The record being sampled: its channels have data (they grow) even while empty.
    bool live = false;
    // Set while the record is being sampled; shared with the readers made of it.
    std::shared_ptr<bool> growing;
    LONG Length() const;
    // Whether `sample` (0 or more) lies within the record, i.e. is at most Length(): asked for
    // every comment and position the analysis converts, so it stops at the first channel that
    // reaches that far instead of measuring every channel.
    bool Reaches(LONG sample) const;
    // The samples of channel c one by one (expanding its runs); null: no data.
    const std::vector<float>* Channel(LONG c) const;
    std::shared_ptr<const std::vector<float>> Dense(LONG c) const;
    // The runs of channel c when it is kept as runs (null otherwise).
    const SampleRuns* Runs(LONG c) const;
    // Whether channel c has data here, and how many samples (neither expands anything).
    bool HasData(LONG c) const;
    size_t ChannelLength(LONG c) const;
    // The smallest and largest finite sample of channel c; false when it has none. A channel's
    // sample vector does not change once made (the record being sampled only grows), so the
    // answer is kept for the vector and its length.
    bool FiniteExtremes(LONG c, double* lo, double* hi) const;
    // Replaces channel c's samples by a vector or by runs (null or empty: no data).
    void SetSamples(size_t c, std::shared_ptr<const std::vector<float>> samples);
    void SetRuns(size_t c, std::shared_ptr<const SampleRuns> samples);
  };
  const Record* RecordAt(LONG record) const;
  LONG IndexOfKey(LONG key) const;
  bool ValidRecordPosition(KymarRecordPosition p) const;
  // Positions of a data position; false when it is not valid.
  bool Resolve(KymarDataPos p, LONG* record, LONG* sample) const;
  KymarScaling* ScalingOf(LONG channel, KymarScaling* out) const;
  // Every change of a channel's samples in a record goes after SamplesChanging(channel), and
  // every change of the records (one added, inserted, removed, or growing while sampled) after
  // RecordsChanging(): ScalingOf keeps the range it finds over the records for a channel until
  // then, so that asking once per record costs no walk over all of them.
  void SamplesChanging(LONG channel) {
    if (channel >= 0 && static_cast<size_t>(channel) < scaling_cache_.size())
      scaling_cache_[static_cast<size_t>(channel)].valid = false;
  }
  void RecordsChanging() { scaling_cache_.clear(); }
  std::vector<LONG> DependentsOf(LONG channel) const;
  std::vector<LONG> SourcesOf(LONG channel) const;

 protected:
  void Dispose() noexcept override;

 private:
  RecordingDocument(Framework* framework, std::wstring title);
  ~RecordingDocument() override;
  IUnknown* QueryInterfaceImpl(REFIID iid);
  LONG InsertRecordAt(LONG index, RecordSpec&& record);
  // Which children a notification goes to: the comment generators (children answering
  // IDynamicCommentGenerator), the others, or all.
  enum class Hearers { kAll, kGenerators, kOthers };
  void NotifyChildren(void (*call)(IKymarDataChildData*, const void*), const void* arg, Hearers who = Hearers::kAll);
  // The comment generators hear of a change before the calculated channels are computed again
  // (what they generated from the old values goes, and computing places it anew); the other
  // children after, so that they find the channels computed.
  void RecordsChanged(LONG first, LONG end);
  void RecordsShifted(LONG a, LONG b);
  // Computes the calculated channels that read `channel` again, then tells the children (the
  // comment generators before the computing).
  void ChannelChanged(LONG channel, LONG first, LONG end);
  void NotifyChannelChanged(LONG channel, LONG first, LONG end, Hearers who = Hearers::kAll);
  bool ValidChannelRecord(LONG record, LONG channel, bool needData) const;
  Ref<IKymarCommentArray> MakeArray(std::vector<Ref<HostComment>> items);
  size_t RemoveComments(bool (*match)(const CommentStore::Entry&, const void*), const void* arg);
  // A comment object for the stored comment (each hand-out makes its own).
  Ref<HostComment> MakeComment(const CommentStore::Entry& e) const;
  bool KeyOf(IUnknown* key, std::pair<DWORD, LONG>* out) const;
  bool OwnInteger(IUnknown* key, LONG* value, HRESULT* hr) const;
  template <class F>
  void ToSinks(F&& call);

  Framework* framework_;
  std::wstring title_;
  std::vector<ChannelSpec> channels_;
  std::vector<std::vector<LONG>> sources_;
  std::vector<Record> records_;
  // ScalingOf's range over the records of a channel without a range of its own, by channel.
  struct RangeOverRecords {
    bool valid = false;
    bool any = false;
    double lo = 0, hi = 0;
  };
  mutable std::vector<RangeOverRecords> scaling_cache_;
  LONG next_key_ = 0;
  double start_clock_s_ = 0;
  bool has_start_clock_ = false;
  std::vector<std::wstring> notes_;
  LONG online_record_ = -1;
  DWORD time_format_flags_ = 2;

  CommentStore comments_;
  uint64_t comment_changes_ = 0;
  std::function<void()> comments_watch_;
  // Every change of comments_ goes after this.
  void CommentsChanging() {
    if (comments_watch_) comments_watch_();
    ++comment_changes_;
  }
  LONG next_comment_id_ = 1;
  int open_updates_ = 0;

  KymarRecordPosition sel_start_{0, 0}, sel_end_{0, 0};
  std::vector<std::pair<LONG, KymarValueRange>> sel_channels_;
  KymarDataPos view_start_ = 0, view_end_ = 0;
  LONG shown_comment_ = -1;
  bool streams_accepted_ = true;
  int show_comment_count_ = 0;
  double view_compression_ = 1.0;

  std::map<LONG, Ref<HostRecordObject>> record_objects_;  // by record key
  std::vector<std::pair<DWORD, Ref<IKymarDataChildData>>> children_;
  std::map<std::pair<DWORD, LONG>, Ref<IUnknown>> settings_items_;
  std::map<std::pair<DWORD, LONG>, LONG> settings_integers_;

  struct AttachedStream {
    Ref<IPersistStreamInit> object;
    GUID class_id{};
  };
  std::vector<AttachedStream> streams_;
  std::vector<SavedStream> saved_;  // loaded or last saved, by class id
  std::vector<AnalysisClient> clients_;
  std::vector<Ref<IPersistStreamInit>> client_persistence_;
  bool subject_used_ = false;
  bool closed_ = false;  // Close ran: no further online sinks

  friend class chancalc::ChannelCalculations;
  std::unique_ptr<chancalc::ChannelCalculations> calcs_;

  Ref<IZELSettingsStore> host_settings_;
  Ref<IUnknown> tabulon_;  // the Tabulon's IKymarTabulon face
  // Records made by CreateRecord (not held: each leaves the list when it goes), the document
  // that made this one, and the storage of SetStorage.
  std::vector<RecordingDocument*> scratch_children_;
  RecordingDocument* scratch_parent_ = nullptr;
  LONG calculated_length_ = -1;  // SetCalculatedLength (a preview record)
  Ref<IStorage> storage_;
  // Closes the records made from this one (Close) and leaves the maker's list (Dispose).
  void CloseScratchRecords();
  void LeaveScratchParent();
  Ref<ISamplingControl> sampling_control_;
  device::SinkList<IOnlineDataSink> sinks_;
  struct Online {
    bool sampling = false;
    std::vector<LONG> channels;  // document channel of each run channel
    double interval = 0;
    int64_t run_samples = 0;
    // The open record's growing sample vectors (shared with the record), by run channel.
    std::vector<std::shared_ptr<std::vector<float>>> open;
    // The open record's length when its growth was last told (a scratch record's).
    size_t told = 0;
  } online_;
};

// Builds a document from an imported recording, moving its sample vectors: one channel for each
// channel of the first record (title and unit from it, further records add channels they have
// beyond), one record for each record. The file's header comments become notes().
QMAPI Ref<RecordingDocument> DocumentFromImport(Framework* framework, std::wstring title, import::Recording&& recording);

// The position checks and lookups every comment and converted position goes through, defined
// here so that the document's own callers inline them (out of line, a call of the exported
// class's member goes through the library's symbol table).
inline bool RecordingDocument::Record::Reaches(LONG sample) const {
  if (sample <= 0) return true;
  for (size_t c = 0; c < std::max(channels.size(), runs.size()); ++c)
    if (ChannelLength(static_cast<LONG>(c)) >= static_cast<size_t>(sample)) return true;
  return false;
}

inline const SampleRuns* RecordingDocument::Record::Runs(LONG c) const {
  if (c < 0 || static_cast<size_t>(c) >= runs.size()) return nullptr;
  return runs[static_cast<size_t>(c)].get();
}

inline size_t RecordingDocument::Record::ChannelLength(LONG c) const {
  if (c < 0) return 0;
  if (const SampleRuns* r = Runs(c)) return static_cast<size_t>(r->size());
  if (static_cast<size_t>(c) >= channels.size() || !channels[static_cast<size_t>(c)]) return 0;
  return channels[static_cast<size_t>(c)]->size();
}

inline const RecordingDocument::Record* RecordingDocument::RecordAt(LONG record) const {
  if (record < 0 || record >= record_count()) return nullptr;
  return &records_[static_cast<size_t>(record)];
}

inline LONG RecordingDocument::IndexOfKey(LONG key) const {
  // Keys are handed out in ascending order and records are mostly appended, so the keys mostly
  // ascend with the records (each key at its own index while no record went): a record is
  // looked for by halving first, in O(log n) of the records. A record inserted before others
  // breaks the order; the search then goes through all of them.
  const size_t n = records_.size();
  if (key >= 0 && static_cast<size_t>(key) < n && records_[static_cast<size_t>(key)].key == key) return key;
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (records_[mid].key < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < n && records_[lo].key == key) return static_cast<LONG>(lo);
  for (size_t i = 0; i < n; ++i)
    if (records_[i].key == key) return static_cast<LONG>(i);
  return -1;
}

inline bool RecordingDocument::ValidRecordPosition(KymarRecordPosition p) const {
  const Record* r = RecordAt(p.record);
  return r && p.sample >= 0 && r->Reaches(p.sample);
}

inline bool RecordingDocument::Resolve(KymarDataPos p, LONG* record, LONG* sample) const {
  LONG r = IndexOfKey(KymarDataPosKey(p));
  if (r < 0) return false;
  LONG s = KymarDataPosSample(p);
  if (s < 0 || !records_[static_cast<size_t>(r)].Reaches(s)) return false;
  *record = r;
  *sample = s;
  return true;
}

// Adds the channels a run of the sampler records, in order, with their titles, units and the
// converter's input ranges: the document then has the channels the run samples into before it
// starts, as an acquisition set-up has them, so that an analysis set up before the run knows the
// pressure channel and its full scale.
QMAPI void AddDeviceChannels(RecordingDocument& doc, const device::Sampler& sampler);

}  // namespace quellmar
