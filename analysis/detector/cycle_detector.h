#pragma once
// CycleDetector: turns one analysis run into the per-cycle tables the views and the table show.
//
// It does not find cycles itself. For each record of the source channel it has the host's
// calculation engine evaluate the alignment expression of the settings and reads the resulting
// alignment events (BPEnums::AlignRecord, 32 bytes) one at a time: each event closes the cycle
// that the previous one started. Per cycle it keeps the start position, height, duration and
// class colour; it keeps running extremes, and the averaging groups (one every numToAvg cycles
// of a record, the record's first cycle excluded). With the settings' cycle markers on, it
// writes one comment per cycle into the host recording.
//
// Everything it needs from the module document goes through CycleDetectorHost, so the detector
// can run against the real host document or a stand-in.
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/align/bpalign.h"
#include "analysis/settings/bpsettings.h"
#include "quellmar/calc.h"
#include "quellmar/comments.h"

namespace Pressora {

// The module document's services the detector calls.
class CycleDetectorHost {
 public:
  // The current analysis settings.
  virtual const BPSettings& Settings() = 0;
  // A new evaluator of the host's calculation service on the host recording document, with one
  // reference for the caller; null when there is no service.
  virtual ICalcEnum* CreateEvaluator() = 0;
  // The host's opaque 8-byte data position of (sample, record), and back.
  virtual uint64_t ToDataPosition(LONG sample, LONG record) = 0;
  virtual void FromDataPosition(uint64_t position, LONG* sample, LONG* record) = 0;
  // The unit text of a channel (0-based).
  virtual std::wstring UnitText(int32_t channel) = 0;
  // The host comment list with one reference for the caller, or null.
  virtual IKymarCommentList* CommentList() = 0;
  // The host's text of a data position under a format flag (0x200000 time, 0xE00000 date).
  virtual std::wstring PositionText(uint64_t position, DWORD flags) = 0;
  // The texts of `count` data positions under one format flag, appended to `out` in order: the
  // texts PositionText gives one by one (which this default asks for). A host that looks up a
  // face of its document on every call answers a batch with one lookup.
  virtual void PositionTexts(const uint64_t* positions, size_t count, DWORD flags, std::vector<std::wstring>& out);
  // Whether the host shows dates with times (its option 0x800C0044).
  virtual bool ShowDates() = 0;
  // The detector converts positions a cycle at a time between these two calls (always in
  // pairs, possibly nested): a host that looks up a face of its document on every conversion
  // may keep it from the first HoldDocument to the matching ReleaseDocument, and only so long,
  // since the document owns the detector.
  virtual void HoldDocument() {}
  virtual void ReleaseDocument() noexcept {}
  // The owner id of the module's cycle comments.
  virtual DWORD CycleCommentId() = 0;
  // Shows "Not enough memory for the whole analysis..." (string 139, caption 100, stop icon).
  virtual void ShowOutOfMemory() = 0;

 protected:
  ~CycleDetectorHost() = default;
};

// One averaging group: numToAvg consecutive cycles of one record. A day's analysis holds one per
// cycle or so, so the group is kept in 16 bytes: the cycle index is 32 bits wide, as the cycle
// tables never hold more than INT32_MAX cycles (the detector refuses more).
struct CycleGroup {
  int32_t record = 0;
  int32_t groupInRecord = 0;  // 0-based number within its record
  int32_t startSample = 0;    // cycle start of the group's first cycle
  int32_t firstCycle = 0;     // index of the group's first cycle in the per-cycle tables
};
static_assert(sizeof(CycleGroup) == 16);

// Class colours of a cycle.
constexpr COLORREF kCycleUnused = 0x808080;  // first (or last) cycle of a record
constexpr COLORREF kCycleGood = 0x00BF00;
constexpr COLORREF kCycleBad = 0x0000D5;
// Comment colours.
constexpr COLORREF kCommentGood = 0x00FF00;
constexpr COLORREF kCommentBad = 0x0000FF;
constexpr COLORREF kCommentUnused = 0x808080;

class CycleDetector {
 public:
  explicit CycleDetector(CycleDetectorHost* host);
  virtual ~CycleDetector();
  CycleDetector(const CycleDetector&) = delete;
  CycleDetector& operator=(const CycleDetector&) = delete;

