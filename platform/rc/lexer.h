#pragma once
// The tokens of a resource script and the lexer of one file.
#include <cstdint>
#include <string>

#include "rc.h"

namespace plrc {

enum class Tok { End, Ident, Number, String, Punct, Hash };

struct Token {
  Tok kind = Tok::End;
  std::string text;     // identifier text, or the punctuation character
  uint32_t number = 0;  // Number
  bool isLong = false;  // Number with an L suffix
  std::u16string str;   // String, as UTF-16 units
  const std::string* file = nullptr;
  int line = 0;
  bool lineStart = false;  // first token of its line
};

// Splits one file's text into tokens. Comments (// and /* */) and white space are skipped;
// outside strings only ASCII is allowed; strings are UTF-8 and come out as UTF-16.
class Lexer {
 public:
  Lexer(const std::string* file, std::string text);
  Token Next();
  const Token& Peek();
  const std::string& file() const { return *file_; }

 private:
  Token Scan();
  void SkipSpace();
  [[noreturn]] void Fail(int line, const std::string& message) const;
  void ScanNumber(Token& t);
  void ScanString(Token& t);

  const std::string* file_;
  std::string s_;
  size_t i_ = 0;
  int line_ = 1;
  bool lineStart_ = true;
  bool hasPeek_ = false;
  Token peek_;
};

// UTF-16 -> UTF-8 (for file names); unpaired surrogates become U+FFFD.
std::string ToUtf8(const std::u16string& s);
// UTF-16 -> 32-bit characters, losslessly: pairs are combined, unpaired surrogates kept.
std::u32string ToUtf32(const std::u16string& s);
// The text of a token for messages.
std::string Describe(const Token& t);

}  // namespace plrc
