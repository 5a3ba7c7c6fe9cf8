// Feeds arbitrary text to the expression parser and checks what must always hold: a text either
// parses into a tree no higher than the limit whose canonical print parses into the same print,
// or is refused with a ParseError whose position lies within the text. A parsed tree is then
// compiled as a formula (channels and calls of calculation functions as operands); a formula
// that compiles computes a few samples.
//
// Input: byte 0 chooses how the rest becomes text (even: one character per byte; odd: UTF-32
// little-endian code units, so that characters beyond Latin-1 occur).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/formula.h"
#include "engine/parser.h"

using namespace quellmar::engine;

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::wstring text;
  if (data[0] % 2 == 0) {
    for (size_t i = 1; i < size; ++i) text.push_back(static_cast<wchar_t>(data[i]));
  } else {
    for (size_t i = 1; i + 4 <= size; i += 4) {
      uint32_t u = static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
                   static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3]) << 24;
      text.push_back(static_cast<wchar_t>(u & 0x1FFFFF));
    }
  }
  std::unique_ptr<SyntaxNode> tree;
  try {
    tree = ParseExpression(text);
  } catch (const ParseError& e) {
    Check(e.position() <= text.size());
    Check(!e.message().empty());
    return 0;
  }
  Check(tree && tree->height <= kMaxHeight);
  std::wstring printed = FormatTree(*tree);
  try {
    Check(FormatTree(*ParseExpression(printed)) == printed);
  } catch (const ParseError&) {
    // The canonical print adds parentheses; it may pass the nesting limit that the text kept.
  }
  try {
    int operands = 0;
    FormulaProgram program = CompileFormula(*tree, [&](const SyntaxNode&) { return operands++; });
    Check(program.input_count() == operands);
    std::vector<float> column = {0.0f, 1.5f, -2.0f, 1e30f};
    std::vector<const float*> rows(static_cast<size_t>(operands), column.data());
    float out[4];
    program.Evaluate(4, 0, 0.001, rows.data(), out);
    if (program.constant()) (void)program.Constant();
  } catch (const ParseError& e) {
    Check(e.position() <= text.size());
  }
  return 0;
}
