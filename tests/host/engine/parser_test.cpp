// The expression parser and the formula compiler on their own: what texts parse into, where
// and why bad texts are refused, and what formulas compute.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/calc_service.h"
#include "engine/formula.h"
#include "engine/parser.h"

namespace {

using quellmar::engine::CompileFormula;
using quellmar::engine::FormatTree;
using quellmar::engine::ParseError;
using quellmar::engine::ParseExpression;
using quellmar::engine::SyntaxNode;

// FormatTree wraps each binary operation and each unary minus in parentheses, so the expected text
// shows the shape of the tree. 1-2-3 must give ((1-2)-3); grouping from the right would give
// (1-(2-3)). A unary plus and redundant parentheses leave no trace.
TEST(ExpressionParser, ReadsCallsChannelsNumbersAndArithmetic) {
  struct Case {
    const wchar_t* text;
    const wchar_t* tree;
  } cases[] = {
      // The module's texts, blanks where its builders put them.
      {L"BPAlignV(Ch1 ,  BPRegion( Ch1 , PeakCyc( Ch1 , 20) ,0 , 0 , 0 , 26123 ) )",
       L"BPAlignV(Ch1,BPRegion(Ch1,PeakCyc(Ch1,20),0,0,0,26123))"},
      {L"EventInterp(BPCom(peakcyc( Ch1 , 20), 4, 1 ),1)", L"EventInterp(BPCom(peakcyc(Ch1,20),4,1),1)"},
      {L"SmoothSec( Ch2 , 0.5)", L"SmoothSec(Ch2,0.5)"},
      // Blanks of every kind between any two tokens, none at all, a blank before '('.
      {L"\t PeakCyc \r\n( \tch12\n,\n1e-05 ) ", L"PeakCyc(ch12,1e-05)"},
      {L"f()", L"f()"},
      // Numbers as the classic locale writes them, kept as written.
      {L"g(600, 0.05, 1.23457e+06, 2e-10, .5, 7., 1E3, inf, nan)", L"g(600,0.05,1.23457e+06,2e-10,.5,7.,1E3,inf,nan)"},
      // Arithmetic: precedence, associativity, unary signs, right-associative powers.
      {L"5*sin(10*t)", L"(5*sin((10*t)))"},
      {L"1-2-3", L"((1-2)-3)"},
      {L"1+2*3^2^2", L"(1+(2*(3^(2^2))))"},
      {L"-Ch1 + +2", L"((-Ch1)+2)"},
      {L"-2^2", L"(-(2^2))"},
      {L"((t))", L"t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(quellmar::Narrow(c.text));
    auto tree = ParseExpression(c.text);
    EXPECT_EQ(FormatTree(*tree), c.tree);
    // The canonical text parses into the same tree.
    EXPECT_EQ(FormatTree(*ParseExpression(FormatTree(*tree))), c.tree);
  }
}

TEST(ExpressionParser, NamesChannelsAndNumbersByKind) {
  auto tree = ParseExpression(L"X(cH3, Ch1, 2.5e1, -0, t)");
  ASSERT_EQ(tree->kind, SyntaxNode::Kind::Call);
  ASSERT_EQ(tree->args.size(), 5u);
  EXPECT_EQ(tree->args[0]->kind, SyntaxNode::Kind::Channel);
  // The prefix is matched without regard to case, and the stored index counts from zero: cH3 is
  // channel 2, Ch1 is channel 0.
  EXPECT_EQ(tree->args[0]->channel, 2);
  EXPECT_EQ(tree->args[1]->channel, 0);
  EXPECT_EQ(tree->args[2]->kind, SyntaxNode::Kind::Number);
  EXPECT_EQ(tree->args[2]->number, 25.0);
  EXPECT_EQ(tree->args[2]->text, L"2.5e1");
  // The sign is not folded into the literal: -0 stays a Negate node rather than becoming a Number.
  EXPECT_EQ(tree->args[3]->kind, SyntaxNode::Kind::Negate);
  EXPECT_EQ(tree->args[4]->kind, SyntaxNode::Kind::Name);
  // Positions are zero-based offsets into the whole text, blanks included; the t stands after 23
  // characters.
  EXPECT_EQ(tree->args[4]->position, 23u);
  // "Ch" alone and "Ch1x" are names, not channels.
  EXPECT_EQ(ParseExpression(L"Ch")->kind, SyntaxNode::Kind::Name);
  EXPECT_EQ(ParseExpression(L"Ch1x")->kind, SyntaxNode::Kind::Name);
}

TEST(ExpressionParser, RefusesBadTextsWithTheirPosition) {
  struct Case {
    std::wstring text;
    // Zero-based offset of the error. An unclosed parenthesis is reported where it opens (7 in the
    // third case), an unexpected token where it starts, and a text that stops too early at its
    // length (2 for "2*").
    size_t position;
    const wchar_t* says;
  } cases[] = {
      {L"", 0, L"empty"},
      {L"   ", 3, L"empty"},
      {L"PeakCyc(Ch1, 20", 7, L"not closed"},
      {L"PeakCyc(Ch1 20)", 12, L"expected ',' or ')'"},
      {L"PeakCyc(Ch1,,20)", 12, L"expected an argument"},
      {L"PeakCyc(Ch1,)", 12, L"expected an argument"},
      {L"PeakCyc(Ch1, 20))", 16, L"without a matching"},
      {L"(1+2", 0, L"not closed"},
      {L"1 2", 2, L"after a complete expression"},
      {L"1e", 1, L"exponent"},
      {L"1e+", 1, L"exponent"},
      {L"1.2.3", 3, L"in a number"},
      {L"12abc", 2, L"in a number"},
      {L".", 0, L"digit"},
      {L"Ch0", 0, L"channel numbers"},
      {L"Ch100001", 0, L"channel numbers"},
      {L"2*", 2, L"ends where a value"},
      {L"f(1) $", 5, L"'$'"},
      {L"BPRegion(Ch1,\x00e9)", 13, L"U+00E9"},
      {L"1,2", 1, L"','"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(quellmar::Narrow(c.text));
    // Only ParseError is caught, so any other exception type fails the test. ADD_FAILURE does not
    // return, so the remaining cases still run after a text that parsed by mistake.
    try {
      ParseExpression(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const ParseError& e) {
      EXPECT_EQ(e.position(), c.position) << quellmar::Narrow(e.Describe());
      EXPECT_NE(e.message().find(c.says), std::wstring::npos) << quellmar::Narrow(e.Describe());
      // rfind with start 0 can match only at the beginning, which makes this a prefix test.
      // Describe counts columns from one: position 7 must read "column 8: ".
      EXPECT_EQ(e.Describe().rfind(L"column " + std::to_wstring(c.position + 1) + L": ", 0), 0u);
    }
  }
}

TEST(ExpressionParser, LimitsNestingAndLength) {
  std::wstring deep(10000, L'(');
  deep += L"1";
  deep += std::wstring(10000, L')');
  EXPECT_THROW(ParseExpression(deep), ParseError);
  std::wstring calls;
  for (int i = 0; i < 5000; ++i) calls += L"f(";
  EXPECT_THROW(ParseExpression(calls), ParseError);
  // Signs nest without any parenthesis, since each minus applies to all that follows it, so the
  // limit has to cover them too.
  EXPECT_THROW(ParseExpression(std::wstring(10000, L'-') + L"1"), ParseError);
  EXPECT_THROW(ParseExpression(std::wstring(quellmar::engine::kMaxExpressionLength + 1, L' ')), ParseError);
  // Well within the limits: fine.
  std::wstring ok(150, L'(');
  ok += L"t";
  ok += std::wstring(150, L')');
  // This is 150 levels in 301 characters; lowering either limit below that breaks this check.
  EXPECT_NO_THROW(ParseExpression(ok));
}

// A formula compiled with channel operands numbered in reading order.
double Evaluate(const std::wstring& text, double t, std::vector<float> inputs = {}) {
  auto tree = ParseExpression(text);
  // The operand number comes from the order in which the compiler asks, not from the channel's own
  // number. In "Ch1 * 2 + Ch2" Ch1 reads inputs[0] and Ch2 inputs[1], but a formula with Ch2 alone
  // would read inputs[0]. The caller must supply a value for each operand.
  int next = 0;
  auto program = CompileFormula(*tree, [&](const SyntaxNode&) { return next++; });
  std::vector<const float*> rows;
  // Each row is a single float, enough because one position is computed. The loop variable must
  // stay a reference: the rows point into inputs, which is not resized before the program has run.
  for (auto& v : inputs) rows.push_back(&v);
  float out = 0;
  program.Evaluate(1, 1, t, rows.data(), &out);  // position 1: time = t
  return out;
}

TEST(FormulaCompiler, ComputesArithmeticOverTimeAndOperands) {
  struct Case {
    const wchar_t* text;
    double t;
    std::vector<float> inputs;
    double expected;
  } cases[] = {
      {L"5*sin(10*t)", 0.1, {}, static_cast<float>(5 * std::sin(1.0))},
      {L"2^3^2", 0, {}, 512},
      {L"-2^2", 0, {}, -4},
      {L"7 - 2 - 1", 0, {}, 4},
      {L"Ch1 * 2 + Ch2", 0, {1.5f, -1.0f}, 2},
      {L"max(Ch1, t) + min(1, 2) + abs(-3) + sqrt(16) + pow(2, 10)", 0.5, {0.25f}, 0.5 + 1 + 3 + 4 + 1024},
      {L"atan2(1, 1) * 4 - pi", 0, {}, 0},
      {L"floor(2.7) + ceil(2.1) + log(exp(2)) + log10(1000)", 0, {}, 2 + 3 + 2 + 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(quellmar::Narrow(c.text));
    // The tolerance absorbs float rounding in cases such as atan2(1, 1) * 4 - pi. For large
    // results it demands an exact value: floats near 1032.5, the sum in the max/min case, lie
    // about 0.00012 apart.
    EXPECT_NEAR(Evaluate(c.text, c.t, c.inputs), c.expected, 1e-5);
  }
  EXPECT_TRUE(std::isinf(Evaluate(L"1/0", 0)));
  // NaN compares unequal to everything, itself included, so these results need isnan and cannot go
  // into the table above.
  EXPECT_TRUE(std::isnan(Evaluate(L"sqrt(-1)", 0)));
  // min has to pass a NaN on. An implementation through std::fmin would return 1 here and hide the
  // missing value.
  EXPECT_TRUE(std::isnan(Evaluate(L"min(nan, 1)", 0)));
}

TEST(FormulaCompiler, RefusesUnknownNamesAndWrongArgumentCounts) {
  struct Case {
    const wchar_t* text;
    size_t position;
    const wchar_t* says;
  } cases[] = {
      {L"2*x", 2, L"unknown name x"},
      {L"sin", 0, L"needs its argument"},
      {L"1 + sin(1, 2)", 4, L"takes 1 argument"},
      {L"pow(2)", 0, L"takes 2 arguments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(quellmar::Narrow(c.text));
    // These texts are well formed, so parsing stays outside the try: a ParseError thrown here
    // would fail the test instead of passing for the compiler's refusal.
    auto tree = ParseExpression(c.text);
    try {
      // None of the texts names a channel, so the operand number returned here has no effect.
      CompileFormula(*tree, [](const SyntaxNode&) { return 0; });
      ADD_FAILURE() << "compiled";
    } catch (const ParseError& e) {
      // The position is that of the offending name, not of its arguments: 4 for the sin in "1 +
      // sin(1, 2)".
      EXPECT_EQ(e.position(), c.position);
      EXPECT_NE(e.message().find(c.says), std::wstring::npos) << quellmar::Narrow(e.Describe());
    }
  }
}

TEST(FormulaChannel, RendersARecordFromTimeAndChannels) {
  std::vector<float> a = {1, 2, 3, 4};
  std::vector<float> b = {10, 20};
  // Takes the zero-based channel index and returns null for a channel that does not exist; Ch3
  // asks for index 2 and is refused below.
  auto channel = [&](int i) -> const std::vector<float>* { return i == 0 ? &a : i == 1 ? &b : nullptr; };
  auto sine = quellmar::engine::RenderFormula(L"5*sin(10*t)", 0.001, 3000, channel);
  ASSERT_EQ(sine.size(), 3000u);
  // Exact equality holds only while both sides work in the same order: i * 0.001 in double first,
  // then the factor 10, with one rounding to float at the end.
  for (size_t i = 0; i < sine.size(); i += 97)
    EXPECT_EQ(sine[i], static_cast<float>(5.0 * std::sin(10.0 * (static_cast<double>(i) * 0.001))));
  auto mix = quellmar::engine::RenderFormula(L"Ch1 + ch2 * t", 0.5, 4, channel);
  ASSERT_EQ(mix.size(), 4u);
  EXPECT_EQ(mix[0], 1.0f);
  // Sample 1 lies at t = 1 * 0.5, so the result is 2 + 20 * 0.5 = 12.
  EXPECT_EQ(mix[1], 2.0f + 20.0f * 0.5f);
  // Samples a channel lacks are missing (NaN), not zero.
  EXPECT_TRUE(std::isnan(mix[2]));
  EXPECT_THROW(quellmar::engine::RenderFormula(L"Ch3 + 1", 0.001, 4, channel), ParseError);
  // Rendering accepts plain formulas only; a call to a calculation function is refused with the
  // same exception type as the syntax error below.
  EXPECT_THROW(quellmar::engine::RenderFormula(L"PeakCyc(Ch1, 1)", 0.001, 4, channel), ParseError);
  EXPECT_THROW(quellmar::engine::RenderFormula(L"5*sin(10*t", 0.001, 4, channel), ParseError);
}

}  // namespace
