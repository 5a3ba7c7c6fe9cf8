// Metafiles: recording DCs, the records' replay and byte form, enhanced metafiles and
// Windows metafiles made from them.
//
// A metafile DC draws nothing: each GDI call made on it is kept as a record (objects selected
// are kept by value, blit sources by their pixels), and playing the metafile makes the same
// calls on the target DC, starting from a DC's default state and undoing every state change
// afterwards. Played into a rectangle of the recorded size the picture is pixel for pixel what
// the calls draw directly; into another size the calls are made through a mapping scaled to
// the rectangle (shapes, pens and text drawn at that size, not stretched pixels).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "gdi_internal.h"
#include "metafile.h"
#include "picture_files.h"
#include "pl/gdiprint.h"
#include "pl/kernel.h"

namespace pl::gdi {

// Appends one call to the DC's record list and does nothing for a DC without a recorder. The
// numbers carry no names: Player::Play finds them by position, so the order here and the order
// read there must change together. SetMapMode, for example, records {mode}, which comes back as
// number 0.
void Record(DC* dc, MetaOp op, std::vector<int32_t> ints, std::wstring text, std::vector<uint8_t> blob) {
  if (!dc || !dc->recorder) return;
  dc->recorder->records.push_back(MetaRecord{op, std::move(ints), std::move(text), std::move(blob)});
}

// Writes a brush by value as six numbers (style, colour, hatch, pattern width, height, mono flag)
// and appends its pixels to the blob. Player::MakeBrush reads the same six, and the region records
// step over exactly six to reach what follows, so a seventh number would shift them.
void AppendBrush(std::vector<int32_t>& ints, std::vector<uint8_t>& blob, const Brush* b) {
  ints.push_back(static_cast<int32_t>(b->style));
  ints.push_back(static_cast<int32_t>(b->color));
  ints.push_back(b->hatch);
  ints.push_back(b->patternWidth);
  ints.push_back(b->patternHeight);
  ints.push_back(b->patternMono ? 1 : 0);
  // Pixels go after whatever the blob already holds, four bytes each. An 8 x 8 pattern adds 256
  // bytes, and MakeBrush needs this starting offset to find them.
  size_t at = blob.size();
  blob.resize(at + b->pattern.size() * 4);
  for (size_t i = 0; i < b->pattern.size(); ++i) std::memcpy(blob.data() + at + i * 4, &b->pattern[i], 4);
}

// Copies a source rectangle as rows from the top down, four bytes a pixel in blue, green, red,
// alpha order. That is the layout of a top-down 32-bpp DIB section, so replay can restore it with
// one memcpy. The caller holds the GDI lock; a width or height of zero or less gives an empty
// result.
std::vector<uint8_t> CaptureSource(DC* src, const RECT& r, bool* mono) {
  // Comes before the canvas is built, because the canvas holds pointers into the DC's pixel store
  // and a DC with pending pixels has not drawn into it yet.
  src->MakePixels();
  Canvas in(src);
  *mono = in.monochrome();
  int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<uint8_t> out(static_cast<size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0) * 4, 0);
  const Bitmap* b = src->kind == DCKind::Memory ? src->state.bitmap : nullptr;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF c = in.valid() ? in.Get(r.left + x, r.top + y) : CLR_INVALID;
      // A rectangle may reach beyond the bitmap, or the DC may have no pixels at all; those places
      // are recorded as white so that the blob keeps its full size.
      if (c == CLR_INVALID) c = RGB(255, 255, 255);
      uint8_t* p = out.data() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
      int ax = r.left + x, ay = r.top + y;
      // A COLORREF has no alpha, so the fourth byte is taken straight from the DIB row for 32-bpp
      // sections. DibRow does not check its argument, hence the bounds test on both coordinates.
      // Other sources count as opaque (255), which keeps a later alpha blend from making them
      // vanish.
      p[3] = (b && b->dib && b->bitsPixel == 32 && ax >= 0 && ay >= 0 && ax < b->width && ay < b->height)
                 ? b->DibRow(ay)[ax * 4 + 3]
                 : 255;
    }
  return out;
}

// ---- Replay ------------------------------------------------------------------------------------------

namespace {

// Replays records on a target DC through the ordinary GDI calls. The constructor saves the
// target's state and sets a new DC's defaults, Play makes one call or a few for each record, and
// the destructor puts the state back. The offset (dx, dy) is in device pixels, so it is added to
// viewport and brush origins and to clip rectangles, not to logical coordinates.
class Player {
 public:
  Player(HDC target, int dx, int dy) : dc_(target), dx_(dx), dy_(dy) {
    // Saved before anything is changed. The level returned is also the base for the metafile's own
    // RestoreDC records: on a target without earlier saves it is 1, and the metafile's first
    // SaveDC then makes level 2.
    level0_ = SaveDC(dc_);
    initialClip_ = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 when the DC has a clip region. Otherwise the handle is dropped and
    // stays null, and selecting null with RGN_COPY later means no clip, which is the state the
    // target started in.
    if (GetClipRgn(dc_, initialClip_) != 1) {
      DeleteObject(initialClip_);
      initialClip_ = nullptr;
    }
    // The default state of a new DC, moved by the offset.
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    SelectObject(dc_, GetStockObject(WHITE_BRUSH));
    SelectObject(dc_, GetStockObject(SYSTEM_FONT));
    SetTextColor(dc_, RGB(0, 0, 0));
    SetBkColor(dc_, RGB(255, 255, 255));
    SetBkMode(dc_, OPAQUE);
    SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    SetROP2(dc_, R2_COPYPEN);
    SetStretchBltMode(dc_, BLACKONWHITE);
    SetPolyFillMode(dc_, ALTERNATE);
    // Resets both extents to 1 and so removes the target's own scale. The mapping mode leaves the
    // origins alone, which is why they are set separately below.
    SetMapMode(dc_, MM_TEXT);
    SetWindowOrgEx(dc_, 0, 0, nullptr);
    SetViewportOrgEx(dc_, dx_, dy_, nullptr);
    SetBrushOrgEx(dc_, dx_, dy_, nullptr);
    MoveToEx(dc_, 0, 0, nullptr);
  }
  // The state is restored first, so that the target lets go of the pens, brushes and fonts made
  // here before they are deleted. Going back to level0_ also discards saves the metafile left
  // without a matching RestoreDC.
  ~Player() {
    RestoreDC(dc_, level0_);
    for (HGDIOBJ o : made_) DeleteObject(o);
    if (initialClip_) DeleteObject(initialClip_);
  }

  void Play(const MetaRecord& r);

