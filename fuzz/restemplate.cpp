// Feeds bytes to the template readers (pl/restemplate.h) and to VerQueryValueW. The first byte
// chooses the reader; the rest is the resource.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <pl/resource.h>
#include <pl/restemplate.h>
#include <pl/internal/resimage.h>

namespace {

void Version(const uint8_t* data, size_t size) {
  // VerQueryValueW trusts the block's length and the WCHAR texts the compiler appends: give it
  // a length that fits the bytes and an empty text area behind them.
  if (size < 2 || size > 0xFFFF) return;
  std::vector<uint8_t> block(data, data + size);
  block[0] = static_cast<uint8_t>(size & 0xFF);
  block[1] = static_cast<uint8_t>(size >> 8);
  while (block.size() % 4) block.push_back(0);
  const uint32_t tail[2] = {pl::resimage::kVersionWideMagic, 0};
  const auto* t = reinterpret_cast<const uint8_t*>(tail);
  block.insert(block.end(), t, t + sizeof tail);
  for (const wchar_t* path : {L"\\", L"\\VarFileInfo\\Translation", L"\\StringFileInfo\\040904b0\\FileVersion",
                              L"\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k\\l\\m\\n\\o\\p\\q\\r\\s\\t\\u\\v\\w\\x\\y\\z\\1\\2\\3\\4\\5\\6\\7"}) {
    LPVOID p = nullptr;
    UINT n = 0;
    if (VerQueryValueW(block.data(), path, &p, &n) && n) {
      volatile uint8_t sink = *static_cast<const uint8_t*>(p);
      (void)sink;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  std::string error;
  switch (data[0] % 3) {
    case 0: {
      pl::DialogTemplate d;
      pl::ParseDialogTemplate(body, n, d, &error);
      break;
    }
    case 1: {
      pl::MenuTemplate m;
      pl::ParseMenuTemplate(body, n, m, &error);
      break;
    }
    default:
      Version(body, n);
      break;
  }
  return 0;
}
