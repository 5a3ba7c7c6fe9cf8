/*
 * Ties one lane's vertical axes to the drawers that paint its channel. On screen the strip and
 * axis members of a side hold the same object; a printing lane has axes but no strips. Scaling
 * runs from axis to drawers: a drag or a view change reaches OnScalingChanged, which hands the
 * transform on and marks the layers for redrawing. Units run the other way: RefreshTitle asks the
 * drawers record by record and writes the text found, with its prefix, to the axes. The left units
 * are also kept bare, so SetUnitPrefix can change the prefix without stacking one on another.
 */
#include "tracedraw/channel_pane.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "foundation/xorv.h"
#include "framework/events/message_handler.h"
#include "graph/axis/axis_service.h"
#include "quellmar/recording.h"

namespace KymarDraw {

namespace {

constexpr HRESULT kNewerStateVersion = static_cast<HRESULT>(0xA0048205u);
constexpr DWORD kLaneMessage = 0x800C008D;

struct PrefixEntry {
  WCHAR character;
  double factor;
};
// A factor multiplies a base-unit value: index 7 has 1e3, so 0.005 V becomes 5 mV, and index 9 has
// 1e-3, so 2000 V becomes 2 kV. Entries with character 0 leave both value and text unchanged.
constexpr PrefixEntry kPrefixes[15] = {
    {0, 1.0},       {0, 1.0},       {L'a', 1e18},  {L'f', 1e15},   {L'p', 1e12},
    {L'n', 1e9},    {L'\u00B5', 1e6}, {L'm', 1e3}, {0, 1.0},       {L'k', 1e-3},
    {L'M', 1e-6},   {L'G', 1e-9},   {L'T', 1e-12}, {L'P', 1e-15},  {L'E', 1e-18},
};

// Both sides' units as the framework notifications carry them.
struct UnitsNotice {
  LONG leftFound;
  LONG rightFound;
  IORVString* left;
  IORVString* right;
};
struct UnitsNoticeEx {
  UnitsNotice units;
  LONGLONG tail;
};
struct AutoScaleNotice {
  LONG channel;
  LONG strip;
};
struct LaneMessageData {
  LONG kind;
  LONG lane;
  LONG a, b, c;
  DWORD viewState;
};

// A sender for one message, made and dropped around the delivery.
class LaneMessageSender final : public ZELMessageSender {
 public:
  using ZELMessageSender::SendMessageFromDescriptor;
};

}  // namespace

UnitPrefix PrefixOf(LONG index) {
  UnitPrefix p;
  // The index is stored before the range check, so PrefixOf(20) returns index 20 with no character
  // and factor 1. PrependUnitPrefix then leaves the text alone because the character is missing.
  p.Index = index;
  if (index >= 1 && index <= 14) {
    p.Character = kPrefixes[index].character;
    p.Factor = kPrefixes[index].factor;
  }
  return p;
}

ORV::String PrependUnitPrefix(const UnitPrefix& prefix, const ORV::String& text) {
  if (prefix.Index == 0 || prefix.Index == 1 || prefix.Index == 8 || !prefix.Character || text.IsEmpty()) return text;
  ORV::String result;
  result.AppendChar(prefix.Character);
  result.AppendString(text);
  return result;
}

ChannelPane::ChannelPane(LONG paneId, ChildPaneOwner* owner, ChannelPaneHost* host, DWORD laneFlags, DWORD axisStyle,
                         LONG laneValue)
    : ChildPaneBase(paneId, owner), host_(host) {
  LaneFlags = laneFlags;
  AxisStyle = axisStyle;
  LaneValue = laneValue;
}

// The strips and host_ stay null in the copy, so it neither receives drags nor calls the source's
// host. The left base units are not copied either; SetUnitPrefix reads them from the axis when it
// needs them.
ChannelPane::ChannelPane(const ChannelPane& other)
    : ChildPaneBase(other), ChannelPaneInit(other), leftBand_(other.leftBand_), rightBand_(other.rightBand_) {
  auto copySide = [](const ComRef<IGraphAxis>& strip, const ComRef<IGraphAxis>& axis) {
    ComRef<IGraphAxis> result;
    // A strip is cloned so that the copy has an axis of its own. Without a strip, or when cloning
    // yields nothing, both lanes share the source's axis object, and a change to its units shows
    // in both.
    if (strip) strip->CloneAxis(0, result.Out());
    if (!result) result = axis;
    return result;
  };
  leftAxis_ = copySide(other.leftStrip_, other.leftAxis_);
  rightAxis_ = copySide(other.rightStrip_, other.rightAxis_);
  leftTicks_ = QueryFace<IGraphAxisTicks>(leftAxis_.get());
}

ChannelPane::~ChannelPane() = default;

bool ChannelPane::Printing() const {
  return owner_ && (owner_->GeneralStyle() & kPanePrinting);
}

void ChannelPane::SetAxes(IGraphAxis* left, IGraphAxis* right) {
  // The remembered base units belong to the previous axis. Forgetting them makes the next
  // SetUnitPrefix read them from the new one.
  leftBaseKnown_ = false;
  leftAxis_ = ComRef<IGraphAxis>::Share(left);
  rightAxis_ = ComRef<IGraphAxis>::Share(right);
  leftTicks_ = QueryFace<IGraphAxisTicks>(left);
}

HRESULT ChannelPane::AttachWindows(HWND window, LONGLONG value) {
  ParentWindow = window;
  SecondWindow = value;
  DWORD style = AxisStyle;
  const bool printing = Printing();
  if (printing) style = (style & ~0x10u) | 0x8u;
  const LONG a = (AxisStyle & kAxisStyleTall) ? -2 : 0;

  ComRef<IGraphAxisService> service = ComRef<IGraphAxisService>::Share(MGraph1::GetAxisService());
  // Both members are cleared first, so a failed creation leaves the side without an axis instead
  // of with the old one. In the printing branch the strip stays null, which is what the other
  // methods test before they enable, unadvise or report a strip.
  auto makeAxis = [&](DWORD kind, LONG controlId, ComRef<IGraphAxis>& axis, ComRef<IGraphAxis>& strip) {
    axis.Reset();
    strip.Reset();
    if (printing) {
      MGraph1::CreateAxisObject(axis.Out(), a, a, kind);
    } else if (service) {
      ComRef<IUnknown> made;
      service->CreateAxisWindow(window, a, a, kind, controlId, made.Out());
      strip = QueryFace<IGraphAxis>(made.get());
      axis = strip;
      // A new child window lies below its siblings, and a strip that clipped itself to the
      // windows above it would be hidden by one the owner put there earlier (a group box round
      // the lanes). The strip draws like the pane's other windows, over its siblings; its place
      // among them stays (a dialog finds its buttons by id in that order).
      HWND stripWindow = nullptr;
      if (auto face = QueryFace<IOleWindow>(made.get()); face && SUCCEEDED(face->GetWindow(&stripWindow)) && stripWindow) {
        const LONG style = ::GetWindowLongW(stripWindow, GWL_STYLE);
        if (style & WS_CLIPSIBLINGS) ::SetWindowLongW(stripWindow, GWL_STYLE, style & ~WS_CLIPSIBLINGS);
      }
    }
  };
  if (LaneFlags & kLaneLeftAxis) {
    // The bit with value 2 tells the sides apart. Each branch sets or clears it explicitly because
    // both work on the same style variable, whatever AxisStyle held at the start.
    style &= ~2u;
    makeAxis(style, 1, leftAxis_, leftStrip_);
    leftBaseKnown_ = false;
    leftTicks_ = QueryFace<IGraphAxisTicks>(leftAxis_.get());
  }
  if (LaneFlags & kLaneRightAxis) {
    style |= 2u;
    makeAxis(style, 2, rightAxis_, rightStrip_);
  }
  return S_OK;
}

HRESULT ChannelPane::DetachStrips(LPARAM a, LPARAM b) {
  // The cast goes through IDragScaleObserver, giving the same IUnknown pointer that QueryInterface
  // hands out, so the strips see one identity for this observer.
  IUnknown* self = static_cast<IDragScaleObserver*>(this);
  if (leftStrip_) leftStrip_->Unadvise(self, a);
  if (rightStrip_) rightStrip_->Unadvise(self, b);
  return S_OK;
}

// Returns S_OK with a null strip when the lane has none, unlike the base class, which answers
// S_FALSE. The caller owns the added reference.
HRESULT ChannelPane::GetLeftStrip(IUnknown** strip) {
  if (!strip) return E_POINTER;
  *strip = leftStrip_.get();
  if (*strip) (*strip)->AddRef();
  return S_OK;
}

HRESULT ChannelPane::GetRightStrip(IUnknown** strip) {
  if (!strip) return E_POINTER;
  *strip = rightStrip_.get();
  if (*strip) (*strip)->AddRef();
  return S_OK;
}

HRESULT ChannelPane::SetLayout(LONG position, POINT origin, const owl::TRect& rect, LONG leftWidth, LONG rightWidth,
                               LONG border) {
  // The base layout must run first: it stores the Position and Rect that the bands and drawers
  // below are computed from. Its result is returned at the end, so a failed bitmap cache does not
  // keep the axes from being placed.
  const HRESULT result = ChildPaneBase::SetLayout(position, origin, rect);
  const LONG inflate = (AxisStyle & kAxisStyleTall) ? 2 : 0;
  const LONG top = origin.y + Rect.top - inflate;
  const LONG bottom = origin.y + Rect.top + Rect.Height() + inflate;
  leftBand_ = owl::TRect(origin.x - leftWidth, top, origin.x, bottom);
  for (uint32_t i = 0; i < drawers_.Count(); ++i) drawers_[i]->SetPlacement(Position, Rect);
  if (leftAxis_ && !(LaneFlags & kLaneNoLeftPlacement)) leftAxis_->SetAxisRect(&leftBand_);
  // The right band starts past the plot and both borders. With origin.x 60, a plot 400 wide and
  // border 1 it starts at 60 + 400 + 2 = 462; a rightWidth of 40 ends it at 502.
  const LONG rightLeft = Rect.right + 2 * border - Rect.left + origin.x;
  rightBand_ = owl::TRect(rightLeft, top, rightLeft + rightWidth, bottom);
  if (rightAxis_) rightAxis_->SetAxisRect(&rightBand_);
  return result;
}

// The axes' current transforms are pushed to the drawers before they hear of the view change, so
// they handle it with up-to-date scaling. If an axis does not fill in the pair, the identity 1, 0
// is used.
HRESULT ChannelPane::OnViewChanged(DWORD mask) {
  if (leftAxis_) {
    ZELTransformPair pair{1.0, 0.0};
    leftAxis_->GetTransform(nullptr, &pair);
    OnScalingChanged(1, 0, &pair);
  }
  if (rightAxis_) {
    ZELTransformPair pair{1.0, 0.0};
    rightAxis_->GetTransform(nullptr, &pair);
    OnScalingChanged(2, 0, &pair);
  }
  for (uint32_t i = 0; i < drawers_.Count(); ++i) drawers_[i]->OnViewChanged(mask);
  return S_OK;
}

HRESULT ChannelPane::OnBeginDrag(LONG) noexcept {
  if (host_) host_->SetOptionFlag(true, 0, 0);
  return S_OK;
}

HRESULT ChannelPane::OnEndDrag(LONG strip, LONGLONG a, LONGLONG b) noexcept {
  if (host_) {
    host_->SetOptionFlag(false, a, b);
    IGraphAxis* object = strip == 1 ? leftStrip_.get() : strip == 2 ? rightStrip_.get() : nullptr;
    host_->NotifyLaneEvent(PaneId, strip, a, object);
  }
  return S_OK;
}

// Drawers are rescaled between the host's Lock and Unlock, so that painting does not run with some
// drawers on the old scale and others on the new. Only S_OK from a drawer counts as taken; if none
// takes the scaling, the cached layers stay valid and nothing is repainted.
HRESULT ChannelPane::OnScalingChanged(LONG strip, LONGLONG value, const ZELTransformPair* pair) noexcept {
  if (host_) host_->Lock();
  ComRef<IUnknown> axis;
  if (IDrawerDataPane* pane = DataPane()) pane->GetLaneAxis(PaneId, strip, axis.Out());
  bool taken = false;
  for (uint32_t i = 0; i < drawers_.Count(); ++i)
    if (drawers_[i]->SetScaling(strip, static_cast<LONG>(value), pair, axis.get()) == S_OK) taken = true;
  if (taken) {
    // Each layer is marked over the whole cache rectangle, because a new vertical scale moves
    // every column's trace and no part of the old bitmap can be kept.
    for (PaneLayer& layer : layers_) {
      layer.DirtyRect = cacheRect_;
      layer.Flags = (layer.Flags & ~kLayerDrawn) | kLayerDirty;
    }
    HandlePendingLayout();
    if (owner_) owner_->InvalidateRect(Rect, false);
  }
  if (host_) {
    host_->NotifyScalingChanged(PaneId);
    host_->Unlock();
    // Another visible range gives the axis other labels.
    host_->AxisTextChanged(PaneId);
  }
  return S_OK;
}

HRESULT ChannelPane::OnAutoScale(LONG strip) noexcept {
  const LONG channel = host_ ? host_->LaneChannel(PaneId) : -1;
  // The listener gets the request first; the framework notification is sent when it does not take
  // it. In either case the strip is scaled below, and E_FAIL is returned when this side has no
  // strip.
  if (host_ && !host_->AutoScaleToListener(channel, strip)) {
    const AutoScaleNotice notice{channel, strip};
    host_->Notify(kAutoScaleNotifyGuid, 47, &notice, sizeof notice);
  }
  IGraphAxis* target = strip == 1 ? leftStrip_.get() : strip == 2 ? rightStrip_.get() : nullptr;
  if (!target) return E_FAIL;
  return target->ApplyAutoScale(0, 0, 0);
}

// Returns S_FALSE, with range still at DBL_MAX and -DBL_MAX, when no drawer finds data between the
// plot's edges. identity starts as true (-1) and turns false when a drawer reports a conversion
// other than 1, 0, or when LaneValue is not 0.
HRESULT ChannelPane::GetAutoScaleRange(LONG side, double* range, VARIANT_BOOL* identity) noexcept {
  if (!range) return E_POINTER;
  range[0] = DBL_MAX;
  range[1] = -DBL_MAX;
  if (identity) *identity = -1;
  HRESULT result = S_FALSE;
  LONGLONG left = 0, right = 0;
  if (host_) {
    const HRESULT hr = host_->GetVisibleRange(&left, &right);
    if (FAILED(hr)) return hr;
  }
  bool first = true;
  for (uint32_t i = 0; i < drawers_.Count(); ++i) {
    IKymarRecordDrawer* d = drawers_[i];
    if (LaneValue == 0 && identity) {
      ORV::String units;
      SHORT valid = 0;
      KymarValueRange conversion{1.0, 0.0};
      KymarValueRange extent{0, 0};
      double scale = 1.0;
      // The record of the plot's left edge.
      const auto record = static_cast<LONG>(left >> 32);
      if (SUCCEEDED(d->GetUnitsAndRange(side, record, &units, &valid, &conversion, &extent, &scale)) &&
          (conversion.first != 1.0 || conversion.second != 0.0))
        *identity = 0;
    }
    double found[2] = {0, 0};
    if (d->FindData(0x10000, side, left, right, found) == S_OK) {
      // The first range found must replace the start values, since a maximum taken with DBL_MAX
      // would stay at DBL_MAX.
      if (first) {
        range[0] = found[0];
        range[1] = found[1];
        first = false;
      } else {
        range[0] = std::max(range[0], found[0]);
        range[1] = std::min(range[1], found[1]);
      }
      result = S_OK;
    }
  }
  if (LaneValue != 0 && identity) *identity = 0;
  return result;
}

HRESULT ChannelPane::SetUnitPrefix(LONG index) {
  LeftPrefix = PrefixOf(index);
  if (!leftAxis_) return E_FAIL;
  // The units without a prefix: those the last refresh found, else the axis's own (an axis
  // without units shows none).
  if (!leftBaseKnown_) {
    ZELTransformPair current{1.0, 0.0};
    IORVString* text = nullptr;
    leftBaseUnits_ = ORV::String();
    // Attach takes over the string reference that GetUnits returned, so it is not released here.
    if (SUCCEEDED(leftAxis_->GetUnits(&current, &text)) && text) leftBaseUnits_.Attach(text);
    leftBaseKnown_ = true;
  }
  const ORV::String units = PrependUnitPrefix(LeftPrefix, leftBaseUnits_);
  const ZELTransformPair conversion{LeftPrefix.Factor, 0.0};
  const HRESULT hr = leftAxis_->SetUnits(&conversion, units.Rep());
  if (owner_) owner_->InvalidateRect(Rect, false);
  if (host_) host_->AxisTextChanged(PaneId);
  return hr;
}

bool ChannelPane::GetUnitsText(LONG side, LONG laneValue, LONG record, ORV::String* units, KymarValueRange* range,
                               LONGLONG* key, KymarValueRange* extent, double* scale) {
  if (units) *units = ORV::String();
  if (scale) *scale = 1.0;
  // The short query asks for text and validity alone. The caller's range then receives the
  // identity 1, 0, and extent an inverted, empty pair.
  const bool shortQuery = LaneValue == 0 && owner_ && (owner_->GeneralStyle() & kPaneShortUnits);
  bool result = false;
  bool haveText = false;
  for (uint32_t i = 0; i < drawers_.Count(); ++i) {
    IKymarRecordDrawer* d = drawers_[i];
    d->SetUnitsMode(laneValue);
    ORV::String text;
    SHORT valid = 0;
    KymarValueRange r{1.0, 0.0};
    KymarValueRange e{HUGE_VAL, -HUGE_VAL};
    double s = 1.0;
    // The loop goes on after the first text is found: each drawer must be given the units mode,
    // and a later one may still report valid units. Text, range and key come from the first drawer
    // with a non-empty text, so they belong together.
    const HRESULT hr = shortQuery ? d->GetUnits(side, record, &text, &valid)
                                  : d->GetUnitsAndRange(side, record, &text, &valid, &r, &e, &s);
    if (hr != S_OK) continue;
    if (valid) result = true;
    if (!haveText && !text.IsEmpty()) {
      haveText = true;
      if (units) *units = text;
      if (range) *range = r;
      if (extent) *extent = e;
      if (scale && !shortQuery) *scale = s;
      if (key) d->GetChannelKey(key);
    }
  }
  return result;
}

// The left side searches from the first visible record forwards and the right side from the last
// one backwards, each stopping at the first record with valid units. With records 3 to 7, the left
// axis prefers record 3 and the right axis record 7. If none is valid, text keeps what the last
// record asked returned.
void ChannelPane::RefreshSide(LONG side, LONG firstRecord, LONG lastRecord, LONG& result, ORV::String& text) {
  const bool left = side == 1;
  bool& found = left ? LeftUnitsFound : RightUnitsFound;
  LONGLONG& key = left ? LeftChannelKey : RightChannelKey;
  const UnitPrefix& prefix = left ? LeftPrefix : RightPrefix;
  IGraphAxis* axis = left ? leftAxis_.get() : rightAxis_.get();
  IGraphAxis* strip = left ? leftStrip_.get() : rightStrip_.get();
  KymarValueRange range{1.0, 0.0};
  if (firstRecord != kNoRecord || lastRecord != kNoRecord) {
    const LONG step = left ? 1 : -1;
    const LONG from = left ? firstRecord : lastRecord;
    const LONG to = left ? lastRecord : firstRecord;
    for (LONG r = from; left ? r <= to : r >= to; r += step) {
      ORV::String units;
      if (GetUnitsText(side, LaneValue, r, &units, &range, &key, nullptr, nullptr)) {
        found = true;
        text = units;
        if (result == kNoRecord) result = r;
        break;
      }
      text = units;
    }
  }
  if (left) {
    // Stored before the prefix goes in front, so this copy stays bare for SetUnitPrefix.
    leftBaseUnits_ = text;
    leftBaseKnown_ = true;
  }
  // A single blank is kept as it is, so no prefix character stands alone on the axis.
  if (found && prefix.Index != 0 && !(text.Length() == 1 && text.c_str()[0] == L' '))
    text = PrependUnitPrefix(prefix, text);
  if (!axis || !(UnitsFlags & 0x80000000u)) return;
  const ZELTransformPair conversion{prefix.Factor, 0.0};
  axis->SetUnits(left ? &conversion : nullptr, text.Rep());
  if (left && leftTicks_) {
    const double values[2] = {range.first, range.second};
    leftTicks_->SetValueRange(values, LaneValue);
  }
  if (strip) {
    if (!(left && (LaneFlags & kLaneKeepLeftStrip))) strip->EnableStrip(found ? -1 : 0);
    const bool noData = owner_ && (owner_->GeneralStyle() & kPaneNoLabelsWithoutData) && firstRecord == kNoRecord;
    strip->SetLabelMask(found && !noData ? 0xFFFF : 0);
  }
}

LONG ChannelPane::RefreshTitle(LONG firstRecord, LONG lastRecord) {
  // RefreshSide can only set these flags, so they are cleared here first. The left side runs first
  // and its record wins; the right side supplies the result only when the left found none.
  LeftUnitsFound = false;
  RightUnitsFound = false;
  LONG result = kNoRecord;
  ORV::String left, right;
  RefreshSide(1, firstRecord, lastRecord, result, left);
  RefreshSide(2, firstRecord, lastRecord, result, right);
  const bool given = (UnitsFlags & 0x80000000u) && (leftAxis_ || rightAxis_);
  if (given && host_) {
    // The notice carries the string pointers of two locals, so they are valid only until this
    // method returns.
    const UnitsNotice notice{LeftUnitsFound, RightUnitsFound, left.Rep(), right.Rep()};
    host_->Notify(kUnitsNotifyGuid, 1, &notice, sizeof notice);
    const UnitsNoticeEx extended{notice, -1};
    host_->Notify(kUnitsNotifyGuid, 2, &extended, sizeof extended);
  }
  if (host_) host_->AxisTextChanged(PaneId);
  return result;
}

HRESULT ChannelPane::GetTitle(LONG, ORV::String* out, LONG) {
  if (!out) return E_POINTER;
  *out = ORV::String();
  IRecordDataPixMap* map = owner_ ? owner_->PositionMap() : nullptr;
  ComRef<IUnknown> source;
  if (map) map->GetDataSource(source.Out());
  auto accessor = QueryFace<IKymarRecordData>(source.get());
  if (!accessor) return E_FAIL;
  IORVString* title = nullptr;
  // The title is taken over whenever one came back, even alongside a failure code, so its
  // reference is not lost.
  const HRESULT hr = accessor->GetTitleText(0, host_ ? host_->LaneChannel(PaneId) : -1, &title);
  if (title) out->Attach(title);
  return hr;
}

HRESULT ChannelPane::SendLaneMessage(LONG a, LONG b, LONG c) {
  IUnknown* target = host_ ? host_->LaneMessageTarget(a, b, c) : nullptr;
  if (!target) return E_FAIL;
  LaneMessageSender sender;
  sender.Connect(target, false);
  // A non-null target implies a non-null host_, so reading the view state needs no further check.
  const ZELPayloadDescriptor<LaneMessageData> message{kLaneMessage, 4, {34, PaneId, a, b, c, host_->ViewState()}};
  sender.SendMessageFromDescriptor(message);
  return S_OK;
}

// The clone is returned with one reference for the caller and without a host. A null out is
// accepted and nothing is made.
HRESULT ChannelPane::Clone(ChannelPane** out) const {
  if (!out) return S_OK;
  *out = new (std::nothrow) ChannelPane(*this);
  if (!*out) return E_OUTOFMEMORY;
  (*out)->host_ = nullptr;
  (*out)->AddRef();
  return S_OK;
}

void ChannelPane::LoadState(IBinInStream& in) {
  uint32_t version = 0;
  HRESULT hr = in.ReadULong(&version);
  if (FAILED(hr)) throw XORV(hr);
  if (version > 3) throw XORV(kNewerStateVersion);
  // Versions 0, 1 and 3 hold nothing more to read here. For version 2 the ranges must still be
  // consumed, each present only after a non-zero flag byte, so that the stream stands at whatever
  // follows the lane.
  if (version != 2) return;
  for (int i = 0; i < 2; ++i) {
    uint8_t flag = 0;
    if (FAILED(hr = in.ReadByte(&flag))) throw XORV(hr);
    if (!flag) continue;
    double values[2];
    if (FAILED(hr = in.ReadDouble(&values[0])) || FAILED(hr = in.ReadDouble(&values[1]))) throw XORV(hr);
  }
}

void ChannelPane::SaveState(IBinOutStream& out) const {
  const HRESULT hr = out.WriteLong(3);
  if (FAILED(hr)) throw XORV(hr);
}

}  // namespace KymarDraw
