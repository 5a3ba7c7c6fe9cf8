#pragma once
// One channel lane of a data pane: a child pane holding the drawers of one channel, with a
// vertical axis on its left and optionally one on its right. The axes show the channel's units
// with an SI prefix; on screen they are drag-scale strips (child windows made by the host's
// axis service) that tell the lane when the user stretches or moves the scale, and the lane
// applies the new scaling to its drawers under the data pane's lock.
#include "foundation/binstream/binstream.h"
#include "quellmar/axis.h"
#include "tracedraw/child_pane.h"
#include "tracedraw/comref.h"

namespace KymarDraw {
// The kinds of the lane's framework notifications: an automatic-scaling request (sub-id 47)
// and the units the axes were given (sub-ids 1 and 2).
inline constexpr GUID kAutoScaleNotifyGuid = pl::guid("{3A7D80F0-59D6-11D3-80AE-005004AD3C53}");
inline constexpr GUID kUnitsNotifyGuid = pl::guid("{F525785A-CA60-4A47-89A3-97D42CBA98E9}");
}  // namespace KymarDraw

namespace KymarDraw {

// What a lane needs of its data pane besides ChildPaneOwner.
class ChannelPaneHost {
 public:
  // The pane's lock (painting and online drawing take it too).
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // A drag of an axis strip begins (on) or ends.
  virtual void SetOptionFlag(bool on, LONGLONG a, LONGLONG b) = 0;
  virtual void NotifyLaneEvent(LONG lane, LONG strip, LONGLONG a, IUnknown* stripObject) = 0;
  // The map positions of the plot's left and right edges.
  virtual HRESULT GetVisibleRange(LONGLONG* left, LONGLONG* right) = 0;
  // The channel a lane shows.
  virtual LONG LaneChannel(LONG lane) = 0;
  // Hands an automatic-scaling request to the pane's listener object; false without one.
  virtual bool AutoScaleToListener(LONG channel, LONG strip) = 0;
  // A framework notification through the pane's subject, its id made of the id registry's id of
  // `kind` (fetched once per process) and `sub`.
  virtual void Notify(const GUID& kind, WORD sub, const void* data, size_t size) = 0;
  // The interactive objects of a lane learn that its scaling changed.
  virtual void NotifyScalingChanged(LONG lane) = 0;
  // What a lane's axes show (units, prefix, labels, visible range) changed, so the axis columns
  // beside the lanes may need another width.
  virtual void AxisTextChanged(LONG lane) = 0;
  // The target of a lane message for (a, b, c), null when there is none, and the window's view
  // state the message carries.
  virtual IUnknown* LaneMessageTarget(LONG a, LONG b, LONG c) = 0;
  virtual DWORD ViewState() = 0;

 protected:
  ~ChannelPaneHost() = default;
};

// An SI prefix: its character (0 none), the factor that turns a base-unit value into the
// prefixed unit, and its index in the prefix table (0 none).
struct UnitPrefix {
  WCHAR Character = 0;
  double Factor = 1.0;
  LONG Index = 0;
};
// The prefix of a table index: 1 and 8 none, 2 to 7 atto to milli, 9 to 14 kilo to exa; any
// other index has no character and the factor 1.
UnitPrefix PrefixOf(LONG index);
// The prefix character in front of text, for indices other than 0, 1 and 8 (V with 7: mV); an
// empty text stays empty.
ORV::String PrependUnitPrefix(const UnitPrefix& prefix, const ORV::String& text);

// Lane flags.
constexpr DWORD kLaneLeftAxis = 0x80000000u;
constexpr DWORD kLaneRightAxis = 0x40000000u;
constexpr DWORD kLaneKeepLeftStrip = 0x20000000u;
constexpr DWORD kLaneNoLeftPlacement = 0x10000000u;
// The axis style bit that widens the axis band by 2 pixels up and down.
constexpr DWORD kAxisStyleTall = 0x4000;
// The pane's general style bits a lane reads.
constexpr DWORD kPaneShortUnits = 0x80000000u;
constexpr DWORD kPaneNoLabelsWithoutData = 0x08000000u;
// The record number that stands for none (RefreshTitle).
constexpr LONG kNoRecord = 0x7FFFFFFE;

struct ChannelPaneInit {
  HWND ParentWindow = nullptr;
  LONGLONG SecondWindow = 0;
  DWORD LaneFlags = 0;
  DWORD AxisStyle = 0;
  LONG LaneValue = 0;
  LONGLONG LeftChannelKey = kNoDrawerKey;
  LONGLONG RightChannelKey = kNoDrawerKey;
  LONGLONG Reserved = 0;
  DWORD UnitsFlags = 0xC0000000u;
  UnitPrefix LeftPrefix;
  UnitPrefix RightPrefix;
};

class ChannelPane final : public ChildPaneBase, public ChannelPaneInit {
 public:
  ChannelPane(LONG paneId, ChildPaneOwner* owner, ChannelPaneHost* host, DWORD laneFlags, DWORD axisStyle,
              LONG laneValue);
  // A copy for printing: windowless axes (clones of the source's strips), no strips.
  ChannelPane(const ChannelPane& other);
  ~ChannelPane() override;

