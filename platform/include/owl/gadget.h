#pragma once
// TGadget: a light-weight "window" inside a gadget window (owl/gadgetwi.h), with bounds in the
// window's client coordinates, borders, margins, a border style, shrink-wrap flags, enabled and
// visible flags, and mouse hooks the window calls with points relative to the gadget's top-left
// corner. A gadget deleted while in a window removes itself from it.
#include "owl/dc.h"
#include "owl/geometry.h"
#include "owl/window.h"

namespace owl {

class TGadgetWindow;

// Margins around a gadget's contents (or the window's gadgets), in pixels, layout units (an
// eighth of the window font's height, rounded) or border units (the system border width).
struct PLAPI TMargins {
  enum TUnits { Pixels, LayoutUnits, BorderUnits };
  TMargins() = default;
  TMargins(TUnits units, int left, int right, int top, int bottom)
      : Units(units), Left(left), Right(right), Top(top), Bottom(bottom) {}
  void GetPixels(int& left, int& right, int& top, int& bottom, int fontHeight) const;

  TUnits Units = LayoutUnits;
  int Left = 0;
  int Right = 0;
  int Top = 0;
  int Bottom = 0;
};

class PLAPI TGadget {
 public:
  enum TBorderStyle { None, Plain, Raised, Recessed, Embossed, Grooved, ButtonUp, ButtonDn, WndRaised, WndRecessed, WellSet };
  // Border widths in border units.
  struct TBorders {
    uint Left = 0, Right = 0, Top = 0, Bottom = 0;
  };
  // Bits of the flag word.
  enum : uint {
    Enabled = 0x01,
    Visible = 0x02,
    IgnoreCommandEnableSetCheck = 0x08,  // the command enabler's SetCheck leaves the state alone
    IgnoreCommandEnableSetText = 0x10,   // the command enabler's SetText leaves the text alone
  };

  TGadget(int id = 0, TBorderStyle borderStyle = None);
  virtual ~TGadget();
  TGadget(const TGadget&) = delete;
  TGadget& operator=(const TGadget&) = delete;

  // Virtual operations, in slot order.
  virtual void SetEnabled(bool enabled);
  // Borders and margins, plus the current bounds' size in a direction that is not shrink-wrapped.
  virtual void GetDesiredSize(TSize& size);
  virtual void SetBounds(const TRect& rect);
  virtual bool IdleAction(long idleCount);
  virtual void CommandEnable();
  virtual void SysColorChange();
  // The window has been created (or the gadget was inserted into a created window).
  virtual void Created();
  virtual void Inserted();
  virtual void Moved();
  virtual void Removed();
  // Whether a point relative to the gadget lies in it.
  virtual bool PtIn(const TPoint& point);
  // Paints with the DC's origin at the gadget's top-left corner.
  virtual void Paint(TDC& dc);
  virtual void PaintBorder(TDC& dc);
  virtual void MouseEnter(uint modKeys, const TPoint& point);
  virtual void MouseMove(uint modKeys, const TPoint& point);
  virtual void MouseLeave(uint modKeys, const TPoint& point);
  virtual void LButtonDown(uint modKeys, const TPoint& point);
  virtual void RButtonDown(uint modKeys, const TPoint& point);
  virtual void LButtonUp(uint modKeys, const TPoint& point);
  virtual void RButtonUp(uint modKeys, const TPoint& point);

  int GetId() const { return Id; }
  void SetId(int id) { Id = id; }
  TGadgetWindow* GetGadgetWindow() const { return Window; }
  TGadget* NextGadget() const { return Next; }
  const TRect& GetBounds() const { return Bounds; }
  bool GetEnabled() const { return (Flags & Enabled) != 0; }
  bool IsVisible() const { return (Flags & Visible) != 0; }
  // Hides or shows the gadget; the window lays out again.
  void SetVisible(bool visible);
  uint GetFlags() const { return Flags; }
  bool IsIgnoreCommandEnableSetCheck() const { return (Flags & IgnoreCommandEnableSetCheck) != 0; }
  void SetIgnoreCommandEnableSetCheck(bool ignore);
  bool IsIgnoreCommandEnableSetText() const { return (Flags & IgnoreCommandEnableSetText) != 0; }
  void SetIgnoreCommandEnableSetText(bool ignore);

  void SetShrinkWrap(bool shrinkWrapWidth, bool shrinkWrapHeight);
  bool GetShrinkWrapWidth() const { return ShrinkWrapWidth; }
  bool GetShrinkWrapHeight() const { return ShrinkWrapHeight; }
  // The size the gadget keeps in a direction it does not shrink-wrap.
  void SetSize(const TSize& size);
  void SetWideAsPossible(bool wide = true) { WideAsPossible = wide; }
  bool GetWideAsPossible() const { return WideAsPossible; }
  void SetBorders(const TBorders& borders);
  const TBorders& GetBorders() const { return Borders; }
  void SetMargins(const TMargins& margins);
  const TMargins& GetMargins() const { return Margins; }
  // Sets the style and the borders that go with it (0, 1 or 2 border units).
  void SetBorderStyle(TBorderStyle style);
  TBorderStyle GetBorderStyle() const { return BorderStyle; }
  // Borders plus margins in pixels on each side.
  void GetOuterSizes(int& left, int& right, int& top, int& bottom);
  // The rectangle inside borders and margins, relative to the gadget.
  void GetInnerRect(TRect& rect);

  void Invalidate(bool erase = true);
  void InvalidateRect(const TRect& rect, bool erase = true);  // rect relative to the gadget
  void Update();  // paints the window's pending update at once

  bool Clip = false;      // the window clips painting to the bounds
  bool TrackMouse = false;  // a left press captures the mouse for the gadget

 protected:
  TRect Bounds;
  TBorderStyle BorderStyle = None;
  TBorders Borders;
  TMargins Margins;
  bool ShrinkWrapWidth = false;
  bool ShrinkWrapHeight = false;
  bool WideAsPossible = false;
  int Id;
  uint Flags = Enabled | Visible;
  TGadgetWindow* Window = nullptr;

 private:
  friend class TGadgetWindow;
  TGadget* Next = nullptr;
};

// A blank gap between gadgets, optionally with an etched line across its middle. Its size is
// fixed (in pixels; 6 when 0 is given) in the window's tiling direction.
class PLAPI TSeparatorGadget : public TGadget {
 public:
  explicit TSeparatorGadget(int size = 0, bool showSeparator = true);
  ~TSeparatorGadget() override;
  void Inserted() override;
  void Paint(TDC& dc) override;
  bool GetShowSeparator() const { return ShowSeparator; }

 protected:
  int Size;
  bool ShowSeparator;
};

}  // namespace owl
