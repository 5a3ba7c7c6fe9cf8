#pragma once
// ORV::AttachingPtrArray: the subjects an event handler observes, held without references.
// Adding a subject tells it its observer (Attach), removing one detaches the observer (Detach);
// a new observer is moved from every held subject to the new one, and the array detaches its
// observer from every subject when it goes. Subjects are any type with Attach(O*) and
// Detach(O*); with no observer set, subjects are only kept.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace ORV {

template <class S, class O>
class AttachingPtrArray {
 public:
  explicit AttachingPtrArray(O* observer = nullptr) noexcept : observer_(observer) {}
  ~AttachingPtrArray() {
    if (observer_)
      for (S* s : items_) s->Detach(observer_);
  }
  AttachingPtrArray(const AttachingPtrArray&) = delete;
  AttachingPtrArray& operator=(const AttachingPtrArray&) = delete;

  // Appends the subject and attaches the observer to it; a null subject or one already held
  // changes nothing.
  void Add(S* item) {
    if (!item || Contains(item)) return;
    items_.push_back(item);
    if (observer_) item->Attach(observer_);
  }
  // Detaches the observer from the subject and removes it; a subject not held changes nothing.
  void Remove(S* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    if (observer_) item->Detach(observer_);
  }
  // Moves every held subject from the current observer to `observer` (null: detached only).
  void SetObserver(O* observer) {
    if (observer == observer_) return;
    for (S* s : items_) {
      if (observer_) s->Detach(observer_);
      if (observer) s->Attach(observer);
    }
    observer_ = observer;
  }

  O* Observer() const noexcept { return observer_; }
  uint32_t Count() const noexcept { return static_cast<uint32_t>(items_.size()); }
  S* operator[](uint32_t i) const noexcept { return items_[i]; }
  bool Contains(const S* item) const noexcept { return std::find(items_.begin(), items_.end(), item) != items_.end(); }

 private:
  O* observer_;
  std::vector<S*> items_;
};

}  // namespace ORV
