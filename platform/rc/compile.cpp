// The resource script parser and the binary layouts of the resources it defines.
#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "lexer.h"

namespace plrc {

// Turns a resource script into a list of binary resources. TokenStream reads the script and its
// includes, carries out directives as they come up and hands the other tokens to Parser as one
// stream. Parser recognises the statements, evaluates integers with Expr and lays out each
// resource's bytes. Strings are held back until the end, because one block can gather strings from
// several tables; Finish then builds the blocks, sorts the resources by type, name and language,
// and rejects duplicates. Errors are thrown with a place in the script, so the caller gets a whole
// Output or none.
bool operator<(const ResId& a, const ResId& b) {
  if (a.isName != b.isName) return b.isName;  // ids before names
  return a.isName ? a.name < b.name : a.id < b.id;
}
// Names are compared unit for unit. NameOf has already upper-cased them, and that is what makes
// names in a script ignore ASCII case.
bool operator==(const ResId& a, const ResId& b) {
  return a.isName == b.isName && (a.isName ? a.name == b.name : a.id == b.id);
}

// Returns false if the file cannot be opened or reading breaks off; in the second case bytes may
// hold part of the file. Binary mode keeps line ends and control bytes as they are, which images
// need.
bool ReadFileFromDisk(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

namespace {

constexpr uint16_t kRtCursor = 1, kRtBitmap = 2, kRtIcon = 3, kRtMenu = 4, kRtDialog = 5, kRtString = 6,
                   kRtAccelerator = 9, kRtRcdata = 10, kRtGroupCursor = 12, kRtGroupIcon = 14, kRtVersion = 16;
// Resources before any LANGUAGE statement: English (United States).
constexpr uint16_t kDefaultLang = 0x0409;
constexpr int kMaxIncludeDepth = 16;
// The menu, version and expression limits bound the recursion of the parser and of the writers
// that later walk the parsed trees, so a deeply nested script ends in an error and not in an
// exhausted stack.
constexpr int kMaxMenuDepth = 32;
constexpr int kMaxVersionDepth = 32;
constexpr int kMaxExprDepth = 64;
// Applies to the files that resources name, not to the script or its includes. It is tested after
// the file has been read.
constexpr size_t kMaxFileBytes = 16u << 20;

bool IEquals(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  // With equal lengths settled first, the loop can index both texts without looking for an end.
  // Only ASCII letters are folded, whatever the locale.
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}
// A quoted "BEGIN" is a String token and so is never taken for a keyword.
bool IsKw(const Token& t, const char* kw) { return t.kind == Tok::Ident && IEquals(t.text, kw); }
bool IsPunct(const Token& t, char c) { return t.kind == Tok::Punct && t.text[0] == c; }

// Copies the file name, so that an Error can outlive the token stream that owns the name.
Location Loc(const Token& t) { return {t.file ? *t.file : std::string(), t.line}; }
[[noreturn]] void Fail(const Token& t, const std::string& message) { throw Error(Loc(t), message); }

// Folds ASCII letters only; names that differ in the case of other letters stay different.
std::u16string Upper(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}
std::u16string FromAscii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// ---------------------------------------------------------------------------------------------
// Token sources: the script with its directives, or the tokens of one directive line.

class Source {
 public:
  // The reference holds only until the next call to Next. Code that needs the token later, for an
  // error message say, must copy it first.
  virtual const Token& Peek() = 0;
  virtual Token Next() = 0;

 protected:
  // Protected and not virtual: a source is used through this interface but cannot be deleted
  // through it.
  ~Source() = default;
};

struct Symbols {
  std::map<std::string, uint32_t> defines;
  bool Lookup(const std::string& name, uint32_t& value) const {
    // The script's own definitions are tried before the built-in ones, so a script can give a
    // built-in name another value. Names are matched with their case.
    auto it = defines.find(name);
    if (it != defines.end()) {
      value = it->second;
      return true;
    }
    return BuiltinSymbol(name, value);
  }
};

class VectorSource final : public Source {
 public:
  VectorSource(std::vector<Token> toks, Token end) : toks_(std::move(toks)), end_(std::move(end)) {}
  // Past the last token both calls keep giving the end token, so an expression that stops short,
  // such as "1 +", fails with a place on the directive's line.
  const Token& Peek() override { return i_ < toks_.size() ? toks_[i_] : end_; }
  Token Next() override { return i_ < toks_.size() ? toks_[i_++] : end_; }

 private:
  std::vector<Token> toks_;
  size_t i_ = 0;
  Token end_;
};

struct Value {
  uint32_t v = 0;
  // Set by the L suffix and passed on by operators: 1L + 2 is long. It matters for VERSIONINFO
  // values, which are written in 4 bytes when long and in 2 when not.
  bool isLong = false;
};

// Integer expressions in 32-bit unsigned arithmetic: | & + - * / ~ NOT, unary -, parentheses,
// numbers and symbols. Precedence as in C.
class Expr {
 public:
  Expr(Source& s, const Symbols& sym) : s_(s), sym_(sym) {}
  // Each level parses the next tighter one and then loops over its own operators, which makes them
  // group to the left: 8 - 2 - 1 is 5. It stops at the first token it cannot use and leaves that
  // token for the caller, so whoever needs the whole input consumed must check for it.
  Value Or() {
    Value a = And();
    while (IsPunct(s_.Peek(), '|')) {
      s_.Next();
      Value b = And();
      a = {a.v | b.v, a.isLong || b.isLong};
    }
    return a;
  }
  // Public because Style starts here: it handles '|' itself, so that it can see a NOT in front of
  // each operand.
  Value And() {
    Value a = Add();
    while (IsPunct(s_.Peek(), '&')) {
      s_.Next();
      Value b = Add();
      a = {a.v & b.v, a.isLong || b.isLong};
    }
    return a;
  }

 private:
  Value Add() {
    Value a = Mul();
    for (;;) {
      const Token& t = s_.Peek();
      if (IsPunct(t, '+')) {
        s_.Next();
        Value b = Mul();
        // Unsigned arithmetic wraps modulo 2^32, so 1 - 2 gives 0xFFFFFFFF. Word and Coord later
        // read such values as negative numbers.
        a = {a.v + b.v, a.isLong || b.isLong};
      } else if (IsPunct(t, '-')) {
        s_.Next();
        Value b = Mul();
        a = {a.v - b.v, a.isLong || b.isLong};
      } else {
        return a;
      }
    }
  }
  Value Mul() {
    Value a = Unary();
    for (;;) {
      const Token& t = s_.Peek();
      if (IsPunct(t, '*')) {
        s_.Next();
        Value b = Unary();
        a = {a.v * b.v, a.isLong || b.isLong};
      } else if (IsPunct(t, '/')) {
        // Kept as a copy because parsing the divisor replaces the token that t refers to, and the
        // error should point at the operator.
        Token op = s_.Next();
        Value b = Unary();
        if (b.v == 0) Fail(op, "division by zero");
        a = {a.v / b.v, a.isLong || b.isLong};
      } else {
        return a;
      }
    }
  }
  Value Unary() {
    const Token& t = s_.Peek();
    // Parentheses come back here by way of Primary and Or, so this one counter covers both signs
    // and brackets. The guard below lowers it on each way out, so only nesting counts and not the
    // length of the expression.
    if (++depth_ > kMaxExprDepth) Fail(t, "expression nests too deep");
    struct Leave {
      int& d;
      ~Leave() { --d; }
    } leave{depth_};
    if (IsPunct(t, '-')) {
      s_.Next();
      Value a = Unary();
      // Negation in unsigned arithmetic: -1 becomes 0xFFFFFFFF, which Word accepts and cuts to
      // 0xFFFF.
      return {0u - a.v, a.isLong};
    }
    if (IsPunct(t, '+')) {
      s_.Next();
      return Unary();
    }
    if (IsPunct(t, '~') || IsKw(t, "NOT")) {
      s_.Next();
      Value a = Unary();
      // NOT inverts the bits here, just as '~' does. Within a style list Style takes NOT first and
      // gives it another meaning, that of removing bits.
      return {~a.v, a.isLong};
    }
    return Primary();
  }
  Value Primary() {
    Token t = s_.Next();
    if (t.kind == Tok::Number) return {t.number, t.isLong};
    if (t.kind == Tok::Ident) {
      uint32_t v;
      // Symbols must be defined before they are used; there is no second pass. The value comes
      // back as not long, since the table keeps just the 32 bits.
      if (!sym_.Lookup(t.text, v)) Fail(t, "unknown symbol '" + t.text + "'");
      return {v, false};
    }
    if (IsPunct(t, '(')) {
      Value v = Or();
      Token close = s_.Next();
      if (!IsPunct(close, ')')) Fail(close, "expected ')' but found " + Describe(close));
      return v;
    }
    Fail(t, "expected a number but found " + Describe(t));
  }

  Source& s_;
  const Symbols& sym_;
  int depth_ = 0;
};

// Resolves a file name written in the file `from`: relative to that file's folder, with '/'
// as separator, never absolute and never leaving the folder ("..").
std::string ResolvePath(const Token& at, const std::string& from, const std::u16string& name16) {
  // The name is vetted before any path is built from it. A NUL could cut the name short in a
  // reader that takes C strings.
  if (name16.find(u'\0') != std::u16string::npos) Fail(at, "file name contains a NUL character");
  std::string name = ToUtf8(name16);
  if (name.empty()) Fail(at, "empty file name");
  if (name[0] == '/') Fail(at, "absolute file name '" + name + "'; name files relative to the script");
  if (name.find('\\') != std::string::npos) Fail(at, "file name '" + name + "' must use '/' as separator");
  std::vector<std::string> parts;
  size_t b = 0;
  for (;;) {
    size_t e = name.find('/', b);
    // Empty and "." segments are dropped, so "a/./b//c.ico" becomes "a/b/c.ico". A ".." is refused
    // even where the path would come back into the folder, as in "a/../b.ico".
    std::string seg = name.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (seg == "..") Fail(at, "file name '" + name + "' leaves the script's folder ('..')");
    if (!seg.empty() && seg != ".") parts.push_back(seg);
    if (e == std::string::npos) break;
    b = e + 1;
  }
  if (parts.empty()) Fail(at, "file name '" + name + "' names a folder");
  std::string out;
  size_t slash = from.rfind('/');
  // With from "res/app.rc" and name "icons/a.ico" the result is "res/icons/a.ico". A script
  // without a slash in its path adds no prefix.
  if (slash != std::string::npos) out = from.substr(0, slash + 1);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

class TokenStream final : public Source {
 public:
  TokenStream(const FileReader& read, std::vector<std::string>& deps) : read_(read), deps_(deps) {}

  // Must be called once before Peek or Next, since Fill reads from the top of the stack without
  // checking that there is one. The Error is built by hand because no token exists yet to take a
  // place from.
  void Open(const std::string& path) {
    std::string text;
    if (!read_(path, text)) throw Error({path, 0}, "cannot read the script");
    deps_.push_back(path);
    names_.push_back(path);
    stack_.push_back(std::make_unique<Lexer>(&names_.back(), std::move(text)));
  }

  const Token& Peek() override {
    Fill();
    return peek_;
  }
  // Moves the held token out and marks the slot empty, which is why references from an earlier
  // Peek must not be used after this.
  Token Next() override {
    Fill();
    has_ = false;
    return std::move(peek_);
  }
  const Symbols& symbols() const { return sym_; }

 private:
  // Reads until one ordinary token is held. Directives are carried out on the way, so they take
  // effect as soon as the lookahead passes them. The end of an included file just drops its lexer
  // and goes on in the file that included it; the end of the main script is passed on as End.
  void Fill() {
    while (!has_) {
      Token t = stack_.back()->Next();
      if (t.kind == Tok::Hash) {
        Directive(t);
      } else if (t.kind == Tok::End && stack_.size() > 1) {
        stack_.pop_back();
      } else {
        peek_ = std::move(t);
        has_ = true;
      }
    }
  }

  void Directive(const Token& hash) {
    // Stays valid when an include is pushed below: the vector may move its pointers, but the
    // lexers themselves stay where they are.
    Lexer& lx = *stack_.back();
    // A directive ends with its line, so the line numbers of tokens mark its end. A name on the
    // following line does not belong to this '#'.
    if (lx.Peek().kind != Tok::Ident || lx.Peek().line != hash.line)
      Fail(hash, "expected a directive name after '#'");
    Token name = lx.Next();
    if (name.text == "include" && IsPunct(lx.Peek(), '<'))
      Fail(name, "#include needs a file name in double quotes (system headers are not read; "
                 "the standard constants are built in)");
    std::vector<Token> args;
    while (lx.Peek().kind != Tok::End && lx.Peek().line == hash.line) args.push_back(lx.Next());
    // Stands for the end of the directive's line, so that errors found there still have a file and
    // a line.
    Token lineEnd = name;
    lineEnd.kind = Tok::End;
    lineEnd.text.clear();

    if (name.text == "include") {
      if (args.size() != 1 || args[0].kind != Tok::String)
        Fail(name, "#include needs one file name in double quotes (system headers are not read; "
                   "the standard constants are built in)");
      std::string path = ResolvePath(args[0], lx.file(), args[0].str);
      if (once_.count(path)) return;
      for (auto& l : stack_)
        if (l->file() == path) Fail(name, "'" + path + "' includes itself");
      // The main script counts as one level, so with a limit of 16 it can have a chain of 16
      // includes below it. The seventeenth fails.
      if (static_cast<int>(stack_.size()) > kMaxIncludeDepth) Fail(name, "#include nests too deep");
      std::string text;
      if (!read_(path, text)) Fail(args[0], "cannot read '" + path + "'");
      deps_.push_back(path);
      // The lexer gets a pointer to the stored name, so the name has to be in place before the
      // lexer is made.
      names_.push_back(path);
      stack_.push_back(std::make_unique<Lexer>(&names_.back(), std::move(text)));
    } else if (name.text == "define") {
      if (args.empty() || args[0].kind != Tok::Ident) Fail(name, "#define needs a name");
      const Token& sym = args[0];
      if (args.size() == 1) Fail(sym, "#define " + sym.text + " needs a value");
      VectorSource vs(std::vector<Token>(args.begin() + 1, args.end()), lineEnd);
      // The value is worked out now and only the number is kept; this is no text substitution.
      // After "#define A 1 + 2", A * 2 is therefore 6 and not 5.
      Value v = Expr(vs, sym_).Or();
      if (vs.Peek().kind != Tok::End)
        Fail(vs.Peek(), "unexpected " + Describe(vs.Peek()) + " in the value of " + sym.text);
      auto [it, added] = sym_.defines.emplace(sym.text, v.v);
      if (!added && it->second != v.v) Fail(sym, "'" + sym.text + "' is defined again with another value");
    } else if (name.text == "pragma") {
      if (args.size() != 1 || args[0].kind != Tok::Ident || args[0].text != "once")
        Fail(name, "only '#pragma once' is supported");
      // Recorded under the lexer's file name, which for an include is the resolved path that later
      // includes are compared with.
      once_.insert(lx.file());
    } else {
      Fail(name, "unsupported directive '#" + name.text + "' (plrc reads #include, #define and #pragma once)");
    }
  }

  const FileReader& read_;
  std::vector<std::string>& deps_;
  // A deque, because push_back leaves its existing elements where they are and lexers and tokens
  // hold pointers to these names. Names are not removed when an include ends: tokens from it may
  // still be in use.
  std::deque<std::string> names_;
  std::vector<std::unique_ptr<Lexer>> stack_;
  std::set<std::string> once_;
  Symbols sym_;
  // True while peek_ holds a token that has not been handed out.
  bool has_ = false;
  Token peek_;
};

// ---------------------------------------------------------------------------------------------
// Little-endian byte buffers.

struct Bytes {
  std::vector<uint8_t> v;
  void U8(uint32_t x) { v.push_back(static_cast<uint8_t>(x)); }
  void U16(uint32_t x) {
    // Values are cut to their low bits without a check in U8 and U16, so range checks belong to
    // the caller.
    U8(x & 0xFF);
    U8((x >> 8) & 0xFF);
  }
  void U32(uint32_t x) {
    U16(x & 0xFFFF);
    U16(x >> 16);
  }
  void Str(const std::u16string& s) {  // NUL-terminated UTF-16
    for (char16_t c : s) U16(c);
    U16(0);
  }
  void Align4() {
    while (v.size() % 4) U8(0);
  }
  // Overwrites two bytes that are already there. PutVersionNode uses it for a length that is known
  // only after the rest has been written.
  void Put16(size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x & 0xFF);
    v[at + 1] = static_cast<uint8_t>((x >> 8) & 0xFF);
  }
};

// The byte readers do no bounds check; each caller first makes sure that the buffer reaches past
// the last byte read. The casts through uint8_t keep bytes from 0x80 up from being sign-extended.
uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(Le16(b, at)) | (static_cast<uint32_t>(Le16(b, at + 2)) << 16);
}
uint32_t Be32(const std::string& b, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3]));
}

