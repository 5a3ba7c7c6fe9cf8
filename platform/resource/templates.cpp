// ParseDialogTemplate and ParseMenuTemplate: read-only views of the templates in resources.
#include <string>

#include "pl/restemplate.h"
#include "utf16_read.h"

namespace {

using pl::res::Get16;
using pl::res::Get32;

constexpr DWORD kDsSetFont = 0x40;
constexpr WORD kMfPopup = 0x0010, kMfEnd = 0x0080, kMfSeparator = 0x0800;
constexpr int kMaxMenuDepth = 32;

// A reader over the template's bytes; the first failure sticks with its message.
class Reader {
 public:
  // A null `data` gives an empty range whatever `size` says, so the first read fails without
  // touching memory.
  Reader(const void* data, size_t size)
      : begin_(static_cast<const uint8_t*>(data)), p_(begin_), end_(begin_ + (data ? size : 0)) {}

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  // Returns false so that a caller can record the failure and return in one expression. The reads
  // check the length before they move p_, so the offset is where the missing part should begin.
  bool Fail(const std::string& why) {
    if (error_.empty()) error_ = why + " at offset " + std::to_string(p_ - begin_);
    return false;
  }
  bool Word(WORD& v, const char* what) {
    if (left() < 2) return Fail(std::string("template ends inside ") + what);
    v = Get16(p_);
    p_ += 2;
    return true;
  }
  bool Dword(DWORD& v, const char* what) {
    if (left() < 4) return Fail(std::string("template ends inside ") + what);
    v = Get32(p_);
    p_ += 4;
    return true;
  }
  bool Short(SHORT& v, const char* what) {
    WORD w;
    if (!Word(w, what)) return false;
    v = static_cast<SHORT>(w);
    return true;
  }
  bool Byte(BYTE& v, const char* what) {
    if (left() < 1) return Fail(std::string("template ends inside ") + what);
    v = *p_++;
    return true;
  }
  bool Text(std::wstring& out, const char* what) {
    const uint8_t* after = pl::res::ReadSz(p_, end_, out);
    if (!after) return Fail(std::string("unterminated ") + what);
    p_ = after;
    return true;
  }
  // A name is either the marker 0xFFFF and a 16-bit ordinal, or a terminated text: the bytes FF FF
  // 80 00 give ordinal 0x80, and a lone zero word gives an empty text.
  bool Name(pl::TemplateName& out, const char* what) {
    out = pl::TemplateName{};
    if (left() >= 2 && Get16(p_) == 0xFFFF) {
      p_ += 2;
      out.isOrdinal = true;
      return Word(out.ordinal, what);
    }
    return Text(out.text, what);
  }
  bool Bytes(std::vector<BYTE>& out, size_t n, const char* what) {
    if (left() < n) return Fail(std::string("template ends inside ") + what);
    out.assign(p_, p_ + n);
    p_ += n;
    return true;
  }
  // Moves to the next multiple of 4 from the template's start (may reach the end).
  bool Align4(const char* what) {
    size_t off = static_cast<size_t>(p_ - begin_);
    // The outer % 4 turns a pad of 4 into 0: offset 30 needs 2 bytes, offset 32 none.
    size_t pad = (4 - off % 4) % 4;
    if (left() < pad) return Fail(std::string("template ends before ") + what);
    p_ += pad;
    return true;
  }
  bool Skip(size_t n, const char* what) {
    if (left() < n) return Fail(std::string("template ends before ") + what);
    p_ += n;
    return true;
  }