 private:
  // A number the record does not have reads as 0. Decoded records can be shorter than their
  // operation expects, and this lets Play read by position without checking the length each time.
  int I(const MetaRecord& r, size_t i) const { return i < r.ints.size() ? r.ints[i] : 0; }
  // A recorded origin moved by the playback offset, kept at the end of the 32-bit range.
  static int Moved(int recorded, int offset) { return SaturatedCoordinate(int64_t{recorded} + offset); }
  // Notes an object for deletion at the end of the playback. It cannot be deleted right after use,
  // since the target or one of its saved states may still have it selected. Null passes through
  // unnoted.
  HGDIOBJ Keep(HGDIOBJ o) {
    if (o) made_.push_back(o);
    return o;
  }
  // Rebuilds a brush from the six numbers at `at` and the pixels at `blobAt`, as AppendBrush wrote
  // them. The result is already passed to Keep, so callers must not delete it. Null means the
  // pattern was unusable or the brush could not be made, and callers then skip the record.
  HBRUSH MakeBrush(const MetaRecord& r, size_t at, size_t blobAt) {
    UINT style = static_cast<UINT>(I(r, at));
    COLORREF color = static_cast<COLORREF>(I(r, at + 1));
    if (style == BS_SOLID) return static_cast<HBRUSH>(Keep(CreateSolidBrush(color)));
    if (style == BS_HATCHED) return static_cast<HBRUSH>(Keep(CreateHatchBrush(I(r, at + 2), color)));
    if (style == BS_PATTERN) {
      int w = I(r, at + 3), h = I(r, at + 4);
      // The whole pattern has to be present before memory is set aside for it: 8 x 8 pixels at
      // offset 0 need a blob of at least 256 bytes.
      if (w <= 0 || h <= 0 || blobAt + static_cast<size_t>(w) * h * 4 > r.blob.size()) return nullptr;
      // The object is built by hand instead of by an exported call, so the lock is taken here. It
      // is recursive, so a caller such as PlayEnhMetaFile that already holds it is not blocked.
      Lock lock;
      auto* b = new Brush;
      b->type = OBJ_BRUSH;
      b->style = BS_PATTERN;
      b->patternWidth = w;
      b->patternHeight = h;
      // Kept with the brush because a monochrome pattern takes the text and background colours of
      // the DC at the time of drawing, not colours fixed when it was recorded.
      b->patternMono = I(r, at + 5) != 0;
      b->pattern.resize(static_cast<size_t>(w) * h);
      for (size_t i = 0; i < b->pattern.size(); ++i) std::memcpy(&b->pattern[i], r.blob.data() + blobAt + i * 4, 4);
      // Without a handle the brush is not in the table and nothing else would free it.
      if (!Register(b)) {
        delete b;
        return nullptr;
      }
      return static_cast<HBRUSH>(Keep(ToHandle<HBRUSH>(b)));
    }
    // BS_NULL, and styles not handled above, become a brush that paints nothing.
    LOGBRUSH lb{BS_NULL, 0, 0};
    return static_cast<HBRUSH>(Keep(CreateBrushIndirect(&lb)));
  }
  std::vector<POINT> Points(const MetaRecord& r, size_t from, size_t count) const {
    std::vector<POINT> p;
    for (size_t i = 0; i < count; ++i) p.push_back(POINT{I(r, from + 2 * i), I(r, from + 2 * i + 1)});
    return p;
  }
  // Builds the union of the rectangles stored from index `from` on, four numbers each. An
  // incomplete group at the end is ignored: with 9 numbers and `from` 2, indexes 2 to 5 make one
  // rectangle and the last three are left out. The caller deletes the region.
  HRGN RegionOf(const MetaRecord& r, size_t from, bool offset) {
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    for (size_t i = from; i + 3 < r.ints.size(); i += 4) {
      HRGN one = CreateRectRgn(r.ints[i], r.ints[i + 1], r.ints[i + 2], r.ints[i + 3]);
      CombineRgn(rgn, rgn, one, RGN_OR);
      DeleteObject(one);
    }
    // Asked for where the rectangles are device units, which do not pass through the viewport
    // origin and so have not received the offset.
    if (offset) OffsetRgn(rgn, dx_, dy_);
    return rgn;
  }