// A name or ordinal inside a template: 0xFFFF and a 16-bit ordinal, or a NUL-terminated text.
struct SzOrOrd {
  bool isOrd = false;
  uint16_t ord = 0;
  std::u16string text;  // empty: nothing (a single 0 unit)
};
void PutSzOrOrd(Bytes& b, const SzOrOrd& s) {
  if (s.isOrd) {
    b.U16(0xFFFF);
    b.U16(s.ord);
  } else {
    b.Str(s.text);
  }
}

// ---------------------------------------------------------------------------------------------
// The parser.

struct DialogItem {
  // The zeros are what the template gets for arguments the script leaves out, such as the size of
  // an ICON control.
  uint32_t helpId = 0, exStyle = 0, style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t id = 0;
  SzOrOrd cls, text;
};

// A separator is an item left at these defaults: no flags, id 0 and an empty text. For a pop-up
// the id is not used, and children holds at least one item.
struct MenuItem {
  uint16_t flags = 0;
  uint16_t id = 0;
  bool popup = false;
  std::u16string text;
  std::vector<MenuItem> children;
};

struct VersionNode {
  // Kept so that PutVersionNode, which runs after parsing, can still name the place of a block
  // that is too large.
  Location where;
  std::u16string key;
  // Tells which value counts, textValue or binary. It also sets the unit of the value length:
  // UTF-16 units for text, bytes for binary.
  bool text = false;
  std::u16string textValue;
  std::vector<uint8_t> binary;
  std::vector<VersionNode> children;
};