 private:
  const uint8_t* begin_;
  const uint8_t* p_;
  const uint8_t* end_;
  std::string error_;
};

bool Done(Reader& r, bool ok, std::string* error) {
  if (!ok && error) *error = r.ok() ? "malformed template" : r.error();
  return ok;
}

// Reads one list of items up to the one marked kMfEnd, and calls itself for a popup, whose own
// list directly follows its text. Data that runs out before such a mark is a failure. The depth
// limit bounds the recursion.
bool MenuItems(Reader& r, std::vector<pl::MenuItemTemplate>& items, int depth) {
  if (depth > kMaxMenuDepth) return r.Fail("menus nest deeper than 32 levels");
  for (;;) {
    pl::MenuItemTemplate item;
    WORD option;
    if (!r.Word(option, "a menu item")) return false;
    // kMfEnd belongs to the layout of the list and not to the item, so it is kept out of the
    // flags.
    item.flags = static_cast<WORD>(option & ~kMfEnd);
    item.popup = (option & kMfPopup) != 0;
    if (!item.popup && !r.Word(item.id, "a menu item id")) return false;
    if (!r.Text(item.text, "menu item text")) return false;
    if (item.popup) {
      if (!MenuItems(r, item.items, depth + 1)) return false;
    } else {
      item.separator = (option & kMfSeparator) != 0 || (item.id == 0 && item.text.empty());
    }
    items.push_back(std::move(item));
    // `option` is this item's own word: after a popup the list ends only if the popup itself was
    // marked, whatever mark ended its nested list.
    if (option & kMfEnd) return true;
  }
}

}  // namespace

namespace pl {

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out, std::string* error) {
  out = DialogTemplate{};
  Reader r(data, size);
  WORD version = 0, signature = 0, count = 0;
  bool ok = r.Word(version, "the header") && r.Word(signature, "the header");
  // Checked before the other fields are read, because their order and sizes hold only for the
  // extended form.
  if (ok && (version != 1 || signature != 0xFFFF)) ok = r.Fail("not an extended dialog template");
  ok = ok && r.Dword(out.helpId, "the header") && r.Dword(out.exStyle, "the header") &&
       r.Dword(out.style, "the header") && r.Word(count, "the header") && r.Short(out.x, "the header") &&
       r.Short(out.y, "the header") && r.Short(out.cx, "the header") && r.Short(out.cy, "the header") &&
       r.Name(out.menu, "the menu name") && r.Name(out.windowClass, "the class name") &&
       r.Text(out.title, "the title");
  // These fields are present only when the style bit is set; reading them without it would consume
  // the bytes of the first item.
  if (ok && (out.style & kDsSetFont)) {
    out.hasFont = true;
    ok = r.Word(out.pointSize, "the font") && r.Word(out.weight, "the font") && r.Byte(out.italic, "the font") &&
         r.Byte(out.charset, "the font") && r.Text(out.typeface, "the typeface");
  }
  // An item takes at least 30 bytes: check the count before making room for it.
  if (ok && size_t{count} * 30 > r.left() + 3) ok = r.Fail("more dialog items than the template can hold");
  if (ok) out.items.reserve(count);
  for (WORD i = 0; ok && i < count; ++i) {
    DialogItemTemplate item;
    WORD extra = 0;
    // Texts and creation data can end off a multiple of 4, so the padding is skipped before each
    // item, the first included.
    ok = r.Align4("a dialog item") && r.Dword(item.helpId, "a dialog item") && r.Dword(item.exStyle, "a dialog item") &&
         r.Dword(item.style, "a dialog item") && r.Short(item.x, "a dialog item") && r.Short(item.y, "a dialog item") &&
         r.Short(item.cx, "a dialog item") && r.Short(item.cy, "a dialog item") && r.Dword(item.id, "a dialog item") &&
         r.Name(item.windowClass, "an item's class") && r.Name(item.title, "an item's title") &&
         r.Word(extra, "an item's creation data") && r.Bytes(item.creationData, extra, "an item's creation data");
    if (ok) out.items.push_back(std::move(item));
  }
  // On failure the caller gets an empty template, not the part read so far.
  if (!ok) out = DialogTemplate{};
  return Done(r, ok, error);
}

bool ParseMenuTemplate(const void* data, size_t size, MenuTemplate& out, std::string* error) {
  out = MenuTemplate{};
  Reader r(data, size);
  WORD version = 0, offset = 0;
  bool ok = r.Word(version, "the menu header") && r.Word(offset, "the menu header");
  if (ok && version != 0) ok = r.Fail(version == 1 ? "extended menu templates are not supported" : "not a menu template");
  // `offset` counts the bytes between the header and the first item.
  ok = ok && r.Skip(offset, "the first menu item");
  // No bytes after the skipped ones means an empty menu; MenuItems would fail there, as it needs
  // at least one item.
  if (ok && r.left() > 0) ok = MenuItems(r, out.items, 0);
  if (!ok) out = MenuTemplate{};
  return Done(r, ok, error);
}

}  // namespace pl