  HDC dc_;
  int dx_, dy_;
  int level0_;
  HRGN initialClip_ = nullptr;
  std::vector<HGDIOBJ> made_;
};

// Makes the call a record stands for. Records whose sizes or pixels do not fit together are
// skipped and playback goes on with the next one, since the operations take their numbers by
// position from data that may have come from a file.
void Player::Play(const MetaRecord& r) {
  switch (r.op) {
    case MetaOp::SelectPen: {
      HPEN p;
      // The numbers are style, width, colour, geometric, cosmetic, end cap and join. The two flags
      // choose the creating call, because CreatePen cannot express caps and joins or a pen that
      // stays one pixel wide under a scaled mapping.
      if (I(r, 3)) {
        LOGBRUSH lb{BS_SOLID, static_cast<COLORREF>(I(r, 2)), 0};
        p = ExtCreatePen(static_cast<DWORD>(PS_GEOMETRIC | I(r, 0) | I(r, 5) | I(r, 6)), static_cast<DWORD>(I(r, 1)), &lb,
                         0, nullptr);
      } else if (I(r, 4)) {
        LOGBRUSH lb{BS_SOLID, static_cast<COLORREF>(I(r, 2)), 0};
        // PS_COSMETIC is 0, so the style needs no extra flag, and the width is given as 1 because
        // ExtCreatePen requires that of cosmetic pens.
        p = ExtCreatePen(static_cast<DWORD>(I(r, 0)), 1, &lb, 0, nullptr);
      } else {
        p = CreatePen(I(r, 0), I(r, 1), static_cast<COLORREF>(I(r, 2)));
      }
      if (p) SelectObject(dc_, Keep(p));
      break;
    }
    case MetaOp::SelectBrush:
      // MakeBrush has already noted the brush for deletion; passing it to Keep again would delete
      // the handle twice.
      if (HBRUSH b = MakeBrush(r, 0, 0)) SelectObject(dc_, b);
      break;
    case MetaOp::SelectFont:
      // The blob is a raw copy of the structure, so a different size cannot be one and the font
      // stays as it was.
      if (r.blob.size() == sizeof(LOGFONTW)) {
        LOGFONTW lf;
        std::memcpy(&lf, r.blob.data(), sizeof lf);
        // Bytes from a file may lack the terminating zero, and reading the face name would then
        // run past the array.
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
        // Fonts beyond any page's size are not made (their glyphs would not fit in memory).
        if (lf.lfHeight > 10000 || lf.lfHeight < -10000 || lf.lfWidth > 10000 || lf.lfWidth < -10000) break;
        if (HFONT f = CreateFontIndirectW(&lf)) SelectObject(dc_, Keep(f));
      }
      break;
    case MetaOp::TextColor: SetTextColor(dc_, static_cast<COLORREF>(I(r, 0))); break;
    case MetaOp::BkColor: SetBkColor(dc_, static_cast<COLORREF>(I(r, 0))); break;
    case MetaOp::BkMode: SetBkMode(dc_, I(r, 0)); break;
    case MetaOp::TextAlign: SetTextAlign(dc_, static_cast<UINT>(I(r, 0))); break;
    case MetaOp::Rop2: SetROP2(dc_, I(r, 0)); break;
    case MetaOp::StretchMode: SetStretchBltMode(dc_, I(r, 0)); break;
    case MetaOp::PolyFillMode: SetPolyFillMode(dc_, I(r, 0)); break;
    case MetaOp::MapMode: SetMapMode(dc_, I(r, 0)); break;
    case MetaOp::WindowExt: SetWindowExtEx(dc_, I(r, 0), I(r, 1), nullptr); break;
    case MetaOp::ViewportExt: SetViewportExtEx(dc_, I(r, 0), I(r, 1), nullptr); break;
    // Window origins are logical units and take no offset; the shift of the picture lives in the
    // viewport origin alone.
    case MetaOp::WindowOrg: SetWindowOrgEx(dc_, I(r, 0), I(r, 1), nullptr); break;
    case MetaOp::ViewportOrg: SetViewportOrgEx(dc_, Moved(I(r, 0), dx_), Moved(I(r, 1), dy_), nullptr); break;
    // A relative move needs no offset, since the origin it starts from already has it. With dx_
    // 100, a recorded origin of 10 is set as 110, and a recorded move by 5 gives 115, which is the
    // recorded 15 plus 100.
    case MetaOp::OffsetViewportOrg: OffsetViewportOrgEx(dc_, I(r, 0), I(r, 1), nullptr); break;
    case MetaOp::OffsetWindowOrg: OffsetWindowOrgEx(dc_, I(r, 0), I(r, 1), nullptr); break;
    case MetaOp::BrushOrg: SetBrushOrgEx(dc_, Moved(I(r, 0), dx_), Moved(I(r, 1), dy_), nullptr); break;
    case MetaOp::SaveDC: SaveDC(dc_); break;
    case MetaOp::RestoreDC: {
      // Negative levels are relative to the current one and pass unchanged. Positive ones are
      // absolute and shifted past the target's own saves: with two earlier saves level0_ is 3, so
      // a recorded 1 restores level 4, the metafile's first save.
      int n = I(r, 0);
      // Levels count from the metafile's own first SaveDC.
      RestoreDC(dc_, n < 0 ? n : level0_ + n);
      break;
    }
    case MetaOp::MoveTo: MoveToEx(dc_, I(r, 0), I(r, 1), nullptr); break;
    case MetaOp::LineTo: LineTo(dc_, I(r, 0), I(r, 1)); break;
    case MetaOp::Rectangle: Rectangle(dc_, I(r, 0), I(r, 1), I(r, 2), I(r, 3)); break;
    case MetaOp::SetPixel: SetPixel(dc_, I(r, 0), I(r, 1), static_cast<COLORREF>(I(r, 2))); break;
    case MetaOp::Ellipse: Ellipse(dc_, I(r, 0), I(r, 1), I(r, 2), I(r, 3)); break;
    case MetaOp::RoundRect: RoundRect(dc_, I(r, 0), I(r, 1), I(r, 2), I(r, 3), I(r, 4), I(r, 5)); break;
    case MetaOp::Polyline:
    case MetaOp::PolylineTo: {
      // Two numbers make a point, so an odd number left at the end is dropped by the division.
      std::vector<POINT> p = Points(r, 0, r.ints.size() / 2);
      if (r.op == MetaOp::Polyline)
        Polyline(dc_, p.data(), static_cast<int>(p.size()));
      else
        PolylineTo(dc_, p.data(), static_cast<DWORD>(p.size()));
      break;
    }
    case MetaOp::PolyPolyline:
    case MetaOp::PolyPolygon: {
      // ints: fill mode (polygons), n, counts..., points...
      size_t at = r.op == MetaOp::PolyPolygon ? 1 : 0;
      // Polygons carry the fill mode in number 0, which moves the count to number 1. Counts of 3
      // and 4 are stored as mode, 2, 3, 4 and then 14 coordinates, so the points start at index 4.
      if (r.op == MetaOp::PolyPolygon) SetPolyFillMode(dc_, I(r, 0));
      int64_t n = I(r, at);
      // The number of figures cannot exceed the numbers in the record; testing this first bounds
      // the loop that fills the two count arrays.
      if (n < 0 || static_cast<size_t>(n) > r.ints.size()) break;
      std::vector<DWORD> counts;
      std::vector<INT> icounts;
      size_t total = 0;
      for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        int c = I(r, at + 1 + i);
        // Leaves the whole method: a break here would end just the loop and go on to draw with a
        // partial list of counts.
        if (c < 0 || static_cast<size_t>(c) > r.ints.size()) return;
        counts.push_back(static_cast<DWORD>(c));
        icounts.push_back(c);
        total += static_cast<size_t>(c);
      }
      // Every point needs two numbers after the counts.
      if (total * 2 > r.ints.size() - at - 1 - static_cast<size_t>(n)) break;
      std::vector<POINT> p = Points(r, at + 1 + n, total);
      if (r.op == MetaOp::PolyPolyline)
        PolyPolyline(dc_, p.data(), counts.data(), static_cast<DWORD>(n));
      else if (n > 0)
        PolyPolygon(dc_, p.data(), icounts.data(), static_cast<int>(n));
      break;
    }
    case MetaOp::FillRect:
    case MetaOp::FrameRect: {
      RECT rc{I(r, 0), I(r, 1), I(r, 2), I(r, 3)};
      HBRUSH b = MakeBrush(r, 4, 0);
      if (!b) break;
      if (r.op == MetaOp::FillRect)
        FillRect(dc_, &rc, b);
      else
        FrameRect(dc_, &rc, b);
      break;
    }
    case MetaOp::InvertRect:
    case MetaOp::FocusRect: {
      RECT rc{I(r, 0), I(r, 1), I(r, 2), I(r, 3)};
      if (r.op == MetaOp::InvertRect)
        InvertRect(dc_, &rc);
      else
        DrawFocusRect(dc_, &rc);
      break;
    }
    case MetaOp::TextOut: {
      // x, y, options, has rect, rect (4), has dx, dx...
      RECT rc{I(r, 4), I(r, 5), I(r, 6), I(r, 7)};
      std::vector<INT> dx;
      if (I(r, 8))
        for (size_t i = 9; i < r.ints.size(); ++i) dx.push_back(r.ints[i]);
      // ExtTextOutW reads one advance for each character, so a short list is filled up with zeros:
      // five characters with three advances get two more.
      if (!dx.empty() && dx.size() < r.text.size()) dx.resize(r.text.size(), 0);
      ExtTextOutW(dc_, I(r, 0), I(r, 1), static_cast<UINT>(I(r, 2)), I(r, 3) ? &rc : nullptr, r.text.c_str(),
                  static_cast<UINT>(r.text.size()), dx.empty() ? nullptr : dx.data());
      break;
    }
    case MetaOp::DrawText: {
      RECT rc{I(r, 0), I(r, 1), I(r, 2), I(r, 3)};
      DrawTextW(dc_, r.text.c_str(), static_cast<int>(r.text.size()), &rc, static_cast<UINT>(I(r, 4)));
      break;
    }
    case MetaOp::IntersectClip: IntersectClipRect(dc_, I(r, 0), I(r, 1), I(r, 2), I(r, 3)); break;
    case MetaOp::ExcludeClip: ExcludeClipRect(dc_, I(r, 0), I(r, 1), I(r, 2), I(r, 3)); break;
    case MetaOp::OffsetClip: OffsetClipRgn(dc_, I(r, 0), I(r, 1)); break;
    case MetaOp::SelectClip: {
      // mode, has region, rectangles (device units)...
      int mode = I(r, 0);
      // The metafile may replace its own clip but must not escape the clip the target had before
      // playback. A missing region therefore brings back the initial clip instead of removing
      // clipping, and RGN_COPY first goes back to the initial clip.
      if (!I(r, 1) || mode == RGN_COPY) ExtSelectClipRgn(dc_, initialClip_, RGN_COPY);
      if (!I(r, 1)) break;
      HRGN rgn = RegionOf(r, 2, true);
      // After that reset a copy becomes an intersection. With an initial clip from x = 0 to 50 and
      // a recorded region from 20 to 80, drawing is limited to 20 to 50.
      ExtSelectClipRgn(dc_, rgn, mode == RGN_COPY ? RGN_AND : mode);
      DeleteObject(rgn);
      break;
    }
    case MetaOp::FillRgn:
    case MetaOp::FrameRgn:
    case MetaOp::PaintRgn:
    case MetaOp::InvertRgn: {
      // brush (6, fill/frame only), frame w, h (frame only), n, rectangles (logical)...
      size_t at = 0;
      HBRUSH b = nullptr;
      int fw = 0, fh = 0;
      if (r.op == MetaOp::FillRgn || r.op == MetaOp::FrameRgn) {
        b = MakeBrush(r, 0, 0);
        // Steps over the six numbers written by AppendBrush. Paint and invert records have no
        // brush, so their rectangles start at 0.
        at = 6;
      }
      if (r.op == MetaOp::FrameRgn) {
        fw = I(r, at);
        fh = I(r, at + 1);
        at += 2;
      }
      // These rectangles are logical, and the target's viewport origin already holds the playback
      // offset; shifting them here would apply it twice.
      HRGN rgn = RegionOf(r, at, false);
      if (r.op == MetaOp::FillRgn && b) FillRgn(dc_, rgn, b);
      if (r.op == MetaOp::FrameRgn && b) FrameRgn(dc_, rgn, b, fw, fh);
      if (r.op == MetaOp::PaintRgn) PaintRgn(dc_, rgn);
      if (r.op == MetaOp::InvertRgn) InvertRgn(dc_, rgn);
      DeleteObject(rgn);
      break;
    }
    case MetaOp::PatBlt: PatBlt(dc_, I(r, 0), I(r, 1), I(r, 2), I(r, 3), static_cast<DWORD>(I(r, 4))); break;
    case MetaOp::FrameControl: {
      RECT rc{I(r, 0), I(r, 1), I(r, 2), I(r, 3)};
      DrawFrameControl(dc_, &rc, static_cast<UINT>(I(r, 4)), static_cast<UINT>(I(r, 5)));
      break;
    }
    case MetaOp::MaskBlt: {
      // x, y, width, height, rop, has source, source mono, source background; blob: source
      // pixels (BGRA), then the mask's bytes.
      int w = I(r, 2), h = I(r, 3);
      bool hasSource = I(r, 5) != 0, mono = I(r, 6) != 0;
      // The area is multiplied in 64 bits and limited to 2^24 pixels before the bitmaps are made.
      if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > (int64_t{1} << 24)) break;
      size_t n = static_cast<size_t>(w) * h;
      // Four bytes of colour and one of mask for each pixel, or the mask alone: a 10 x 10 record
      // must have 500 bytes with a source and 100 without. The exact match makes the copies and
      // loops below stay inside the blob.
      if (r.blob.size() != n * (hasSource ? 5 : 1)) break;
      HDC maskDC = CreateCompatibleDC(nullptr);
      HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
      HGDIOBJ oldMask = SelectObject(maskDC, mask);
      const uint8_t* maskBytes = r.blob.data() + (hasSource ? n * 4 : 0);
      // The mask is stored as one byte a pixel and becomes a monochrome bitmap here, non-zero
      // bytes turning into white, which is a set bit.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (maskBytes[static_cast<size_t>(y) * w + x]) SetPixel(maskDC, x, y, RGB(255, 255, 255));
      // The mask is passed to MaskBlt as a bitmap rather than through a DC, so it is taken out of
      // its temporary DC before that DC goes away.
      SelectObject(maskDC, oldMask);
      DeleteDC(maskDC);
      HDC mem = CreateCompatibleDC(nullptr);
      HBITMAP bmp = nullptr;
      HGDIOBJ old = nullptr;
      if (hasSource) {
        // A monochrome source has to be monochrome again on replay, because GDI then colours it
        // with the target's text and background colours. A colour bitmap holding the same black
        // and white would not follow them.
        if (mono) {
          bmp = CreateBitmap(w, h, 1, 1, nullptr);
        } else {
          BITMAPINFO bi{};
          // The negative height makes the rows run from the top down, in the order CaptureSource
          // stored them, so a single memcpy fills the section.
          bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
          void* bits = nullptr;
          bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
          if (bmp) std::memcpy(bits, r.blob.data(), n * 4);
        }
        if (bmp) old = SelectObject(mem, bmp);
        if (bmp && mono)
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
              if (r.blob[(static_cast<size_t>(y) * w + x) * 4] != 0) SetPixel(mem, x, y, RGB(255, 255, 255));
        // When colour is copied to a monochrome target, pixels equal to the source DC's background
        // colour become white, so the recorded background belongs to the source as much as its
        // pixels do.
        SetBkColor(mem, static_cast<COLORREF>(I(r, 7)));
      }
      if (mask && (!hasSource || bmp))
        MaskBlt(dc_, I(r, 0), I(r, 1), w, h, hasSource ? mem : nullptr, 0, 0, mask, 0, 0, static_cast<DWORD>(I(r, 4)));
      // The bitmap is deselected before it is deleted, since a bitmap still selected into a DC
      // cannot be freed at once.
      if (bmp) {
        SelectObject(mem, old);
        DeleteObject(bmp);
      }
      DeleteDC(mem);
      if (mask) DeleteObject(mask);
      break;
    }
    case MetaOp::Blt: {
      // kind (0 BitBlt/StretchBlt, 1 TransparentBlt, 2 AlphaBlend), x, y, w, h, sx, sy, sw, sh,
      // rop/key/blend, source width, height, mono, source background colour; pixels in the blob.
      int kind = I(r, 0), sw = I(r, 11), sh = I(r, 12);
      bool mono = I(r, 13) != 0;
      HDC mem = CreateCompatibleDC(nullptr);
      HBITMAP bmp = nullptr;
      // If the pixels do not match the stated size, no bitmap is made. Kind 0 is still played with
      // a null source, which serves raster operations that need none; the transparent and alpha
      // kinds are skipped.
      if (sw > 0 && sh > 0 && r.blob.size() == static_cast<size_t>(sw) * sh * 4) {
        if (mono) {
          bmp = CreateBitmap(sw, sh, 1, 1, nullptr);
        } else {
          BITMAPINFO bi{};
          bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), sw, -sh, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
          void* bits = nullptr;
          bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
          if (bmp) std::memcpy(bits, r.blob.data(), r.blob.size());
        }
      }
      HGDIOBJ old = bmp ? SelectObject(mem, bmp) : nullptr;
      if (bmp && mono)
        for (int y = 0; y < sh; ++y)
          for (int x = 0; x < sw; ++x)
            if (r.blob[(static_cast<size_t>(y) * sw + x) * 4] != 0) SetPixel(mem, x, y, RGB(255, 255, 255));
      SetBkColor(mem, static_cast<COLORREF>(I(r, 14)));
      // One number with three meanings: a raster operation for kind 0, the transparent colour for
      // kind 1, and the four bytes of a BLENDFUNCTION for kind 2, copied out below.
      DWORD arg = static_cast<DWORD>(I(r, 9));
      if (kind == 0)
        StretchBlt(dc_, I(r, 1), I(r, 2), I(r, 3), I(r, 4), bmp ? mem : nullptr, I(r, 5), I(r, 6), I(r, 7), I(r, 8), arg);
      else if (kind == 1 && bmp)
        TransparentBlt(dc_, I(r, 1), I(r, 2), I(r, 3), I(r, 4), mem, I(r, 5), I(r, 6), I(r, 7), I(r, 8), arg);
      else if (kind == 2 && bmp) {
        BLENDFUNCTION bf;
        std::memcpy(&bf, &arg, sizeof bf);
        AlphaBlend(dc_, I(r, 1), I(r, 2), I(r, 3), I(r, 4), mem, I(r, 5), I(r, 6), I(r, 7), I(r, 8), bf);
      }
      if (bmp) {
        SelectObject(mem, old);
        DeleteObject(bmp);
      }
      DeleteDC(mem);
      break;
    }
  }
}

