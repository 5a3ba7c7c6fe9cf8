// Mapping modes: window and viewport extents, the fixed metric and English modes, and the point
// conversions. MM_TEXT maps one logical unit to one pixel; the fixed modes map their unit at the
// device's DPI (an inch is 254 MM_LOMETRIC, 2540 MM_HIMETRIC, 100 MM_LOENGLISH, 1000 MM_HIENGLISH
// and 1440 MM_TWIPS units) with y growing upwards; MM_ISOTROPIC shrinks the viewport extent on the
// axis that would scale more, so that a unit is as long on both axes; MM_ANISOTROPIC keeps the
// extents as set.
#include <cstdlib>

#include "gdi_internal.h"

namespace pl::gdi {

int64_t MapRound(int64_t num, int64_t den) {
  if (den == 0) return 0;
  if (den < 0) num = -num, den = -den;
  // Halves round away from zero.
  return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

int DeviceLengthX(const DC* dc, int length) {
  const DCState& s = dc->state;
  if (s.windowExt.cx == s.viewportExt.cx) return length;
  return static_cast<int>(std::llabs(MapRound(int64_t{length} * s.viewportExt.cx, s.windowExt.cx)));
}

int DeviceLengthY(const DC* dc, int length) {
  const DCState& s = dc->state;
  if (s.windowExt.cy == s.viewportExt.cy) return length;
  return static_cast<int>(std::llabs(MapRound(int64_t{length} * s.viewportExt.cy, s.windowExt.cy)));
}

int LogicalLengthX(const DC* dc, int length) {
  const DCState& s = dc->state;
  if (s.windowExt.cx == s.viewportExt.cx) return length;
  return static_cast<int>(std::llabs(MapRound(int64_t{length} * s.windowExt.cx, s.viewportExt.cx)));
}

int LogicalLengthY(const DC* dc, int length) {
  const DCState& s = dc->state;
  if (s.windowExt.cy == s.viewportExt.cy) return length;
  return static_cast<int>(std::llabs(MapRound(int64_t{length} * s.windowExt.cy, s.viewportExt.cy)));
}

namespace {

void FixedExtents(HDC handle, DCState& s, int unitsPerInch) {
  int dpiX = GetDeviceCaps(handle, LOGPIXELSX), dpiY = GetDeviceCaps(handle, LOGPIXELSY);
  s.windowExt = SIZE{unitsPerInch, unitsPerInch};
  s.viewportExt = SIZE{dpiX, -dpiY};
}

void AdjustIsotropic(DCState& s) {
  if (s.mapMode != MM_ISOTROPIC || !s.windowExt.cx || !s.windowExt.cy) return;
  int64_t wx = std::llabs(s.windowExt.cx), wy = std::llabs(s.windowExt.cy);
  int64_t vx = std::llabs(s.viewportExt.cx), vy = std::llabs(s.viewportExt.cy);
  int sx = s.viewportExt.cx < 0 ? -1 : 1, sy = s.viewportExt.cy < 0 ? -1 : 1;
  // Compare vx / wx with vy / wy; the larger scale is brought down to the smaller one.
  if (vx * wy > vy * wx)
    s.viewportExt.cx = static_cast<LONG>(sx * MapRound(wx * vy, wy));
  else if (vx * wy < vy * wx)
    s.viewportExt.cy = static_cast<LONG>(sy * MapRound(wy * vx, wx));
}

}  // namespace
}  // namespace pl::gdi

using namespace pl::gdi;

#define PL_DC_OR(fail)     \
  Lock lock;               \
  DC* dc = FindDC(handle); \
  if (!dc) return fail

int SetMapMode(HDC handle, int mode) {
  PL_DC_OR(0);
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  DCState& s = dc->state;
  if (dc->recorder) Record(dc, MetaOp::MapMode, {mode});
  int old = s.mapMode;
  s.mapMode = mode;
  switch (mode) {
    case MM_TEXT:
      s.windowExt = SIZE{1, 1};
      s.viewportExt = SIZE{1, 1};
      break;
    case MM_LOMETRIC: FixedExtents(handle, s, 254); break;
    case MM_HIMETRIC: FixedExtents(handle, s, 2540); break;
    case MM_LOENGLISH: FixedExtents(handle, s, 100); break;
    case MM_HIENGLISH: FixedExtents(handle, s, 1000); break;
    case MM_TWIPS: FixedExtents(handle, s, 1440); break;
    case MM_ISOTROPIC:
      // Entering from another mode keeps the extents of MM_LOMETRIC, as GDI does.
      if (old != MM_ISOTROPIC && old != MM_ANISOTROPIC) FixedExtents(handle, s, 254);
      AdjustIsotropic(s);
      break;
    case MM_ANISOTROPIC:
      break;
  }
  return old;
}

int GetMapMode(HDC handle) {
  PL_DC_OR(0);
  return dc->state.mapMode;
}

BOOL SetWindowExtEx(HDC handle, int x, int y, LPSIZE old) {
  PL_DC_OR(FALSE);
  DCState& s = dc->state;
  if (old) *old = s.windowExt;
  if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return TRUE;  // ignored
  if (x == 0 || y == 0) return FALSE;
  if (dc->recorder) Record(dc, MetaOp::WindowExt, {x, y});
  s.windowExt = SIZE{x, y};
  AdjustIsotropic(s);
  return TRUE;
}

BOOL SetViewportExtEx(HDC handle, int x, int y, LPSIZE old) {
  PL_DC_OR(FALSE);
  DCState& s = dc->state;
  if (old) *old = s.viewportExt;
  if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return TRUE;  // ignored
  if (x == 0 || y == 0) return FALSE;
  if (dc->recorder) Record(dc, MetaOp::ViewportExt, {x, y});
  s.viewportExt = SIZE{x, y};
  AdjustIsotropic(s);
  return TRUE;
}

BOOL GetWindowExtEx(HDC handle, LPSIZE ext) {
  PL_DC_OR(FALSE);
  if (!ext) return FALSE;
  *ext = dc->state.windowExt;
  return TRUE;
}

BOOL GetViewportExtEx(HDC handle, LPSIZE ext) {
  PL_DC_OR(FALSE);
  if (!ext) return FALSE;
  *ext = dc->state.viewportExt;
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC handle, int dx, int dy, LPPOINT old) {
  PL_DC_OR(FALSE);
  if (old) *old = dc->state.viewportOrg;
  if (dc->recorder) Record(dc, MetaOp::OffsetViewportOrg, {dx, dy});
  // Kept at the coordinate range's ends rather than wrapping round.
  dc->state.viewportOrg.x = SaturatedCoordinate(int64_t{dc->state.viewportOrg.x} + dx);
  dc->state.viewportOrg.y = SaturatedCoordinate(int64_t{dc->state.viewportOrg.y} + dy);
  return TRUE;
}

BOOL OffsetWindowOrgEx(HDC handle, int dx, int dy, LPPOINT old) {
  PL_DC_OR(FALSE);
  if (old) *old = dc->state.windowOrg;
  if (dc->recorder) Record(dc, MetaOp::OffsetWindowOrg, {dx, dy});
  dc->state.windowOrg.x = SaturatedCoordinate(int64_t{dc->state.windowOrg.x} + dx);
  dc->state.windowOrg.y = SaturatedCoordinate(int64_t{dc->state.windowOrg.y} + dy);
  return TRUE;
}

BOOL LPtoDP(HDC handle, LPPOINT pts, int count) {
  PL_DC_OR(FALSE);
  if (!pts || count < 0) return FALSE;
  for (int i = 0; i < count; ++i) pts[i] = ToDevice(dc, pts[i].x, pts[i].y);
  return TRUE;
}

BOOL DPtoLP(HDC handle, LPPOINT pts, int count) {
  PL_DC_OR(FALSE);
  if (!pts || count < 0) return FALSE;
  for (int i = 0; i < count; ++i) pts[i] = ToLogical(dc, pts[i].x, pts[i].y);
  return TRUE;
}
