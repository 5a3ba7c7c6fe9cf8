#pragma once
// Critical sections for the framework's process-wide caches: made on first use (thread-safe,
// spin count 4000), never torn down (the module stays loaded for the life of the process and
// its statics have trivial destructors), and a scoped lock over one.
#include <mutex>

#include <windows.h>

class LazyCriticalSection {
 public:
  constexpr LazyCriticalSection() noexcept = default;
  LazyCriticalSection(const LazyCriticalSection&) = delete;
  LazyCriticalSection& operator=(const LazyCriticalSection&) = delete;

  // The section, initialised on the first call.
  CRITICAL_SECTION* Get() noexcept {
    std::call_once(once_, [this] { InitializeCriticalSectionEx(&section_, 4000, 0); });
    return &section_;
  }

 private:
  std::once_flag once_;
  CRITICAL_SECTION section_{};
};

// Holds a critical section from construction until Unlock or destruction.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CRITICAL_SECTION* section) noexcept : section_(section) {
    EnterCriticalSection(section_);
  }
  explicit CriticalSectionLock(LazyCriticalSection& section) noexcept : CriticalSectionLock(section.Get()) {}
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;
  ~CriticalSectionLock() { Unlock(); }

  // Leaves the section (once) and clears the holder.
  void Unlock() noexcept {
    if (section_) {
      CRITICAL_SECTION* s = section_;
      section_ = nullptr;
      LeaveCriticalSection(s);
    }
  }

 private:
  CRITICAL_SECTION* section_;
};
