#pragma once
// BPEnums::BPAverageEvent: one group's averaged waveform, handed to the host as an event object
// of the averaging stream (BPAverage) and read back by the measurements (BPAnalysis), the
// average-waveform channel (BPShowAverage) and the document's Analysis view.
//
// Reference counted; a new event has count 0 and is add-ref'd by whoever keeps it.
#include <atomic>
#include <cstdint>
#include <vector>

#include "analysis/average/align_entry.h"
#include "analysis/measure/measure.h"
#include "pl/unknwn.h"

// An event object of an event-object stream: what the host's engine and the module's readers
// know of the objects such a stream hands out.
struct IEventObject : IUnknown {
  // 3: the object's type id.
  virtual HRESULT STDMETHODCALLTYPE GetTypeId(LONG* id) noexcept = 0;
  // 4: the object's value; the first two arguments are not used.
  virtual HRESULT STDMETHODCALLTYPE GetValue(LONG a, LONG b, double* value) noexcept = 0;
  // 5: a new object with copies of all fields, with one reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE Clone(IEventObject** copy) noexcept = 0;
  // 6: the object's destructor (with `freeMemory` it also frees the object); called by its own
  //    Release only.
  virtual void STDMETHODCALLTYPE Destroy(BOOL freeMemory) noexcept = 0;

 protected:
  ~IEventObject() = default;
};
PL_INTERFACE_ID(IEventObject, "{43A110C3-C871-4583-9626-1311B811A48F}");

namespace BPEnums {

// The class GUID of the BP functions; the averaging function's sub-id.
inline constexpr GUID kBPFunctionsClassGuid = pl::guid("{2385DF3E-D102-4DF6-AF33-387710F6A33D}");
inline constexpr WORD kBPAverageSubId = 8;

class BPAverageEvent final : public IEventObject {
 public:
  BPAverageEvent() = default;
  BPAverageEvent(const BPAverageEvent& other);
  BPAverageEvent& operator=(const BPAverageEvent&) = delete;

  // IUnknown: IUnknown and IEventObject.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  // IEventObject. GetTypeId: the id registry's id of the BP functions' class GUID << 16, plus
  // 8 (the averaging function's id). GetValue: first index plus one when the waveform holds a
  // sample and the event at least two records, else 0.
  HRESULT STDMETHODCALLTYPE GetTypeId(LONG* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetValue(LONG a, LONG b, double* value) noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(IEventObject** copy) noexcept override;
  void STDMETHODCALLTYPE Destroy(BOOL freeMemory) noexcept override;

  // The module's own event behind an event object, or null for any other object.
  static BPAverageEvent* From(IUnknown* object) noexcept;

  // The number of set accepted flags.
  int AcceptedCount() const noexcept;
  // Where the waveform ends on the time axis: position of record 1 plus the waveform length
  // minus pre (record 0 when there is no record 1, 0 without records).
  std::int32_t WaveformEnd() const noexcept;
  // The parts the measurements read.
  AveragedCycle View() const noexcept;

  LONG RefCount() const noexcept { return refs_.load(); }

  std::vector<float> waveform;          // the averaged samples; index pre is the alignment point
  std::vector<AlignEntry> records;      // the group's alignment records
  std::vector<std::uint8_t> accepted;   // one flag per record
  std::int32_t firstIndexPlusOne = -1;  // index of the group's first record plus 1
  std::int32_t pre = -1;                // samples before the alignment point
  float averagePeriod = -1.0f;          // seconds
  std::int32_t groupIndex = -1;         // the group's number within the recording record

 private:
  ~BPAverageEvent() = default;
  std::atomic<LONG> refs_{0};
};

// Drops one reference of a held event pointer (when not null); the holder is not cleared.
void ReleaseAverageEventRef(BPAverageEvent* const& held) noexcept;

// A counted holder of a BPAverageEvent.
class AverageEventRef {
 public:
  AverageEventRef() noexcept = default;
  explicit AverageEventRef(BPAverageEvent* e) noexcept : p_(e) {
    if (p_) p_->AddRef();
  }
  AverageEventRef(const AverageEventRef& o) noexcept : AverageEventRef(o.p_) {}
  AverageEventRef& operator=(const AverageEventRef& o) noexcept {
    Reset(o.p_);
    return *this;
  }
  ~AverageEventRef() { Reset(nullptr); }
  void Reset(BPAverageEvent* e) noexcept {
    if (e) e->AddRef();
    BPAverageEvent* old = p_;
    p_ = e;
    ReleaseAverageEventRef(old);
  }
  BPAverageEvent* get() const noexcept { return p_; }
  BPAverageEvent* operator->() const noexcept { return p_; }
  BPAverageEvent& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  BPAverageEvent* p_ = nullptr;
};

}  // namespace BPEnums
