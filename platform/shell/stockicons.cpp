// The shell's stock icons, drawn by us with Cairo at the asked size: error (a red disc with a
// white cross), warning (a yellow triangle with a dark exclamation mark), information (a blue
// disc with a white "i") and help (a blue disc with a white question mark); the system's
// application icon is a small window (a white page under a blue title bar in a dark frame).
#include <cairo.h>

#include <cmath>
#include <cstring>

#include "../comctl/icon_internal.h"
#include "pl/shellapi.h"
#include "pl/user.h"

namespace {

// Works in a unit square, as the other drawing functions do; Render scales it to pixels. A disc of
// radius 0.47 at 75% brightness lies under one of radius 0.43 in the full colour, which leaves a
// darker rim 0.04 wide, about 1.3 pixels at size 32.
void Disc(cairo_t* cr, double r, double g, double b) {
  cairo_arc(cr, 0.5, 0.5, 0.47, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, r * 0.75, g * 0.75, b * 0.75);
  cairo_fill_preserve(cr);
  // The preserving fill keeps the first circle as the current path; without this the second arc
  // would be joined to it.
  cairo_new_path(cr);
  cairo_arc(cr, 0.5, 0.5, 0.43, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_fill(cr);
}

void DrawError(cairo_t* cr) {
  Disc(cr, 0.85, 0.21, 0.17);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 0.11);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 0.33, 0.33);
  cairo_line_to(cr, 0.67, 0.67);
  cairo_move_to(cr, 0.67, 0.33);
  cairo_line_to(cr, 0.33, 0.67);
  cairo_stroke(cr);
}

// Two filled triangles make the outline: the smaller, brighter one covers the middle of the darker
// one. The mark is a round-capped line with a separate dot below it.
void DrawWarning(cairo_t* cr) {
  cairo_move_to(cr, 0.5, 0.04);
  cairo_line_to(cr, 0.97, 0.92);
  cairo_line_to(cr, 0.03, 0.92);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.74, 0.56, 0.0);
  cairo_fill(cr);
  cairo_move_to(cr, 0.5, 0.13);
  cairo_line_to(cr, 0.9, 0.87);
  cairo_line_to(cr, 0.1, 0.87);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.98, 0.80, 0.10);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
  cairo_set_line_width(cr, 0.1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 0.5, 0.36);
  cairo_line_to(cr, 0.5, 0.6);
  cairo_stroke(cr);
  cairo_arc(cr, 0.5, 0.74, 0.06, 0, 2 * M_PI);
  cairo_fill(cr);
}

void DrawInfo(cairo_t* cr) {
  Disc(cr, 0.12, 0.44, 0.80);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_arc(cr, 0.5, 0.28, 0.065, 0, 2 * M_PI);
  cairo_fill(cr);
  // The stem runs from 0.44 to 0.56 across, so it is centred on 0.5 like the dot above it.
  cairo_rectangle(cr, 0.44, 0.41, 0.12, 0.36);
  cairo_fill(cr);
}

void DrawHelp(cairo_t* cr) {
  Disc(cr, 0.12, 0.44, 0.80);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 0.1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Angles grow clockwise on screen because y points down. The arc starts at the left of the hook,
  // goes over the top and ends at 54 degrees below the right side, near (0.58, 0.49); the next
  // line brings it back to the middle for the stem.
  cairo_arc(cr, 0.5, 0.38, 0.13, M_PI, 2.3 * M_PI);
  cairo_line_to(cr, 0.5, 0.6);
  cairo_stroke(cr);
  cairo_arc(cr, 0.5, 0.75, 0.06, 0, 2 * M_PI);
  cairo_fill(cr);
}

// The dark rectangle is painted first and the title bar and page cover all but 0.04 on each side
// of it, which remains as the frame.
void DrawApplication(cairo_t* cr) {
  cairo_rectangle(cr, 0.06, 0.12, 0.88, 0.76);
  cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
  cairo_fill(cr);
  cairo_rectangle(cr, 0.1, 0.16, 0.8, 0.16);
  cairo_set_source_rgb(cr, 0.12, 0.44, 0.80);
  cairo_fill(cr);
  cairo_rectangle(cr, 0.1, 0.32, 0.8, 0.52);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
}

