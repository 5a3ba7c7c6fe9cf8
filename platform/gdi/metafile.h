#pragma once
// Metafile records inside GDI: what a recording DC keeps of each call, and the replay.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pl/wintypes.h"

namespace pl::gdi {

struct DC;
struct Brush;
struct Pen;

enum class MetaOp : uint32_t {
  SelectPen = 1, SelectBrush, SelectFont, TextColor, BkColor, BkMode, TextAlign, Rop2, StretchMode,
  PolyFillMode, MapMode, WindowExt, ViewportExt, WindowOrg, ViewportOrg, OffsetViewportOrg, OffsetWindowOrg,
  BrushOrg, SaveDC, RestoreDC, MoveTo, LineTo, Rectangle, SetPixel, Polyline, PolylineTo, PolyPolyline,
  PolyPolygon, Ellipse, RoundRect, FillRect, FrameRect, InvertRect, FocusRect, TextOut, DrawText, IntersectClip,
  ExcludeClip, SelectClip, OffsetClip, FillRgn, FrameRgn, PaintRgn, InvertRgn, Blt, PatBlt, FrameControl,
  MaskBlt, Last = MaskBlt
};

struct MetaRecord {
  MetaOp op;
  std::vector<int32_t> ints;
  std::wstring text;
  std::vector<uint8_t> blob;
};

struct MetaRecorder {
  std::vector<MetaRecord> records;
};

// Appends a record when dc records a metafile (caller holds the GDI lock).
void Record(DC* dc, MetaOp op, std::vector<int32_t> ints, std::wstring text = {}, std::vector<uint8_t> blob = {});
// A brush's description appended to ints/blob, as FillRect and the region calls record it.
void AppendBrush(std::vector<int32_t>& ints, std::vector<uint8_t>& blob, const Brush* brush);
// A blit's source pixels: the device rectangle of src, 32-bpp top-down BGRA (mono: 0/255 bytes).
std::vector<uint8_t> CaptureSource(DC* src, const RECT& deviceRect, bool* mono);

// Replays records onto a DC with device offset (dx, dy); state changes are undone afterwards.
void PlayRecords(HDC target, const std::vector<MetaRecord>& records, int dx, int dy);

// The same replay one record at a time (the caller keeps the target's other uses apart).
class RecordPlayer {
 public:
  RecordPlayer(HDC target, int dx, int dy);
  ~RecordPlayer();
  RecordPlayer(const RecordPlayer&) = delete;
  RecordPlayer& operator=(const RecordPlayer&) = delete;
  void Play(const MetaRecord& r);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A DC that keeps state only, as a device of `device` pixels at that DPI: it draws and records
// nothing (caller holds no GDI lock; DeleteDC frees it).
HDC NewStateDC(SIZE device, int dpiX, int dpiY);

// The byte form of records (magic, then frame, device size, DPI and the records).
struct MetaPicture {
  RECT frame{};       // 0.01 mm
  SIZE device{};      // pixels of the reference device
  int dpiX = 96, dpiY = 96;
  std::vector<MetaRecord> records;
};
std::vector<uint8_t> EncodePicture(const MetaPicture& p, const char magic[8]);
// False (with a message) for bytes that are not a whole picture with that magic.
bool DecodePicture(const uint8_t* data, size_t size, const char magic[8], MetaPicture* out, std::wstring* error);

}  // namespace pl::gdi
