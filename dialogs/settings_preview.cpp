#include "dialogs/settings_preview.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <vector>

#include "analysis/comments/comment_generator.h"
#include "framework/com/object_root.h"
#include "framework/services/host_services.h"
#include "framework/services/host_wrappers.h"
#include "framework/services/msgid.h"
#include "quellmar/chancalc.h"
#include "quellmar/scratch.h"
#include "tracedraw/comment_drawer.h"
#include "tracedraw/data_window.h"
#include "tracedraw/graticule.h"
#include "tracedraw/trace_drawer.h"

namespace Pressora {

namespace {

// Columns the preview is taken to show before its pane is placed (wider than any screen).
constexpr LONGLONG kUnplacedColumns = 8192;

// A channel reference that names no channel yet.
constexpr KymarChannelRef kNoChannel = KymarMakeChannelRef(static_cast<LONG>(0x80000000u), 0xC0000000u);
// Smoothing at or below this is none.
constexpr double kSmoothingOff = 1e-4;
// The vertical window's margin beyond the extremes, as a part of their span.
constexpr double kRangeMargin = 0.05;

template <class I>
ORV::COMPtr<I> Query(IUnknown* from) {
  ORV::COMPtr<I> out;
  if (from) from->QueryInterface(iid_of<I>::value, out.OutVoid());
  return out;
}

// The preview's window: the trace-drawing library's preview data window, a child of the dialog,
// made with it and deleted with the preview. It tells the preview when sampling made a new
// scratch record (which gets the preview's calculations), when the record shown changed and
// when sampled data came (the vertical range follows the record shown).
class PreviewWindow final : public PreviewPaneAccess {
 public:
  PreviewWindow(owl::TWindow* parent, IUnknown* record, SettingsPreview* owner)
      : window_(new Window(parent, record, owner)) {
    // The lane exists before the window does (its set-up attaches it), so that the drawers have
    // a lane to go to.
    if (window_->GetLaneCount() == 0) window_->SetLaneCount(1);
  }
  ~PreviewWindow() override { delete window_; }
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  KymarDraw::DataPane* Pane() override { return window_; }
  IUnknown* ScratchRecord() override { return window_->ScratchRecord(); }
  IUnknown* ShownRecord() override { return window_->ShownRecord(); }
  ISamplingControl* Sampler() override { return window_->Sampler(); }
  void SetSampler(ISamplingControl* sampler) override { window_->SetSampler(sampler); }
  HRESULT StartSampling() override { return window_->StartSampling(); }
  void SetTimeFormatFlags(DWORD flags) override { window_->SetTimeFormatFlags(flags); }

 private:
  class Window final : public KymarDraw::PreviewDataWin {
   public:
    Window(owl::TWindow* parent, IUnknown* record, SettingsPreview* owner)
        : KymarDraw::PreviewDataWin(parent, record), owner_(owner) {}
    void OnPreviewCommand(LONG command, LPARAM a, LPARAM b) override {
      IUnknown* scratchBefore = ScratchRecord();
      IUnknown* shownBefore = ShownRecord();
      KymarDraw::PreviewDataWin::OnPreviewCommand(command, a, b);
      if (ScratchRecord() && ScratchRecord() != scratchBefore) owner_->ScratchRecordMade();
      if (ShownRecord() != shownBefore) owner_->UpdateView(1);
    }
    HRESULT STDMETHODCALLTYPE OnOnlineData(LONG count) noexcept override {
      const HRESULT hr = KymarDraw::PreviewDataWin::OnOnlineData(count);
      owner_->ShownDataGrew();
      return hr;
    }
    // Scrolling, a new ratio and a new size all come to a paint.
    void EvPaint() override {
      owner_->CoverShownRange();
      KymarDraw::PreviewDataWin::EvPaint();
    }

