/*
 * Delivers messages synchronously from a sender to its list of receivers. Attaching, detaching,
 * counting and broadcasting all take the same critical section, so a change made on another thread
 * waits until a running broadcast has finished.
 */
#include "graph/messsys/messsys.h"

#include <algorithm>

namespace MessSys {

namespace {
class Lock {
 public:
  explicit Lock(CRITICAL_SECTION* section) noexcept : section_(section) { EnterCriticalSection(section_); }
  ~Lock() { LeaveCriticalSection(section_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};
}  // namespace

Message::~Message() = default;

MessageReceiver::~MessageReceiver() = default;

bool MessageReceiver::Receive(Message*) { return false; }

MessageSender::MessageSender() { InitializeCriticalSection(&lock_); }

MessageSender::~MessageSender() { DeleteCriticalSection(&lock_); }

void MessageSender::Attach(MessageReceiver* receiver) {
  if (!receiver) return;
  Lock lock(&lock_);
  receivers_.push_back(receiver);
}

void MessageSender::Detach(MessageReceiver* receiver) {
  Lock lock(&lock_);
  auto it = std::find(receivers_.begin(), receivers_.end(), receiver);
  if (it != receivers_.end()) receivers_.erase(it);
}

void MessageSender::Broadcast(Message* message) {
  // Held across every Receive call. A critical section can be re-entered by its own thread, so a
  // receiver may broadcast on this sender again, but it must not wait for another thread that
  // needs this sender.
  Lock lock(&lock_);
  // Indexed walk: the list is not to change during a broadcast, but an index never dangles.
  for (size_t i = 0; i < receivers_.size(); ++i) receivers_[i]->Receive(message);
}

size_t MessageSender::ReceiverCount() {
  Lock lock(&lock_);
  return receivers_.size();
}

}  // namespace MessSys
