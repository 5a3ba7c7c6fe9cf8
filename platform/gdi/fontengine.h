#pragma once
// Fonts: every LOGFONTW is realised with DejaVu Sans (regular, or bold from FW_SEMIBOLD up),
// loaded from its file path. Metrics and advances come from the font's tables at an integer
// pixel size, rounded per glyph, so measuring and drawing use the very same advances. Glyphs
// are drawn by Cairo with fixed options: grayscale anti-aliasing, no hinting, unhinted metrics.
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "gdi_internal.h"

namespace pl::gdi {

struct FaceData;

// A LOGFONTW turned into pixel metrics.
struct TextFont {
  FaceData* face = nullptr;  // null when the font files could not be loaded
  int ppem = 0;              // em size in pixels
  int ascent = 0, descent = 0, height = 0;
  int internalLeading = 0, externalLeading = 0;
  int aveCharWidth = 0, maxCharWidth = 0;
  int weight = FW_NORMAL;
  BYTE charSet = ANSI_CHARSET;
  bool underline = false, strikeOut = false;
  int underlineTop = 0, underlineHeight = 1;  // rows from the cell's top
  int strikeTop = 0, strikeHeight = 1;
  int escapement = 0;  // tenths of a degree
};

TextFont Realize(const LOGFONTW& lf);
// Advance of one character in whole pixels.
int Advance(const TextFont& font, wchar_t c);
void FillTextMetrics(const TextFont& font, TEXTMETRICW* tm);

// Draws glyphs with their baseline origin at (ox, oy) in device coordinates; glyph k starts
// `pens[k]` pixels along the baseline (the baseline turns by the font's escapement).
void DrawGlyphs(Canvas& cv, const TextFont& font, int ox, int oy, const wchar_t* text, const int* pens, int n,
                COLORREF color);

// Glyphs as vector drawing: shows them on `cr` (in its user units, one unit a device pixel)
// with their baseline origin at (ox, oy), placed as DrawGlyphs places them, in the current source.
void ShowGlyphs(struct _cairo* cr, const TextFont& font, double ox, double oy, const wchar_t* text, const int* pens,
                int n);
// ShowGlyphs in two steps, for runs shown together: sets the font on `cr` (false, setting
// nothing, for a font that draws nothing or glyphs too large for the output), and adds a run's
// glyphs, placed as ShowGlyphs places them, to `glyphs`.
bool SetGlyphFont(cairo_t* cr, const TextFont& font);
void AppendGlyphs(const TextFont& font, double ox, double oy, const wchar_t* text, const int* pens, int n,
                  std::vector<cairo_glyph_t>* glyphs);

// The box (left, top, right, bottom in device pixels) that holds every point of the glyphs'
// outlines as ShowGlyphs places them; an empty box at 0 when no glyph has an outline. False when
// the font has no face (nothing is drawn).
bool GlyphsInkBox(const TextFont& font, double ox, double oy, const wchar_t* text, const int* pens, int n,
                  double* box);

// Vector output of text: while a sink is set (on this thread), the text calls hand every run to
// it as well as drawing it: the filled bands (background cells, underlines; quads in device
// coordinates) and the glyphs. `clip` is the run's own clip rectangle (ETO_CLIPPED, the
// DrawTextW box) in device coordinates, or null.
struct TextSink {
  virtual void Band(const double* xs, const double* ys, COLORREF color) = 0;
  virtual void Glyphs(const TextFont& font, int ox, int oy, const wchar_t* text, const int* pens, int n,
                      COLORREF color) = 0;
  const RECT* clip = nullptr;

 protected:
  ~TextSink() = default;
};
TextSink*& CurrentTextSink();

}  // namespace pl::gdi