// Plays a picture into a device rectangle of another size, as GDI plays a metafile through a
// transform: the recorded mapping is followed on a state-only DC of the recorded device, and
// the target maps logical units through that mapping and then the rectangle's scale, so that
// shapes, pen widths, text and clip rectangles are drawn at the scaled size.
class ScaledPlayer {
 public:
  // The shadow player works at offset 0, so its DC stays in the recorded device's own coordinates,
  // while the target player is moved to the rectangle's corner. Both players set MM_TEXT defaults,
  // so Sync has to run once before the first record to bring in the scale.
  ScaledPlayer(HDC target, const MetaPicture& pic, const RECT& device)
      : shadowDC_(NewStateDC(pic.device, pic.dpiX, pic.dpiY)),
        shadow_(shadowDC_, 0, 0),
        target_(target, device.left, device.top),
        dc_(target),
        org_{device.left, device.top},
        from_(pic.device),
        to_{device.right - device.left, device.bottom - device.top} {
    Sync();
  }
  ~ScaledPlayer() { DeleteDC(shadowDC_); }

  void Play(const MetaRecord& r) {
    // The shadow sees the record first because Sync reads the mapping that results from it.
    // Mapping records then go no further: playing them on the target as well would overwrite the
    // scaled mapping with the unscaled one.
    shadow_.Play(r);
    switch (r.op) {
      case MetaOp::MapMode:
      case MetaOp::WindowExt:
      case MetaOp::ViewportExt:
      case MetaOp::WindowOrg:
      case MetaOp::ViewportOrg:
      case MetaOp::OffsetViewportOrg:
      case MetaOp::OffsetWindowOrg: Sync(); break;
      case MetaOp::SaveDC:
      case MetaOp::RestoreDC:
        // The target saves and restores too, so that its pen, colours and clip follow and its save
        // levels stay in step with the shadow's. The mapping is then worked out again from the
        // shadow.
        target_.Play(r);
        Sync();
        break;
      case MetaOp::BrushOrg:
        // The brush origin is in device pixels and does not pass through the mapping, so it is
        // scaled here. At double size with the corner at 100, a recorded origin of 10 becomes 120.
        SetBrushOrgEx(dc_, SaturatedCoordinate(int64_t{ScaleX(r.ints.size() > 0 ? r.ints[0] : 0)} + org_.x),
                      SaturatedCoordinate(int64_t{ScaleY(r.ints.size() > 1 ? r.ints[1] : 0)} + org_.y), nullptr);
        break;
      case MetaOp::SelectClip: {
        // The region's rectangles are recorded device pixels: scaled to the rectangle.
        MetaRecord scaled = r;
        // The mode and the region flag in numbers 0 and 1 are left as they are. The rectangles are
        // just scaled; the target player adds the corner's offset itself in RegionOf.
        for (size_t i = 2; i + 3 < scaled.ints.size(); i += 4) {
          scaled.ints[i] = ScaleX(scaled.ints[i]);
          scaled.ints[i + 1] = ScaleY(scaled.ints[i + 1]);
          scaled.ints[i + 2] = ScaleX(scaled.ints[i + 2]);
          scaled.ints[i + 3] = ScaleY(scaled.ints[i + 3]);
        }
        target_.Play(scaled);
        break;
      }
      default: target_.Play(r);
    }
  }