  // IDragScaleObserver
  HRESULT STDMETHODCALLTYPE OnBeginDrag(LONG strip) noexcept override;
  HRESULT STDMETHODCALLTYPE OnEndDrag(LONG strip, LONGLONG a, LONGLONG b) noexcept override;
  HRESULT STDMETHODCALLTYPE OnScalingChanged(LONG strip, LONGLONG value, const ZELTransformPair* pair) noexcept override;
  HRESULT STDMETHODCALLTYPE OnAutoScale(LONG strip) noexcept override;
  HRESULT STDMETHODCALLTYPE GetAutoScaleRange(LONG side, double* range, VARIANT_BOOL* identity) noexcept override;

  using ChildPaneBase::SetLayout;
  // Lays the lane out at origin (the pane's origin in its window) and places the axis bands:
  // leftWidth pixels left of the plot, rightWidth pixels right of it past the border.
  HRESULT SetLayout(LONG position, POINT origin, const owl::TRect& rect, LONG leftWidth, LONG rightWidth,
                    LONG border);
  HRESULT OnViewChanged(DWORD mask) override;
  HRESULT GetLeftStrip(IUnknown** strip) override;
  HRESULT GetRightStrip(IUnknown** strip) override;

  // Stored state: a version word (3). Version 2 carries two optional ranges, read and dropped;
  // a newer version throws XORV 0xA0048205.
  void LoadState(IBinInStream& in);
  void SaveState(IBinOutStream& out) const;

  HRESULT Clone(ChannelPane** out) const;
  // Makes the axes: drag-scale strips, children of window, on screen; windowless axes while
  // the pane prints.
  HRESULT AttachWindows(HWND window, LONGLONG value);
  HRESULT DetachStrips(LPARAM a, LPARAM b);
  HRESULT SendLaneMessage(LONG a, LONG b, LONG c);
  HRESULT GetTitle(LONG reserved, ORV::String* out, LONG a);
  // Finds the units of the visible records and gives them to the axes; the record whose units
  // were found (kNoRecord when none).
  LONG RefreshTitle(LONG firstRecord, LONG lastRecord);
  // The left axis's units shown with the prefix of a table index (the Settings preview): the
  // prefix character before the units and its factor as the axis's conversion.
  HRESULT SetUnitPrefix(LONG index);

  // The units of a side in a record from the first drawer that has them.
  bool GetUnitsText(LONG side, LONG laneValue, LONG record, ORV::String* units, KymarValueRange* range,
                    LONGLONG* key, KymarValueRange* extent, double* scale);

  IGraphAxis* LeftAxis() const { return leftAxis_.get(); }
  IGraphAxis* RightAxis() const { return rightAxis_.get(); }
  IGraphAxisTicks* LeftTicks() const { return leftTicks_.get(); }
  // Gives the lane its axes directly (tests; a data pane without windows).
  void SetAxes(IGraphAxis* left, IGraphAxis* right);
  ChannelPaneHost* Host() const { return host_; }
  const owl::TRect& LeftBand() const { return leftBand_; }
  const owl::TRect& RightBand() const { return rightBand_; }

 private:
  bool Printing() const;
  void RefreshSide(LONG side, LONG firstRecord, LONG lastRecord, LONG& result, ORV::String& text);

  ChannelPaneHost* host_ = nullptr;
  ComRef<IGraphAxis> leftAxis_;
  ComRef<IGraphAxis> rightAxis_;
  ComRef<IGraphAxis> leftStrip_;
  ComRef<IGraphAxis> rightStrip_;
  ComRef<IGraphAxisTicks> leftTicks_;
  owl::TRect leftBand_;
  owl::TRect rightBand_;
  // The left units without their prefix, once known.
  ORV::String leftBaseUnits_;
  bool leftBaseKnown_ = false;
};

}  // namespace KymarDraw