struct StringEntry {
  std::u16string text;
  Location where;
};

// Decides which arguments a control statement takes and in what order; Control reads them
// accordingly. NoText statements start with the id, Icon may leave out the size, and Generic names
// its window class and style before the position.
enum class Form { Text, NoText, Icon, Generic };
struct ControlKind {
  const char* keyword;
  Form form;
  uint16_t atom;
  uint32_t style;
};
constexpr uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83, kScrollBar = 0x84,
                   kComboBox = 0x85;
constexpr uint32_t WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_POPUP = 0x80000000,
                   WS_BORDER = 0x00800000, WS_SYSMENU = 0x00080000, WS_CAPTION = 0x00C00000,
                   WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000, DS_SETFONT = 0x40;
// Each style is joined with WS_CHILD and WS_VISIBLE in Control. The script can add bits to it, or
// take bits away with NOT. CONTROL has atom 0 here because its class comes from the statement.
constexpr ControlKind kControls[] = {
    {"LTEXT", Form::Text, kStatic, 0x0 | WS_GROUP},
    {"RTEXT", Form::Text, kStatic, 0x2 | WS_GROUP},
    {"CTEXT", Form::Text, kStatic, 0x1 | WS_GROUP},
    {"PUSHBUTTON", Form::Text, kButton, 0x0 | WS_TABSTOP},
    {"DEFPUSHBUTTON", Form::Text, kButton, 0x1 | WS_TABSTOP},
    {"PUSHBOX", Form::Text, kButton, 0xA | WS_TABSTOP},
    {"GROUPBOX", Form::Text, kButton, 0x7},
    {"CHECKBOX", Form::Text, kButton, 0x2 | WS_TABSTOP},
    {"AUTOCHECKBOX", Form::Text, kButton, 0x3 | WS_TABSTOP},
    {"RADIOBUTTON", Form::Text, kButton, 0x4},
    {"AUTORADIOBUTTON", Form::Text, kButton, 0x9},
    {"STATE3", Form::Text, kButton, 0x5 | WS_TABSTOP},
    {"AUTO3STATE", Form::Text, kButton, 0x6 | WS_TABSTOP},
    {"EDITTEXT", Form::NoText, kEdit, 0x0 | WS_BORDER | WS_TABSTOP},
    {"COMBOBOX", Form::NoText, kComboBox, 0x1 | WS_TABSTOP},
    {"LISTBOX", Form::NoText, kListBox, 0x1 | WS_BORDER},
    {"SCROLLBAR", Form::NoText, kScrollBar, 0x0},
    {"ICON", Form::Icon, kStatic, 0x3},
    {"CONTROL", Form::Generic, 0, 0},
};
struct ClassAtom {
  const char* name;
  uint16_t atom;
};
// Class names that CONTROL may spell out and that are stored as ordinals. Other names are stored
// as text.
constexpr ClassAtom kClassAtoms[] = {{"BUTTON", kButton},       {"EDIT", kEdit},
                                     {"STATIC", kStatic},       {"LISTBOX", kListBox},
                                     {"SCROLLBAR", kScrollBar}, {"COMBOBOX", kComboBox}};

class Parser {
 public:
  Parser(TokenStream& ts, Output& out, const FileReader& read) : ts_(ts), out_(out), read_(read) {}

  void Run() {
    for (;;) {
      const Token& t = ts_.Peek();
      if (t.kind == Tok::End) break;
      if (IsKw(t, "LANGUAGE")) {
        ts_.Next();
        // Holds for the resources that follow, also across the borders of included files, until
        // the next LANGUAGE statement at this level.
        lang_ = Language();
      } else if (IsKw(t, "STRINGTABLE")) {
        StringTable(ts_.Next());
      } else {
        Resource();
      }
    }
    // Strings exist only in strings_ until this call, so it has to come after the last statement.
    Finish();
  }

