#pragma once
// The channel calculations of one recording document: which channel carries which
// calculation, the computing of their samples record by record (when a calculation binds its
// calculator, when a record comes or changes, when a channel they read changes), and their
// persistence as one stream of the document.
//
// The recording document owns one (RecordingDocument::calculations()) and forwards to it the
// channel list's slots 3, 4 and 9, the changes of its records and channels, the loading of its
// streams and its closing. A calculated channel's samples are kept in the records like any
// other channel's, so readers and dependency sets see them as they are; the expression is
// evaluated block by block and its values kept as runs of one value (SampleRuns), or one by one
// when they change too often for runs to pay. The channel's sources are the calculation's, so
// the dependency sets include it.
//
// Persistence: the table attaches a stream object (class kCalculatedChannelsStream) to the
// document when it first holds a calculation, or when a loaded document has that stream. The
// stream holds, for each calculated channel, the classes of its calculation and settings (as
// GUID and sub-id, since class ids are per process) and the settings object's text
// (IPersistObject). Opening builds every calculation again through its class objects; one whose
// classes are not registered (the module is not loaded) is kept as it was saved and written
// back with the document, and its channel keeps the samples that were saved.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "chancalc/definitions.h"
#include "comutil.h"
#include "quellmar/chancalc.h"
#include "recording/sample_runs.h"

namespace quellmar {
class Framework;
class RecordingDocument;
}  // namespace quellmar

namespace quellmar::chancalc {

class HostCalculator;
class CalcPersistence;

// The class id of the document stream that holds the calculated channels.
inline constexpr GUID kCalculatedChannelsStream = pl::guid("{FBBA5E18-E36F-4D81-AE87-3830297B2070}");

class QMAPI ChannelCalculations {
 public:
  explicit ChannelCalculations(RecordingDocument& doc);
  ~ChannelCalculations();
  ChannelCalculations(const ChannelCalculations&) = delete;
  ChannelCalculations& operator=(const ChannelCalculations&) = delete;

  // --- The channel list's slots ---
  HRESULT CreateCalculator(IUnknown* outer, IUnknown** inner);
  HRESULT CreateUnits(const KymarOutputScaling* scaling, IORVString* units, IUnknown** out);
  HRESULT BindOutput(LONG channel, DWORD kind, IUnknown* calculator);

  // --- The host's side ---
  // The framework the document was made with (null for a document made without one).
  Framework* framework() const;
  // Puts a new calculation of the class with id `classId` (a calculation class offered by the
  // class registry) on `channel` and sets it up with `settings`. A calculation the channel had
  // goes. The set-up's answer; on failure the channel carries no calculation.
  HRESULT Set(LONG channel, DWORD classId, IUnknown* settings);
  // Runs the settings dialog of the class (ICalculationClass slot 10) for `channel` and, when
  // the user confirmed, puts a calculation of that class with the new settings on the channel.
  // `range` is the range of absolute samples the automatic scaling looks at (null: the whole
  // recording). S_FALSE when the user cancelled or the class refused the channel.
  HRESULT Edit(LONG channel, DWORD classId, HWND parent, IUnknown* hostApplication, const LONG* range);
  // Takes the calculation off `channel` (S_FALSE when it had none): the channel keeps its
  // samples, loses its sources, and the comment generators hear that it went.
  HRESULT Remove(LONG channel);

  // The calculation on a channel (null: none), its class id (0: none), the settings it reports
  // (null: none), and why its last computation failed ("" when it did not).
  Ref<ICalculation> CalculationOn(LONG channel) const;
  DWORD ClassOf(LONG channel) const;
  Ref<IPersistObject> SettingsOf(LONG channel) const;
  std::wstring ErrorOf(LONG channel) const;
  // Why the last Set failed, or why the stream loaded last could not be read ("" when not).
  const std::wstring& last_error() const { return last_error_; }
  // Holds back the computing of channels whose calculations are bound meanwhile: while a hold
  // lasts, a binding only marks its channel; when the last hold goes, every marked channel and
  // the channels that read it are computed, sources first, and then the children hear of each.
  // A job that puts several calculations on a recording computes and notifies once per channel
  // that way, and the module's analysis caches serve every one of them.
  class Hold {
   public:
    explicit Hold(ChannelCalculations& table) : table_(&table) {
      ++table_->busy_;
      ++table_->holds_;
    }
    ~Hold() { Release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    void Release() {
      if (!table_) return;
      ChannelCalculations* t = table_;
      table_ = nullptr;
      --t->busy_;
      --t->holds_;
      t->Drain();
      if (t->holds_ == 0) t->raw_.clear();
    }

   private:
    ChannelCalculations* table_;
  };
  // The smallest and largest finite value `channel`'s calculation gives over every record, as
  // the channel would hold them (the expression's values themselves), computed without storing them and without
  // telling anyone. S_FALSE when there is no finite value; E_UNEXPECTED when the channel's
  // calculation is not bound. Under a hold the expression's values are kept (as runs of one
  // value) until the hold ends, so that a calculation of the same expression on the channel
  // that only scales differently (the automatic output range) is not evaluated again.
  HRESULT ValueRange(LONG channel, double* lo, double* hi);
  // Channels with a calculation, in ascending order; and saved calculations that could not be
  // built again (kept for the next save).
  std::vector<LONG> Channels() const;
  size_t unrestored_count() const { return unrestored_.size(); }