 private:
  // Recorded pixels scaled to the rectangle, kept at the end of the 32-bit range.
  int ScaleX(int v) const { return SaturatedCoordinate(MapRound(int64_t{v} * to_.cx, from_.cx)); }
  int ScaleY(int v) const { return SaturatedCoordinate(MapRound(int64_t{v} * to_.cy, from_.cy)); }

  // The target's mapping: the recorded one followed by the scale to the rectangle.
  void Sync() {
    Lock lock;
    DC* t = FindDC(dc_);
    DC* s = FindDC(shadowDC_);
    if (!t || !s) return;
    const DCState& r = s->state;
    DCState& o = t->state;
    // Brings a pair of extents into the LONG range while keeping their ratio. Euclid's algorithm
    // finds the common divisor, so 400 and 600 become 2 and 3; pairs still beyond 2^30 - 1 are
    // halved together, which may round the ratio slightly.
    auto fit = [](int64_t& a, int64_t& b) {
      int64_t x = a < 0 ? -a : a, y = b < 0 ? -b : b;
      while (y) {
        int64_t k = x % y;
        x = y;
        y = k;
      }
      if (x > 1) a /= x, b /= x;
      while (a > 0x3FFFFFFF || a < -0x3FFFFFFF || b > 0x3FFFFFFF || b < -0x3FFFFFFF) a /= 2, b /= 2;
      // Halving a very uneven pair can reach 0. A zero window extent would make MapRound return 0
      // for each point, and a zero viewport extent would flatten the picture to a line.
      if (a == 0) a = 1;
      if (b == 0) b = 1;
    };
    // The recorded scale is viewport / window and the rectangle adds to_ / from_, so each extent
    // is multiplied by its own side's size. In MM_TEXT, a picture 400 pixels wide shown at 600
    // gives 400 and 600, reduced to 2 and 3, and logical 10 lands on pixel 15.
    int64_t wx = int64_t{r.windowExt.cx} * from_.cx, vx = int64_t{r.viewportExt.cx} * to_.cx;
    int64_t wy = int64_t{r.windowExt.cy} * from_.cy, vy = int64_t{r.viewportExt.cy} * to_.cy;
    fit(wx, vx);
    fit(wy, vy);
    // The axes may need different scales, and this is the mode that keeps the extents as set;
    // MM_ISOTROPIC would have them evened out.
    o.mapMode = MM_ANISOTROPIC;
    // The window origin is logical and is taken over unchanged. The viewport origin is in recorded
    // pixels, so it is scaled and then moved to the rectangle's corner.
    o.windowOrg = r.windowOrg;
    o.windowExt = SIZE{static_cast<LONG>(wx), static_cast<LONG>(wy)};
    o.viewportExt = SIZE{static_cast<LONG>(vx), static_cast<LONG>(vy)};
    o.viewportOrg = POINT{SaturatedCoordinate(int64_t{ScaleX(r.viewportOrg.x)} + org_.x),
                          SaturatedCoordinate(int64_t{ScaleY(r.viewportOrg.y)} + org_.y)};
  }

  // Declared before shadow_ because members are initialised in declaration order and shadow_ is
  // constructed on this handle.
  HDC shadowDC_;
  Player shadow_;
  Player target_;
  HDC dc_;
  POINT org_;
  SIZE from_, to_;
};

}  // namespace

// Holds the Player, whose class is local to this source file, so that users of RecordPlayer need
// not know it.
struct RecordPlayer::Impl {
  Impl(HDC target, int dx, int dy) : player(target, dx, dy) {}
  Player player;
};
RecordPlayer::RecordPlayer(HDC target, int dx, int dy) : impl_(std::make_unique<Impl>(target, dx, dy)) {}
// Defined here because the unique_ptr's deleter needs the complete Impl.
RecordPlayer::~RecordPlayer() = default;
void RecordPlayer::Play(const MetaRecord& r) { impl_->player.Play(r); }

