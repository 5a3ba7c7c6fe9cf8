#pragma once
// The grid behind the traces of a channel lane. GraticuleDrawer paints each record's
// background, the shade over the rows outside the axis range, the channel's level bands and
// lines, the horizontal grid at the lane axis's ticks, the vertical grid at the time ticks, the
// axis and boundary mark where a record starts and, while sampling, the pre-trigger background.
// On screen its grid lines are one-pixel-wide monochrome column bitmaps blitted with a raster
// operation that paints the selected brush's colour where the column is black.
// MetafileGraticuleDrawer, made for printing and metafile copies, draws the same lines with real
// (dotted) pens.
#include <memory>
#include <vector>

#include "foundation/orvstring.h"
#include "tracedraw/comref.h"
#include "tracedraw/drawer.h"
#include "tracedraw/pretrigger.h"
#include "tracedraw/time_ticks.h"

namespace KymarDraw {

// Style flags of a graticule style.
constexpr DWORD kLevel1Line = 0x01;
constexpr DWORD kLevel2Line = 0x02;
constexpr DWORD kFillAbove = 0x04;
constexpr DWORD kFillBelow = 0x08;
constexpr DWORD kFillBetween = 0x10;
constexpr DWORD kLevel1On = 0x20;
constexpr DWORD kLevel2On = 0x40;

// The level bands and lines of a channel, from the recording's settings store.
struct GraticuleStyle {
  GraticuleStyle();
  // Reads the level items of `channel` from a settings store (IKymarSettingsStore); a missing
  // item leaves its fields. The result is that of the last item query.
  HRESULT Load(IUnknown* settingsStore, LONG channel);

  double Level1;
  double Level2;
  ORV::String Level1Text;
  ORV::String Level1Units;
  ORV::String Level2Text;
  ORV::String Level2Units;
  COLORREF Level1Colour;
  COLORREF Level2Colour;
  COLORREF AboveColour;
  COLORREF BetweenColour;
  COLORREF BelowColour;
  DWORD StyleFlags = 0;
};

// Process-wide colours of the grid.
constexpr COLORREF kLiveRecordBackground = RGB(235, 235, 220);
constexpr COLORREF kOutOfRangeShade = RGB(245, 242, 230);

// TickState bits.
constexpr DWORD kNoTicks = 0xC0000000u;        // bits 31 and 30: no ticks available
constexpr DWORD kNoTicksLines = 0x40000000u;   // bit 30: no band shade, no vertical lines
constexpr DWORD kNoBackground = 0x20000000u;   // bit 29: the record background is not filled
constexpr DWORD kSkipValidity = 0x00800000u;   // bit 23: no channel-validity query

class GraticuleDrawer : public DrawerBase {
 public:
  GraticuleDrawer(LONG reserved, LONGLONG channelKey, LONG reserved2, LONG reserved3, COLORREF background);
  ~GraticuleDrawer() override;

  HRESULT STDMETHODCALLTYPE AttachPixMap(LONG reserved, IRecordDataPixMap* map) noexcept override;
  HRESULT STDMETHODCALLTYPE SetPlacement(LONG position, const owl::TRect& rect) noexcept override;
  HRESULT STDMETHODCALLTYPE GetExtent(LONG reserved, LONG* flags, LONG* leftMargin, LONG* rightMargin,
                                      owl::TDC* dc) noexcept override;
  HRESULT STDMETHODCALLTYPE SetScaling(LONG side, LONG which, const ZELTransformPair* pair,
                                       IUnknown* axis) noexcept override;
  HRESULT STDMETHODCALLTYPE OnViewChanged(DWORD mask) noexcept override;
  HRESULT STDMETHODCALLTYPE Draw(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn,
                                 const RecordPosition& position, LONG x, const owl::TRect& clip, LONG flags,
                                 const TimeTickInfo* tickInfo, const KymarRecordTiming* blockInfo) noexcept override;
  HRESULT STDMETHODCALLTYPE OnSamplingStart(DWORD a) noexcept override;
  HRESULT STDMETHODCALLTYPE OnRecordEnd(DWORD a, LONGLONG b) noexcept override;
  HRESULT STDMETHODCALLTYPE ApplySettings(IUnknown* displaySettings, IUnknown* settingsStore,
                                          LONG channel) noexcept override;
  HRESULT STDMETHODCALLTYPE AttachDataPane(IDrawerDataPane* pane) noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(LONG flags, IKymarRecordDrawer** out) noexcept override;
  GraticuleStyle* STDMETHODCALLTYPE GetStyle() noexcept override;

