// The parameter-list grammar over a table of lists, and the help text and script text the
// writers produce through a sink that records every call on it and on its builders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/messages/message_language.h"
#include "recording_sink.h"

namespace {

using messagestest::RecordingSink;
using Lines = std::vector<std::wstring>;

TEST(MessageParameterList, SplitsIntoElements) {
  struct Case {
    const wchar_t* list;
    Lines elements;
  } cases[] = {
      {L"", {}},
      {L"string,Title,Hello", {L"string", L"Title", L"Hello"}},
      // A group with inner commas is one element, its pieces joined with ", ", no markers.
      {L"rect,Area,{{1,2,3,4}}", {L"rect", L"Area", L"1, 2, 3, 4"}},
      // A group without an inner comma keeps its markers.
      {L"rect,Area,{{1}}", {L"rect", L"Area", L"{{1}}"}},
      {L"{{}}", {L"{{}}"}},
      {L"{{1,2}},{{3,4}}", {L"1, 2", L"3, 4"}},
      // Blanks are kept, also around the pieces of a group.
      {L" a ,{{x, y}},c", {L" a ", L"x,  y", L"c"}},
      // Empty elements: two commas in a row, a leading and a final comma.
      {L"a,,b", {L"a", L"", L"b"}},
      {L",x", {L"", L"x"}},
      {L"a,b,", {L"a", L"b", L""}},
      {L",", {L"", L""}},
      // A group that is not closed by the end is dropped.
      {L"a,b,{{1,2", {L"a", L"b"}},
      {L"a,{{1", {L"a"}},
      {L"{{a}},{{b", {L"{{a}}"}},
      // Markers inside a plain element are plain text.
      {L"x}},y", {L"x}}", L"y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ORV::SplitParameterList(c.list), c.elements) << c.list;
}

TEST(MessageParameterList, WithoutGroupsEveryCommaSeparates) {
  EXPECT_EQ(ORV::SplitParameterList(L"{{1,2}},3", false), (Lines{L"{{1", L"2}}", L"3"}));
  EXPECT_EQ(ORV::SplitParameterList(L"1, 2", false), (Lines{L"1", L" 2"}));
  EXPECT_EQ(ORV::SplitParameterList(L"", false), Lines{});
}

TEST(MessageParameterList, ReplaceAllGoesLeftToRightWithoutOverlap) {
  struct Case {
    const wchar_t *text, *search, *replacement, *result;
  } cases[] = {
      {L"x;y;z", L";", L",", L"x,y,z"},
      {L"a;;;b", L";;", L",", L"a,;b"},
      {L"a;b", L";;", L",", L"a;b"},
      {L"aaa", L"aa", L"b", L"ba"},
      {L"{{1}}", L"{{", L"", L"1}}"},
      {L"", L";", L",", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(ORV::ReplaceAll(c.text, c.search, c.replacement), c.result) << c.text;
}

TEST(MessageParameterList, TypeWordsHaveTheirCodes) {
  struct Case {
    const wchar_t* word;
    LONG code;
  } cases[] = {
      {L"string", ZEL_SCRIPT_STRING}, {L"safearray", ZEL_SCRIPT_ARRAY}, {L"rect", ZEL_SCRIPT_RECT},
      {L"bool", ZEL_SCRIPT_BOOL},     {L"zelid", ZEL_SCRIPT_PLAIN},     {L"", ZEL_SCRIPT_PLAIN},
      {L"strings", ZEL_SCRIPT_PLAIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ORV::TypeCode(c.word), c.code) << c.word;
}

// --- Help text ---

TEST(MessageHelpText, NamesDescriptionAndParameterLines) {
  struct Case {
    const wchar_t* description;
    const wchar_t* parameters;
    Lines help;
  } cases[] = {
      {L"Analyze channel or selection", L"",
       {L"Name:        M", L"Description: Analyze channel or selection"}},
      {L"", L"", {L"Name:        M"}},
      {L"D", L"string,A,1,bool,B,0",
       {L"Name:        M", L"Description: D", L"Parameters:  A,", L"             B"}},
      {L"D", L"string,A;x,1", {L"Name:        M", L"Description: D", L"Parameters:  A,x"}},
      // Not whole triples: no parameter lines.
      {L"D", L"string,A", {L"Name:        M", L"Description: D"}},
      {L"", L"rect,Area,{{1,2}},string,T,v,bool,On,1",
       {L"Name:        M", L"Parameters:  Area,", L"             T,", L"             On"}},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    EXPECT_EQ(ORV::WriteHelpText({L"M", c.description}, c.parameters, &sink, 0x44), S_OK) << c.parameters;
    EXPECT_EQ(sink.help, c.help) << c.parameters;
    // Only help lines, each with the caller's flags.
    for (const std::wstring& entry : sink.journal) EXPECT_EQ(entry.rfind(L"Help 44 [", 0), 0u) << entry;
  }
}

TEST(MessageHelpText, NothingWithoutANameOrASinkAndTheLastLinesAnswer) {
  RecordingSink sink;
  EXPECT_EQ(ORV::WriteHelpText({L"", L"D"}, L"", &sink, 0), S_OK);
  EXPECT_TRUE(sink.journal.empty());
  EXPECT_EQ(ORV::WriteHelpText({L"M", L"D"}, L"", nullptr, 0), S_OK);

  sink.helpAnswer = S_FALSE;
  EXPECT_EQ(ORV::WriteHelpText({L"M", L"D"}, L"", &sink, 0), S_FALSE);
  EXPECT_EQ(sink.help.size(), 2u);
}

// --- Script text ---

class MessageScriptText : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(RecordingSink::LiveBuilders(), 0) << "a builder was not released"; }
  RecordingSink sink_;
};

TEST_F(MessageScriptText, OneCallStatementForPlainParameters) {
  struct Case {
    const wchar_t* parameters;
    Lines journal;
  } cases[] = {
      {L"",
       {L"GetReceiverName", L"NewCallBuilder", L"BeginCall Doc M", L"GetCallText", L"Script 7 [Doc.M\n]"}},
      {L"string,Title,Hello",
       {L"GetReceiverName", L"NewCallBuilder", L"BeginCall Doc M", L"AddArgument [Title] [Hello] 2", L"GetCallText",
        L"Script 7 [Doc.M Title=Hello\n]"}},
      // ";" in a name and ";;" in a value are commas; a single ";" in a value stays. The type
      // word is compared in lower case.
      {L"STRING,A;B,x;;y;z",
       {L"GetReceiverName", L"NewCallBuilder", L"BeginCall Doc M", L"AddArgument [A,B] [x,y;z] 2", L"GetCallText",
        L"Script 7 [Doc.M A,B=x,y;z\n]"}},
      {L"Bool,On,1,ZELId,ViewType,\"Table\"",
       {L"GetReceiverName", L"NewCallBuilder", L"BeginCall Doc M", L"AddArgument [On] [1] 5",
        L"AddArgument [ViewType] [\"Table\"] 0", L"GetCallText", L"Script 7 [Doc.M On=1 ViewType=\"Table\"\n]"}},
      // Not whole triples: the call is begun but nothing is written.
      {L"string,Title", {L"GetReceiverName", L"NewCallBuilder", L"BeginCall Doc M"}},
  };
  for (const Case& c : cases) {
    sink_.journal.clear();
    EXPECT_EQ(ORV::WriteMessageCall({L"M", L"D"}, c.parameters, &sink_, 7), S_OK) << c.parameters;
    EXPECT_EQ(sink_.journal, c.journal) << c.parameters;
  }
}

TEST_F(MessageScriptText, AnswersOfTheCallForm) {
  // No receiver: nothing written, the receiver request's answer.
  sink_.receiver = L"";
  sink_.receiverAnswer = E_ACCESSDENIED;
  EXPECT_EQ(ORV::WriteMessageCall({L"M", L""}, L"", &sink_, 0), E_ACCESSDENIED);
  EXPECT_EQ(sink_.journal, Lines{L"GetReceiverName"});

  // No message name: nothing written.
  sink_ = RecordingSink{};
  EXPECT_EQ(ORV::WriteMessageCall({L"", L""}, L"", &sink_, 0), S_OK);
  EXPECT_EQ(sink_.journal, Lines{L"GetReceiverName"});

  // No call builder: the request's answer.
  sink_ = RecordingSink{};
  sink_.callBuilders = 0;
  EXPECT_EQ(ORV::WriteMessageCall({L"M", L""}, L"", &sink_, 0), E_NOTIMPL);
  EXPECT_EQ(sink_.journal, (Lines{L"GetReceiverName", L"NewCallBuilder"}));

  // Not whole triples: BeginCall's answer.
  sink_ = RecordingSink{};
  sink_.beginAnswer = S_FALSE;
  EXPECT_EQ(ORV::WriteMessageCall({L"M", L""}, L"a,b", &sink_, 0), S_FALSE);

  // Otherwise the answer of the script's append, whatever BeginCall said.
  sink_ = RecordingSink{};
  sink_.beginAnswer = S_FALSE;
  sink_.scriptAnswer = E_OUTOFMEMORY;
  EXPECT_EQ(ORV::WriteMessageCall({L"M", L""}, L"string,T,v", &sink_, 0), E_OUTOFMEMORY);
}

TEST_F(MessageScriptText, AnArrayAfterAPlainParameterWritesTheBlockForm) {
  EXPECT_EQ(ORV::WriteMessageCall({L"M", L"D"}, L"string,My Title,Hello,safearray,Values,{{1,2,3}}", &sink_, 5),
            S_OK);
  const Lines expected = {
      // The one-line form begins, meets the array and gives up its builder.
      L"GetReceiverName", L"NewCallBuilder", L"BeginCall Doc M", L"AddArgument [My Title] [Hello] 2",
      // The block.
      L"GetReceiverName", L"Script 20000005 [' Begin M\n]", L"NewCallBuilder", L"BeginCall Doc M",
      // The plain parameter goes to a variable named by the first word of its name.
      L"NewAssignmentBuilder", L"SetVariable [My]", L"SetValue [Hello] 2", L"GetAssignmentText",
      L"Script 5 [let My=Hello\n]", L"AddArgument [My Title] [My] 1",
      // The array's elements are the group's pieces, not trimmed.
      L"NewArrayBuilder", L"SetArrayName [Values]", L"AddElement [1]", L"AddElement [ 2]", L"AddElement [ 3]",
      L"GetDefinitionText", L"Script 5 [def Values(3)\n]", L"GetValueText", L"AddArgument [Values] [arr_Values] 3",
      L"GetCallText", L"Script 5 [Doc.M My Title=My Values=arr_Values\n]", L"Script 5 [' End M\n\n]"};
  EXPECT_EQ(sink_.journal, expected);
}

TEST_F(MessageScriptText, BlockVariants) {
  struct Case {
    const char* what;
    const wchar_t* parameters;
    LONG flags;
    bool assignments, arrays;
    Lines journal;  // of the block, after the receiver request
  } cases[] = {
      {"no comment lines, a rectangle of one group element without inner comma", L"rect,Area,{{5}}",
       ZEL_SCRIPT_NO_BLOCK_COMMENTS | 1, true, true,
       {L"NewCallBuilder", L"BeginCall Doc M", L"NewArrayBuilder", L"SetArrayName [Area]", L"AddElement [5]",
        L"GetDefinitionText", L"Script 10000001 [def Area(1)\n]", L"GetValueText",
        L"AddArgument [Area] [arr_Area] 4", L"GetCallText", L"Script 10000001 [Doc.M Area=arr_Area\n]"}},
      {"without an assignment builder the plain parameter is skipped", L"bool,On,1,rect,R,{{1,2}}",
       ZEL_SCRIPT_NO_BLOCK_COMMENTS, false, true,
       {L"NewCallBuilder", L"BeginCall Doc M", L"NewAssignmentBuilder", L"NewArrayBuilder", L"SetArrayName [R]",
        L"AddElement [1]", L"AddElement [ 2]", L"GetDefinitionText", L"Script 10000000 [def R(2)\n]",
        L"GetValueText", L"AddArgument [R] [arr_R] 4", L"GetCallText", L"Script 10000000 [Doc.M R=arr_R\n]"}},
      {"without an array builder the value goes to the call as it is", L"safearray,V,{{1,2}}",
       ZEL_SCRIPT_NO_BLOCK_COMMENTS, true, false,
       {L"NewCallBuilder", L"BeginCall Doc M", L"NewArrayBuilder", L"AddArgument [V] [1, 2] 3", L"GetCallText",
        L"Script 10000000 [Doc.M V=1, 2\n]"}},
  };
  for (const Case& c : cases) {
    sink_ = RecordingSink{};
    sink_.assignments = c.assignments;
    sink_.arrays = c.arrays;
    EXPECT_EQ(ORV::WriteMessageBlock({L"M", L""}, c.parameters, &sink_, c.flags), S_OK) << c.what;
    Lines journal = sink_.journal;
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), L"GetReceiverName") << c.what;
    journal.erase(journal.begin());
    EXPECT_EQ(journal, c.journal) << c.what;
  }
}

TEST_F(MessageScriptText, ABlockWithoutWholeTriplesHasNoParameters) {
  EXPECT_EQ(ORV::WriteMessageBlock({L"M", L""}, L"rect,Area", &sink_, 0), S_OK);
  EXPECT_EQ(sink_.journal, (Lines{L"GetReceiverName", L"Script 20000000 [' Begin M\n]", L"NewCallBuilder",
                                  L"BeginCall Doc M", L"GetCallText", L"Script 0 [Doc.M\n]",
                                  L"Script 0 [' End M\n\n]"}));
}

TEST_F(MessageScriptText, ABlockWithoutASecondCallBuilderIsClosedEmpty) {
  // The one-line form takes the only call builder the sink gives.
  sink_.callBuilders = 1;
  EXPECT_EQ(ORV::WriteMessageCall({L"M", L""}, L"rect,Area,{{1,2}}", &sink_, 0), E_NOTIMPL);
  EXPECT_EQ(sink_.journal, (Lines{L"GetReceiverName", L"NewCallBuilder", L"BeginCall Doc M", L"GetReceiverName",
                                  L"Script 20000000 [' Begin M\n]", L"NewCallBuilder", L"Script 0 [' End M\n\n]"}));
}

}  // namespace
