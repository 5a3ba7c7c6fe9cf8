#include "foundation/timer/lowprioritytimer.h"

#include <cmath>

#include "pl/atl.h"

namespace ORV {

struct LowPriorityTimer::Record {
  AtlThunkData_t* thunk = nullptr;  // null when the pool had none
  LowPriorityTimer* owner = nullptr;
  UINT_PTR id = 0;
};

LowPriorityTimer::LowPriorityTimer(double seconds) : record_(new Record) {
  record_->owner = this;
  record_->thunk = AtlThunk_AllocateData();
  if (record_->thunk) pl::atl::InitTimerThunk(record_->thunk, &LowPriorityTimer::TimerProc, record_);
  if (seconds != 0.0) SetInterval(seconds);
}

LowPriorityTimer::~LowPriorityTimer() {
  Stop();
  if (record_->thunk) AtlThunk_FreeData(record_->thunk);
  delete record_;
}

UINT LowPriorityTimer::PeriodMs(double seconds) noexcept {
  // std::min(2147483647.0, NaN) keeps the first value: a NaN gives the longest period.
  double ms = seconds * 1000.0;
  if (!(ms < 2147483647.0)) ms = 2147483647.0;
  if (ms < 0.0) ms = 0.0;
  return static_cast<UINT>(static_cast<int>(ms + 0.5));
}

bool LowPriorityTimer::SetInterval(double seconds) {
  // Never start a timer without its procedure.
  if (record_->thunk == nullptr) return false;
  const UINT_PTR id = SetTimer(nullptr, record_->id, PeriodMs(seconds), pl::atl::TimerThunkCode(record_->thunk));
  record_->id = id;
  return id != 0;
}

UINT_PTR LowPriorityTimer::TimerId() const noexcept { return record_->id; }

void LowPriorityTimer::Stop() noexcept {
  if (record_->id != 0) KillTimer(nullptr, record_->id);
  record_->id = 0;
}

void CALLBACK LowPriorityTimer::TimerProc(HWND record, UINT, UINT_PTR, DWORD) {
  Record* r = reinterpret_cast<Record*>(record);
  // The callback runs inside the platform's message dispatch: nothing may escape into it.
  try {
    r->owner->OnTimer();
  } catch (...) {
  }
}

}  // namespace ORV