 private:
  // ---- small helpers
  Value Expression() { return Expr(ts_, ts_.symbols()).Or(); }
  uint32_t Dword() { return Expression().v; }
  uint16_t Word(const char* what) {
    const Token& at = ts_.Peek();
    // Dword moves the stream on and makes the peeked reference stale, so the error needs its own
    // copy.
    Token copy = at;
    uint32_t v = Dword();
    // Accepts 0 to 65535 and, in wrapped form, -32768 to -1. So -1 (0xFFFFFFFF) is stored as
    // 0xFFFF, while 65536 and -32769 fail.
    if (v > 0xFFFF && v < 0xFFFF8000u)
      Fail(copy, std::string(what) + " " + std::to_string(v) + " does not fit in 16 bits");
    return static_cast<uint16_t>(v);
  }
  int16_t Coord() {
    Token at = ts_.Peek();
    uint32_t v = Dword();
    // Reads the wrapped 32 bits as signed: -5 arrives as 0xFFFFFFFB and becomes -5 again.
    int32_t s = static_cast<int32_t>(v);
    if (s < -32768 || s > 32767) Fail(at, "coordinate " + std::to_string(s) + " is out of range");
    return static_cast<int16_t>(s);
  }
  void Comma() {
    Token t = ts_.Next();
    if (!IsPunct(t, ',')) Fail(t, "expected ',' but found " + Describe(t));
  }
  bool AcceptComma() {
    if (!IsPunct(ts_.Peek(), ',')) return false;
    ts_.Next();
    return true;
  }
  std::u16string String(const char* what) {
    Token t = ts_.Next();
    if (t.kind != Tok::String) Fail(t, std::string("expected ") + what + " in double quotes but found " + Describe(t));
    // Neighbouring strings are joined, so a long text can be split over several literals.
    std::u16string s = t.str;
    while (ts_.Peek().kind == Tok::String) s += ts_.Next().str;
    return s;
  }
  bool IsBegin(const Token& t) { return IsKw(t, "BEGIN") || IsPunct(t, '{'); }
  bool IsEnd(const Token& t) { return IsKw(t, "END") || IsPunct(t, '}'); }
  void Begin() {
    Token t = ts_.Next();
    if (!IsBegin(t)) Fail(t, "expected BEGIN but found " + Describe(t));
  }
  // True (and consumes it) at END; fails at the end of the file.
  bool AtEnd(const Token& open) {
    const Token& t = ts_.Peek();
    // The error points at the opening BEGIN, since the end of the file would say little about
    // which block was left open.
    if (t.kind == Tok::End) Fail(open, "BEGIN without END");
    if (!IsEnd(t)) return false;
    ts_.Next();
    return true;
  }
  uint16_t Language() {
    Token at = ts_.Peek();
    uint32_t primary = Dword();
    Comma();
    uint32_t sub = Dword();
    // The limits are the widths of the two fields, 10 and 6 bits. Primary 0x09 with sublanguage
    // 0x01 gives (1 << 10) | 9 = 0x0409.
    if (primary > 0x3FF || sub > 0x3F) Fail(at, "language ids are a primary language below 0x400 and a sublanguage below 0x40");
    return static_cast<uint16_t>((sub << 10) | primary);
  }
  // Collects the bits to set and the bits to clear separately and clears last, so the order in the
  // script does not matter and NOT can also remove bits of base. For an LTEXT, base is 0x50020000,
  // and "NOT WS_VISIBLE" leaves 0x40020000.
  uint32_t Style(uint32_t base) {
    uint32_t set = 0, clear = 0;
    do {
      if (IsKw(ts_.Peek(), "NOT")) {
        ts_.Next();
        clear |= Expr(ts_, ts_.symbols()).And().v;
      } else {
        set |= Expr(ts_, ts_.symbols()).And().v;
      }
    } while (IsPunct(ts_.Peek(), '|') && (ts_.Next(), true));
    // A bit that is both set and cleared ends up cleared.
    return (base | set) & ~clear;
  }
  // An identifier with a known value becomes that number; an unknown one becomes a name. With
  // "#define APP 101" the statement "APP ICON ..." defines icon 101, and without it an icon named
  // "APP". A quoted text is taken as a name even if it looks like a number.
  ResId NameOf(const Token& t, const char* what) {
    ResId r;
    if (t.kind == Tok::Number) {
      r.id = CheckId(t, t.number, what);
    } else if (t.kind == Tok::Ident) {
      uint32_t v;
      if (ts_.symbols().Lookup(t.text, v)) {
        r.id = CheckId(t, v, what);
      } else {
        r.isName = true;
        r.name = Upper(FromAscii(t.text));
      }
    } else if (t.kind == Tok::String && !t.str.empty()) {
      r.isName = true;
      r.name = Upper(t.str);
      if (r.name.find(u'\0') != std::u16string::npos) Fail(t, std::string(what) + " contains a NUL character");
    } else {
      Fail(t, std::string("expected ") + what + " but found " + Describe(t));
    }
    return r;
  }
  static uint16_t CheckId(const Token& t, uint32_t v, const char* what) {
    // Zero is refused along with values that are too large; the id counters for images also start
    // at 1.
    if (v == 0 || v > 0xFFFF) Fail(t, std::string(what) + " " + std::to_string(v) + " is not between 1 and 65535");
    return static_cast<uint16_t>(v);
  }
  void Add(ResId type, ResId name, uint16_t lang, std::vector<uint8_t> data, const Token& at) {
    plrc::Resource r;
    r.type = std::move(type);
    r.name = std::move(name);
    r.lang = lang;
    r.data = std::move(data);
    // The token passed in is normally the type keyword; Finish quotes its place when a resource
    // turns out to be a duplicate.
    r.where = Loc(at);
    out_.resources.push_back(std::move(r));
  }
  static ResId Id(uint16_t id) {
    ResId r;
    r.id = id;
    return r;
  }
  std::string ReadFile(const Token& at, const std::u16string& name) {
    // Relative to the file in which the name is written, which may be an include in another folder
    // than the main script.
    std::string path = ResolvePath(at, *at.file, name);
    std::string bytes;
    if (!read_(path, bytes)) Fail(at, "cannot read '" + path + "'");
    if (bytes.size() > kMaxFileBytes) Fail(at, "'" + path + "' is larger than 16 MiB");
    // Recorded after a successful read. A file that several resources use is listed each time.
    out_.dependencies.push_back(path);
    return bytes;
  }

  // ---- resources
  void Resource() {
    Token nameTok = ts_.Next();
    // Without this test a stray BEGIN or END would pass as the name of a resource and lead to a
    // confusing error further on.
    if (IsBegin(nameTok) || IsEnd(nameTok) || nameTok.kind == Tok::Punct)
      Fail(nameTok, "unexpected " + Describe(nameTok) + " where a resource or statement should start");
    ResId name = NameOf(nameTok, "resource name");
    Token type = ts_.Next();
    if (IsKw(type, "DIALOGEX")) return Dialog(name, type);
    if (IsKw(type, "MENU")) return Menu(name, type);
    if (IsKw(type, "ACCELERATORS")) return Accelerators(name, type);
    if (IsKw(type, "VERSIONINFO")) return Version(name, type);
    if (IsKw(type, "BITMAP")) return Bitmap(name, type);
    if (IsKw(type, "CURSOR")) return Cursor(name, type);
    if (IsKw(type, "ICON")) return Icon(name, type);
    if (IsKw(type, "RCDATA")) return FileResource(Id(kRtRcdata), name, type);
    // These would otherwise fall through to the generic case below, be taken for user-defined type
    // names and be stored with the wrong layout.
    for (const char* kw : {"DIALOG", "MENUEX", "FONT", "MESSAGETABLE", "HTML", "TOOLBAR", "DLGINIT"})
      if (IsKw(type, kw))
        Fail(type, std::string(kw) + " resources are not supported" +
                       (IEquals(type.text, "DIALOG") ? " (write DIALOGEX)" : IEquals(type.text, "MENUEX") ? " (write MENU)" : ""));
    if (type.kind == Tok::Ident || type.kind == Tok::Number || type.kind == Tok::String)
      return FileResource(NameOf(type, "resource type"), name, type);
    Fail(type, "expected a resource type but found " + Describe(type));
  }

  void FileResource(ResId type, ResId name, const Token& at) {
    // Copied before String consumes it: the token gives both the folder for the path and the place
    // for errors.
    Token file = ts_.Peek();
    std::u16string path = String("a file name");
    std::string bytes = ReadFile(file, path);
    Add(std::move(type), std::move(name), lang_, std::vector<uint8_t>(bytes.begin(), bytes.end()), at);
  }