// Makes a DC that follows a recorded device's mapping without drawing. The fixed mapping modes
// take their scale from the DPI the DC reports, so it has to be the recorded device's and not the
// screen's. The caller deletes the DC; null means it could not be registered.
HDC NewStateDC(SIZE device, int dpiX, int dpiY) {
  Lock lock;
  auto* dc = new DC;
  dc->type = OBJ_DC;
  dc->kind = DCKind::Surface;  // without a surface: nothing is drawn
  dc->stateOnly = true;
  int w = device.cx > 0 ? device.cx : 0, h = device.cy > 0 ? device.cy : 0;
  int dx = dpiX > 0 ? dpiX : 96, dy = dpiY > 0 ? dpiY : 96;
  // The size in millimetres follows from pixels and DPI: 960 pixels at 96 DPI are 10 inches, or
  // 254 mm.
  dc->refCaps = {{TECHNOLOGY, DT_RASDISPLAY},
                 {HORZRES, w},
                 {VERTRES, h},
                 {HORZSIZE, static_cast<int>(std::lround(w * 25.4 / dx))},
                 {VERTSIZE, static_cast<int>(std::lround(h * 25.4 / dy))},
                 {BITSPIXEL, 32},
                 {PLANES, 1},
                 {NUMCOLORS, -1},
                 {LOGPIXELSX, dx},
                 {LOGPIXELSY, dy}};
  dc->systemClip = RECT{0, 0, w, h};
  // On failure the DC has already been deleted by the call, so deleting it here would free it
  // twice.
  if (!RegisterWithStockObjects(dc)) return nullptr;
  return ToHandle<HDC>(dc);
}

// Plays at the recorded size, with the picture's origin at device pixel (dx, dy). The target's
// state is back as it was when this returns, because the Player is destroyed at the end.
void PlayRecords(HDC target, const std::vector<MetaRecord>& records, int dx, int dy) {
  Player p(target, dx, dy);
  for (const MetaRecord& r : records) p.Play(r);
}

// ---- Byte form --------------------------------------------------------------------------------------

namespace {
// Writes the lowest byte first whatever the machine's own order, to match Reader::Get32:
// 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// A cursor over the encoded bytes. A read that finds fewer than four bytes left fails without
// moving.
struct Reader {
  const uint8_t* p;
  size_t left;
  bool Get32(uint32_t* v) {
    if (left < 4) return false;
    *v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    p += 4;
    left -= 4;
    return true;
  }
  bool GetI(int32_t* v) {
    uint32_t u;
    if (!Get32(&u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
};
}  // namespace

// Writes the 8-byte magic, eight header numbers and the record count, so an empty picture takes 8
// + 32 + 4 = 44 bytes. A record is its operation, then its numbers, text and blob, each preceded
// by a length. DecodePicture reads the same order and must be changed along with it.
std::vector<uint8_t> EncodePicture(const MetaPicture& pic, const char magic[8]) {
  std::vector<uint8_t> out(magic, magic + 8);
  for (int32_t v : {pic.frame.left, pic.frame.top, pic.frame.right, pic.frame.bottom, pic.device.cx, pic.device.cy,
                    static_cast<LONG>(pic.dpiX), static_cast<LONG>(pic.dpiY)})
    Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(pic.records.size()));
  for (const MetaRecord& r : pic.records) {
    Put32(out, static_cast<uint32_t>(r.op));
    Put32(out, static_cast<uint32_t>(r.ints.size()));
    for (int32_t v : r.ints) Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(r.text.size()));
    // A character takes 32 bits, so the byte form does not depend on the size of wchar_t.
    for (wchar_t c : r.text) Put32(out, static_cast<uint32_t>(c));
    Put32(out, static_cast<uint32_t>(r.blob.size()));
    out.insert(out.end(), r.blob.begin(), r.blob.end());
  }
  return out;
}

// Parses the form EncodePicture writes and treats the lengths in it as unproven: each is compared
// with the bytes left before memory is sized by it. The picture is built aside and moved to *out
// at the very end, so a failure leaves *out untouched.
bool DecodePicture(const uint8_t* data, size_t size, const char magic[8], MetaPicture* out, std::wstring* error) {
  auto fail = [&](const wchar_t* why) {
    if (error) *error = why;
    return false;
  };
  if (!data || size < 8 || std::memcmp(data, magic, 8) != 0) return fail(L"not a metafile of this kind");
  Reader rd{data + 8, size - 8};
  MetaPicture pic;
  int32_t v[8];
  for (int32_t& x : v)
    if (!rd.GetI(&x)) return fail(L"metafile header cut short");
  pic.frame = RECT{v[0], v[1], v[2], v[3]};
  pic.device = SIZE{v[4], v[5]};
  pic.dpiX = v[6];
  pic.dpiY = v[7];
  // Playback and the header's millimetre sizes divide by the DPI, so zero and negative values stop
  // here, along with device sizes outside 0 to 32767.
  if (pic.device.cx < 0 || pic.device.cy < 0 || pic.device.cx > 32767 || pic.device.cy > 32767 || pic.dpiX <= 0 ||
      pic.dpiY <= 0 || pic.dpiX > 10000 || pic.dpiY > 10000)
    return fail(L"metafile header out of range");
  uint32_t count;
  if (!rd.Get32(&count)) return fail(L"metafile header cut short");
  // Every record takes at least 16 bytes.
  if (count > rd.left / 16) return fail(L"more records than bytes");
  // The count was bounded just above, so a short file cannot ask for a huge list: with 100 bytes
  // left, at most 6 records are accepted.
  pic.records.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    MetaRecord r;
    uint32_t op, n;
    if (!rd.Get32(&op) || op < 1 || op > static_cast<uint32_t>(MetaOp::Last)) return fail(L"unknown record");
    r.op = static_cast<MetaOp>(op);
    // Dividing the bytes left avoids an overflow that multiplying n by 4 could bring. It also
    // proves that the n reads below succeed, which is why their results are not looked at.
    if (!rd.Get32(&n) || n > rd.left / 4) return fail(L"record cut short");
    r.ints.resize(n);
    for (int32_t& x : r.ints) rd.GetI(&x);
    if (!rd.Get32(&n) || n > rd.left / 4) return fail(L"record cut short");
    r.text.resize(n);
    for (wchar_t& c : r.text) {
      uint32_t u = 0;
      if (!rd.Get32(&u)) return fail(L"record cut short");
      if (u > 0x10FFFF) return fail(L"bad character in a record");
      c = static_cast<wchar_t>(u);
    }
    if (!rd.Get32(&n) || n > rd.left) return fail(L"record cut short");
    r.blob.assign(rd.p, rd.p + n);
    rd.p += n;
    rd.left -= n;
    pic.records.push_back(std::move(r));
  }
  // The records must use up the data exactly; bytes left over mean that the lengths and the
  // content disagree.
  if (rd.left != 0) return fail(L"bytes after the last record");
  *out = std::move(pic);
  return true;
}

// ---- Metafile objects -----------------------------------------------------------------------------------