   private:
    SettingsPreview* owner_;
  };
  Window* window_;
};

}  // namespace

namespace {

// Character by character.
bool Same(const ORV::String& a, const ORV::String& b) {
  return a.Length() == b.Length() && std::wmemcmp(a.c_str(), b.c_str(), a.Length()) == 0;
}

}  // namespace

bool SettingsPreview::Key::operator==(const Key& o) const {
  return valid == o.valid && sourceChannel == o.sourceChannel && smoothingOn == o.smoothingOn &&
         Same(sourceExpr, o.sourceExpr) && Same(commentExpr, o.commentExpr) && Same(units, o.units);
}

SettingsPreview::SettingsPreview(IKymarDocument* hostDocument, owl::TWindow* parent, const BPSettings* settings)
    : hostDocument_(hostDocument), parent_(parent), settings_(settings), channelA_(kNoChannel), channelB_(kNoChannel) {
  if (hostDocument_) {
    hostDocument_->AddRef();
    hostDocument_->GetDataDocument(&data_);
  }
  // The preview record: a record object of the recording that shows its records and takes
  // calculations of its own.
  if (auto factory = Query<IKymarRecordFactory>(data_)) factory->CreateRecord(KYMAR_RECORD_PREVIEW, &record_);

  face_ = std::make_unique<PreviewWindow>(parent_, record_, this);

  DWORD timeFlags = 2;
  if (!hostDocument_ || FAILED(hostDocument_->GetTimeFormatFlags(&timeFlags))) timeFlags = 2;
  face_->SetTimeFormatFlags(timeFlags);
  face_->Pane()->InvalidateAll();

  TakeSampler();

  if (auto recordData = Query<IKymarDataDocument>(record_)) {
    if (auto channels = Query<IKymarPreviewChannels>(recordData.Get())) {
      ORV::String empty;
      KymarChannelRef a = kNoChannel, b = kNoChannel;
      if (SUCCEEDED(channels->AddChannel(0, 0, 0, empty.Rep(), &a))) channelA_ = a;
      if (SUCCEEDED(channels->AddChannel(0, 0, 0, empty.Rep(), &b))) channelB_ = b;
    }
  }
  if (record_) {
    IZELPreviewChannelSource* source = nullptr;
    if (SUCCEEDED(GetPreviewChannelSource(&source, record_)) && source) source->Release();
  }
  ReadChannelProperties();
  Rebuild();
}

SettingsPreview::~SettingsPreview() {
  face_.reset();
  // The calculations come off the preview channels: they hold the record they compute in.
  if (auto channels = Query<IKymarChannelList>(Query<IKymarDataDocument>(record_).Get())) {
    for (KymarChannelRef channel : {channelA_, channelB_}) {
      ORV::COMPtr<IKymarChannel> object;
      if (channel != kNoChannel && SUCCEEDED(channels->GetChannel(channel, object.Out())) && object)
        if (auto calc = Query<ICalculation>(object.Get())) calc->Detach();
    }
  }
  if (record_) record_->Release();
  if (data_) data_->Release();
  if (hostDocument_) hostDocument_->Release();
}

void SettingsPreview::TakeSampler() {
  if (!hostDocument_ || !face_) return;
  ORV::COMPtr<IUnknown> object;
  if (FAILED(hostDocument_->GetSamplingObject(object.Out())) || !object) return;
  auto control = Query<ISamplingControl>(object.Get());
  if (!control) return;
  VARIANT_BOOL sampling = 0;
  LONG devices = 0;
  if (FAILED(control->IsSampling(0, &sampling)) || sampling != 0) return;
  if (FAILED(control->GetDeviceCount(0, &devices)) || devices <= 0) return;
  ORV::COMPtr<ISamplingControl> sampler;
  if (FAILED(control->GetSampler(sampler.Out())) || !sampler) return;
  sampler->SelectChannels(0, KYMAR_ALL_CHANNELS);
  face_->SetSampler(sampler.Get());
}

void SettingsPreview::Place(const RECT& outer) {
  outer_ = outer;
  if (face_) face_->Pane()->Place(owl::TRect(outer.left, outer.top, outer.right, outer.bottom));
}

void SettingsPreview::ReadChannelProperties() {
  units_ = ORV::String(L"?");
  available_ = false;
  if (!data_ || !settings_ || settings_->sourceChannel < 0) return;
  ORV::String text;
  available_ = GetPropertyStringWithFallback(data_, settings_->sourceChannel, settings_->currentRecord, false, text);
  if (available_) units_ = text;
}

SettingsPreview::Key SettingsPreview::MakeKey() const {
  Key key;
  key.valid = true;
  key.smoothingOn = settings_->smoothingSec > kSmoothingOff;
  key.sourceChannel = settings_->sourceChannel;
  key.sourceExpr = settings_->SourceExpr();
  key.commentExpr = settings_->CommentExpr(settings_->sourceChannel, KymarChannelRefIndex(channelB_));
  key.units = units_;
  return key;
}

void SettingsPreview::UpdatePreviewChannels(IUnknown* record, const Key& key, const Key& made, bool all) {
  const bool first = all || !made.valid;
  if (first || key.smoothingOn != made.smoothingOn || !Same(key.sourceExpr, made.sourceExpr) || !Same(key.units, made.units))
    CreateChannelCalc(record, key.sourceExpr, key.units, channelA_);
  if (first || !Same(key.commentExpr, made.commentExpr) || !Same(key.units, made.units))
    CreateChannelCalc(record, key.commentExpr, key.units, channelB_);
}

void SettingsPreview::Rebuild() {
  if (!settings_ || !face_) return;
  const Key key = MakeKey();
  if (key_.valid && key_ == key) return;
  KymarDraw::DataPane* pane = face_->Pane();
  if (pane->GetLaneCount() < 1) return;
  // AddDrawer below raises the pane's pending flags for every layer.
  if (key_.valid) pane->Lane(0)->RemoveDrawers(0, KymarDraw::kNoDrawerKey);

  HostGraphSettings graph;
  {
    ORV::COMPtr<IUnknown> store;
    if (hostDocument_) hostDocument_->GetSettingsStore(store.Out());
    auto settingsStore = Query<IZELSettingsStore>(store.Get());
    auto colours = Query<IZELColorProvider>(GetHostApplication());
    graph.Load(settingsStore.Get(), colours.Get());
  }
  const COLORREF base = graph.value9 != 0 ? graph.colourA : RGB(255, 255, 255);
  const LONGLONG sourceKey = KymarDraw::MakeChannelKey(settings_->sourceChannel, KymarDraw::kChannelOfRecord);
  auto add = [&](KymarDraw::DrawerBase* drawer) {
    auto held = KymarDraw::ComRef<KymarDraw::IKymarRecordDrawer>::Share(drawer);
    pane->AddDrawer(held.get());
  };

  add(new KymarDraw::GraticuleDrawer(0, sourceKey, 0, 0, base));
  if (available_) {
    // A longer calculated length needs both calculations made again.
    UpdatePreviewChannels(record_, key, GrowCalculatedLength() ? Key{} : calcKey_);
    calcKey_ = key;
    if (IUnknown* scratch = face_->ScratchRecord()) {
      ISamplingControl* sampler = face_->Sampler();
      VARIANT_BOOL sampling = 0;
      const bool wasSampling = sampler && SUCCEEDED(sampler->IsSampling(0, &sampling)) && sampling != 0;
      if (wasSampling) {
        sampler->StopSampling(0, 0, 0);
        pane->UpdateScrollBar();
      }
      auto scratchData = Query<IKymarDataDocument>(scratch);
      // A scratch record made while the source had no data has no calculations: it is
      // compared with the drawers' key.
      UpdatePreviewChannels(scratchData.Get(), key, key_);
      if (wasSampling) face_->StartSampling();
    }
    add(new KymarDraw::PolyLineTraceDrawer(0, sourceKey, 1));
    if (key.smoothingOn)
      add(new KymarDraw::IgnoreUnitsPolyLineTraceDrawer(0, static_cast<LONGLONG>(channelA_), 1, RGB(0, 0, 0)));
    auto* comments = new KymarDraw::EventCommentDrawer(settings_->sourceChannel, Comments::GetDynamicCommentMessageId());
    comments->ZOrder = 1025;
    comments->DataFlags = 0x1000;
    comments->PaneId = -2;
    comments->ChannelKey = sourceKey;
    comments->DrawerKey = KymarDraw::kNoDrawerKey;
    comments->OnlineState = -1;
    comments->CommentKinds = 0xC0000000u;
    comments->CommentStyle = 0xE0000000u;
    add(comments);
    auto* keeper = new KymarDraw::NullTraceDrawer(0, static_cast<LONGLONG>(channelB_), 0);
    keeper->Lag = 3;
    add(keeper);
  }
  key_ = key;
}

void SettingsPreview::ScratchRecordMade() {
  IUnknown* scratch = face_ ? face_->ScratchRecord() : nullptr;
  if (!scratch || !key_.valid || !available_) return;
  // A new scratch record has the preview record's channels but none of its calculations: it
  // gets both now, so that its smoothed trace and its cycles are there from the first data.
  auto scratchData = Query<IKymarDataDocument>(scratch);
  UpdatePreviewChannels(scratchData.Get(), key_, key_, true);
}

LONG SettingsPreview::NeededLength() const {
  const double compression = std::max(1.0, std::trunc(settings_ ? settings_->unitFactor : 1.0));
  LONGLONG needed = 0;
  KymarDraw::DataPane* pane = face_ ? face_->Pane() : nullptr;
  LONGLONG left = 0, right = 0;
  if (pane && pane->PlotWidth() > 0 && pane->GetVisibleRange(&left, &right) == S_OK) {
    KymarRatio ratio{1, 1};
    pane->GetRatio(&ratio);
    const double perColumn =
        ratio.denominator > 0 && ratio.numerator > 0 ? static_cast<double>(ratio.numerator) / ratio.denominator : 1.0;
    const auto shown = static_cast<LONGLONG>(std::ceil(pane->PlotWidth() * perColumn));
    const auto lastRecord = static_cast<LONG>(right >> 32);
    const auto lastSample = static_cast<LONGLONG>(static_cast<uint32_t>(right));
    needed = lastSample + static_cast<LONGLONG>(std::ceil(perColumn)) + shown;
    // Records shown whole before the last one shown.
    if (auto records = Query<IKymarRecordData>(record_))
      for (auto r = static_cast<LONG>(left >> 32); r < lastRecord; ++r) {
        LONG length = 0;
        if (SUCCEEDED(records->GetRecordLength(0, r, &length))) needed = std::max<LONGLONG>(needed, length);
      }
  } else {
    const auto start = static_cast<LONGLONG>(static_cast<uint32_t>(static_cast<uint64_t>(settings_ ? settings_->previewStart : 0)));
    needed = start + static_cast<LONGLONG>(kUnplacedColumns * std::min(compression, 1e6));
  }
  return static_cast<LONG>(std::min<LONGLONG>(needed, 0x7FFFFFFF));
}

bool SettingsPreview::GrowCalculatedLength() {
  const LONG needed = NeededLength();
  if (calculatedLength_ >= needed) return false;
  const LONGLONG grown = std::max<LONGLONG>(needed, calculatedLength_ < 0 ? 0 : 2LL * calculatedLength_);
  auto channels = Query<IKymarPreviewChannels>(Query<IKymarDataDocument>(record_).Get());
  if (!channels) return false;
  const auto length = static_cast<LONG>(std::min<LONGLONG>(grown, 0x7FFFFFFF));
  if (FAILED(channels->SetCalculatedLength(0, length))) return false;
  const bool computed = calculatedLength_ >= 0;
  calculatedLength_ = length;
  return computed;
}

void SettingsPreview::CoverShownRange() {
  if (!face_ || !available_ || !calcKey_.valid || face_->ShownRecord() != record_) return;
  if (GrowCalculatedLength()) UpdatePreviewChannels(record_, calcKey_, calcKey_, true);
}

void SettingsPreview::ShownDataGrew() {
  if (!face_ || !available_ || face_->ShownRecord() != face_->ScratchRecord()) return;
  KymarDraw::DataPane* pane = face_->Pane();
  if (pane->GetLaneCount() < 1) return;
  IGraphAxis* axis = pane->Lane(0)->LeftAxis();
  double largest = 0.0, smallest = 0.0;
  ZELAxisWindow window{0.0, 0.0};
  if (!axis || FAILED(axis->GetVisibleWindow(&window)) || !ShownRange(&largest, &smallest)) return;
  // Only when the sampled data leave the window: the picture does not jump with every block.
  if (largest > std::max(window.upper, window.lower) || smallest < std::min(window.upper, window.lower)) UpdateView(1);
}

bool SettingsPreview::ShownRange(double* largest, double* smallest) const {
  IUnknown* shown = face_ ? face_->ShownRecord() : nullptr;
  bool found = false;
  if (shown && shown == face_->ScratchRecord()) {
    // The sampled record: the scratch record's last (the one that fills).
    auto document = Query<IKymarDocument>(shown);
    auto records = Query<IKymarRecordData>(shown);
    LONG count = 0;
    if (document && records && SUCCEEDED(records->GetRecordCount(0, &count)) && count > 0)
      found = GetChannelValueRange(document.Get(), settings_->sourceChannel, count - 1, largest, smallest);
  } else {
    found = GetChannelValueRange(hostDocument_, settings_->sourceChannel, settings_->currentRecord, largest, smallest);
  }
  if (!found || !std::isfinite(*largest) || !std::isfinite(*smallest) || *largest == *smallest) return false;
  if (face_ && face_->Pane()->GetLaneCount() > 0) {
    const KymarDraw::UnitPrefix& prefix = face_->Pane()->Lane(0)->LeftPrefix;
    if (prefix.Index != 0 && prefix.Index != 1 && prefix.Index != 8) {
      *largest *= prefix.Factor;
      *smallest *= prefix.Factor;
    }
  }
  return true;
}

void SettingsPreview::UpdateView(int flags) {
  if (!available_ || !settings_ || !face_) return;
  KymarDraw::DataPane* pane = face_->Pane();
  if (flags & 4) {
    const double compression = std::trunc(settings_->unitFactor);
    const LONG numerator = compression >= 1.0 && compression <= 2147483647.0 ? static_cast<LONG>(compression) : 1;
    pane->SetRatio(KymarRatio{numerator, 1}, nullptr, false);
    if (IRecordDataPixMap* map = pane->PositionMap()) {
      const auto packed = static_cast<uint64_t>(settings_->previewStart);
      const auto record = static_cast<LONG>(static_cast<uint32_t>(packed >> 32));
      const auto sample = static_cast<LONG>(static_cast<uint32_t>(packed));
      double x = 0.0;
      if (SUCCEEDED(map->CoordinateOfSample(0, record, static_cast<double>(sample), &x)) && std::isfinite(x)) {
        const LONGLONG old = pane->Position();
        pane->SetPosition(static_cast<LONGLONG>(std::trunc(pane->PlotWidth() + x)));
        pane->ClampPosition();
        pane->UpdateScrollBar();
        pane->ScrollBy(old - pane->Position());
      }
    }
  }
  if ((flags & 1) && pane->GetLaneCount() > 0) {
    KymarDraw::ChannelPane* lane = pane->Lane(0);
    double largest = 0.0, smallest = 0.0;
    // The extremes of the record shown: the stored one's current record, or while the pane
    // shows its scratch record, the record that sampling fills. A failed query, or extremes that
    // are not finite, leave the window as it was: the axis never gets an infinite window.
    if (ShownRange(&largest, &smallest)) {
      // The extremes with a margin of a twentieth of their span above and below, as the other
      // trace lanes have it, so that the trace at the record's maximum and minimum is not drawn
      // on the lane's top and bottom edges.
      const double upper = std::max(largest, smallest), lower = std::min(largest, smallest);
      const double margin = (upper - lower) * kRangeMargin;
      const ZELAxisWindow window{upper + margin, lower - margin};
      if (IGraphAxis* axis = lane->LeftAxis()) axis->SetWindow(&window);
      IUnknown* strip = nullptr;
      if (SUCCEEDED(lane->GetLeftStrip(&strip)) && strip) {
        if (auto s = Query<IGraphAxis>(strip)) s->SetExtent(&window);
        strip->Release();
      }
    }
    lane->SetUnitPrefix(settings_->unitAttribute);
    pane->RefreshLaneTitles();
  }
}

bool CreateChannelCalc(IUnknown* record, const ORV::String& expression, const ORV::String& units,
                       KymarChannelRef channel) {
  IZELClassRegistry* registry = GetClassRegistry();
  auto data = Query<IKymarDataDocument>(record);
  auto channels = Query<IKymarChannelList>(data.Get());
  if (!registry || !channels) return false;
  ORV::COMPtr<IUnknown> settings;
  registry->CreateObject(nullptr, MsgIdClass<ZEL_FORMULA_CALC_GUID, ZEL_FORMULA_SETTINGS_SUBID>::Id(),
                         iid_of<IPersistObject>::value, settings.OutVoid());
  auto formula = Query<IKymarFormulaSettings>(settings.Get());
  if (!formula) return false;
  formula->SetFormula(expression.Rep(), units.Rep(), 0);

  // The class comes before the channel's calculation is taken off: without it the channel keeps
  // the calculation it has.
  ORV::COMPtr<ICalculationClass> calcClass;
  if (FAILED(registry->GetService(MsgIdClass<ZEL_FORMULA_CALC_GUID, ZEL_FORMULA_CALC_SUBID>::Id(),
                                  iid_of<ICalculationClass>::value, calcClass.OutVoid())) ||
      !calcClass)
    return false;

  ORV::COMPtr<IKymarChannel> object;
  if (SUCCEEDED(channels->GetChannel(channel, object.Out())) && object)
    if (auto current = Query<ICalculation>(object.Get())) current->Detach();
  ORV::COMPtr<ICalculation> calc;
  if (FAILED(calcClass->CreateCalculation(channel, channels.Get(), calc.Out())) || !calc) return false;
  return calc->ApplySettings(settings.Get(), KYMAR_CALC_ALL_SETTINGS) == S_OK;
}

namespace {

// The first compression step that is not smaller than `span`; 2000 beyond 1000.
double CompressionStep(double span) {
  for (double step : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0})
    if (step >= span) return step;
  return 2000.0;
}

int64_t Packed(const KymarRecordPosition& p) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(p.record)) << 32) |
                              static_cast<uint32_t>(p.sample));
}

}  // namespace

