/*
 * Turns the text of an expression into a tree of SyntaxNode by recursive descent, and writes such
 * a tree back as fully parenthesised text. ParseExpression runs one Parser over the text; its
 * methods call each other from the loosest binding to the tightest (sums, products, signs, powers,
 * single values) and share one read position. Channels and non-finite numbers are recognised here,
 * while other names and the names of calls stay in the tree as text. Syntax errors are thrown as
 * ParseError with a zero-based offset, which the messages show as a column counted from 1.
 */
#include "engine/parser.h"

#include <algorithm>
#include <charconv>
#include <cwchar>
#include <cmath>
#include <limits>

namespace quellmar::engine {

namespace {

// Casts each character, so it is right only for ASCII; Number passes it just digits, a point, an
// exponent letter and a sign.
std::string NarrowAscii(std::wstring_view w) {
  std::string s;
  s.reserve(w.size());
  for (wchar_t c : w) s.push_back(static_cast<char>(c));
  return s;
}

// Makes the narrow text for what(): anything outside printable ASCII becomes '?', while Describe
// keeps the wide message intact.
std::string ErrorText(std::size_t position, const std::wstring& message) {
  std::string s = "column " + std::to_string(position + 1) + ": ";
  for (wchar_t c : message) s.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  return s;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsNameStart(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_'; }
bool IsNameChar(wchar_t c) { return IsNameStart(c) || IsDigit(c); }
wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// A printable form of a character for messages.
std::wstring Shown(wchar_t c) {
  if (c >= 0x20 && c < 0x7F) return std::wstring(L"'") + c + L"'";
  wchar_t buf[16];
  std::swprintf(buf, 16, L"U+%04X", static_cast<unsigned>(c));
  return buf;
}

// Good for one text: a new Parser is made per call, so an exception may leave its state as it is.
class Parser {
 public:
  explicit Parser(std::wstring_view text) : s_(text) {}

  std::unique_ptr<SyntaxNode> Whole() {
    if (s_.size() > kMaxExpressionLength)
      throw ParseError(kMaxExpressionLength, L"the expression is longer than " +
                                                 std::to_wstring(kMaxExpressionLength) + L" characters");
    SkipBlanks();
    if (AtEnd()) throw ParseError(i_, L"the expression is empty");
    auto node = Expression();
    SkipBlanks();
    // Expression stops at the first character it cannot use, so leftovers must be refused here: "2
    // 3" fails at the 3.
    if (!AtEnd()) {
      if (s_[i_] == L')') throw ParseError(i_, L"')' without a matching '('");
      throw ParseError(i_, L"unexpected " + Shown(s_[i_]) + L" after a complete expression");
    }
    return node;
  }

 private:
  // Counts the parser's own recursion through signs, powers, parentheses and calls, so that deeply
  // nested text throws before it can exhaust the stack.
  struct Depth {
    explicit Depth(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxNesting)
        throw ParseError(p_.i_, L"the expression nests deeper than " + std::to_wstring(kMaxNesting) + L" levels");
    }
    ~Depth() { --p_.depth_; }
    Parser& p_;
  };

  // Sets the node's height from its arguments; every consumer of the tree recurses along it.
  void Grown(SyntaxNode& node) const {
    // Depth does not see chains built by the loops: 1+2+3 becomes ((1+2)+3), one level higher per
    // operator without deeper parsing. Hence this second limit. The arguments must be in place,
    // with their heights set, before the call.
    int h = 0;
    for (const auto& a : node.args) h = std::max(h, a->height);
    node.height = h + 1;
    if (node.height > kMaxHeight)
      throw ParseError(node.position, L"the expression is more than " + std::to_wstring(kMaxHeight) + L" levels deep");
  }

  bool AtEnd() const { return i_ >= s_.size(); }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(s_[i_])) ++i_;
  }
  // The next character after blanks, or 0 at the end.
  wchar_t Peek() {
    // Moves the read position itself, so after a Peek i_ is the offset of the character returned,
    // and callers use it for positions and errors.
    SkipBlanks();
    return AtEnd() ? 0 : s_[i_];
  }

  std::unique_ptr<SyntaxNode> Expression() {
    auto left = Product();
    for (;;) {
      wchar_t c = Peek();
      // Looping with the tree so far as the left operand makes equal operators group from the
      // left: 8-3-2 is ((8-3)-2).
      if (c != L'+' && c != L'-') return left;
      left = MakeBinary(c, std::move(left), [&] { return Product(); });
    }
  }

  std::unique_ptr<SyntaxNode> Product() {
    auto left = Unary();
    for (;;) {
      wchar_t c = Peek();
      if (c != L'*' && c != L'/') return left;
      left = MakeBinary(c, std::move(left), [&] { return Unary(); });
    }
  }