  void Bitmap(ResId name, const Token& at) {
    Token file = ts_.Peek();
    std::string bytes = ReadFile(file, String("a file name"));
    // A .bmp file is a 14-byte file header and the packed bitmap the resource holds.
    if (bytes.size() < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M') Fail(file, "not a BMP file");
    uint32_t header = Le32(bytes, 14);
    if (header != 12 && header != 40 && header != 52 && header != 56 && header != 108 && header != 124)
      Fail(file, "not a BMP file (unknown bitmap header size " + std::to_string(header) + ")");
    if (bytes.size() < 14 + static_cast<size_t>(header)) Fail(file, "truncated BMP file");
    // The file header is dropped, as it describes the file and not the picture; the resource
    // starts at byte 14.
    Add(Id(kRtBitmap), std::move(name), lang_, std::vector<uint8_t>(bytes.begin() + 14, bytes.end()), at);
  }

  // A .cur file becomes one RT_CURSOR resource per image (hot spot, then the image) and an
  // RT_GROUP_CURSOR directory under the script's name, as Windows lays them out.
  void Cursor(ResId name, const Token& at) {
    Token file = ts_.Peek();
    std::string b = ReadFile(file, String("a file name"));
    if (b.size() < 6 || Le16(b, 0) != 0 || Le16(b, 2) != 2) Fail(file, "not a cursor (.cur) file");
    uint16_t count = Le16(b, 4);
    if (count == 0) Fail(file, "cursor file holds no image");
    // The directory is 6 bytes and then 16 per image, so a file with 2 images needs at least 38
    // bytes. The reads in the loop rely on this.
    if (6 + 16 * static_cast<size_t>(count) > b.size()) Fail(file, "truncated cursor file");
    Bytes group;
    group.U16(0);
    group.U16(2);
    group.U16(count);
    for (uint16_t i = 0; i < count; ++i) {
      size_t e = 6 + 16 * static_cast<size_t>(i);
      uint16_t hotX = Le16(b, e + 4), hotY = Le16(b, e + 6);
      uint32_t size = Le32(b, e + 8), offset = Le32(b, e + 12);
      // Added in 64 bits, since offset and size come from the file and their sum could wrap in 32.
      // At least 8 bytes are needed for the comparison with the PNG signature.
      if (static_cast<uint64_t>(offset) + size > b.size() || size < 8) Fail(file, "cursor image " + std::to_string(i) + " lies outside the file");
      std::string img = b.substr(offset, size);
      uint32_t width, height;
      uint16_t planes, bits;
      static const char kPng[] = "\x89PNG\r\n\x1a\n";
      if (img.compare(0, 8, kPng, 8) == 0) {
        if (img.size() < 24) Fail(file, "truncated PNG image in cursor file");
        width = Be32(img, 16);
        // Doubled to match the bitmap case, whose stored height covers the colour and mask parts
        // together: a 32 pixel PNG is entered as 64.
        height = Be32(img, 20) * 2;
        planes = 1;
        bits = 32;
      } else {
        if (img.size() < 40 || Le32(img, 0) < 40) Fail(file, "cursor image " + std::to_string(i) + " is neither a bitmap nor a PNG");
        width = Le32(img, 4);
        height = Le32(img, 8);  // the colour and mask bitmaps together
        planes = Le16(img, 12);
        bits = Le16(img, 14);
      }
      if (width > 0xFFFF || height > 0xFFFF) Fail(file, "cursor image " + std::to_string(i) + " is too large");
      uint16_t id = nextCursorId_++;
      // The counter has 16 bits. After id 65535 it wraps to 0, and that is how running out of ids
      // shows.
      if (id == 0) Fail(file, "too many cursor images");
      Bytes data;
      // The hot spot goes in front of the image because the group entry has no field for it.
      data.U16(hotX);
      data.U16(hotY);
      data.v.insert(data.v.end(), img.begin(), img.end());
      Add(Id(kRtCursor), Id(id), lang_, std::move(data.v), at);
      group.U16(width);
      group.U16(height);
      group.U16(planes);
      group.U16(bits);
      // The 4 extra bytes are the two hot spot words written in front of the image.
      group.U32(size + 4);
      group.U16(id);
    }
    Add(Id(kRtGroupCursor), std::move(name), lang_, std::move(group.v), at);
  }

  // A .ico file becomes one RT_ICON resource per image and an RT_GROUP_ICON directory under the
  // script's name (entries of 14 bytes: the file's entry with the image's id for its offset).
  void Icon(ResId name, const Token& at) {
    Token file = ts_.Peek();
    std::string b = ReadFile(file, String("a file name"));
    if (b.size() < 6 || Le16(b, 0) != 0 || Le16(b, 2) != 1) Fail(file, "not an icon (.ico) file");
    uint16_t count = Le16(b, 4);
    if (count == 0) Fail(file, "icon file holds no image");
    if (6 + 16 * static_cast<size_t>(count) > b.size()) Fail(file, "truncated icon file");
    Bytes group;
    group.U16(0);
    group.U16(1);
    group.U16(count);
    for (uint16_t i = 0; i < count; ++i) {
      size_t e = 6 + 16 * static_cast<size_t>(i);
      uint32_t size = Le32(b, e + 8), offset = Le32(b, e + 12);
      if (static_cast<uint64_t>(offset) + size > b.size() || size < 8)
        Fail(file, "icon image " + std::to_string(i) + " lies outside the file");
      std::string img = b.substr(offset, size);
      static const char kPng[] = "\x89PNG\r\n\x1a\n";
      if (img.compare(0, 8, kPng, 8) != 0 && (img.size() < 40 || Le32(img, 0) < 40))
        Fail(file, "icon image " + std::to_string(i) + " is neither a bitmap nor a PNG");
      // Icons have their own counter. They may share numbers with cursors, because ids need to
      // differ only within one type.
      uint16_t id = nextIconId_++;
      if (id == 0) Fail(file, "too many icon images");
      Add(Id(kRtIcon), Id(id), lang_, std::vector<uint8_t>(img.begin(), img.end()), at);
      for (size_t k = 0; k < 4; ++k) group.U8(static_cast<uint8_t>(b[e + k]));  // width, height, colours, 0
      group.U16(Le16(b, e + 4));                                                 // planes
      group.U16(Le16(b, e + 6));                                                 // bits per pixel
      // The image is stored unchanged, so unlike a cursor's the size is that of the file's entry.
      group.U32(size);
      group.U16(id);
    }
    Add(Id(kRtGroupIcon), std::move(name), lang_, std::move(group.v), at);
  }

  void StringTable(const Token& at) {
    // A copy, so that a LANGUAGE inside the table leaves the language of later resources alone.
    // Dialogs, menus, accelerators and version resources do the same.
    uint16_t lang = lang_;
    while (IsKw(ts_.Peek(), "LANGUAGE")) {
      ts_.Next();
      lang = Language();
    }
    Token open = ts_.Peek();
    Begin();
    while (!AtEnd(open)) {
      Token idTok = ts_.Peek();
      uint16_t id = Word("string id");
      AcceptComma();
      std::u16string text = String("the string's text");
      // Language in the high half and id in the low half: string 17 in 0x0409 has key 0x04090011.
      // The same id may occur once per language, and a repeat is caught across tables as well.
      uint32_t key = (static_cast<uint32_t>(lang) << 16) | id;
      auto [it, added] = strings_.emplace(key, StringEntry{text, Loc(idTok)});
      if (!added)
        Fail(idTok, "string " + std::to_string(id) + " is defined twice (first at " + it->second.where.file + ":" +
                        std::to_string(it->second.where.line) + ")");
    }
    (void)at;
  }

  void Dialog(ResId name, const Token& at) {
    uint16_t lang = lang_;
    int16_t x = Coord();
    Comma();
    int16_t y = Coord();
    Comma();
    int16_t cx = Coord();
    Comma();
    int16_t cy = Coord();
    uint32_t helpId = 0;
    if (AcceptComma()) helpId = Dword();
    bool hasStyle = false, hasCaption = false, hasFont = false;
    uint32_t style = 0, exStyle = 0;
    std::u16string caption, face;
    uint16_t points = 0, weight = 0;
    uint8_t italic = 0, charset = 1;
    SzOrOrd menu, cls;
    // The optional statements may come in any order; the first token that is none of them should
    // be BEGIN. Since style bits are combined after the loop, CAPTION and FONT have their effect
    // whether they stand before or after STYLE.
    for (;;) {
      const Token& t = ts_.Peek();
      if (IsKw(t, "STYLE")) {
        ts_.Next();
        style = Style(0);
        hasStyle = true;
      } else if (IsKw(t, "EXSTYLE")) {
        ts_.Next();
        exStyle = Style(0);
      } else if (IsKw(t, "CAPTION")) {
        ts_.Next();
        caption = String("the caption");
        hasCaption = true;
      } else if (IsKw(t, "FONT")) {
        ts_.Next();
        points = Word("point size");
        Comma();
        face = String("the face name");
        if (AcceptComma()) {
          weight = Word("font weight");
          if (AcceptComma()) {
            italic = static_cast<uint8_t>(Dword() ? 1 : 0);
            if (AcceptComma()) {
              Token c = ts_.Peek();
              uint32_t v = Dword();
              if (v > 0xFF) Fail(c, "character set " + std::to_string(v) + " does not fit in 8 bits");
              charset = static_cast<uint8_t>(v);
            }
          }
        }
        hasFont = true;
      } else if (IsKw(t, "MENU")) {
        ts_.Next();
        Token m = ts_.Next();
        ResId r = NameOf(m, "menu name");
        if (r.isName) menu.text = r.name;
        else menu = SzOrOrd{true, r.id, {}};
      } else if (IsKw(t, "CLASS")) {
        ts_.Next();
        Token c = ts_.Peek();
        if (c.kind == Tok::String) {
          cls.text = String("the class name");
        } else {
          ResId r = NameOf(ts_.Next(), "window class");
          if (r.isName) Fail(c, "write the window class name in double quotes");
          cls = SzOrOrd{true, r.id, {}};
        }
      } else if (IsKw(t, "LANGUAGE")) {
        ts_.Next();
        lang = Language();
      } else {
        break;
      }
    }
    // The default applies only without a STYLE statement. The bits for caption and font are added
    // to either.
    if (!hasStyle) style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    if (hasCaption) style |= WS_CAPTION;
    if (hasFont) style |= DS_SETFONT;

    std::vector<DialogItem> items;
    Token open = ts_.Peek();
    // Controls are parsed into a list first, because the header written below needs their number.
    Begin();
    while (!AtEnd(open)) items.push_back(Control());
    if (items.size() > 0xFFFF) Fail(open, "a dialog holds at most 65535 controls");

    Bytes b;
    b.U16(1);
    b.U16(0xFFFF);
    b.U32(helpId);
    b.U32(exStyle);
    b.U32(style);
    b.U16(static_cast<uint32_t>(items.size()));
    b.U16(static_cast<uint16_t>(x));
    b.U16(static_cast<uint16_t>(y));
    b.U16(static_cast<uint16_t>(cx));
    b.U16(static_cast<uint16_t>(cy));
    PutSzOrOrd(b, menu);
    PutSzOrOrd(b, cls);
    b.Str(caption);
    // Tests the style bit and not hasFont, because the bit is what tells a reader of the template
    // that these fields follow. A STYLE that sets it without a FONT statement writes them with
    // their defaults.
    if (style & DS_SETFONT) {
      b.U16(points);
      b.U16(weight);
      b.U8(italic);
      b.U8(charset);
      b.Str(face);
    }
    for (auto& it : items) {
      // Each item starts on a multiple of 4, counted from the start of the template. The padding
      // goes in front of the item, so none follows the last one.
      b.Align4();
      b.U32(it.helpId);
      b.U32(it.exStyle);
      b.U32(it.style);
      b.U16(static_cast<uint16_t>(it.x));
      b.U16(static_cast<uint16_t>(it.y));
      b.U16(static_cast<uint16_t>(it.cx));
      b.U16(static_cast<uint16_t>(it.cy));
      b.U32(it.id);
      PutSzOrOrd(b, it.cls);
      PutSzOrOrd(b, it.text);
      b.U16(0);  // no creation data
    }
    Add(Id(kRtDialog), std::move(name), lang, std::move(b.v), at);
  }

  SzOrOrd ControlText() {
    SzOrOrd s;
    if (ts_.Peek().kind == Tok::String) {
      s.text = String("the control's text");
    } else {
      s.isOrd = true;
      s.ord = Word("resource id");
    }
    return s;
  }

  DialogItem Control() {
    // Reads one statement in the order set by the keyword's Form. Trailing arguments are nested:
    // each can be given only if the one before it was, because only position tells them apart.
    Token kw = ts_.Next();
    const ControlKind* kind = nullptr;
    for (auto& k : kControls)
      if (IsKw(kw, k.keyword)) kind = &k;
    if (!kind) Fail(kw, "unknown control statement " + Describe(kw));
    DialogItem it;
    // Starting point for Style, so that the script states only what differs from the keyword's
    // usual look.
    uint32_t base = WS_CHILD | WS_VISIBLE | kind->style;
    it.cls = SzOrOrd{true, kind->atom, {}};
    if (kind->form != Form::NoText) {
      it.text = ControlText();
      Comma();
    }
    it.id = Dword();
    Comma();
    bool styled = false;
    if (kind->form == Form::Generic) {
      Token c = ts_.Next();
      std::u16string name;
      if (c.kind == Tok::String) {
        name = c.str;
        while (ts_.Peek().kind == Tok::String) name += ts_.Next().str;
      } else if (c.kind == Tok::Ident) {
        name = FromAscii(c.text);
      } else {
        Fail(c, "expected the control's window class but found " + Describe(c));
      }
      if (name.empty()) Fail(c, "empty window class name");
      it.cls = SzOrOrd{false, 0, name};
      // Compared in upper case, so "Button" and "BUTTON" both become the ordinal 0x80.
      for (auto& a : kClassAtoms)
        if (Upper(name) == FromAscii(a.name)) it.cls = SzOrOrd{true, a.atom, {}};
      Comma();
      it.style = Style(base);
      styled = true;
      Comma();
    }
    it.x = Coord();
    Comma();
    it.y = Coord();
    // An icon may stop after its position, which leaves the size at 0; for the other forms the
    // size is required.
    if (kind->form == Form::Icon) {
      if (AcceptComma()) {
        it.cx = Coord();
        Comma();
        it.cy = Coord();
        if (AcceptComma()) {
          it.style = Style(base);
          styled = true;
          if (AcceptComma()) {
            it.exStyle = Style(0);
            if (AcceptComma()) it.helpId = Dword();
          }
        }
      }
    } else {
      Comma();
      it.cx = Coord();
      Comma();
      it.cy = Coord();
      if (AcceptComma()) {
        // CONTROL has already given its style before the position, so here its next argument is
        // the extended style.
        if (kind->form == Form::Generic) {
          it.exStyle = Style(0);
          if (AcceptComma()) it.helpId = Dword();
        } else {
          it.style = Style(base);
          styled = true;
          if (AcceptComma()) {
            it.exStyle = Style(0);
            if (AcceptComma()) it.helpId = Dword();
          }
        }
      }
    }
    if (!styled) it.style = base;
    return it;
  }

  void Menu(ResId name, const Token& at) {
    uint16_t lang = lang_;
    while (IsKw(ts_.Peek(), "LANGUAGE")) {
      ts_.Next();
      lang = Language();
    }
    std::vector<MenuItem> items = MenuItems(0, at);
    Bytes b;
    b.U16(0);  // version
    b.U16(0);  // header size
    // Items are parsed completely before the first is written, since the last one of each level
    // carries an end mark.
    PutMenu(b, items);
    Add(Id(kRtMenu), std::move(name), lang, std::move(b.v), at);
  }

  // Reads one level between BEGIN and END and calls itself for each pop-up. The owner is the
  // statement that the block belongs to, and is named if the nesting is too deep.
  std::vector<MenuItem> MenuItems(int depth, const Token& owner) {
    if (depth > kMaxMenuDepth) Fail(owner, "menus nest too deep");
    Token open = ts_.Peek();
    Begin();
    std::vector<MenuItem> items;
    while (!AtEnd(open)) {
      Token kw = ts_.Next();
      MenuItem m;
      if (IsKw(kw, "MENUITEM")) {
        if (IsKw(ts_.Peek(), "SEPARATOR")) {
          ts_.Next();
        } else {
          m.text = String("the item's text");
          Comma();
          m.id = Word("menu item id");
          m.flags = MenuOptions();
        }
      } else if (IsKw(kw, "POPUP")) {
        m.popup = true;
        m.text = String("the pop-up's text");
        m.flags = MenuOptions();
        m.children = MenuItems(depth + 1, kw);
      } else {
        Fail(kw, "expected MENUITEM or POPUP but found " + Describe(kw));
      }
      items.push_back(std::move(m));
    }
    // An empty level could not be written: the end mark sits on an item, so a reader would find no
    // end.
    if (items.empty()) Fail(open, "a menu needs at least one item");
    return items;
  }

  // Commas between options are optional, but one that is present must have a word after it. The
  // loop ends at whatever can follow an item, and leaves that token for MenuItems.
  uint16_t MenuOptions() {
    uint16_t flags = 0;
    for (;;) {
      const Token& t = ts_.Peek();
      if (IsPunct(t, ',')) {
        ts_.Next();
        if (ts_.Peek().kind != Tok::Ident) Fail(ts_.Peek(), "expected a menu option but found " + Describe(ts_.Peek()));
        continue;
      }
      if (IsKw(t, "GRAYED")) flags |= 0x0001;
      else if (IsKw(t, "INACTIVE")) flags |= 0x0002;
      else if (IsKw(t, "CHECKED")) flags |= 0x0008;
      else if (IsKw(t, "MENUBARBREAK")) flags |= 0x0020;
      else if (IsKw(t, "MENUBREAK")) flags |= 0x0040;
      else if (IsKw(t, "HELP")) flags |= 0x4000;
      else if (t.kind == Tok::Ident && !IsKw(t, "MENUITEM") && !IsKw(t, "POPUP") && !IsKw(t, "BEGIN") && !IsKw(t, "END"))
        Fail(t, "unknown menu option " + Describe(t));
      else break;
      ts_.Next();
    }
    return flags;
  }

  // Writes the tree depth first, each pop-up directly followed by its children. No counts are
  // stored; the end flag on the last item closes each level. A pop-up has no id field, so its text
  // comes right after the flags.
  static void PutMenu(Bytes& b, const std::vector<MenuItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
      const MenuItem& m = items[i];
      uint16_t flags = m.flags;
      if (i + 1 == items.size()) flags |= 0x0080;  // MF_END
      if (m.popup) {
        b.U16(flags | 0x0010);  // MF_POPUP
        b.Str(m.text);
        PutMenu(b, m.children);
      } else {
        b.U16(flags);
        b.U16(m.id);
        b.Str(m.text);
      }
    }
  }

