/*
 * Counts references and moves each object from a list of live ones to a queue of zombies.
 * Construction links the object in; the final release marks it, runs Dispose and hands it to Bury.
 * One mutex guards both lists and the recorded events. Objects are deleted only after it is let
 * go, since a destructor may release other tracked objects and so enter Bury again.
 */
#include "tracked.h"

#include <algorithm>
#include <cstdio>

namespace quellmar {

namespace {
// Zombies kept for over-release detection; older ones are freed when more arrive.
constexpr size_t kMaxZombies = 4096;
}  // namespace

Tracked::Tracked(const char* className)
    : class_name_(className), epoch_(Audit::Instance().CurrentEpoch()) {
  // The derived part is not built yet, so Add must only link the object and not call its virtual
  // methods.
  Audit::Instance().Add(this);
}

Tracked::~Tracked() = default;

std::string Tracked::Describe() const { return class_name_; }

ULONG Tracked::AddRefTracked() noexcept {
  if (zombie_.load()) {
    Audit::Instance().RecordOverRelease(this);
    return 0;
  }
  return static_cast<ULONG>(++refs_);
}

ULONG Tracked::ReleaseTracked() noexcept {
  if (zombie_.load()) {
    Audit::Instance().RecordOverRelease(this);
    return 0;
  }
  // The result of the atomic decrement is kept, not read again: when two threads release a count
  // of 2, one sees 1 and the other 0, so only one goes on to Dispose.
  LONG left = --refs_;
  if (left > 0) return static_cast<ULONG>(left);
  if (left < 0) {
    // Only reachable by a race of two final releases; keep the count at 0.
    refs_ = 0;
    Audit::Instance().RecordOverRelease(this);
    return 0;
  }
  // Set before Dispose, so that an AddRef or Release made during the teardown is recorded and
  // cannot start a second one.
  zombie_ = true;
  Dispose();
  // Once buried, the object belongs to the audit and may be deleted by a later burial or Reset, so
  // nothing here may touch it afterwards.
  Audit::Instance().Bury(this);
  return 0;
}

Audit& Audit::Instance() {
  // Intentionally never destroyed: objects may be released during static destruction.
  static Audit* audit = new Audit;
  return *audit;
}

uint64_t Audit::NewEpoch() { return ++epoch_; }

void Audit::Add(Tracked* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  object->live_prev_ = live_last_;
  object->live_next_ = nullptr;
  if (live_last_) live_last_->live_next_ = object;
  else live_first_ = object;
  live_last_ = object;
  object->listed_ = true;
  ++live_count_;
}

void Audit::Bury(Tracked* object) {
  Tracked* evicted = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (object->listed_) {
      // An object without a neighbour on one side is at that end of the list, so the list's own
      // end pointer moves instead.
      if (object->live_prev_) object->live_prev_->live_next_ = object->live_next_;
      else live_first_ = object->live_next_;
      if (object->live_next_) object->live_next_->live_prev_ = object->live_prev_;
      else live_last_ = object->live_prev_;
      object->live_prev_ = object->live_next_ = nullptr;
      object->listed_ = false;
      --live_count_;
    }
    zombies_.push_back(object);
    // Each call adds one zombie, so removing one is enough: the 4097th pushes out the oldest.
    // Otherwise evicted stays null, and deleting null does nothing.
    if (zombies_.size() > kMaxZombies) {
      evicted = zombies_.front();
      zombies_.pop_front();
    }
  }
  delete evicted;
}

void Audit::RecordOverRelease(const Tracked* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Describe() runs here under the audit's mutex and often after Dispose, so an override must cope
  // with a disposed object and must not call back into the audit. The finding goes to the object's
  // own epoch, not the current one.
  events_.push_back({AuditFinding::Kind::OverReleased, object->Describe(), 0, object->Epoch()});
}

void Audit::RecordModuleLeak(const std::string& what, LONG references) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back({AuditFinding::Kind::Leaked, what, references, epoch_.load()});
}

size_t Audit::LiveCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_count_;
}

std::vector<AuditFinding> Audit::Findings(uint64_t epoch) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<AuditFinding> out;
  for (Tracked* t = live_first_; t; t = t->live_next_)
    if (t->Epoch() == epoch) out.push_back({AuditFinding::Kind::Leaked, t->Describe(), t->RefCount(), epoch});
  for (auto& e : events_)
    if (e.epoch == epoch) out.push_back(e);
  return out;
}

void Audit::Reset(uint64_t epoch) {
  std::vector<Tracked*> dead;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<Tracked*> keep;
    for (Tracked* t : zombies_) {
      // Zombies of other epochs keep their order, so Bury still evicts the oldest first.
      if (t->Epoch() == epoch)
        dead.push_back(t);
      else
        keep.push_back(t);
    }
    zombies_.swap(keep);
    events_.erase(std::remove_if(events_.begin(), events_.end(), [epoch](const AuditFinding& e) { return e.epoch == epoch; }),
                  events_.end());
  }
  for (Tracked* t : dead) delete t;
}

std::string FormatFinding(const AuditFinding& f) {
  char buf[64];
  if (f.kind == AuditFinding::Kind::OverReleased) return "over-released: " + f.object;
  // A count of 1 gives "leaked: Tabulon (1 reference)", a count of 2 "(2 references)". Only the
  // number goes through the buffer, so a long description is not cut.
  std::snprintf(buf, sizeof buf, " (%ld reference%s)", static_cast<long>(f.references),
                f.references == 1 ? "" : "s");
  return "leaked: " + f.object + buf;
}

}  // namespace quellmar
