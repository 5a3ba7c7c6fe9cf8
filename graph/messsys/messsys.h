#pragma once
// The graph library's synchronous publish-and-subscribe messages. A MessageSender keeps a list
// of MessageReceiver pointers (attach order, not owned, duplicates allowed) and hands every
// message to each of them in turn, on the calling thread, under the list's critical section.
// Messages are short-lived objects built on the sender's stack and passed by pointer; a
// receiver tells them apart by their dynamic type and must not keep the pointer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <windows.h>

namespace MessSys {

class Message {
 public:
  explicit Message(int32_t sourceId = 0) noexcept : SourceId(sourceId) {}
  virtual ~Message();

  // The owner window's id, a cursor id or 0, depending on the message.
  int32_t SourceId;
};

class MessageReceiver {
 public:
  MessageReceiver() = default;
  MessageReceiver(const MessageReceiver&) = default;
  MessageReceiver& operator=(const MessageReceiver&) = default;
  virtual ~MessageReceiver();
  // True when the receiver handled the message. The base handles nothing.
  virtual bool Receive(Message* message);
};

class MessageSender {
 public:
  MessageSender();
  MessageSender(const MessageSender&) = delete;
  MessageSender& operator=(const MessageSender&) = delete;
  virtual ~MessageSender();

  // Appends the receiver (null is ignored; no duplicate check).
  void Attach(MessageReceiver* receiver);
  // Removes the first entry equal to the receiver; the others keep their order.
  void Detach(MessageReceiver* receiver);
  // Calls Receive on every attached receiver, first to last, whatever each one answers.
  // A receiver must not attach to or detach from the sender that is calling it.
  void Broadcast(Message* message);

  size_t ReceiverCount();
  bool HasReceivers() { return ReceiverCount() != 0; }

 private:
  std::vector<MessageReceiver*> receivers_;
  CRITICAL_SECTION lock_;
};

}  // namespace MessSys
