// Metafile bytes from outside, in memory or as a file: refused with a clear failure, or a
// metafile that plays into a small bitmap (at its own size and scaled) and renders as SVG.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/memory_folder.h"
#include "pl/automation_gdi.h"
#include "pl/gdi.h"
#include "pl/gdiprint.h"

namespace {

// The files of one process, in a folder of its own: runs of this target side by side (two
// fuzzers, or the corpus replayed by two test runs) would otherwise write one another's
// metafile between its writing and its reading.
struct Folder {
  std::string dir;
  Folder() {
    std::string tmpl = fuzzfiles::FolderBase() + "/metafile-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) __builtin_trap();
    dir = tmpl;
  }
  ~Folder() {
    for (const char* name : {"/input.emf", "/output.svg"}) ::unlink((dir + name).c_str());
    ::rmdir(dir.c_str());
  }
  std::wstring Wide(const char* leaf) const {
    std::string p = dir + leaf;
    return std::wstring(p.begin(), p.end());
  }
};

const Folder& Files() {
  static const Folder folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(size), data);

  // The file form holds the same bytes and is read with the same checks.
  static const std::wstring file = Files().Wide("/input.emf");
  const std::string path = Files().dir + "/input.emf";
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
    static const std::wstring svg = Files().Wide("/output.svg");
    pl::automation::WriteMetaFileSvg(emf, svg.c_str());
  }
  DeleteEnhMetaFile(emf);
  return 0;
}
