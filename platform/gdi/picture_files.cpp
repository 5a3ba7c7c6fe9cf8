// Pictures of metafiles for the automation: pixels, PNG, SVG and PDF files (Cairo).
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <cstdio>
#include <string>

#include "gdi_internal.h"
#include "picture_files.h"
#include "vector.h"
#include "pl/automation_gdi.h"
#include "pl/capture.h"

namespace pl::gdi {

// Renders a recorded metafile to a pixel surface or to a PNG, SVG or PDF file. Pixels and PNG
// replay the records into a memory bitmap, while SVG and PDF replay them as vector drawing on a
// Cairo surface. Both routes first copy the picture under the lock and then draw from that copy.
// Files are written under a temporary name beside the target and renamed only once complete. The
// path and rename helpers at the top also serve the print jobs.
bool Utf8Path(const wchar_t* path, std::string* out) {
  out->clear();
  if (!path || !*path) return false;
  for (const wchar_t* p = path; *p; ++p) {
    uint32_t c = static_cast<uint32_t>(*p);
    // Each wchar_t is taken as one whole code point, so surrogates are refused even when they come
    // in pairs.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (c >> 6)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // The euro sign U+20AC shows the three-byte split: 0x20AC >> 12 is 2, giving E2, then the
      // next six bits give 82 and the last six AC.
      out->push_back(static_cast<char>(0xE0 | (c >> 12)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (c >> 18)));
      out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

// The caller owns the returned image and must destroy it. s.pixels must hold width * height * 3
// bytes.
cairo_surface_t* CairoImage(const pl::Surface& s) {
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, s.width, s.height);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return nullptr;
  }
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < s.height; ++y) {
    // Cairo's rows are stride bytes apart and may be padded, while the source rows are packed.
    // Source bytes 12 34 56 become the word 0x00123456.
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    const uint8_t* src = s.pixels.data() + static_cast<size_t>(y) * s.width * 3;
    for (int x = 0; x < s.width; ++x)
      row[x] = (uint32_t{src[x * 3]} << 16) | (uint32_t{src[x * 3 + 1]} << 8) | src[x * 3 + 2];
  }
  // Cairo must be told that the pixels were changed directly, or it may go on using what it
  // cached.
  cairo_surface_mark_dirty(img);
  return img;
}

// Staying in the same folder keeps the later rename within one file system, where no copying is
// needed.
std::wstring TempBeside(const std::wstring& path) { return path + L".part"; }

// On failure the temporary file is removed and the message names the target, not the temporary.
// error may be null, which is how EndDoc calls it.
bool RenameInto(const std::wstring& temp, const std::wstring& path, std::wstring* error) {
  std::string from, to;
  if (!Utf8Path(temp.c_str(), &from) || !Utf8Path(path.c_str(), &to) || std::rename(from.c_str(), to.c_str()) != 0) {
    if (!from.empty()) std::remove(from.c_str());
    if (error) *error = L"cannot write " + path;
    return false;
  }
  return true;
}

void RemoveFile(const std::wstring& path) {
  std::string p;
  if (Utf8Path(path.c_str(), &p)) std::remove(p.c_str());
}

}  // namespace pl::gdi

using namespace pl::gdi;

