// VerQueryValueW over a version resource.
//
// The resource is the VS_VERSIONINFO block as Windows lays it out (UTF-16 keys and texts), of
// the root's wLength bytes, followed (at the next multiple of 4) by the same texts as WCHARs,
// which the resource compiler writes: the magic kVersionWideMagic, the number n of text nodes,
// n offsets in WCHARs from the start of the texts, then the n NUL-terminated texts. The text
// nodes (wType 1, blocks included) are numbered in pre-order. VerQueryValueW hands out those
// WCHAR texts, so that string values are ordinary wide strings here.
#include <cstring>
#include <string>

#include "pl/internal/resimage.h"
#include "pl/resource.h"
#include "utf16_read.h"

namespace {

using pl::res::Get16;
using pl::res::Get32;

constexpr int kMaxDepth = 32;

size_t Align4(size_t v) { return (v + 3) & ~size_t{3}; }

// One node of the block: offsets from the root.
struct Node {
  size_t start = 0, end = 0;  // [start, end)
  uint16_t valueLength = 0, type = 0;
  std::wstring key;
  size_t value = 0;     // offset of the value
  size_t children = 0;  // offset of the first child
};

bool ReadNode(const uint8_t* root, size_t start, size_t limit, Node& n) {
  if (start + 6 > limit) return false;
  uint16_t length = Get16(root + start);
  if (length < 6 || start + length > limit) return false;
  n.start = start;
  n.end = start + length;
  n.valueLength = Get16(root + start + 2);
  n.type = Get16(root + start + 4);
  const uint8_t* after = pl::res::ReadSz(root + start + 6, root + n.end, n.key);
  if (!after) return false;
  n.value = Align4(static_cast<size_t>(after - root));
  size_t bytes = n.type == 1 ? size_t{n.valueLength} * 2 : n.valueLength;
  if (n.value + bytes > n.end) {
    if (bytes != 0) return false;
    n.value = n.end;
  }
  n.children = Align4(n.value + bytes);
  return true;
}

bool KeyEquals(const std::wstring& key, const wchar_t* b, size_t n) {
  if (key.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    wchar_t x = key[i], y = b[i];
    if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - 32);
    if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Number of text nodes in the subtree of `n` (itself included); -1 when it is malformed.
long CountTexts(const uint8_t* root, const Node& n, int depth) {
  if (depth > kMaxDepth) return -1;
  long count = n.type == 1 ? 1 : 0;
  for (size_t at = n.children; at < n.end;) {
    Node c;
    if (!ReadNode(root, at, n.end, c)) return -1;
    long sub = CountTexts(root, c, depth + 1);
    if (sub < 0) return -1;
    count += sub;
    at = Align4(c.end);
  }
  return count;
}

}  // namespace

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  if (!block || !subBlock || !buffer || !length) return FALSE;
  const auto* root = static_cast<const uint8_t*>(block);
  size_t rootLength = Get16(root);
  Node node;
  if (!ReadNode(root, 0, rootLength, node)) return FALSE;
  long ordinal = 0;  // text nodes before `node` in pre-order
  int depth = 0;
  for (const wchar_t* p = subBlock; *p;) {
    if (*p == L'\\') {
      ++p;
      continue;
    }
    const wchar_t* e = p;
    while (*e && *e != L'\\') ++e;
    if (++depth > kMaxDepth) return FALSE;
    long before = ordinal + (node.type == 1 ? 1 : 0);
    bool found = false;
    for (size_t at = node.children; at < node.end;) {
      Node c;
      if (!ReadNode(root, at, node.end, c)) return FALSE;
      if (KeyEquals(c.key, p, static_cast<size_t>(e - p))) {
        node = c;
        ordinal = before;
        found = true;
        break;
      }
      long sub = CountTexts(root, c, depth);
      if (sub < 0) return FALSE;
      before += sub;
      at = Align4(c.end);
    }
    if (!found) return FALSE;
    p = e;
  }

  if (node.type != 1) {
    if (node.valueLength == 0) return FALSE;
    *buffer = const_cast<uint8_t*>(root + node.value);
    *length = node.valueLength;
    return TRUE;
  }
  // A text: the WCHAR copy after the block.
  const uint8_t* wide = root + Align4(rootLength);
  if (Get32(wide) != pl::resimage::kVersionWideMagic) return FALSE;
  uint32_t count = Get32(wide + 4);
  if (ordinal < 0 || static_cast<uint32_t>(ordinal) >= count) return FALSE;
  uint32_t offset = Get32(wide + 8 + 4 * static_cast<size_t>(ordinal));
  const auto* text = reinterpret_cast<const wchar_t*>(wide + 8 + 4 * size_t{count}) + offset;
  *buffer = const_cast<wchar_t*>(text);
  *length = node.valueLength ? static_cast<UINT>(std::wcslen(text) + 1) : 0;
  return TRUE;
}
