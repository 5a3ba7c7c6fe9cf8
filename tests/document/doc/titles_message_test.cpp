// The channel title map over host recordings, and the show-comment message on its own.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "doc_fixture.h"
#include "document/doc/channel_titles.h"
#include "document/doc/show_comment_msg.h"

namespace {

using doctest::Ref;

// Runs the title map against recordings whose channels are named "Ch 0", "Ch 1" and so on, so each
// expected title follows from its index.
class ChannelTitlesTest : public doctest::WithDocHost {};

TEST_F(ChannelTitlesTest, OneEntryPerIndexUpToTheLargerCount) {
  struct Case {
    int channels;
    int32_t minimum;
    size_t entries;
  };
  // A saved channel number far beyond any recording (a damaged document) adds entries only up
  // to the bound.
  const size_t bounded = static_cast<size_t>(Pressora::kMaxChannelTitleIndex) + 1;
  // The size is the larger of the channel count and minimum + 1, with the minimum capped at
  // kMaxChannelTitleIndex: 3 channels with minimum 5 give 6 entries, 8 with 0 give 8, and 3 with
  // -1 give 3. The largest int32_t is included because adding 1 to it before capping would
  // overflow.
  for (const Case& c : {Case{3, 5, 6}, Case{8, 0, 8}, Case{3, -1, 3}, Case{0, 2, 3},
                        Case{3, Pressora::kMaxChannelTitleIndex, bounded},
                        Case{3, std::numeric_limits<int32_t>::max(), bounded}, Case{2, 1 << 20, bounded}}) {
    auto rec = MakeRecording(c.channels, {10});
    auto titles = Pressora::GetChannelTitles(static_cast<IKymarDocument*>(rec.get()), c.minimum);
    ASSERT_EQ(titles.size(), c.entries) << c.channels << " channels, minimum " << c.minimum;
    int32_t expected = 0;
    for (auto& [index, title] : titles) {
      // Keys must run from 0 upwards without gaps.
      EXPECT_EQ(index, expected++);
      // Indexes beyond the recording's channels are present but have an empty title.
      const std::wstring want = index < c.channels ? L"Ch " + std::to_wstring(index) : L"";
      EXPECT_EQ(std::wstring(title.c_str()), want) << index;
    }
  }
}

TEST_F(ChannelTitlesTest, NoDocumentGivesAnEmptyMap) {
  // Without a document even the minimum of 4 adds no entries.
  EXPECT_TRUE(Pressora::GetChannelTitles(nullptr, 4).empty());
}

// The message on its own, over a comment of a recording.
class ShowCommentMessageTest : public doctest::WithDocHost {};

TEST_F(ShowCommentMessageTest, CarriesCommentFlagsAndSender) {
  auto rec = MakeRecording(1, {100});
  const LONG id = rec->AddComment(0, KymarRecordPosition{5, 0}, 77, 0, L"c");
  ASSERT_GE(id, 0);
  IKymarCommentList* list = nullptr;
  ASSERT_EQ(rec->QueryInterface(iid_of<IKymarCommentList>::value, reinterpret_cast<void**>(&list)), S_OK);
  IKymarCommentArray* found = nullptr;
  // Finds the comment by its exact position and by owner 77, the values it was added with.
  ASSERT_EQ(list->FindAt(0, 0, KymarRecordPosition{5, 0}, 0, 77, &found), S_OK);
  IKymarComment* comment = nullptr;
  ASSERT_EQ(found->GetItem(0, &comment), S_OK);
  found->Release();
  list->Release();

  // Only its address matters: the message compares senders by pointer.
  int senderTag = 0;
  auto* msg = new Pressora::ShowComment2Msg(comment, 0x60000000, &senderTag);
  comment->Release();  // the message holds its own reference
  msg->AddRef();
  IMessage* face = msg;

  DWORD value = 0;
  EXPECT_EQ(face->GetId(&value), S_OK);
  EXPECT_EQ(value, KYMAR_MSG_SHOW_COMMENT);
  EXPECT_EQ(face->GetKind(&value), S_OK);
  EXPECT_EQ(value, KYMAR_MSG_SHOW_COMMENT);
  // Set to 5 first, so that the 0 below proves GetFlags wrote it although it returns 1 (S_FALSE).
  // The show flags are separate and come from GetShowFlags.
  value = 5;
  EXPECT_EQ(face->GetFlags(&value), 1);
  EXPECT_EQ(value, 0u);
  // Non-null at the start, because the unsupported call must still clear its output.
  const void* payload = &value;
  EXPECT_EQ(face->GetPayload(&payload), E_NOTIMPL);
  EXPECT_EQ(payload, nullptr);
  VARIANT_BOOL answer = VARIANT_FALSE;
  EXPECT_EQ(face->SentBy(&senderTag, &answer), S_OK);
  EXPECT_EQ(answer, VARIANT_TRUE);
  // A null sender is a valid question, answered with false.
  EXPECT_EQ(face->SentBy(nullptr, &answer), S_OK);
  EXPECT_EQ(answer, VARIANT_FALSE);

  // The copy keeps comment, flags and sender.
  IMessage* copy = nullptr;
  ASSERT_EQ(face->Clone(&copy), S_OK);
  face->Release();  // the original goes; the copy holds the comment
  IShowComment2Message* show = nullptr;
  ASSERT_EQ(copy->QueryInterface(iid_of<IShowComment2Message>::value, reinterpret_cast<void**>(&show)), S_OK);
  IKymarComment* got = nullptr;
  EXPECT_EQ(show->GetComment(&got), S_OK);
  ASSERT_NE(got, nullptr);
  LONG gotId = -1;
  got->GetId(&gotId);
  EXPECT_EQ(gotId, id);
  got->Release();
  // A null output pointer is accepted and still answers S_OK.
  EXPECT_EQ(show->GetComment(nullptr), S_OK);
  DWORD flags = 0;
  EXPECT_EQ(show->GetShowFlags(&flags), S_OK);
  EXPECT_EQ(flags, 0x60000000u);
  EXPECT_EQ(copy->SentBy(&senderTag, &answer), S_OK);
  EXPECT_EQ(answer, VARIANT_TRUE);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(show->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // COM identity: asking for IUnknown through the other interface must lead back to the same
  // pointer.
  EXPECT_EQ(unknown, static_cast<IUnknown*>(copy));
  unknown->Release();
  show->Release();
  copy->Release();
}

}  // namespace