namespace pl::automation {

namespace {
bool Picture(const void* metafile, pl::Surface* out, MetaPicture* pic, std::wstring* error) {
  {
    Lock lock;
    const MetaPicture* p = FindPicture(metafile);
    if (!p) {
      if (error) *error = L"not a metafile";
      return false;
    }
    *pic = *p;
  }
  if (pic->device.cx <= 0 || pic->device.cy <= 0) {
    if (error) *error = L"the metafile's picture is empty";
    return false;
  }
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(pic->device.cx, pic->device.cy, 1, 32, nullptr);
  if (!bmp) {
    DeleteDC(mem);
    if (error) *error = L"the metafile's picture is too large";
    return false;
  }
  HGDIOBJ old = SelectObject(mem, bmp);
  // A bitmap created without initial bits has undefined contents, so whatever the records leave
  // untouched must be made white first.
  PatBlt(mem, 0, 0, pic->device.cx, pic->device.cy, WHITENESS);
  PlayRecords(mem, pic->records, 0, 0);
  pl::CopyDCPixels(mem, out);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  return true;
}

bool WriteVector(const void* metafile, const wchar_t* path, bool pdf, std::wstring* error) {
  MetaPicture pic;
  {
    Lock lock;
    const MetaPicture* p = FindPicture(metafile);
    if (!p) {
      if (error) *error = L"not a metafile";
      return false;
    }
    pic = *p;
  }
  if (pic.device.cx <= 0 || pic.device.cy <= 0) {
    if (error) *error = L"the metafile's picture is empty";
    return false;
  }
  if (!path) return false;
  std::wstring temp = TempBeside(path);
  std::string file;
  if (!Utf8Path(temp.c_str(), &file)) {
    if (error) *error = L"the file name is not valid text";
    return false;
  }
  // The frame's size in points (0.01 mm units); without one, the pixels at the device's DPI.
  // (in doubles: a damaged frame may span more than an int holds)
  double wpt = (static_cast<double>(pic.frame.right) - pic.frame.left) / 100.0 / 25.4 * 72.0;
  // A frame 29700 units high is 297 mm, and 297 / 25.4 * 72 gives about 841.9 pt.
  double hpt = (static_cast<double>(pic.frame.bottom) - pic.frame.top) / 100.0 / 25.4 * 72.0;
  // One missing side discards both, so the two always come from the same source. 800 pixels at 96
  // DPI give 600 pt.
  if (wpt <= 0 || hpt <= 0) wpt = pic.device.cx * 72.0 / pic.dpiX, hpt = pic.device.cy * 72.0 / pic.dpiY;
  // The page is bounded before Cairo sees it: what Cairo cannot draw as vectors it draws as an
  // image of the page at its fallback resolution, which for a damaged frame of a few bytes
  // (kilometres wide) would take gigabytes. A page is at most what a PDF page may be on a side
  // (14400 pt), and its fallback image at most as many pixels as a bitmap may have.
  constexpr double kMaxSide = 14400.0, kFallbackPpi = 300.0, kMaxFallbackPixels = 67108864.0;
  // The negated test also refuses NaN and infinity. For large squares the pixel test is the
  // tighter one: about 1966 pt a side is 8192 pixels at 300 ppi, and 8192 * 8192 is the limit.
  if (!(wpt <= kMaxSide && hpt <= kMaxSide) ||
      (wpt / 72.0 * kFallbackPpi) * (hpt / 72.0 * kFallbackPpi) > kMaxFallbackPixels) {
    if (error) *error = L"the metafile's picture is too large";
    return false;
  }
  cairo_surface_t* out = pdf ? cairo_pdf_surface_create(file.c_str(), wpt, hpt)
                             : cairo_svg_surface_create(file.c_str(), wpt, hpt);
  cairo_surface_set_fallback_resolution(out, kFallbackPpi, kFallbackPpi);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    if (error) *error = L"cannot write " + std::wstring(path);
    return false;
  }
  // The records as vector drawing on white, the device's pixels scaled to the frame.
  cairo_t* cr = cairo_create(out);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, wpt / pic.device.cx, hpt / pic.device.cy);
  PlayRecordsVector(cr, pic.records, pic.device, pic.dpiX, pic.dpiY);
  cairo_destroy(cr);
  // Finishing writes the rest of the file, so an error such as a full disk may show only now. The
  // status is therefore read after it and before the surface is destroyed.
  cairo_surface_finish(out);
  bool ok = cairo_surface_status(out) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(out);
  if (!ok) {
    RemoveFile(temp);
    if (error) *error = L"cannot write " + std::wstring(path);
    return false;
  }
  return RenameInto(temp, path, error);
}
}  // namespace

bool RenderMetaFile(const void* metafile, Surface* out, std::wstring* error) {
  MetaPicture pic;
  return out && Picture(metafile, out, &pic, error);
}

bool WriteMetaFilePng(const void* metafile, const wchar_t* path, std::wstring* error) {
  pl::Surface s;
  MetaPicture pic;
  if (!path || !Picture(metafile, &s, &pic, error)) return false;
  std::wstring temp = TempBeside(path);
  if (!pl::WriteSurfacePng(s, temp.c_str(), error)) {
    RemoveFile(temp);
    return false;
  }
  return RenameInto(temp, path, error);
}

bool WriteMetaFileSvg(const void* metafile, const wchar_t* path, std::wstring* error) {
  return WriteVector(metafile, path, false, error);
}

bool WriteMetaFilePdf(const void* metafile, const wchar_t* path, std::wstring* error) {
  return WriteVector(metafile, path, true, error);
}

}  // namespace pl::automation
