#pragma once
// The registered online sinks of a document that is being sampled into: registration hands out
// a cookie, unregistration takes it back, and every notification goes to the sinks in the order
// they registered.
//
// A notification round may change the list: a sink unregistered during a round (by itself or
// by another sink) is not called after its unregistration, and a sink registered during a round
// is first called in the next round. The list holds plain pointers; the owner keeps the sinks
// alive while they are registered (for COM sinks: a reference taken at Add, released after
// Remove, and one held around each call).
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace quellmar::device {

template <class Sink>
class SinkList {
 public:
  // Registers `sink` and returns its cookie (never 0). A sink registered already keeps its
  // first cookie. A null sink is refused with 0.
  uint32_t Add(Sink* sink) {
    if (!sink) return 0;
    for (const auto& e : entries_)
      if (e.sink == sink) return e.cookie;
    entries_.push_back({++last_cookie_, sink});
    return last_cookie_;
  }

  // Unregisters the sink of `cookie`; false when no sink has it.
  bool Remove(uint32_t cookie) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [cookie](const Entry& e) { return e.cookie == cookie; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }

  // The sink of `cookie`, or null.
  Sink* Find(uint32_t cookie) const {
    for (const auto& e : entries_)
      if (e.cookie == cookie) return e.sink;
    return nullptr;
  }

  // Unregisters every sink and returns them in registration order.
  std::vector<Sink*> TakeAll() {
    std::vector<Sink*> all;
    all.reserve(entries_.size());
    for (const auto& e : entries_) all.push_back(e.sink);
    entries_.clear();
    return all;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Calls f(sink) for each registered sink (see the rules above).
  template <class F>
  void ForEach(F&& f) {
    std::vector<uint32_t> round;
    round.reserve(entries_.size());
    for (const auto& e : entries_) round.push_back(e.cookie);
    for (uint32_t cookie : round)
      if (Sink* s = Find(cookie)) f(s);
  }

  // Calls f(sink) until one returns false (that sink's answer ends the round); true when all
  // agreed.
  template <class F>
  bool All(F&& f) {
    bool all = true;
    ForEach([&](Sink* s) {
      if (all && !f(s)) all = false;
    });
    return all;
  }

 private:
  struct Entry {
    uint32_t cookie;
    Sink* sink;
  };
  std::vector<Entry> entries_;
  uint32_t last_cookie_ = 0;
};

}  // namespace quellmar::device