  template <class Next>
  std::unique_ptr<SyntaxNode> MakeBinary(wchar_t op, std::unique_ptr<SyntaxNode> left, Next next) {
    auto node = std::make_unique<SyntaxNode>();
    node->kind = SyntaxNode::Kind::Binary;
    // Read before left is moved into the arguments. Parentheses leave no node, so for (1+2)*3 this
    // is the offset of the 1, not of the bracket.
    node->position = left->position;
    node->op = op;
    // The caller has only peeked at the operator; it must be passed before next() reads the right
    // operand.
    ++i_;
    node->args.push_back(std::move(left));
    node->args.push_back(next());
    Grown(*node);
    return node;
  }

  std::unique_ptr<SyntaxNode> Unary() {
    wchar_t c = Peek();
    if (c == L'+') {
      Depth d(*this);
      ++i_;
      // A plus sign leaves no node in the tree.
      return Unary();
    }
    if (c == L'-') {
      Depth d(*this);
      auto node = std::make_unique<SyntaxNode>();
      node->kind = SyntaxNode::Kind::Negate;
      node->position = i_;
      ++i_;
      node->args.push_back(Unary());
      Grown(*node);
      return node;
    }
    // Signs bind looser than powers, so -2^2 is (-(2^2)).
    return Power();
  }

  std::unique_ptr<SyntaxNode> Power() {
    auto base = Primary();
    if (Peek() == L'^') {
      Depth d(*this);
      // Taking a Unary on the right allows 2^-1 and groups from the right: 2^3^2 is (2^(3^2)).
      // That chain recurses, hence the Depth.
      return MakeBinary(L'^', std::move(base), [&] { return Unary(); });
    }
    return base;
  }

  std::unique_ptr<SyntaxNode> Primary() {
    wchar_t c = Peek();
    // Peek also returns 0 for a null character inside the text, so AtEnd decides; such a character
    // falls through to the last error below.
    if (AtEnd()) throw ParseError(i_, L"the expression ends where a value is expected");
    if (c == L'(') {
      Depth d(*this);
      // Kept so that an unclosed bracket is reported where it opens, not at the end of the text.
      std::size_t open = i_++;
      auto inner = Expression();
      if (Peek() != L')') {
        if (AtEnd()) throw ParseError(open, L"'(' is not closed");
        throw ParseError(i_, L"expected ')' but found " + Shown(s_[i_]));
      }
      ++i_;
      return inner;
    }
    if (IsDigit(c) || c == L'.') return Number();
    if (IsNameStart(c)) return NameOrCall();
    if (c == L')') throw ParseError(i_, L"expected a value before ')'");
    if (c == L',') throw ParseError(i_, L"expected a value before ','");
    throw ParseError(i_, L"unexpected " + Shown(c) + L" where a value is expected");
  }

  std::unique_ptr<SyntaxNode> Number() {
    std::size_t start = i_;
    std::size_t j = i_;
    std::size_t digits = 0;
    while (j < s_.size() && IsDigit(s_[j])) ++j, ++digits;
    if (j < s_.size() && s_[j] == L'.') {
      ++j;
      while (j < s_.size() && IsDigit(s_[j])) ++j, ++digits;
    }
    // Digits are counted on both sides of the point: "5." and ".5" pass, "." alone does not.
    if (digits == 0) throw ParseError(start, L"a number needs at least one digit");
    if (j < s_.size() && (s_[j] == L'e' || s_[j] == L'E')) {
      std::size_t k = j + 1;
      if (k < s_.size() && (s_[k] == L'+' || s_[k] == L'-')) ++k;
      std::size_t expDigits = 0;
      while (k < s_.size() && IsDigit(s_[k])) ++k, ++expDigits;
      // An e right after the digits is always taken as an exponent, so "2exp" fails here.
      if (expDigits == 0) throw ParseError(j, L"the exponent of the number has no digits");
      j = k;
    }
    // There is no implied multiplication: "2Ch1" is refused, as is "1.2.3".
    if (j < s_.size() && (IsNameChar(s_[j]) || s_[j] == L'.'))
      throw ParseError(j, L"unexpected " + Shown(s_[j]) + L" in a number");
    auto node = std::make_unique<SyntaxNode>();
    node->kind = SyntaxNode::Kind::Number;
    node->position = start;
    node->text.assign(s_.substr(start, j - start));
    std::string narrow = NarrowAscii(node->text);
    double v = 0;
    auto r = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
      // Too large for a double: infinity; too small: zero (as the classic stream reads them).
      bool tiny = narrow.find_first_of("eE") != std::string::npos &&
                  narrow.find('-', narrow.find_first_of("eE")) != std::string::npos;
      // from_chars leaves v unchanged when out of range, so it is set here: 1e-999 gives 0 and
      // 1e999 infinity.
      v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (r.ec != std::errc() || r.ptr != narrow.data() + narrow.size()) {
      throw ParseError(start, L"the number \"" + node->text + L"\" cannot be read");
    }
    node->number = v;
    i_ = j;
    return node;
  }