  virtual void RebuildColumns();
  virtual void DrawHorizontalLines(owl::TDC& dc, LONG left, LONG right, LONG reserved, COLORREF colour, bool major);
  virtual void DrawVerticalLines(owl::TDC& dc, LONG left, LONG right, double xOffset, double first, double step,
                                 COLORREF colour, bool major, bool* drawn);

  // Sets the record gaps of the position map from the axis values and the print scale.
  void UpdateRecordGaps();
  // The lane axis's ticks and its window from its tick face.
  void RebuildTicks(IGraphAxisTicks* ticks);

  // Read access for the data pane and tests.
  DWORD TickState() const { return tickState_; }
  void SetTickState(DWORD state) { tickState_ = state; }
  LONG GridMode() const { return gridMode_; }
  bool GridOn() const { return gridOn_; }
  bool ShowAxisValues() const { return showAxisValues_; }
  COLORREF BackgroundColour() const { return backgroundColour_; }
  LONG AxisMargin() const { return axisMargin_; }
  const DrawPreTriggerBackground* PreTrigger() const { return preTrigger_.get(); }
  struct Tick {
    LONG row;
    LONG kind;
  };
  const std::vector<Tick>& Ticks() const { return ticks_; }
  bool LowerBandOn() const { return lowerBandOn_ != 0; }
  bool UpperBandOn() const { return upperBandOn_ != 0; }
  LONG LowerBandRow() const { return lowerBandRow_; }
  LONG UpperBandRow() const { return upperBandRow_; }

 protected:
  // A copy with the settings and none of the drawing resources.
  explicit GraticuleDrawer(const GraticuleDrawer& other);
  void DrawTimeGrid(owl::TDC& dc, LONG left, LONG right, double xOffset, const TimeTickInfo* tickInfo, bool noData);
  void DrawGrid(owl::TDC& dc, LONG left, LONG right, double xOffset, double first, double step, COLORREF colour,
                bool major);
  void DrawLevelBands(owl::TDC& dc, LONG left, LONG right);
  void DrawLevelLines(owl::TDC& dc, LONG left, LONG right);
  void DrawRecordStart(owl::TDC& dc, LONGLONG firstColumn, LONGLONG endColumn, const RecordPosition& position,
                       LONG x, LONG flags);
  void LevelRows(LONG* lo, LONG* hi) const;
  LONG Height() const { return Placement.Height(); }
  LONG LaneValue() const;
  bool Printing() const;
  double PixelsPerMmX(owl::TDC* dc) const;
  double PixelsPerMmY(owl::TDC* dc) const;
  void DeleteColumns();

  LONGLONG origin_ = 0;
  LONG axisSide_ = 1;
  COLORREF gridColour_ = RGB(0, 0, 128);
  COLORREF backgroundColour_ = RGB(255, 255, 255);
  HBITMAP minorTickColumn_ = nullptr;
  HBITMAP majorTickColumn_ = nullptr;
  HBITMAP lineColumn_ = nullptr;
  HBITMAP lineColumn2_ = nullptr;
  HDC blitDC_ = nullptr;
  LONG columnsHeight_ = 0;
  ZELTransformPair scaling_{1.0, 0.0};
  ZELTransformPair axisScaling_{1.0, 0.0};
  ComRef<IGraphAxis> valueAxis_;
  std::unique_ptr<DrawPreTriggerBackground> preTrigger_;
  LONG axisMargin_ = 0;
  GraticuleStyle style_;
  LONG lastRecord_ = -1;
  std::vector<Tick> ticks_;
  DWORD tickState_ = 0;
  LONG gridMode_ = 0;
  LONG lowerBandRow_ = 0;
  LONG upperBandRow_ = 0;
  SHORT lowerBandOn_ = 0;
  SHORT upperBandOn_ = 0;
  bool gridOn_ = true;
  bool showAxisValues_ = true;
};

class MetafileGraticuleDrawer final : public GraticuleDrawer {
 public:
  explicit MetafileGraticuleDrawer(const GraticuleDrawer& source);
  void RebuildColumns() override;
  void DrawHorizontalLines(owl::TDC& dc, LONG left, LONG right, LONG reserved, COLORREF colour, bool major) override;
  void DrawVerticalLines(owl::TDC& dc, LONG left, LONG right, double xOffset, double first, double step,
                         COLORREF colour, bool major, bool* drawn) override;
};

// A row clamped to [-16000, 16000] (truncated toward zero inside).
LONG ClampRow(double row);

}  // namespace KymarDraw
