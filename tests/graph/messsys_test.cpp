// The message system: who receives a broadcast, in which order and how often, for attach and
// detach sequences; the graph messages' payloads as receivers see them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/messsys/graph_messages.h"
#include "graph/messsys/messsys.h"

namespace {

using MessSys::Message;
using MessSys::MessageReceiver;
using MessSys::MessageSender;

// Records the receivers called, in order, into a shared log.
class Recorder : public MessageReceiver {
 public:
  Recorder(char name, std::string* log, bool answer = false) : name_(name), log_(log), answer_(answer) {}
  bool Receive(Message* message) override {
    *log_ += name_;
    last = message;
    return answer_;
  }
  Message* last = nullptr;

 private:
  char name_;
  std::string* log_;
  bool answer_;
};

TEST(MessSys, BroadcastReachesReceiversInAttachOrder) {
  // Each case: operations ('+x' attach, '-x' detach, '0' attach null), then the calls one
  // broadcast makes.
  struct Case {
    std::vector<std::string> ops;
    std::string calls;
  };
  const Case cases[] = {
      {{}, ""},
      {{"+a"}, "a"},
      {{"+a", "+b", "+c"}, "abc"},
      {{"+a", "+a"}, "aa"},                    // no duplicate check
      {{"+a", "+b", "+a", "-a"}, "ba"},        // Detach removes the first entry only
      {{"+a", "+b", "+c", "-b"}, "ac"},        // the others keep their order
      {{"+a", "-b"}, "a"},                     // detaching an absent receiver does nothing
      {{"0", "+a", "0"}, "a"},                 // null is ignored
      {{"+a", "-a", "-a", "+b"}, "b"},
  };
  for (const Case& c : cases) {
    std::string log;
    Recorder a('a', &log), b('b', &log, true), cc('c', &log);
    auto pick = [&](char n) -> MessageReceiver* { return n == 'a' ? &a : n == 'b' ? static_cast<MessageReceiver*>(&b) : &cc; };
    MessageSender sender;
    for (const std::string& op : c.ops) {
      if (op == "0") sender.Attach(nullptr);
      else if (op[0] == '+') sender.Attach(pick(op[1]));
      else sender.Detach(pick(op[1]));
    }
    EXPECT_EQ(sender.ReceiverCount(), c.calls.size());
    Message m(7);
    sender.Broadcast(&m);
    std::string ops;
    for (const auto& op : c.ops) ops += op + " ";
    EXPECT_EQ(log, c.calls) << ops;
  }
}

TEST(MessSys, AReceiverAnsweringTrueDoesNotStopTheBroadcast) {
  std::string log;
  Recorder first('a', &log, true), second('b', &log, true), third('c', &log);
  MessageSender sender;
  sender.Attach(&first);
  sender.Attach(&second);
  sender.Attach(&third);
  Message m(3);
  sender.Broadcast(&m);
  EXPECT_EQ(log, "abc");
  EXPECT_EQ(third.last, &m);
}

TEST(MessSys, TheBaseReceiverKnowsNoMessage) {
  MessageReceiver base;
  MGraph1::MouseLeaveMsg leave(4);
  EXPECT_FALSE(base.Receive(&leave));
}

// Tells messages apart by their dynamic type, as the module's plots do.
class TypeReceiver : public MessageReceiver {
 public:
  bool Receive(Message* m) override {
    if (auto* t = dynamic_cast<MGraph1::MessageQueenTrackEnd*>(m)) {
      kind = "trackend";
      x = t->Committed2.x;
      y = t->Committed2.y;
      id = t->SourceId;
      return true;
    }
    if (auto* s = dynamic_cast<MGraph1::MsgScalingChanged*>(m)) {
      kind = "scaling";
      strip = s->StripId;
      x = s->Transform->Scale;
      y = s->Secondary->Offset;
      return true;
    }
    if (auto* p = dynamic_cast<MGraph1::PreDisplayMenuMessage*>(m)) {
      kind = "predisplay";
      id = p->SourceId;
      p->State->Checked = true;
      return true;
    }
    if (dynamic_cast<MGraph1::MsgGraph2DDrawerOnDomainChanged*>(m)) {
      kind = "domain";
      id = m->SourceId;
      return true;
    }
    return false;
  }
  std::string kind = "none";
  double x = 0, y = 0;
  int strip = 0, id = 0;
};

TEST(MessSys, ReceiversReadThePayloadsByDynamicType) {
  TypeReceiver r;
  MessageSender sender;
  sender.Attach(&r);

  MGraph1::MessageQueenTrackEnd end(12, {1.5, 2.5}, {3.5, 4.5}, {5, 6}, {7, 8});
  sender.Broadcast(&end);
  EXPECT_EQ(r.kind, "trackend");
  EXPECT_EQ(r.id, 12);
  EXPECT_DOUBLE_EQ(r.x, 3.5);  // the second pair
  EXPECT_DOUBLE_EQ(r.y, 4.5);

  MGraph1::TransformPair primary{2.0, 0.0}, secondary{1.0, -3.0};
  MGraph1::MsgScalingChanged scaling(&primary, &secondary, MGraph1::kYStripId);
  sender.Broadcast(&scaling);
  EXPECT_EQ(r.kind, "scaling");
  EXPECT_EQ(r.strip, 101);
  EXPECT_DOUBLE_EQ(r.x, 2.0);
  EXPECT_DOUBLE_EQ(r.y, -3.0);

  MGraph1::MenuItemState state{true, true, false};
  MGraph1::PreDisplayMenuMessage pre(42, &state);
  sender.Broadcast(&pre);
  EXPECT_EQ(r.id, 42);
  EXPECT_TRUE(state.Checked);

  MGraph1::MsgGraph2DDrawerOnDomainChanged domain(9);
  sender.Broadcast(&domain);
  EXPECT_EQ(r.kind, "domain");
  EXPECT_EQ(r.id, 9);

  // A message the receiver does not know changes nothing.
  MGraph1::MessageQueenControllerTrackBegin begin;
  EXPECT_FALSE(r.Receive(&begin));
  EXPECT_EQ(r.kind, "domain");
  EXPECT_EQ(begin.SourceId, 0);
}

TEST(MessSys, TrackHintCarriesMinusOne) {
  MGraph1::HitList hits(2);
  MGraph1::MouseTrackHintMsg hint(5, &hits);
  EXPECT_EQ(hint.Value, -1);
  EXPECT_EQ(hint.Hits->size(), 2u);
}

}  // namespace