namespace {

// The two kinds of metafile share one byte form and differ in these eight bytes, so bytes of one
// kind are refused where the other is expected.
constexpr char kEnhMagic[8] = {'P', 'L', 'E', 'M', 'F', 0, 1, 0};
constexpr char kWinMagic[8] = {'P', 'L', 'W', 'M', 'F', 0, 1, 0};

// Serves both enhanced and Windows metafiles; Object::type tells them apart. Code that looks one
// up checks the type before casting to this struct.
struct EnhMetaFileObj : Object {
  MetaPicture picture;
};

EnhMetaFileObj* FindEnh(HENHMETAFILE h) { return FindAs<EnhMetaFileObj>(h, OBJ_ENHMETAFILE); }

// Wraps a picture in an object of the given type and returns its handle, or null when the table
// takes no more; the object is then freed here. The caller holds the lock.
template <class H>
H NewPicture(DWORD type, MetaPicture pic) {
  auto* m = new EnhMetaFileObj;
  m->type = type;
  m->picture = std::move(pic);
  if (!Register(m)) {
    delete m;
    return nullptr;
  }
  return ToHandle<H>(m);
}

// The reference device's capabilities a metafile DC answers with.
constexpr int kCaps[] = {TECHNOLOGY, HORZSIZE, VERTSIZE, HORZRES, VERTRES, BITSPIXEL, PLANES, NUMCOLORS, LOGPIXELSX,
                         LOGPIXELSY, PHYSICALWIDTH, PHYSICALHEIGHT, PHYSICALOFFSETX, PHYSICALOFFSETY};

// Makes a DC that turns calls into records. The reference device's capabilities are copied now, so
// the DC goes on answering with them after the reference is gone; without a reference, a temporary
// display DC supplies them. Null means registration failed, in which case the DC is already
// deleted.
DC* NewRecordingDC(HDC reference, const RECT* frame, DWORD type) {
  auto* dc = new DC;
  dc->type = type;
  dc->kind = DCKind::Surface;  // without a surface: nothing is drawn
  dc->recorder = std::make_unique<MetaRecorder>();
  HDC ref = reference;
  bool own = false;
  if (!ref) {
    ref = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    own = true;
  }
  for (int index : kCaps) dc->refCaps.emplace_back(index, GetDeviceCaps(ref, index));
  if (own) DeleteDC(ref);
  auto cap = [&](int index) {
    for (auto [i, v] : dc->refCaps)
      if (i == index) return v;
    return 0;
  };
  int hres = cap(HORZRES), vres = cap(VERTRES), hsize = cap(HORZSIZE), vsize = cap(VERTSIZE);
  // Frames are in hundredths of a millimetre, so without one the whole device is used: a width of
  // 320 mm gives 32000.
  RECT f = frame ? Normalized(*frame) : RECT{0, 0, hsize * 100, vsize * 100};
  dc->frame = f;
  // The frame in reference pixels (integer arithmetic, multiplications first).
  int w = hsize > 0 ? static_cast<int>((static_cast<int64_t>(f.right) - f.left) * hres / (hsize * 100)) : 0;
  // With a device 240 mm and 960 pixels high, a frame of 12000 gives 12000 * 960 / 24000 = 480
  // pixels. Fractions are cut off, and a device that reports no size gives 0 instead of a division
  // by zero.
  int h = vsize > 0 ? static_cast<int>((static_cast<int64_t>(f.bottom) - f.top) * vres / (vsize * 100)) : 0;
  dc->systemClip = RECT{0, 0, w, h};
  if (!RegisterWithStockObjects(dc)) return nullptr;
  return dc;
}

// Takes the picture out of a recording DC. The records are moved, not copied, so the DC is of no
// further use and both callers delete it next.
MetaPicture Close(DC* dc) {
  MetaPicture pic;
  pic.frame = dc->frame;
  // The clip starts at (0, 0), so its right and bottom edges are the picture's width and height.
  pic.device = SIZE{dc->systemClip.right, dc->systemClip.bottom};
  for (auto [i, v] : dc->refCaps) {
    // Falls back to 96 so that the DPI is positive, as DecodePicture demands when the bytes are
    // read back.
    if (i == LOGPIXELSX) pic.dpiX = v > 0 ? v : 96;
    if (i == LOGPIXELSY) pic.dpiY = v > 0 ? v : 96;
  }
  pic.records = std::move(dc->recorder->records);
  return pic;
}

// Plays a picture into a rectangle given in the target's logical units, or at its own size from
// the logical origin when there is none. The caller holds the lock.
void Play(HDC target, const MetaPicture& pic, const RECT* rect) {
  DC* dc = FindDC(target);
  if (!dc) return;
  RECT r = rect ? Normalized(*rect) : RECT{0, 0, pic.device.cx, pic.device.cy};
  POINT a = ToDevice(dc, r.left, r.top), b = ToDevice(dc, r.right, r.bottom);
  // Taken without sign, because the target's mapping may flip an axis: in MM_LOMETRIC the logical
  // top can map to the larger y. The smaller coordinate of each pair then serves as the corner.
  int w = std::abs(b.x - a.x), h = std::abs(b.y - a.y);
  // An exact fit goes through the plain player, which keeps the result identical to direct
  // drawing; the scaled one may round.
  if (w == pic.device.cx && h == pic.device.cy) {
    PlayRecords(target, pic.records, std::min(a.x, b.x), std::min(a.y, b.y));
    return;
  }
  // ScaledPlayer divides by the recorded size, and an empty rectangle has nothing to show.
  if (pic.device.cx <= 0 || pic.device.cy <= 0 || w == 0 || h == 0) return;
  ScaledPlayer p(target, pic, RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.x, b.x) + w, std::min(a.y, b.y) + h});
  for (const MetaRecord& rec : pic.records) p.Play(rec);
}

}  // namespace

const MetaPicture* FindPicture(const void* handle) {
  Object* o = Find(handle);
  if (!o || (o->type != OBJ_ENHMETAFILE && o->type != OBJ_METAFILE)) return nullptr;
  // The cast holds for both types, since NewPicture makes an EnhMetaFileObj for either.
  return &static_cast<EnhMetaFileObj*>(o)->picture;
}

HENHMETAFILE NewEnhMetaFile(MetaPicture pic) { return NewPicture<HENHMETAFILE>(OBJ_ENHMETAFILE, std::move(pic)); }

namespace {

// Writes an enhanced metafile's bytes to `path`, all or nothing: a temporary file beside it,
// renamed into place once written and closed.
bool WritePictureFile(const std::wstring& path, const MetaPicture& pic) {
  std::vector<uint8_t> bytes = EncodePicture(pic, kEnhMagic);
  std::wstring temp = TempBeside(path);
  std::string file;
  if (!Utf8Path(temp.c_str(), &file)) return false;
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the expression so that it happens even after a failed write. Its
  // result counts too, because buffered bytes may reach the disk only then.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::remove(file.c_str());
    return false;
  }
  return RenameInto(temp, path, nullptr);
}

