// Message boxes answered by script; an unanswered one fails at once with its text.
#include "user_test_util.h"

using namespace usertest;
namespace au = pl::automation;

// Checks message boxes that are answered from a script instead of by a user. Answers are pushed
// before the box opens and used in the order pushed, and the boxes shown can be read back by
// index. A box whose text differs from the expected one, whose answer is not among its buttons, or
// which has no answer reports a failure quoting its text and caption.
TEST(WinMessageBoxes, ScriptedAnswersAreReturnedAndRecorded) {
  au::PushMessageBoxAnswer(IDNO);
  au::PushMessageBoxAnswer(IDOK, L"saved");
  EXPECT_EQ(MessageBoxW(nullptr, L"Save changes?", L"Pressora", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBoxExW(nullptr, L"The file was saved.", nullptr, MB_OK, 0x0407), IDOK);
  ASSERT_EQ(au::MessageBoxCount(), 2);
  au::MessageBoxRecord first = au::MessageBoxAt(0);
  EXPECT_STREQ(first.caption, L"Pressora");
  EXPECT_STREQ(first.text, L"Save changes?");
  EXPECT_EQ(first.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(first.answer, IDNO);
  au::MessageBoxRecord second = au::MessageBoxAt(1);
  EXPECT_STREQ(second.caption, L"Error");  // the caption a box without one gets
  EXPECT_EQ(second.language, 0x0407);
  EXPECT_EQ(au::PendingMessageBoxAnswers(), 0);
}

TEST(WinMessageBoxes, WrongTextOrImpossibleAnswerOrNoAnswerFails) {
  // Lets the calls below return 0 and go on; without it an unanswered box ends the process, as the
  // death test shows.
  CollectFailures();
  struct Case {
    bool push;
    int answer;
    const wchar_t* expected;
    const wchar_t* problem;
  } cases[] = {
      {true, IDOK, L"other text", L"expected text"},
      {true, IDYES, nullptr, L"not a button"},
      {false, 0, nullptr, L"unanswered"},
  };
  for (const Case& c : cases) {
    Failures().clear();
    if (c.push) au::PushMessageBoxAnswer(c.answer, c.expected);
    // MB_OK offers a single button, which makes IDYES in the second case impossible.
    EXPECT_EQ(MessageBoxW(nullptr, L"Disk full", L"Scratch", MB_OK), 0);
    ASSERT_EQ(Failures().size(), 1u);
    EXPECT_NE(Failures()[0].find(c.problem), std::wstring::npos) << Failures()[0].c_str();
    EXPECT_NE(Failures()[0].find(L"Disk full"), std::wstring::npos);
    EXPECT_NE(Failures()[0].find(L"Scratch"), std::wstring::npos);
  }
}

TEST(WinMessageBoxesDeathTest, AnUnansweredBoxEndsTheProcessQuotingItsText) {
  EXPECT_DEATH(MessageBoxW(nullptr, L"The disk is full.", L"Pressora", MB_OK | MB_ICONHAND),
               "unanswered message box.*Pressora.*The disk is full\\.");
}