  void Accelerators(ResId name, const Token& at) {
    uint16_t lang = lang_;
    while (IsKw(ts_.Peek(), "LANGUAGE")) {
      ts_.Next();
      lang = Language();
    }
    Token open = ts_.Peek();
    Begin();
    struct Accel {
      uint16_t flags, key, id;
    };
    std::vector<Accel> table;
    while (!AtEnd(open)) {
      Token ev = ts_.Peek();
      bool control = false, fromString = false;
      uint32_t key;
      if (ev.kind == Tok::String) {
        std::u16string s = String("the key");
        fromString = true;
        if (s.size() == 2 && s[0] == u'^') {
          char16_t c = s[1];
          if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
          if (c < u'A' || c > u'Z') Fail(ev, "'^' must be followed by a letter");
          // Letters map to control codes 1 to 26: "^C" and "^c" both give 3.
          key = static_cast<uint32_t>(c - u'A' + 1);
          control = true;
        } else if (s.size() == 1) {
          key = s[0];
        } else {
          Fail(ev, "an accelerator key is one character or '^' and a letter");
        }
      } else {
        // Given as a number or symbol, such as a virtual key constant.
        key = Word("key code");
      }
      Comma();
      uint16_t id = Word("command id");
      uint16_t flags = 0;
      bool virtkey = false, ascii = false, shiftOrCtrl = false;
      while (AcceptComma()) {
        Token o = ts_.Next();
        if (IsKw(o, "VIRTKEY")) virtkey = true;
        else if (IsKw(o, "ASCII")) ascii = true;
        else if (IsKw(o, "NOINVERT")) flags |= 0x02;
        else if (IsKw(o, "SHIFT")) { flags |= 0x04; shiftOrCtrl = true; }
        else if (IsKw(o, "CONTROL")) { flags |= 0x08; shiftOrCtrl = true; }
        else if (IsKw(o, "ALT")) flags |= 0x10;
        else Fail(o, "unknown accelerator option " + Describe(o));
      }
      // The options may come in any order, so combinations are judged only after the last one has
      // been read.
      if (virtkey && ascii) Fail(ev, "an accelerator is either ASCII or VIRTKEY");
      if (virtkey && control) Fail(ev, "a '^' key cannot be VIRTKEY");
      if (!virtkey && shiftOrCtrl) Fail(ev, "SHIFT and CONTROL need VIRTKEY");
      if (virtkey) {
        flags |= 0x01;
        // "a" with VIRTKEY is stored as 0x41. A key given as a number is left as it is.
        if (fromString && key >= u'a' && key <= u'z') key -= 32;  // virtual keys of letters are upper case
      }
      if (key > 0xFFFF) Fail(ev, "key code does not fit in 16 bits");
      table.push_back({flags, static_cast<uint16_t>(key), id});
    }
    if (table.empty()) Fail(open, "an accelerator table needs at least one entry");
    Bytes b;
    for (size_t i = 0; i < table.size(); ++i) {
      // Each entry takes 8 bytes, the last word being padding. The table has no count; the 0x80
      // flag on the last entry ends it.
      b.U16(table[i].flags | (i + 1 == table.size() ? 0x80 : 0));
      b.U16(table[i].key);
      b.U16(table[i].id);
      b.U16(0);
    }
    Add(Id(kRtAccelerator), std::move(name), lang, std::move(b.v), at);
  }

