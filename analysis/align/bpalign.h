#pragma once
// BPEnums::BPAlign, the calculation function "BPAlignV" / "BPAlignA": one alignment point per
// cardiac cycle.
//
//   BPAlignV(source channel, peak events)   ventricular: aligns each cycle on the mean of the
//                                           times at which the pressure, falling after the
//                                           peak, crosses 50 %, 40 %, 25 % and 15 % of the
//                                           height above the trough
//   BPAlignA(source channel, peak events)   arterial: aligns each cycle on its starting peak
//
// Each pair of consecutive valid peak events (an event whose value is not a number or an
// infinity is skipped) is one cycle; for each cycle the function finds the trough between the
// two peaks, the height and the alignment point, and hands out one 32-byte AlignRecord.
//
// The records of each recording record live in the document's alignment cache (in the
// BPCoordinator) and are shared by every BPAlign enumerator of the document: computing resumes
// where the last enumerator stopped, finished records are handed out again without reading the
// inputs. A cycle whose trough search cannot be made (the channel's samples end before the
// sample at the cycle's end, or the channel reader cannot be placed on its start) gets no
// record, and neither does one whose crossing search finds fewer than four crossings (the
// search walks on past the cycle's end, bounded only by the data's end). A failed step keeps
// its start peak: the next request pairs it with the following event.
//
// Over a long record that is not being sampled, the records are computed ahead of the reader
// on a thread of their own once the reader asks for more than the cache holds (see
// BPAlign::Ahead in bpalign.cpp): the thread takes the same steps over the same inputs, so
// every record, and every answer of the stream, is the one computing in place would give.
#include <cstdint>
#include <deque>
#include <memory>

#include "analysis/blocks/blockreaders.h"
#include "analysis/coord/bpcoordinator.h"
#include "analysis/coord/bpenum_common.h"
#include "framework/calc/calc_class.h"
#include "framework/entry/registration_nodes.h"

namespace BPEnums {

// The alignment record, BPAlign's output event (32 bytes).
struct AlignRecord {
  LONG position;     // sample index of the alignment point, rounded
  float fraction;    // alignment point minus position (-0.5 to 0.5)
  double value;      // cycle height: start peak value minus trough value (taken in float)
  LONG cycleStart;   // position of the cycle's first peak event
  LONG cycleEnd;     // position of the next peak event
  LONG trough;       // sample index of the lowest sample between the two peaks
  float peakValue;   // the first peak event's value
};
static_assert(sizeof(AlignRecord) == 32);

// A peak event or a trough as the alignment keeps it.
struct AlignPoint {
  LONG position = 0;
  float fraction = 0.0f;
  float value = 0.0f;
};

// The alignment cache entry of one recording record.
struct BPAlignCacheEntry {
  // Computed so far, in order. A deque: it grows without copying what it holds or leaving up to
  // half of its room unused (a day of cycles is a few hundred thousand records), and a record
  // handed out stays where it is while more are appended.
  std::deque<AlignRecord> records;
  LONG haveStart = 0;                // 1 while a cycle's first peak is held
  LONG nextEventPosition = 0;        // next valid event still to be read; 2147483647: exhausted
  AlignRecord building{};            // the record under construction
  AlignPoint trough;                 // lowest sample found so far
  AlignPoint startPeak;
  AlignPoint endPeak;
  AlignPoint crossings[4];           // the level crossings (BPAlignV; value = the level)
  LONG crossingsFound = 0;
  uint8_t variant = 0;               // 0 BPAlignV, 1 BPAlignA
  // The work ahead has already made the next step, and it gave no record: the next computing
  // stops there, as that step would have stopped it, instead of making it again.
  bool stepFailedAhead = false;
  // The coordinator's change count (BPCoordinator::Changes) when the events last ran out short
  // of the record's end (none decided yet after the last one read, as over a record being
  // sampled); 0: they did not. While nothing has changed since, reading them again gives
  // nothing more, so nobody does (a new reader's peak detection would start from the record's
  // start only to find that).
  std::uint64_t dryAt = 0;

  // Whether the entry stays as it is when samples are appended to its record: its records are
  // of decided peaks and whole cycles, and computing reads on from the next event; an entry
  // that found the events used up (the record's end) is computed again.
  bool KeepsAppended() const noexcept { return nextEventPosition != CALC_NO_LIMIT && !stepFailedAhead; }
  // Empties the records; have start and next event position 0, the record under construction
  // zeroed. The variant stays.
  void Reset() noexcept {
    records.clear();
    haveStart = 0;
    nextEventPosition = 0;
    building = AlignRecord{};
    stepFailedAhead = false;
    dryAt = 0;
  }
};

class BPAlignCache : public PerRecordCache<BPAlignCacheEntry> {};

class BPAlign : public BPEventEnum<BPAlign> {
  using Base = BPEventEnum<BPAlign>;

 public:
  static constexpr LONG kIdle = 0, kRecordBegun = 1, kComputing = 2;

