/*
 * Compiles an arithmetic syntax tree into a flat list of postfix steps and runs that list on a
 * small stack of doubles. CompileFormula walks the tree operands first; a subtree that is not
 * arithmetic goes to the caller's operand callback, which answers with the input index to read it
 * from. The finished program holds its steps, the stack depth they need and the number of inputs.
 * Evaluate then runs the whole step list once per sample, while Constant runs it a single time
 * with no inputs.
 */
#include "engine/formula.h"

#include <algorithm>
#include <cmath>

namespace quellmar::engine {

namespace {

constexpr double kPi = 3.14159265358979323846;

// NaN is tested first because std::min and std::max compare with <, which is false for NaN:
// std::min(1.0, NAN) gives 1 but std::min(NAN, 1.0) gives NaN. With the test, a NaN on either side
// reaches the result.
double Min2(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::min(a, b); }
double Max2(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::max(a, b); }

struct Fn1Entry {
  const wchar_t* name;
  double (*fn)(double);
};
struct Fn2Entry {
  const wchar_t* name;
  double (*fn)(double, double);
};

// Wrappers: the standard functions are overloaded and may not be addressable.
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }
double Sinh(double x) { return std::sinh(x); }
double Cosh(double x) { return std::cosh(x); }
double Tanh(double x) { return std::tanh(x); }
double Exp(double x) { return std::exp(x); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Abs(double x) { return std::fabs(x); }
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Pow(double x, double y) { return std::pow(x, y); }

constexpr Fn1Entry kFn1[] = {
    {L"sin", Sin},   {L"cos", Cos},     {L"tan", Tan},   {L"asin", Asin}, {L"acos", Acos},  {L"atan", Atan},
    {L"sinh", Sinh}, {L"cosh", Cosh},   {L"tanh", Tanh}, {L"exp", Exp},   {L"log", Log},    {L"log10", Log10},
    {L"sqrt", Sqrt}, {L"abs", Abs},     {L"floor", Floor}, {L"ceil", Ceil},
};
constexpr Fn2Entry kFn2[] = {{L"atan2", Atan2}, {L"pow", Pow}, {L"min", Min2}, {L"max", Max2}};

const Fn1Entry* FindFn1(std::wstring_view name) {
  for (const auto& e : kFn1)
    if (SameName(name, e.name)) return &e;
  return nullptr;
}
const Fn2Entry* FindFn2(std::wstring_view name) {
  for (const auto& e : kFn2)
    if (SameName(name, e.name)) return &e;
  return nullptr;
}

}  // namespace

bool IsMathFunction(std::wstring_view name) { return FindFn1(name) || FindFn2(name); }

// Looks at this node alone, not at its arguments. Any name counts, even an unknown one, so that
// Emit gets to report it with its position.
bool IsFormulaNode(const SyntaxNode& node) {
  switch (node.kind) {
    case SyntaxNode::Kind::Number:
    case SyntaxNode::Kind::Name:
    case SyntaxNode::Kind::Negate:
    case SyntaxNode::Kind::Binary:
      return true;
    case SyntaxNode::Kind::Call:
      return IsMathFunction(node.text);
    case SyntaxNode::Kind::Channel:
      return false;
  }
  return false;
}

// Good for one Compile, since the program is moved out at the end.
class FormulaCompiler {
 public:
  explicit FormulaCompiler(const std::function<int(const SyntaxNode&)>& operand) : operand_(operand) {}

  FormulaProgram Compile(const SyntaxNode& node) {
    Emit(node);
    return std::move(program_);
  }

 private:
  // delta is the step's net effect on the stack height, and the running maximum becomes the stack
  // size. For 1 + 2 * t the height goes 1, 2, 3, then 2 after Mul and 1 after Add, so max_stack_
  // is 3.
  void Push(FormulaProgram::Step step, int delta) {
    program_.steps_.push_back(step);
    depth_ += delta;
    program_.max_stack_ = std::max(program_.max_stack_, depth_);
  }