void GetSelectionForSettingsPreview(IKymarDocument* hostDocument, int32_t* record, int64_t* start, int64_t* end,
                                    double* compression) {
  *record = 0;
  *start = 0;
  *end = 0;
  *compression = 1.0;
  if (!hostDocument) return;
  ORV::COMPtr<IKymarDataDocument> data;
  hostDocument->GetDataDocument(data.Out());
  ORV::COMPtr<IKymarViewPosition> view;
  hostDocument->GetViewPosition(0, view.Out());
  if (!data) return;

  KymarDataPos from = 0, to = 0;
  bool fromSelection = false;
  ORV::COMPtr<IKymarSelection> selection;
  if (SUCCEEDED(hostDocument->GetSelection(selection.Out())) && selection) {
    VARIANT_BOOL selected = 0;
    KymarRecordPosition a{0, 0}, b{0, 0};
    if (SUCCEEDED(selection->HasSelection(&selected)) && selected && SUCCEEDED(selection->GetRange(&a, &b)) &&
        SUCCEEDED(data->ToDataPosition(a, &from)) && SUCCEEDED(data->ToDataPosition(b, &to)))
      fromSelection = true;
  }
  if (!fromSelection) {
    from = to = 0;
    if (view) view->GetShownRange(&from, &to);
  }

  // The record comes from the converted position: the host's own position keeps the record's
  // key, which is not its index once records have been inserted.
  KymarRecordPosition startPos{0, 0}, endPos{0, 0};
  if (data->IsValidPosition(from) == S_OK && SUCCEEDED(data->ToRecordPosition(from, &startPos))) {
    *start = Packed(startPos);
    *record = startPos.record;
  } else {
    startPos = {0, 0};
  }
  if (data->IsValidPosition(to) == S_OK && SUCCEEDED(data->ToRecordPosition(to, &endPos))) {
    *end = Packed(endPos);
  } else {
    endPos = {0, 0};
    LONGLONG total = 0;
    KymarDataPos last = 0;
    if (SUCCEEDED(data->GetTotalSamples(0, &total)) && total > 0 && SUCCEEDED(data->AbsoluteToDataPosition(total, &last)) &&
        data->IsValidPosition(last) == S_OK && SUCCEEDED(data->ToRecordPosition(last, &endPos))) {
      *end = Packed(endPos);
      to = last;
    }
  }

  if (fromSelection && startPos != endPos) {
    LONGLONG a = 0, b = 0;
    data->ToAbsoluteSample(from, &a);
    data->ToAbsoluteSample(to, &b);
    *compression = CompressionStep(static_cast<double>(b - a) / 400.0);
  } else if (view) {
    double c = 0;
    if (SUCCEEDED(view->GetCompression(&c)) && c >= -0.5) *compression = c;
  }
}

bool GetChannelValueRange(IKymarDocument* hostDocument, int32_t channel, int32_t record, double* largest,
                          double* smallest) {
  if (!hostDocument) return false;
  KymarValueRange extremes{1.7976931348623157e308, -1.7976931348623157e308};
  bool found = false;
  ORV::COMPtr<IUnknown> object;
  if (SUCCEEDED(hostDocument->GetRecordObject(record, object.Out())) && object)
    if (auto recordObject = Query<IKymarRecordObject>(object.Get()))
      found = recordObject->GetChannelExtremes(0, channel, 2, &extremes) == S_OK;
  ORV::COMPtr<IKymarDataDocument> data;
  hostDocument->GetDataDocument(data.Out());
  if (!data) return false;
  KymarScaling scaling{1.0, 0.0};
  bool scaled = SUCCEEDED(data->GetChannelScaling(0x40001000u, record, channel, &scaling));
  if (!scaled) scaled = SUCCEEDED(data->GetChannelScaling(0x40001000u, -2, channel, &scaling));
  *largest = (scaling.offset + extremes.first) * scaling.factor;
  *smallest = (scaling.offset + extremes.second) * scaling.factor;
  return scaled && found;
}

}  // namespace Pressora
