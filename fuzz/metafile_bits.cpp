// Metafile bytes from outside, in memory or as a file: refused with a clear failure, or a
// metafile that plays into a small bitmap (at its own size and scaled) and renders as SVG.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pl/automation_gdi.h"
#include "pl/gdi.h"
#include "pl/gdiprint.h"

namespace {
std::wstring TempName(const wchar_t* leaf) {
  const char* dir = std::getenv("TMPDIR");
  std::string d = dir && *dir ? dir : "/tmp";
  return std::wstring(d.begin(), d.end()) + L"/" + leaf;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(size), data);

  // The file form holds the same bytes and is read with the same checks.
  static const std::wstring file = TempName(L"metafile_bits_fuzz.emf");
  std::string path(file.begin(), file.end());
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    HENHMETAFILE fromFile = GetEnhMetaFileW(file.c_str());
    if ((fromFile != nullptr) != (emf != nullptr)) __builtin_trap();
    if (fromFile) DeleteEnhMetaFile(fromFile);
  }
  if (!emf) return 0;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(32, 24, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT same{0, 0, 32, 24};
  PlayEnhMetaFile(dc, emf, &same);
  RECT scaled{2, 3, 19, 40};
  PlayEnhMetaFile(dc, emf, &scaled);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ENHMETAHEADER h{};
  GetEnhMetaFileHeader(emf, sizeof h, &h);
  if (int64_t{h.szlDevice.cx} * h.szlDevice.cy <= 256 * 256) {
    static const std::wstring svg = TempName(L"metafile_bits_fuzz.svg");
    pl::automation::WriteMetaFileSvg(emf, svg.c_str());
  }
  DeleteEnhMetaFile(emf);
  return 0;
}
