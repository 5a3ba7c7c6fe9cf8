#pragma once
// The expression language of the calculation engine, as text: calls of calculation functions
// over channels ("BPRegion( Ch1 , PeakCyc( Ch1 , 20) ,0 , 0 , 0 , 26123 )") and arithmetic
// formulas over the time t and channels ("5*sin(10*t)").
//
//   expression := sum
//   sum        := product { ("+" | "-") product }
//   product    := unary { ("*" | "/") unary }
//   unary      := ("-" | "+") unary | power
//   power      := primary [ "^" unary ]                       (right-associative)
//   primary    := number | name [ "(" [ expression { "," expression } ] ")" ] | "(" expression ")"
//
// Blanks (space, tab, line breaks) may stand between any two tokens. Names are ASCII letters,
// digits and '_' and do not start with a digit; they are compared without regard to ASCII case.
// "ChN" (N = 1, 2, ...) names channel N - 1 of the recording. Numbers are written as the
// classic locale writes doubles: digits with an optional decimal point and exponent ("600",
// "0.05", "1e-05", "1.23457e+06"), or "inf", "infinity", "nan".
//
// This layer only reads the text; which names are functions, constants or the time is decided
// when the tree is bound (evaluator.cpp, formula.cpp). It depends on the standard library only
// (and the export macro).
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quellmar/export.h"

namespace quellmar::engine {

// A text that does not parse: where (0-based index into the text) and why. what() reads
// "column N: message" with N = position + 1.
class QMAPI ParseError : public std::runtime_error {
 public:
  ParseError(std::size_t position, std::wstring message);
  std::size_t position() const { return position_; }
  const std::wstring& message() const { return message_; }
  // "column N: message", wide.
  std::wstring Describe() const;

 private:
  std::size_t position_;
  std::wstring message_;
};

struct SyntaxNode {
  enum class Kind {
    Number,   // a numeric literal: `number` and its token in `text`
    Name,     // a name without parentheses (t, pi, ...): `text` as written
    Channel,  // ChN: `channel` = N - 1, `text` as written
    Call,     // name(args): `text` is the name as written
    Negate,   // unary minus of args[0] ("+x" is kept as x)
    Binary,   // args[0] op args[1]
  };
  Kind kind = Kind::Number;
  std::size_t position = 0;  // first character of the node
  std::wstring text;
  double number = 0.0;
  int channel = -1;
  wchar_t op = 0;  // '+', '-', '*', '/', '^' (Binary)
  int height = 1;  // 1 + the largest height of the arguments
  std::vector<std::unique_ptr<SyntaxNode>> args;
};

// Limits that keep a hostile text from exhausting the stack or memory.
constexpr std::size_t kMaxExpressionLength = 1 << 20;  // characters
constexpr int kMaxNesting = 200;  // parentheses, calls, signs and powers within one another
constexpr int kMaxHeight = 1000;  // levels of the tree, chains of operators included
constexpr int kMaxChannelNumber = 100000;

// Parses a whole text; throws ParseError.
QMAPI std::unique_ptr<SyntaxNode> ParseExpression(std::wstring_view text);

// ASCII case-insensitive equality of names.
QMAPI bool SameName(std::wstring_view a, std::wstring_view b);

// The tree written back as text in a canonical form (calls and channels as written, numbers
// by their token, every binary operation parenthesised): parsing the result gives the same tree.
QMAPI std::wstring FormatTree(const SyntaxNode& node);

}  // namespace quellmar::engine