  BPAlign(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept;
  BPAlign(const BPAlign& other);
  ~BPAlign() override;

  // ICalcEnum
  // One number: above -0.5 BPAlignA, else BPAlignV.
  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD* flags) noexcept override;
  // The name number: "0" for BPAlignA, "-1" for BPAlignV.
  HRESULT STDMETHODCALLTYPE GetNumericParams(IORVString** text) noexcept override;
  using Base::Clone;
  HRESULT STDMETHODCALLTYPE BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                                        double sampleInterval, LONG reserved) noexcept override;
  HRESULT STDMETHODCALLTYPE Restart(LONG position) noexcept override;
  HRESULT STDMETHODCALLTYPE EndRecord() noexcept override;
  // IEnumEventEx
  HRESULT STDMETHODCALLTYPE Next(LONG bufferBytes, LONG end, void* buffer, ULONG* count,
                                 LONG* reached) noexcept override;
  HRESULT STDMETHODCALLTYPE Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* position) noexcept override;
  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordSize(LONG* bytes) noexcept override;
  HRESULT STDMETHODCALLTYPE GetEventKind(DWORD* kind) noexcept override;
  HRESULT STDMETHODCALLTYPE GetIndex(LONG* index) noexcept override;

  // The record's alignment records, read where the cache keeps them, once all of them are
  // computed (the peak events are used up: nothing is appended until the entry is reset), else
  // null. Only while a record is begun.
  const std::deque<AlignRecord>* CompleteRecords() {
    EndAhead();
    if (state_ == kIdle || !coordinator_ || record_ < 0) return nullptr;
    const BPAlignCacheEntry& e = Entry();
    return e.nextEventPosition == CALC_NO_LIMIT ? &e.records : nullptr;
  }

  // Records at least this long (in samples) are computed ahead on a thread of their own, on a
  // machine of three or more cores; a negative length: none is. For tests that compare the
  // work ahead with computing in place.
  static void SetAheadMinimum(LONG samples) noexcept;
  static constexpr LONG kDefaultAheadMinimum = LONG{1} << 18;
  // Whether records are being computed ahead for this enumerator now.
  bool computingAhead() const noexcept;
  // For a consumer that reads, on its own thread, a channel this enumerator reads too (the
  // averaging reads the pressure channel beside it, through the same channel buffer, which is
  // not to be read from two threads): from now on, and in its copies, the records are computed
  // in place only; work ahead of it ends here.
  void KeepInPlace() noexcept;

  bool arterial() const noexcept { return variant_ != 0; }
  LONG state() const noexcept { return state_; }
  BPCoordinator* coordinator() const noexcept { return coordinator_; }

 private:
  BPAlignCacheEntry& Entry();
  bool SourceExhausted(const BPAlignCacheEntry& e) const noexcept;
  // The position used when no record is at the index.
  LONG PendingPosition();
  LONG PendingPosition(const BPAlignCacheEntry& e) const noexcept;
  // Alignment record i, computing on as needed; null when there is none.
  const AlignRecord* GetRecord(LONG i);
  // The same in the record's cache entry `e` (Entry()).
  const AlignRecord* GetRecord(BPAlignCacheEntry& e, LONG i);
  // The index of the first record at or after position r.
  LONG IndexFor(LONG r);

  // Step 2 of getting a record: the event reader onto the entry's next event, invalid events
  // skipped.
  void PrepareEvents(BPAlignCacheEntry& e);
  // One cycle: true when a record was appended (to `into`: the entry's records, or the work
  // ahead's batch).
  template <class Records>
  bool Step(BPAlignCacheEntry& e, Records& into);
  // Moves the event reader past invalid events; sets the entry's next event position. True
  // when an event is buffered.
  bool SkipInvalid(BPAlignCacheEntry& e);
  bool TakePeak(BPAlignCacheEntry& e, AlignPoint& peak);
  bool TroughSearch(BPAlignCacheEntry& e);
  bool CrossingSearch(BPAlignCacheEntry& e);
  void Chain(BPAlignCacheEntry& e) noexcept;

  // The work ahead (bpalign.cpp).
  class Ahead;
  // Record i of `e`, beyond those it holds, taken from the work ahead (started here when it
  // pays); computed in place when there is no work ahead.
  const AlignRecord* RecordAhead(BPAlignCacheEntry& e, LONG i);
  bool MayGoAhead(const BPAlignCacheEntry& e);
  // The work's thread.
  void RunAhead(Ahead& work) noexcept;
  // Stops the work and joins its thread; what it computed goes into the entry. The work object
  // stays (finished) until EndAhead.
  void FinishAhead() noexcept;
  // FinishAhead, and the work object is let go of.
  void EndAhead() noexcept;
  // EndAhead, and the document's other work ahead stopped too: for the operations that touch the
  // readers before they look up the cache (a copy's readers share their sources' state, such as
  // the peak detector's, with the readers of the enumerator it was copied from).
  void QuietReaders() noexcept;
  // The other enumerator with its work ahead ended (for copying it).
  static const BPAlign& Quiet(const BPAlign& other) noexcept;

  BPCoordinator* coordinator_ = nullptr;  // not counted, unless owned_
  bool owned_ = false;                    // a private coordinator (no document store)
  LONG record_ = -1;
  ChannelBlockReader troughReader_;
  ChannelBlockReader crossingReader_;
  uint8_t variant_ = 0;
  LONG state_ = kIdle;
  EventBlockBuffer eventReader_;
  LONG index_ = 0;
  LONG reached_ = 0;
  std::unique_ptr<Ahead> ahead_;
  // Whether this record may be computed ahead: 1 yes, 0 no, -1 not asked yet.
  int aheadAllowed_ = -1;
  // KeepInPlace was called: never computed ahead.
  bool inPlaceOnly_ = false;
};

// BPAlign's static class object, by its registration node.
ZELClassObject& BPAlignClassObject() noexcept;
ICalcEnumClass2* BPAlignClass() noexcept;

}  // namespace BPEnums