  // Begins a record. A null source ends the analysis: the evaluator is released.
  void StartBlock(int32_t record, IUnknown* source, double sampleInterval);
  // Reads the events up to sample `limit` and appends the cycles they close. Without an
  // evaluator: notReady = true and false. Otherwise whether the last Next returned S_OK.
  // A run that fails here (no room for a cycle, the events failing, a comment the host's list
  // refuses) keeps the cycles appended before, shows the host's out-of-memory message (once a
  // run) and is Failed() until Reset; Process then returns false.
  bool Process(LONG limit, bool& notReady);
  // Closes the record's last cycle (grey, no group) and ends the evaluation (a failed run only
  // ends the evaluation).
  void EndBlock();
  // Writes a comment for every cycle from `firstCycle` to the last. False (the run failed, as
  // in Process) when the host's list refuses one: the comments after it are not written.
  bool AddCycleComments(size_t firstCycle);
  // The run failed (see Process); cleared by Reset.
  bool Failed() const noexcept { return failed_; }
  // Empties all tables for a new run; the evaluator stays.
  void Reset();
  // The run is over: the tables give back the room their growth left unused (up to half of it).
  void ReleaseUnusedRoom();
  // Time text (with the date in front when the host shows dates) of cycle `index`'s start;
  // past the last cycle, that of data position 0.
  std::wstring GetCycleLabel(size_t index);
  // The labels of `count` cycles (indices as GetCycleLabel takes them), appended to `out` in
  // order: GetCycleLabel's texts, made with one question whether the host shows dates and one
  // batch of host texts per format, so that a column of a day's groups does not ask the
  // settings store once per row.
  void GetCycleLabels(const int64_t* cycles, size_t count, std::vector<std::wstring>& out);
  // Whether the labels carry the date (the host is asked).
  bool ShowsDates() { return host_->ShowDates(); }

  // The text of a cycle comment.
  static std::wstring CommentText(size_t index, float height, const std::wstring& unit, float duration,
                                  bool unused);

  // Set by the document before each record.
  int32_t channel = 0;
  double minPeakHeight = 0.0;
  double minPeakPeriod = 0.0;

  int32_t record = 2147483647;
  int32_t cyclesInRecord = 0;
  std::vector<int32_t> groupsPerRecord;
  double sampleInterval = 0.0;

  std::vector<float> durations;
  std::vector<float> heights;
  std::vector<COLORREF> classColours;
  std::vector<uint64_t> positions;
  std::vector<CycleGroup> groups;

  double maxHeight = -DBL_MAX, maxDuration = -DBL_MAX;
  double minHeight = DBL_MAX, minDuration = DBL_MAX;
  bool extremesValid = false;
  double earliestOffset = 0.0;
  double latestOffset = 0.0;
  double minPressure = DBL_MAX;
  double maxPressure = -DBL_MAX;
  bool rangesValid = false;

  size_t CycleCount() const noexcept { return durations.size(); }
  // The run the tables hold: a new number at every Reset, never the same for two runs of any
  // detector of the process. With the number of groups it tells whether the groups (and what was
  // read for them) may have changed since.
  uint64_t Generation() const noexcept { return generation_; }
  ICalcEnum* Evaluator() const noexcept { return evaluator_; }

 private:
  // The comments of the cycles from a first one on, added to the host's comment list as far as
  // asked, under one update of the list (begun when made, ended when destroyed, also on an
  // exception) and one hold of the host's document.
  class CycleComments {
   public:
    CycleComments(CycleDetector& detector, size_t firstCycle);
    ~CycleComments();
    CycleComments(const CycleComments&) = delete;
    CycleComments& operator=(const CycleComments&) = delete;
    // The first cycle without its comment.
    size_t next() const noexcept { return next_; }
    // Adds the comments of the cycles before `end`. False when the list refuses one: next()
    // is then the refused cycle.
    bool AddUpTo(size_t end);

   private:
    void Close() noexcept;
    CycleDetector& detector_;
    IKymarCommentList* list_;  // owned; null without a list
    size_t next_;
    std::wstring unit_;
    DWORD owner_ = 0;
    ORV::String text_;
  };
  // Cycles whose comments Process adds at a time.
  static constexpr size_t kCommentBatch = 64;

  void ReleaseEvaluator() noexcept;
  // The run has failed: the host shows its message the first time.
  void Fail();
  // Room for one more cycle in each of the four per-cycle tables, so that the appends that
  // follow cannot fail and leave the tables of different lengths; std::bad_alloc when there is
  // none, with the tables as they were.
  void ReserveCycle();
  void AppendCycle(const BPEnums::AlignRecord& p, const BPEnums::AlignRecord& e, int32_t k,
                   const BPSettings& settings);

  CycleDetectorHost* host_;
  ICalcEnum* evaluator_ = nullptr;
  IEnumEventEx* events_ = nullptr;
  LONG eventSize_ = 0;
  std::vector<unsigned char> eventBuffer_;
  BPEnums::AlignRecord previousEvent_{};
  bool havePrevious_ = false;
  int32_t groupStart_ = 0;
  bool groupStartPending_ = false;
  uint64_t generation_ = 0;
  bool failed_ = false;
  bool beginFailed_ = false;  // the evaluator could not begin the current record
};

}  // namespace Pressora