  void VersionNumbers(uint32_t& ms, uint32_t& ls) {
    uint16_t n[4] = {0, 0, 0, 0};
    n[0] = Word("version number");
    // Parts left out stay 0. "1,2,3,4" gives ms 0x00010002 and ls 0x00030004; "2" alone gives
    // 0x00020000 and 0.
    for (int i = 1; i < 4 && AcceptComma(); ++i) n[i] = Word("version number");
    ms = (static_cast<uint32_t>(n[0]) << 16) | n[1];
    ls = (static_cast<uint32_t>(n[2]) << 16) | n[3];
  }

  void Version(ResId name, const Token& at) {
    uint16_t lang = lang_;
    // The fixed part as 13 numbers, the first two preset. The statements below fill the others by
    // index, and those the script does not mention stay 0.
    uint32_t fixed[13] = {0xFEEF04BDu, 0x00010000u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (;;) {
      const Token& t = ts_.Peek();
      int field = -1;
      if (IsKw(t, "FILEVERSION")) {
        ts_.Next();
        VersionNumbers(fixed[2], fixed[3]);
        continue;
      }
      if (IsKw(t, "PRODUCTVERSION")) {
        ts_.Next();
        VersionNumbers(fixed[4], fixed[5]);
        continue;
      }
      if (IsKw(t, "LANGUAGE")) {
        ts_.Next();
        lang = Language();
        continue;
      }
      if (IsKw(t, "FILEFLAGSMASK")) field = 6;
      else if (IsKw(t, "FILEFLAGS")) field = 7;
      else if (IsKw(t, "FILEOS")) field = 8;
      else if (IsKw(t, "FILETYPE")) field = 9;
      else if (IsKw(t, "FILESUBTYPE")) field = 10;
      else break;
      ts_.Next();
      fixed[field] = Dword();
    }
    VersionNode root;
    root.key = u"VS_VERSION_INFO";
    for (uint32_t f : fixed) {
      // Written low byte first, whatever the host's byte order; the 13 numbers make a binary value
      // of 52 bytes.
      for (int k = 0; k < 4; ++k) root.binary.push_back(static_cast<uint8_t>(f >> (8 * k)));
    }
    root.where = Loc(at);
    root.children = VersionBlock(at, 0);

    Bytes b;
    PutVersionNode(b, root);
    // The texts again as WCHARs, for VerQueryValueW: magic, count, offsets, texts.
    std::vector<std::u32string> texts;
    // Must walk the tree in the order in which PutVersionNode writes it, so that text number n
    // here belongs to text node number n there.
    CollectTexts(root, texts);
    // Appended after the root block has been closed, so the root's length does not cover it and a
    // reader that goes by that length ends before it.
    b.Align4();
    b.U32(0x57434C50u);
    b.U32(static_cast<uint32_t>(texts.size()));
    uint32_t offset = 0;
    for (auto& t : texts) {
      b.U32(offset);
      // Offsets count 32-bit units from the start of the first text, and each text takes one more
      // for its NUL. For the texts "", "ab" and "c" they are 0, 1 and 4.
      offset += static_cast<uint32_t>(t.size() + 1);
    }
    for (auto& t : texts) {
      for (char32_t c : t) b.U32(c);
      b.U32(0);
    }
    Add(Id(kRtVersion), std::move(name), lang, std::move(b.v), at);
  }

  std::vector<VersionNode> VersionBlock(const Token& owner, int depth) {
    if (depth > kMaxVersionDepth) Fail(owner, "version blocks nest too deep");
    Token open = ts_.Peek();
    Begin();
    std::vector<VersionNode> nodes;
    while (!AtEnd(open)) {
      Token kw = ts_.Next();
      VersionNode n;
      n.where = Loc(kw);
      if (IsKw(kw, "BLOCK")) {
        n.key = String("the block's name");
        n.text = true;  // a block carries an empty text value
        n.children = VersionBlock(kw, depth + 1);
      } else if (IsKw(kw, "VALUE")) {
        n.key = String("the value's name");
        Comma();
        if (ts_.Peek().kind == Tok::String) {
          n.text = true;
          n.textValue = String("the value");
          // The NUL is part of the value and is counted in its length: "1.0" is stored as 4 units.
          n.textValue.push_back(u'\0');
          if (IsPunct(ts_.Peek(), ',')) Fail(ts_.Peek(), "a text value is a single string");
        } else {
          do {
            Value v = Expression();
            int bytes = v.isLong ? 4 : 2;
            // Stricter than Word: -1 without L is 0xFFFFFFFF and fails here. The list 0x409, 1200
            // gives the 4 bytes 09 04 B0 04.
            if (!v.isLong && v.v > 0xFFFF) Fail(kw, "value " + std::to_string(v.v) + " does not fit in 16 bits (add L for 32 bits)");
            for (int k = 0; k < bytes; ++k) n.binary.push_back(static_cast<uint8_t>(v.v >> (8 * k)));
          } while (AcceptComma());
        }
      } else {
        Fail(kw, "expected BLOCK or VALUE but found " + Describe(kw));
      }
      if (n.key.empty()) Fail(kw, "empty key");
      nodes.push_back(std::move(n));
    }
    return nodes;
  }

  // wLength, wValueLength, wType, key, padding, value, padding, children.
  static void PutVersionNode(Bytes& b, const VersionNode& n) {
    // The length at this position is written as 0 and filled in at the end, once the children are
    // there.
    size_t start = b.v.size();
    b.U16(0);
    b.U16(n.text ? static_cast<uint32_t>(n.textValue.size()) : static_cast<uint32_t>(n.binary.size()));
    b.U16(n.text ? 1 : 0);
    b.Str(n.key);
    b.Align4();
    if (n.text) {
      for (char16_t c : n.textValue) b.U16(c);
    } else {
      b.v.insert(b.v.end(), n.binary.begin(), n.binary.end());
    }
    for (auto& c : n.children) {
      // Padding goes in front of each child. It counts towards this node's length but not towards
      // the length of the child before it.
      b.Align4();
      PutVersionNode(b, c);
    }
    size_t len = b.v.size() - start;
    // Also covers the value length written above: a value too long for 16 bits makes the whole
    // node too long as well.
    if (len > 0xFFFF) throw Error(n.where, "version block is larger than 65535 bytes");
    b.Put16(start, static_cast<uint32_t>(len));
  }
  static void CollectTexts(const VersionNode& n, std::vector<std::u32string>& out) {
    if (n.text) {
      std::u16string t = n.textValue;
      if (!t.empty() && t.back() == u'\0') t.pop_back();
      // Blocks add an empty text here, so they take a place in the numbering just as values do.
      out.push_back(ToUtf32(t));
    }
    for (auto& c : n.children) CollectTexts(c, out);
  }

  // ---- the string table blocks, then the checks over all resources
  void Finish() {
    std::map<uint32_t, std::vector<const std::pair<const uint32_t, StringEntry>*>> blocks;
    for (auto& e : strings_) {
      uint16_t lang = static_cast<uint16_t>(e.first >> 16);
      uint16_t id = static_cast<uint16_t>(e.first);
      // Each block holds 16 strings and block numbers start at 1. Id 1000 is 62 * 16 + 8, so it
      // goes to slot 8 of block 63. The pointers stay good because strings_ is not changed any
      // more.
      blocks[(static_cast<uint32_t>(lang) << 16) | ((id >> 4) + 1u)].push_back(&e);
    }
    for (auto& [key, entries] : blocks) {
      std::u16string slot[16];
      // The entry with the lowest id in the block, as strings_ is walked in key order; it need not
      // be the first one in the script.
      Location first = entries.front()->second.where;
      for (auto* e : entries) {
        const std::u16string& text = e->second.text;
        if (text.size() > 0xFFFF) throw Error(e->second.where, "string is longer than 65535 UTF-16 units");
        slot[e->first & 15] = text;
      }
      Bytes b;
      plrc::Resource r;
      for (auto& s : slot) {
        // All 16 slots are written, with length 0 for ids that are not defined, because a reader
        // finds a string by stepping over the ones before it. The texts have no NUL.
        b.U16(static_cast<uint32_t>(s.size()));
        for (char16_t c : s) b.U16(c);
        r.strings.push_back(ToUtf32(s));
      }
      r.type = Id(kRtString);
      r.name = Id(static_cast<uint16_t>(key & 0xFFFF));
      r.lang = static_cast<uint16_t>(key >> 16);
      r.data = std::move(b.v);
      r.where = first;
      out_.resources.push_back(std::move(r));
    }

    auto& rs = out_.resources;
    // Sorting brings equal keys next to each other, so comparing neighbours finds duplicates.
    // Being stable, it keeps them in the order they were added, so the message names the earlier
    // one as the first.
    std::stable_sort(rs.begin(), rs.end(), [](const plrc::Resource& a, const plrc::Resource& b) {
      if (!(a.type == b.type)) return a.type < b.type;
      if (!(a.name == b.name)) return a.name < b.name;
      return a.lang < b.lang;
    });
    for (size_t i = 1; i < rs.size(); ++i) {
      const auto& a = rs[i - 1];
      const auto& b = rs[i];
      if (a.type == b.type && a.name == b.name && a.lang == b.lang)
        throw Error(b.where, "resource defined twice in the same language (first at " + a.where.file + ":" +
                                 std::to_string(a.where.line) + ")");
      if (rs[i].data.size() > 0xFFFFFFFFu) throw Error(rs[i].where, "resource too large");
    }
  }

  TokenStream& ts_;
  Output& out_;
  const FileReader& read_;
  uint16_t lang_ = kDefaultLang;
  uint16_t nextCursorId_ = 1;
  uint16_t nextIconId_ = 1;
  std::map<uint32_t, StringEntry> strings_;
};

}  // namespace

// The stream and the parser both write into out through references, so out is declared before them
// and outlives them. The main script comes first in the dependencies.
Output Compile(const std::string& path, const FileReader& read) {
  Output out;
  TokenStream ts(read, out.dependencies);
  ts.Open(path);
  Parser(ts, out, read).Run();
  return out;
}

}  // namespace plrc
