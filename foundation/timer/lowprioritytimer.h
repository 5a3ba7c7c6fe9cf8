#pragma once
// ORV::LowPriorityTimer: a base class that gives an object a periodic OnTimer callback without
// a window. It runs a thread timer (SetTimer without a window) whose timer procedure is a
// thunk bound to the object, so OnTimer runs on the thread that started the timer, when its
// message loop has nothing else to deliver.
#include <cstdint>

#include <windows.h>

namespace ORV {

class LowPriorityTimer {
 public:
  // Starts the timer with SetInterval unless the interval is 0 (a NaN counts as not 0).
  explicit LowPriorityTimer(double seconds);
  LowPriorityTimer(const LowPriorityTimer&) = delete;
  LowPriorityTimer& operator=(const LowPriorityTimer&) = delete;
  // Stops a running timer and frees the thunk.
  virtual ~LowPriorityTimer();

  // (Re)starts the timer with a period of int(min(2147483647, seconds x 1000) + 0.5) ms
  // (negative intervals count as 0; a NaN gives the longest period), replacing the period of a
  // running timer under the same id. False when the timer could not be started: SetTimer
  // failed, or no thunk could be had for the timer procedure.
  bool SetInterval(double seconds);

  // The thread timer's id, 0 while none runs.
  UINT_PTR TimerId() const noexcept;
  // Stops a running timer (KillTimer with no window and its id) and forgets the id; the next
  // SetInterval starts a new timer.
  void Stop() noexcept;

  // The period SetInterval uses for an interval in seconds.
  static UINT PeriodMs(double seconds) noexcept;

 protected:
  virtual void OnTimer() = 0;

 private:
  struct Record;
  static void CALLBACK TimerProc(HWND record, UINT message, UINT_PTR id, DWORD time);

  Record* record_;
};

}  // namespace ORV