  std::unique_ptr<SyntaxNode> NameOrCall() {
    std::size_t start = i_;
    while (!AtEnd() && IsNameChar(s_[i_])) ++i_;
    std::wstring name(s_.substr(start, i_ - start));
    auto node = std::make_unique<SyntaxNode>();
    node->position = start;
    node->text = name;
    // Tested before channels and inf, so "Ch1(2)" is a call. Blanks may stand before the bracket.
    if (Peek() == L'(') {
      Depth d(*this);
      node->kind = SyntaxNode::Kind::Call;
      std::size_t open = i_++;
      if (Peek() == L')') {
        // An empty list is accepted; the number of arguments is not checked in the parser.
        ++i_;
        return node;
      }
      for (;;) {
        if (Peek() == L',' || Peek() == L')')
          throw ParseError(i_, L"expected an argument of " + name + L" before " + Shown(s_[i_]));
        node->args.push_back(Expression());
        wchar_t c = Peek();
        if (c == L',') {
          ++i_;
          continue;
        }
        if (c == L')') {
          ++i_;
          Grown(*node);
          return node;
        }
        if (AtEnd()) throw ParseError(open, L"the argument list of " + name + L" is not closed");
        throw ParseError(i_, L"expected ',' or ')' in the arguments of " + name + L" but found " + Shown(c));
      }
    }
    // A channel: "Ch" and a number, any case.
    if (name.size() > 2 && Lower(name[0]) == L'c' && Lower(name[1]) == L'h') {
      bool allDigits = true;
      for (std::size_t k = 2; k < name.size(); ++k) allDigits = allDigits && IsDigit(name[k]);
      if (allDigits) {
        long long n = 0;
        // Stops once the limit is passed, so a long run of digits cannot overflow n.
        for (std::size_t k = 2; k < name.size() && n <= kMaxChannelNumber; ++k) n = n * 10 + (name[k] - L'0');
        if (n < 1 || n > kMaxChannelNumber)
          throw ParseError(start, L"channel numbers run from Ch1 to Ch" + std::to_wstring(kMaxChannelNumber) +
                                      L"; " + name + L" names none");
        node->kind = SyntaxNode::Kind::Channel;
        // Stored from zero: Ch1 is channel 0, while text keeps the name as typed.
        node->channel = static_cast<int>(n - 1);
        return node;
      }
    }
    // Non-finite numbers as the classic stream writes them.
    if (SameName(name, L"inf") || SameName(name, L"infinity")) {
      node->kind = SyntaxNode::Kind::Number;
      node->number = std::numeric_limits<double>::infinity();
      return node;
    }
    if (SameName(name, L"nan")) {
      node->kind = SyntaxNode::Kind::Number;
      node->number = std::numeric_limits<double>::quiet_NaN();
      return node;
    }
    // Not an error here: "Ch", "Ch2a" and any other unrecognised name end up as Name nodes.
    node->kind = SyntaxNode::Kind::Name;
    return node;
  }

  // A view of the caller's text, which must outlive the parser; nodes copy what they keep.
  std::wstring_view s_;
  std::size_t i_ = 0;
  int depth_ = 0;
};

}  // namespace

// The base is initialised before the members, so ErrorText reads message before it is moved away.
ParseError::ParseError(std::size_t position, std::wstring message)
    : std::runtime_error(ErrorText(position, message)), position_(position), message_(std::move(message)) {}

std::wstring ParseError::Describe() const { return L"column " + std::to_wstring(position_ + 1) + L": " + message_; }

std::unique_ptr<SyntaxNode> ParseExpression(std::wstring_view text) { return Parser(text).Whole(); }

// Ignores case for A to Z only; other characters must match exactly.
bool SameName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Brackets show the grouping: 1+2*-x^2 gives (1+(2*(-(x^2)))). Numbers come out as typed, from
// text rather than from the parsed value.
std::wstring FormatTree(const SyntaxNode& node) {
  switch (node.kind) {
    case SyntaxNode::Kind::Number:
    case SyntaxNode::Kind::Name:
    case SyntaxNode::Kind::Channel:
      return node.text;
    case SyntaxNode::Kind::Negate:
      return L"(-" + FormatTree(*node.args[0]) + L")";
    case SyntaxNode::Kind::Binary:
      return L"(" + FormatTree(*node.args[0]) + node.op + FormatTree(*node.args[1]) + L")";
    case SyntaxNode::Kind::Call: {
      std::wstring s = node.text + L"(";
      for (std::size_t i = 0; i < node.args.size(); ++i) {
        if (i) s += L",";
        s += FormatTree(*node.args[i]);
      }
      return s + L")";
    }
  }
  return {};
}

}  // namespace quellmar::engine