bool Render(int picture, int size, pl::icons::Icon* out) {
  void (*draw)(cairo_t*) = nullptr;
  switch (picture) {
    case pl::icons::kPictureError: draw = &DrawError; break;
    case pl::icons::kPictureWarning: draw = &DrawWarning; break;
    case pl::icons::kPictureInfo: draw = &DrawInfo; break;
    case pl::icons::kPictureHelp: draw = &DrawHelp; break;
    case pl::icons::kPictureApplication: draw = &DrawApplication; break;
    default: break;
  }
  // An unknown picture or a size below 1 fails before anything is created, and out is left as it
  // was.
  if (!draw || size <= 0) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  cairo_t* cr = cairo_create(s);
  // After this the unit square covers the whole bitmap, so the same drawing code serves each size.
  cairo_scale(cr, size, size);
  draw(cr);
  cairo_destroy(cr);
  // Cairo requires a flush before the pixel memory is read directly.
  cairo_surface_flush(s);
  out->width = out->height = size;
  out->pargb.resize(static_cast<size_t>(size) * size);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // Rows are copied one at a time because Cairo's stride may be longer than size * 4 bytes. The
  // pixels stay in Cairo's format, 32 bits each with the colour premultiplied by alpha.
  for (int y = 0; y < size; ++y)
    std::memcpy(&out->pargb[static_cast<size_t>(y) * size], data + static_cast<size_t>(y) * stride,
                static_cast<size_t>(size) * 4);
  cairo_surface_destroy(s);
  return true;
}

int PictureOf(SHSTOCKICONID id) {
  switch (id) {
    case SIID_ERROR: return pl::icons::kPictureError;
    case SIID_WARNING: return pl::icons::kPictureWarning;
    case SIID_INFO: return pl::icons::kPictureInfo;
    case SIID_HELP: return pl::icons::kPictureHelp;
  }
  return 0;
}

// Where the real system keeps these pictures, for SHGSI_ICONLOCATION.
constexpr wchar_t kLocation[] = L"C:\\Windows\\System32\\imageres.dll";

}  // namespace

// Gives code outside this unnamed namespace access to Render. The application picture is reached
// this way only, as PictureOf does not return it.
bool pl::icons::RenderSystemIcon(int picture, int size, Icon* out) { return Render(picture, size, out); }

HRESULT SHGetStockIconInfo(SHSTOCKICONID siid, UINT flags, SHSTOCKICONINFO* info) {
  if (!info || info->cbSize != sizeof(SHSTOCKICONINFO)) return E_INVALIDARG;
  // Identifiers without a drawing are refused here, before any field of info is written.
  if (siid != SIID_ERROR && siid != SIID_WARNING && siid != SIID_INFO && siid != SIID_HELP) return E_INVALIDARG;
  info->hIcon = nullptr;
  info->iSysImageIndex = -1;
  info->iIcon = 0;
  info->szPath[0] = 0;
  if (flags & SHGSI_SYSICONINDEX) info->iSysImageIndex = static_cast<int>(siid);
  // The location request has no bit of its own to test (SHGSI_ICONLOCATION is zero), so it is
  // taken to be meant when neither an icon nor an index is asked for.
  if (!(flags & (SHGSI_ICON | SHGSI_SYSICONINDEX))) {
    static_assert(sizeof kLocation / sizeof kLocation[0] <= MAX_PATH);
    std::memcpy(info->szPath, kLocation, sizeof kLocation);
    // By Windows convention a negative icon number names a resource identifier instead of a
    // position in the file.
    info->iIcon = -static_cast<int>(siid);
  }
  if (flags & SHGSI_ICON) {
    bool small = (flags & SHGSI_SMALLICON) != 0;
    // The width metric serves for both sides, since Render draws squares.
    int size = GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
    pl::icons::Icon icon;
    if (!Render(PictureOf(siid), size, &icon)) return E_FAIL;
    info->hIcon = pl::icons::Register(icon);
    if (!info->hIcon) return E_OUTOFMEMORY;
  }
  return S_OK;
}