  // --- Called by the calculators ---
  // A calculator stops computing its channel (IKymarChannelCalculator::Unbind, or it goes).
  void Unbind(HostCalculator* calculator);
  // The calculation of a calculator leaves its channel (ICalculation::Detach).
  HRESULT Detach(HostCalculator* calculator);

  // --- The document's hooks ---
  // Samples of `channel` changed in records [first, end): the calculated channels that depend
  // on it are computed again there, sources first. Returns them in that order.
  std::vector<LONG> InputChanged(LONG channel, LONG first, LONG end);
  // Records [first, end) came or changed: every calculated channel is computed there.
  void RecordsChanged(LONG first, LONG end);
  // The document loaded its streams: the calculations of a stream of kCalculatedChannelsStream
  // are built again.
  void StreamsLoaded();
  // The document closes: every calculation is let go of (the calculators let go of their
  // evaluators, which hold the document).
  void Close();

  // --- The stream object's side ---
  HRESULT Save(std::vector<uint8_t>* bytes);
  HRESULT Load(const std::vector<uint8_t>& bytes);
  bool dirty() const { return dirty_; }
  void clear_dirty() { dirty_ = false; }

 private:
  struct Entry {
    DWORD class_id = 0;
    Ref<ICalculation> calculation;
    HostCalculator* calculator = nullptr;  // the bound calculator (owned by the calculation)
    bool title_from_calculation = false;   // the channel's title is the calculation's
    std::wstring error;
  };

  LONG channel_count() const;
  void Attach();
  // Takes the entry of `channel` out of the table and lets go of its calculation.
  void Drop(LONG channel);
  // Computes `channel` over records [first, end); false when it is not bound.
  bool Compute(LONG channel, LONG first, LONG end);
  // The values of `channel` in record `r` as the channel holds them (`store`: and its
  // description, when `describe`); S_FALSE: no data there. `gone`: the calculation left its
  // channel or the record went while the calculation's own code ran (nothing to store).
  // `keepRaw`: the expression's values are kept for the next computing (a range request under
  // a hold); a computing finds them there.
  // `range`: the values are not kept (`values` stays empty); the range of the finite ones is
  // taken into *range instead.
  struct FiniteRange {
    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
    bool any = false;
    void Take(float v) {
      if (!std::isfinite(v)) return;
      lo = std::min<double>(lo, v);
      hi = std::max<double>(hi, v);
      any = true;
    }
  };
  HRESULT RecordValues(LONG channel, LONG r, bool describe, bool keepRaw, SampleRuns* values, bool* gone,
                       std::shared_ptr<const std::vector<float>>* shared = nullptr, FiniteRange* range = nullptr);
  // The calculated channels among `channels`, sources before the channels that read them.
  std::vector<LONG> InOrder(std::vector<LONG> channels) const;
  // Computes the channels in order over [first, end) and has the document tell its children.
  void ComputeAndNotify(const std::vector<LONG>& channels, LONG first, LONG end, bool notify);
  // Computes the channels whose calculators were bound meanwhile (and the channels that read
  // them), unless a computation is in progress.
  void Drain();
  HRESULT Restore(const StoredCalculation& stored);
  HRESULT Describe(LONG channel, const Entry& entry, StoredCalculation* stored) const;

  RecordingDocument& doc_;
  std::map<LONG, Entry> entries_;
  std::vector<StoredCalculation> unrestored_;
  std::vector<uint8_t> undecodable_;  // a loaded stream that could not be read
  std::wstring last_error_;
  Ref<CalcPersistence> persistence_;
  bool attached_ = false;
  bool dirty_ = false;
  bool closed_ = false;
  // Channels whose calculators were bound while the table was computing: computed when the
  // computation in progress is done, so that a calculation set up from a notification never
  // computes inside another computation.
  std::vector<LONG> pending_;
  int busy_ = 0;
  int holds_ = 0;
  // The expression's values of a range request under a hold, per channel and record, as runs
  // of one value; used once by the next computing of the same
  // expression over the same sources, and dropped when a channel or record changes (a
  // calculated channel computed again included) or the last hold ends.
  struct RawValues {
    LONG record_key = 0;
    LONG length = 0;
    std::wstring expression;
    std::vector<LONG> sources;
    SampleRuns runs;
  };
  // By (record key, channel): a record's kept values lie together, and a channel's among them,
  // so that each record's computing finds, forgets and measures them in O(log n) of the records.
  std::multimap<std::pair<LONG, LONG>, RawValues> raw_;
  // The entries of record key `key`.
  auto KeptIn(LONG key) const {
    return std::pair{raw_.lower_bound({key, std::numeric_limits<LONG>::min()}),
                     raw_.upper_bound({key, std::numeric_limits<LONG>::max()})};
  }
  void KeepRaw(LONG channel, const HostCalculator& calc, LONG r, SampleRuns values);
  bool TakeRaw(LONG channel, const HostCalculator& calc, LONG r, LONG length, SampleRuns* values);
  // Drops the values kept in record `r` whose sources include `channel` (its values there change).
  void ForgetKeptReading(LONG channel, LONG r);
  // The most runs any channel's kept values of record `r` hold (0: none kept).
  size_t KeptRunsIn(LONG r) const;
};

}  // namespace quellmar::chancalc