// Reads a metafile file with the byte form's checks; false with the error code set.
bool ReadPictureFile(const wchar_t* path, MetaPicture* pic) {
  std::string file;
  if (!path || !Utf8Path(path, &file)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // At most 256 MB: larger files are not metafiles this reader made.
  constexpr size_t kMax = size_t{1} << 28;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    // Tested before the chunk is added, so the buffer never grows past the limit.
    if (bytes.size() + n > kMax) {
      tooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  // fread returns 0 both at the end and on an error, so the stream is asked which it was while it
  // is still open.
  bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (tooLarge || readError || !DecodePicture(bytes.data(), bytes.size(), kEnhMagic, pic, nullptr)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

}  // namespace

}  // namespace pl::gdi

using namespace pl::gdi;

HDC CreateEnhMetaFileW(HDC reference, LPCWSTR fileName, const RECT* frame, LPCWSTR description) {
  (void)description;
  std::string checked;
  // The name is tried now, so that a bad one fails before the application has drawn the whole
  // picture. The file itself is written by CloseEnhMetaFile.
  if (fileName && !Utf8Path(fileName, &checked)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  Lock lock;
  // Null is allowed and stands for the display, but a handle that finds no DC is refused.
  if (reference && !FindDC(reference)) return nullptr;
  DC* dc = NewRecordingDC(reference, frame, OBJ_ENHMETADC);
  if (dc && fileName) dc->recorder->file = fileName;
  return ToHandle<HDC>(dc);
}

HENHMETAFILE CloseEnhMetaFile(HDC handle) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || dc->type != OBJ_ENHMETADC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Copied out before DeleteDC frees the recorder that holds it.
  std::wstring file = dc->recorder->file;
  MetaPicture pic = Close(dc);
  // The DC is gone from here on, even if writing the file fails below and no metafile is returned.
  DeleteDC(handle);
  if (!file.empty() && !WritePictureFile(file, pic)) {
    SetLastError(ERROR_WRITE_FAULT);
    return nullptr;
  }
  return NewEnhMetaFile(std::move(pic));
}

HENHMETAFILE GetEnhMetaFileW(LPCWSTR fileName) {
  MetaPicture pic;
  if (!ReadPictureFile(fileName, &pic)) return nullptr;
  // Taken after the file is read and decoded, so slow disk access does not hold up other GDI
  // calls.
  Lock lock;
  return NewEnhMetaFile(std::move(pic));
}

BOOL DeleteEnhMetaFile(HENHMETAFILE h) {
  Lock lock;
  EnhMetaFileObj* m = FindEnh(h);
  if (!m) return FALSE;
  Destroy(m);
  return TRUE;
}

// Returns a second metafile with its own copy of the picture. With a file name the file is written
// first, and a failure there returns null without making the copy.
HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE h, LPCWSTR fileName) {
  Lock lock;
  EnhMetaFileObj* m = FindEnh(h);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (fileName) {
    std::string checked;
    if (!Utf8Path(fileName, &checked)) {
      SetLastError(ERROR_INVALID_NAME);
      return nullptr;
    }
    if (!WritePictureFile(fileName, m->picture)) {
      SetLastError(ERROR_WRITE_FAULT);
      return nullptr;
    }
  }
  return NewEnhMetaFile(m->picture);
}

BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE h, const RECT* rect) {
  Lock lock;
  EnhMetaFileObj* m = FindEnh(h);
  if (!m || !FindDC(dc) || !rect) return FALSE;
  MetaPicture pic = m->picture;  // the handle may not be touched while playing
  Play(dc, pic, rect);
  return TRUE;
}

// Called with null data it returns the size needed. A buffer that is too small gets 0 and stays
// unwritten, so a partial picture is never handed out.
UINT GetEnhMetaFileBits(HENHMETAFILE h, UINT size, LPBYTE data) {
  Lock lock;
  EnhMetaFileObj* m = FindEnh(h);
  if (!m) return 0;
  std::vector<uint8_t> bytes = EncodePicture(m->picture, kEnhMagic);
  if (!data) return static_cast<UINT>(bytes.size());
  if (size < bytes.size()) return 0;
  std::memcpy(data, bytes.data(), bytes.size());
  return static_cast<UINT>(bytes.size());
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
  MetaPicture pic;
  if (!DecodePicture(data, size, kEnhMagic, &pic, nullptr)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  Lock lock;
  return NewEnhMetaFile(std::move(pic));
}

UINT GetEnhMetaFileHeader(HENHMETAFILE h, UINT size, LPENHMETAHEADER header) {
  Lock lock;
  EnhMetaFileObj* m = FindEnh(h);
  if (!m) return 0;
  if (!header) return sizeof(ENHMETAHEADER);
  if (size < sizeof(ENHMETAHEADER)) return 0;
  const MetaPicture& p = m->picture;
  ENHMETAHEADER e{};
  e.iType = EMR_HEADER;
  e.nSize = sizeof(ENHMETAHEADER);
  // The bounds include their last pixel, so a picture 640 pixels wide has a right edge of 639.
  e.rclBounds = RECTL{0, 0, p.device.cx > 0 ? p.device.cx - 1 : 0, p.device.cy > 0 ? p.device.cy - 1 : 0};
  e.rclFrame = RECTL{p.frame.left, p.frame.top, p.frame.right, p.frame.bottom};
  e.dSignature = ENHMETA_SIGNATURE;
  e.nVersion = 0x10000;
  // The size is that of the bytes GetEnhMetaFileBits would return, found by encoding the whole
  // picture, so this call costs as much as fetching the bits.
  e.nBytes = static_cast<DWORD>(EncodePicture(p, kEnhMagic).size());
  e.nRecords = static_cast<DWORD>(p.records.size());
  e.szlDevice = SIZEL{p.device.cx, p.device.cy};
  e.szlMillimeters = SIZEL{static_cast<LONG>(std::lround(p.device.cx * 25.4 / p.dpiX)),
                           static_cast<LONG>(std::lround(p.device.cy * 25.4 / p.dpiY))};
  *header = e;
  return sizeof(ENHMETAHEADER);
}

UINT GetWinMetaFileBits(HENHMETAFILE h, UINT size, LPBYTE data, INT mapMode, HDC reference) {
  Lock lock;
  (void)reference;
  EnhMetaFileObj* m = FindEnh(h);
  if (!m || mapMode < MM_TEXT || mapMode > MM_ANISOTROPIC) return 0;
  // The same records under the Windows magic, which makes the result acceptable to
  // SetMetaFileBitsEx and not to SetEnhMetaFileBits.
  std::vector<uint8_t> bytes = EncodePicture(m->picture, kWinMagic);
  if (!data) return static_cast<UINT>(bytes.size());
  if (size < bytes.size()) return 0;
  std::memcpy(data, bytes.data(), bytes.size());
  return static_cast<UINT>(bytes.size());
}

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) {
  MetaPicture pic;
  if (!DecodePicture(data, size, kWinMagic, &pic, nullptr)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  Lock lock;
  return NewPicture<HMETAFILE>(OBJ_METAFILE, std::move(pic));
}

UINT GetMetaFileBitsEx(HMETAFILE h, UINT size, LPVOID data) {
  Lock lock;
  Object* o = Find(h);
  // The type is tested by hand because FindEnh accepts enhanced metafiles alone.
  if (!o || o->type != OBJ_METAFILE) return 0;
  std::vector<uint8_t> bytes = EncodePicture(static_cast<EnhMetaFileObj*>(o)->picture, kWinMagic);
  if (!data) return static_cast<UINT>(bytes.size());
  if (size < bytes.size()) return 0;
  std::memcpy(data, bytes.data(), bytes.size());
  return static_cast<UINT>(bytes.size());
}

BOOL PlayMetaFile(HDC dc, HMETAFILE h) {
  Lock lock;
  Object* o = Find(h);
  if (!o || o->type != OBJ_METAFILE || !FindDC(dc)) return FALSE;
  // A copy, because the lock is recursive and would not stop this thread from deleting the
  // metafile during the calls made by playback.
  MetaPicture pic = static_cast<EnhMetaFileObj*>(o)->picture;
  // There is no rectangle to fit, so the picture is played unscaled from device pixel (0, 0), and
  // the target's own mapping is put aside until it ends.
  PlayRecords(dc, pic.records, 0, 0);
  return TRUE;
}

HDC CreateMetaFileW(LPCWSTR fileName) {
  if (fileName) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  Lock lock;
  // With neither reference nor frame, the DC describes the whole display.
  return ToHandle<HDC>(NewRecordingDC(nullptr, nullptr, OBJ_METADC));
}

HMETAFILE CloseMetaFile(HDC handle) {
  Lock lock;
  DC* dc = FindDC(handle);
  // The type separates the two recording DCs: one made by CreateEnhMetaFileW is refused here and
  // stays open.
  if (!dc || dc->type != OBJ_METADC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  MetaPicture pic = Close(dc);
  DeleteDC(handle);
  return NewPicture<HMETAFILE>(OBJ_METAFILE, std::move(pic));
}

BOOL DeleteMetaFile(HMETAFILE h) {
  Lock lock;
  Object* o = Find(h);
  if (!o || o->type != OBJ_METAFILE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Destroy(o);
  return TRUE;
}
