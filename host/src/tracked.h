#pragma once
// Reference counting with an audit. Every COM object of the host derives from Tracked: its
// count lives here, and the process-wide audit knows every live object and its class, so that
// the host can report at shutdown what the module still holds (leaked) and what it released
// once too often (over-released).
//
// An object's count starts at 1, the creator's reference. When it reaches 0 the object lets go
// of what it holds (Dispose) and becomes a zombie: its memory stays until the audit ends (or
// until many newer zombies push it out), so that a further AddRef or Release is recorded as an
// over-release of that object instead of touching freed memory.
//
// At shutdown the host releases every reference it holds, its own long-lived objects (the
// framework, the services, the application object) last; any host object still alive then is
// held by someone else: the audit reports it with the references left.
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include "quellmar/export.h"

namespace quellmar {

class QMAPI Tracked {
 public:
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;

  ULONG AddRefTracked() noexcept;
  ULONG ReleaseTracked() noexcept;
  LONG RefCount() const noexcept { return refs_.load(); }
  bool IsZombie() const noexcept { return zombie_.load(); }
  const char* ClassName() const noexcept { return class_name_; }
  uint64_t Epoch() const noexcept { return epoch_; }
  // A short description of the object for audit reports: its class name and, where it helps,
  // what it is (a string's text, a command's path).
  virtual std::string Describe() const;

 protected:
  explicit Tracked(const char* className);
  virtual ~Tracked();
  // Called once when the count reaches 0: release what the object holds.
  virtual void Dispose() noexcept {}

 private:
  friend class Audit;
  std::atomic<LONG> refs_{1};
  std::atomic<bool> zombie_{false};
  const char* class_name_;
  uint64_t epoch_;
  // The audit's list of live objects, in the order they were made (guarded by its mutex).
  Tracked* live_prev_ = nullptr;
  Tracked* live_next_ = nullptr;
  bool listed_ = false;
};

// One finding of the audit.
struct AuditFinding {
  enum class Kind { Leaked, OverReleased };
  Kind kind;
  std::string object;  // Describe() of the object
  LONG references;     // references still held (Leaked)
  uint64_t epoch = 0;
};

// The process-wide audit of host objects. Objects belong to the epoch in which they were made:
// each host starts an epoch, so that a host's audit looks at its own objects only (an object an
// earlier host reported stays that host's finding).
class QMAPI Audit {
 public:
  static Audit& Instance();

  // Starts a new epoch and returns it.
  uint64_t NewEpoch();
  uint64_t CurrentEpoch() const { return epoch_.load(); }
  // Objects alive now (zombies excluded), of every epoch.
  size_t LiveCount();
  // Records a module object the host released whose count did not reach 0 (its class label
  // and the count left).
  void RecordModuleLeak(const std::string& what, LONG references);
  // Host objects of `epoch` alive now (with their counts) plus the over-releases and module
  // leaks recorded for it, in that order.
  std::vector<AuditFinding> Findings(uint64_t epoch);
  // Frees the zombies of `epoch` and forgets its recorded findings.
  void Reset(uint64_t epoch);

  // Called by Tracked.
  void Add(Tracked* object);
  void Bury(Tracked* object);
  void RecordOverRelease(const Tracked* object);

 private:
  Audit() = default;
  std::atomic<uint64_t> epoch_{0};
  std::mutex mutex_;
  // Live objects as a list through the objects themselves, oldest first: adding and burying
  // are constant time however many objects live (a document's comments come and go by the
  // hundred thousand), and findings keep the order the objects were made.
  Tracked* live_first_ = nullptr;
  Tracked* live_last_ = nullptr;
  size_t live_count_ = 0;
  std::deque<Tracked*> zombies_;
  std::vector<AuditFinding> events_;
};

QMAPI std::string FormatFinding(const AuditFinding& finding);

}  // namespace quellmar

// The three IUnknown methods of a host COM class derived from Tracked and from interfaces:
// QueryInterface is the class's own (QueryInterfaceImpl).
#define QM_IUNKNOWN_METHODS                                                              \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {   \
    if (!out) return E_POINTER;                                                          \
    *out = nullptr;                                                                      \
    IUnknown* p = QueryInterfaceImpl(iid);                                               \
    if (!p) return E_NOINTERFACE;                                                        \
    p->AddRef();                                                                         \
    *out = p;                                                                            \
    return S_OK;                                                                         \
  }                                                                                      \
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return AddRefTracked(); }         \
  ULONG STDMETHODCALLTYPE Release() noexcept override { return ReleaseTracked(); }

// A slot no caller uses.
#define QM_RESERVED(n) \
  HRESULT STDMETHODCALLTYPE Reserved_##n() noexcept override { return E_NOTIMPL; }