  void Emit(const SyntaxNode& node) {
    using Op = FormulaProgram::Op;
    FormulaProgram::Step s;
    switch (node.kind) {
      case SyntaxNode::Kind::Number:
        s.op = Op::Const;
        s.value = node.number;
        Push(s, 1);
        return;
      case SyntaxNode::Kind::Name:
        if (SameName(node.text, L"t")) {
          s.op = Op::Time;
        } else if (SameName(node.text, L"pi")) {
          s.op = Op::Const;
          s.value = kPi;
        } else if (IsMathFunction(node.text)) {
          throw ParseError(node.position, node.text + L" is a function and needs its argument in parentheses");
        } else {
          throw ParseError(node.position, L"unknown name " + node.text + L" (a formula knows t, pi and ChN)");
        }
        Push(s, 1);
        return;
      case SyntaxNode::Kind::Negate:
        Emit(*node.args[0]);
        s.op = Op::Neg;
        Push(s, 0);
        return;
      case SyntaxNode::Kind::Binary:
        // Left before right: the run takes the top of the stack as the right operand, which
        // matters for -, / and power.
        Emit(*node.args[0]);
        Emit(*node.args[1]);
        switch (node.op) {
          case L'+': s.op = Op::Add; break;
          case L'-': s.op = Op::Sub; break;
          case L'*': s.op = Op::Mul; break;
          case L'/': s.op = Op::Div; break;
          // Any operator other than the four above compiles to a power.
          default: s.op = Op::Pow; break;
        }
        Push(s, -1);
        return;
      case SyntaxNode::Kind::Call:
        if (const auto* f = FindFn1(node.text)) {
          if (node.args.size() != 1)
            throw ParseError(node.position, node.text + L" takes 1 argument, not " + std::to_wstring(node.args.size()));
          Emit(*node.args[0]);
          s.op = Op::Fn1;
          s.fn1 = f->fn;
          Push(s, 0);
          return;
        }
        if (const auto* f = FindFn2(node.text)) {
          if (node.args.size() != 2)
            throw ParseError(node.position, node.text + L" takes 2 arguments, not " + std::to_wstring(node.args.size()));
          Emit(*node.args[0]);
          Emit(*node.args[1]);
          s.op = Op::Fn2;
          s.fn2 = f->fn;
          Push(s, -1);
          return;
        }
        // A call outside both function tables is an operand like a channel, so it leaves the
        // switch for the Input step below.
        break;
      case SyntaxNode::Kind::Channel:
        break;
    }
    s.op = Op::Input;
    s.input = operand_(node);
    // Highest index plus one, not a count of Input steps: indices 0, 1, 0 give 2.
    program_.inputs_ = std::max(program_.inputs_, s.input + 1);
    Push(s, 1);
  }

  // Held by reference, so the callback must outlive the compiler; in CompileFormula both last for
  // the one call.
  const std::function<int(const SyntaxNode&)>& operand_;
  FormulaProgram program_;
  int depth_ = 0;
};

FormulaProgram CompileFormula(const SyntaxNode& node, const std::function<int(const SyntaxNode&)>& operand) {
  return FormulaCompiler(operand).Compile(node);
}

// Judged by the steps, with no simplification: 2 * pi is constant, 0 * t is not.
bool FormulaProgram::constant() const {
  for (const auto& s : steps_)
    if (s.op == Op::Time || s.op == Op::Input) return false;
  return true;
}

// True when the program merely passes input 0 through; adding 0 to it already makes this false.
bool FormulaProgram::identity() const {
  return steps_.size() == 1 && steps_[0].op == Op::Input && steps_[0].input == 0;
}

namespace {

// Runs the program for one sample.
template <class Input>
double RunSteps(const std::vector<FormulaProgram::Step>& steps, double* stack, double time, Input input) {
  using Op = FormulaProgram::Op;
  // sp is the next free slot. For 7 - 2 the slots hold 7 and 2 with sp at 2; Sub lowers sp to 1
  // and leaves 5 in slot 0. A compiled formula ends with one value there, and an empty program
  // gives 0.
  std::size_t sp = 0;
  for (const auto& s : steps) {
    switch (s.op) {
      case Op::Const: stack[sp++] = s.value; break;
      case Op::Time: stack[sp++] = time; break;
      case Op::Input: stack[sp++] = input(s.input); break;
      case Op::Neg: stack[sp - 1] = -stack[sp - 1]; break;
      case Op::Add: --sp; stack[sp - 1] += stack[sp]; break;
      case Op::Sub: --sp; stack[sp - 1] -= stack[sp]; break;
      case Op::Mul: --sp; stack[sp - 1] *= stack[sp]; break;
      case Op::Div: --sp; stack[sp - 1] /= stack[sp]; break;
      case Op::Pow: --sp; stack[sp - 1] = std::pow(stack[sp - 1], stack[sp]); break;
      case Op::Fn1: stack[sp - 1] = s.fn1(stack[sp - 1]); break;
      case Op::Fn2: --sp; stack[sp - 1] = s.fn2(stack[sp - 1], stack[sp]); break;
    }
  }
  return sp ? stack[0] : 0.0;
}

}  // namespace

// Gives the formula's value only if constant() holds; otherwise time and inputs are read as 0.
double FormulaProgram::Constant() const {
  std::vector<double> stack(static_cast<std::size_t>(std::max(max_stack_, 1)));
  return RunSteps(steps_, stack.data(), 0.0, [](int) { return 0.0; });
}

void FormulaProgram::Evaluate(std::size_t n, int64_t first, double dt, const float* const* inputs, float* out) const {
  // One stack serves all samples, as each run starts again from slot 0.
  std::vector<double> stack(static_cast<std::size_t>(std::max(max_stack_, 1)));
  for (std::size_t i = 0; i < n; ++i) {
    // Time comes from the absolute sample index rather than from adding dt repeatedly, so rounding
    // does not build up and a block's times do not depend on where it starts. With first 1000, dt
    // 0.001 and i 5 it is 1.005.
    double time = static_cast<double>(first + static_cast<int64_t>(i)) * dt;
    // The arithmetic stays in double and narrows to float once, at the end. Each input the steps
    // use must hold n values, aligned with the output by index.
    out[i] = static_cast<float>(
        RunSteps(steps_, stack.data(), time, [&](int k) { return static_cast<double>(inputs[k][i]); }));
  }
}

}  // namespace quellmar::engine
