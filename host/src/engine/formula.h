#pragma once
// Arithmetic formulas over the time t and value streams, compiled from a syntax tree into a
// small stack program that computes blocks of samples.
//
// A formula is made of numbers, the names t (seconds since the start of the record: sample
// position x sample interval) and pi, the operators + - * / ^ and the functions sin, cos, tan,
// asin, acos, atan, sinh, cosh, tanh, exp, log (natural), log10, sqrt, abs, floor, ceil (one
// argument), atan2, pow, min and max (two). Anything else in it (a channel, a call of a
// calculation function) is an operand: the compiler asks its caller for the operand's input
// index. Values are computed in double precision and stored as float32.
//
// Depends on the standard library and the parser only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/parser.h"

namespace quellmar::engine {

class QMAPI FormulaProgram {
 public:
  enum class Op : uint8_t { Const, Time, Input, Neg, Add, Sub, Mul, Div, Pow, Fn1, Fn2 };
  struct Step {
    Op op = Op::Const;
    int input = 0;                        // Input
    double value = 0.0;                   // Const
    double (*fn1)(double) = nullptr;      // Fn1
    double (*fn2)(double, double) = nullptr;  // Fn2
  };

  // The number of operands the formula reads.
  int input_count() const { return inputs_; }
  // True when the formula reads neither t nor an operand.
  bool constant() const;
  // True when the formula is just operand 0 (a parenthesised channel, "+Ch1").
  bool identity() const;
  // The value of a constant formula.
  double Constant() const;
  // Computes n samples: sample i is at position first + i (time (first + i) x dt) and reads
  // inputs[k][i] for operand k.
  void Evaluate(std::size_t n, int64_t first, double dt, const float* const* inputs, float* out) const;

  const std::vector<Step>& steps() const { return steps_; }

 private:
  friend class FormulaCompiler;
  std::vector<Step> steps_;
  int inputs_ = 0;
  int max_stack_ = 0;
};

// True for the names of the formula functions (any case).
QMAPI bool IsMathFunction(std::wstring_view name);
// True for a syntax node that belongs to formula arithmetic (a number, t, pi, an operator or a
// math function), as opposed to an operand.
QMAPI bool IsFormulaNode(const SyntaxNode& node);

// Compiles `node` as a formula. `operand` is called, once per operand in reading order, for
// every node that is not formula arithmetic and returns its input index; it may throw
// ParseError. Throws ParseError for an unknown name or a wrong number of arguments.
QMAPI FormulaProgram CompileFormula(const SyntaxNode& node,
                                   const std::function<int(const SyntaxNode&)>& operand);

}  // namespace quellmar::engine
