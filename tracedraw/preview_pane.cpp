#include "tracedraw/preview_pane.h"

#include <cmath>

#include "foundation/resstring.h"
#include "foundation/storage/orv_storage.h"
#include "framework/entry/module_object.h"
#include "framework/services/host_wrappers.h"
#include "quellmar/scratch.h"

namespace KymarDraw {

namespace {

// SetRecord flag of the base pane: the drawers stay.
constexpr DWORD kKeepDrawers = 0x80000000u;
// A start the host refused and has explained already.
constexpr HRESULT kSamplingRefused = static_cast<HRESULT>(0xA004820Fu);
constexpr UINT kIdsProductName = 26012;
constexpr UINT kIdsCannotStartSampling = 26013;
constexpr UINT kStartFailureStyle = MB_ICONHAND | MB_TASKMODAL;

}  // namespace

PreviewDataPane::PreviewDataPane(IUnknown* record) : DataPane(record), stored_(ComRef<IUnknown>::Share(record)) {}

PreviewDataPane::~PreviewDataPane() = default;

void PreviewDataPane::SetSampler(ISamplingControl* sampler) {
  auto next = ComRef<ISamplingControl>::Share(sampler);
  // A scratch record moves from the old sampling control to the new one.
  if (scratch_) {
    auto target = QueryFace<IKymarSamplingTarget>(scratch_.get());
    if (sampler_) sampler_->ReleaseTarget(0, target.get());
    if (next) next->SetTarget(0, target.get());
  }
  sampler_ = std::move(next);
  if (preview_) preview_->Enable(static_cast<bool>(sampler_));
}

HRESULT PreviewDataPane::Attach(HWND parent, HWND own) {
  preview_ = CreatePreviewControl(controlStyle_);
  if (preview_) preview_->ShowState(static_cast<UINT>(state_));
  return DataPane::Attach(parent, own);
}

HRESULT PreviewDataPane::Detach() {
  if (sampler_) sampler_->StopSampling(0, 0, 0);
  return DataPane::Detach();
}

HRESULT PreviewDataPane::Place(const owl::TRect& outer) {
  rightMinimum_ = 0;
  return DataPane::Place(outer);
}

HRESULT PreviewDataPane::Resize(const owl::TSize& size) {
  if (!preview_) return S_OK;
  const HRESULT hr = DataPane::Resize(size);
  owl::TSize bar(0, 0);
  preview_->GetSize(&bar);
  const int zoomHeight = ZoomControlSize().cy;
  // Under the lanes: at the right axis column's right edge, else 2 pixels into the outer
  // rectangle from its left.
  const int x = rightColumn_ > 0 ? origin_.x + size_.cx + rightColumn_ - bar.cx : origin_.x - leftColumn_ + 2;
  const int top = outer_.bottom - zoomHeight + 1;
  preview_->MoveTo(owl::TRect(x, top, x + bar.cx, top + bar.cy));
  // A bar wider than the left axis column would lie under the scroll bar's left arrow: the
  // scroll bar then starts right of the bar's last button.
  if (scrollBar_ && rightColumn_ <= 0) {
    const owl::TSize zoom = ZoomControlSize();
    const int scrollTop = origin_.y + size_.cy + 1;
    const int scrollLeft = origin_.x + GetBorderWidth();
    const int scrollRight = scrollLeft + PlotWidth() - zoom.cx;
    const int barRight = x + bar.cx;
    if (barRight > scrollLeft && barRight < scrollRight)
      scrollBar_->MoveTo(owl::TRect(barRight, scrollTop, scrollRight, scrollTop + zoom.cy));
  }
  return hr;
}

HRESULT PreviewDataPane::SetRecord(DWORD flags, IUnknown* record, const LONGLONG* start) {
  stored_ = ComRef<IUnknown>::Share(record);
  const HRESULT hr = DataPane::SetRecord(flags, record, start);
  if (scratch_) {
    if (sampler_) {
      auto target = QueryFace<IKymarSamplingTarget>(scratch_.get());
      sampler_->ReleaseTarget(0, target.get());
    }
    scratch_.Reset();
  }
  // The new record is shown: whatever sampled into the scratch record has ended.
  if (state_ != kPreviewStored) {
    state_ = kPreviewStored;
    if (preview_) preview_->ShowState(static_cast<UINT>(state_));
  }
  return hr;
}

bool PreviewDataPane::DeviceSampling() const {
  VARIANT_BOOL sampling = VARIANT_FALSE;
  return sampler_ && SUCCEEDED(sampler_->IsSampling(0, &sampling)) && sampling != VARIANT_FALSE;
}

HRESULT PreviewDataPane::BeginDeviceRun(ORV::String* text) {
  sampler_->SetSamplingMode(0, KYMAR_SAMPLING_REAL_TIME, 1);
  VARIANT_BOOL goOn = VARIANT_FALSE;
  HRESULT result = sampler_->PrepareSampling(0, &goOn, ORV::StringOutParam(*text));
  if (goOn != VARIANT_FALSE) result = sampler_->BeginSampling(0, 0, ORV::StringOutParam(*text));
  return result;
}

void PreviewDataPane::ReportStartFailure(HRESULT result, const ORV::String& text) {
  const HMODULE module = OwnModuleInstance();
  const ORV::String message = text.IsEmpty() ? ORV::LoadResString(module, kIdsCannotStartSampling, true) : text;
  const ORV::String title = ORV::LoadResString(module, kIdsProductName, true);
  HostMessageBox(nullptr, message.c_str(), title.c_str(), kStartFailureStyle, static_cast<DWORD>(kSamplingRefused),
                 result);
}

bool PreviewDataPane::PrepareScratchRecord(HRESULT* error) {
  *error = S_OK;
  if (scratch_) return true;
  auto factory = QueryFace<IKymarRecordFactory>(stored_.get());
  if (!factory) {
    *error = E_NOINTERFACE;
    return false;
  }
  ComRef<IUnknown> record;
  const HRESULT hr = factory->CreateRecord(0, record.Out());
  if (FAILED(hr) || !record) {
    *error = FAILED(hr) ? hr : E_FAIL;
    return false;
  }
  scratch_ = std::move(record);
  // The record's data go with a scratch file of their own; without one the host keeps them
  // where it likes and sampling still starts.
  ComRef<IStorage> storage;
  if (SUCCEEDED(ORVStorage::CreateScratch(L"", 0, 0, storage.Out())) && storage) {
    auto scratchFactory = QueryFace<IKymarRecordFactory>(scratch_.get());
    if (scratchFactory) scratchFactory->SetStorage(0, storage.get());
  }
  auto target = QueryFace<IKymarSamplingTarget>(scratch_.get());
  sampler_->SetTarget(0, target.get());
  savedPosition_ = position_;
  DataPane::SetRecord(kKeepDrawers, scratch_.get(), nullptr);
  return true;
}

void PreviewDataPane::ReturnToStoredRecord() {
  sampler_->StopSampling(0, 0, 0);
  scratch_.Reset();
  DataPane::SetRecord(kKeepDrawers, stored_.get(), &savedPosition_);
}

void PreviewDataPane::OnPreviewCommand(LONG command, LPARAM, LPARAM) {
  if (!sampler_) return;
  const LONG before = state_;
  if (command == kPreviewRepeat) {
    command = state_;
    state_ = kPreviewRepeat;
  }
  if (command == state_) return;
  switch (command) {
    case kPreviewStored:
      ReturnToStoredRecord();
      state_ = kPreviewStored;
      break;
    case kPreviewSampling: {
      HRESULT result = S_OK;
      ORV::String text;
      if (PrepareScratchRecord(&result)) result = BeginDeviceRun(&text);
      if (result != S_OK && result != kSamplingRefused) ReportStartFailure(result, text);
      // The state says sampling only while the device samples. Otherwise the pane stays where
      // it was: showing the stored record (the scratch record made for this start is let go
      // of), or paused over the scratch record.
      if (DeviceSampling()) {
        state_ = kPreviewSampling;
      } else if (before == kPreviewStored) {
        if (scratch_) {
          auto target = QueryFace<IKymarSamplingTarget>(scratch_.get());
          sampler_->ReleaseTarget(0, target.get());
          ReturnToStoredRecord();
        }
        state_ = kPreviewStored;
      } else {
        state_ = kPreviewPaused;
      }
      break;
    }
    case kPreviewPaused:
      sampler_->StopSampling(0, 0, 0);
      state_ = kPreviewPaused;
      break;
    default:
      // Not a command of the bar: the state stays.
      state_ = before;
      return;
  }
  if (preview_) preview_->ShowState(static_cast<UINT>(state_));
}

void PreviewDataPane::AutoscaleCommand(LONG kind, LONG flags, LONG value) {
  if (lanes_.empty()) return;
  ChannelPane* lane = Lane(0);
  auto strip = [&](bool left) {
    ComRef<IUnknown> object;
    if (left) lane->GetLeftStrip(object.Out());
    else lane->GetRightStrip(object.Out());
    return QueryFace<IGraphAxis>(object.get());
  };
  auto scaleStrips = [&] {
    if (auto s = strip(true)) s->ApplyAutoScale(kind, flags, value);
    if (auto s = strip(false)) s->ApplyAutoScale(kind, flags, value);
  };
  switch (kind) {
    case 2: {
      scaleStrips();
      // The window in the axis's own units, widened by its span, then back in displayed units.
      auto widen = [&](LONG side, const UnitPrefix& prefix, bool downwards) {
        ComRef<IUnknown> object;
        if (FAILED(GetLaneAxisByIndex(0, side, object.Out()))) return;
        auto axis = QueryFace<IGraphAxis>(object.get());
        ZELAxisWindow window{};
        if (!axis || FAILED(axis->GetVisibleWindow(&window))) return;
        if (prefix.Index >= 1 && prefix.Index <= 14 && prefix.Factor != 0) {
          window.upper /= prefix.Factor;
          window.lower /= prefix.Factor;
        }
        const double span = std::fabs(window.upper - window.lower);
        if (span == 0) return;
        if (downwards) window.lower -= span;
        else window.upper += span;
        if (prefix.Index != 0 && prefix.Index != 1 && prefix.Index != 8) {
          window.upper *= prefix.Factor;
          window.lower *= prefix.Factor;
        }
        IGraphAxis* target = side == 1 ? lane->LeftAxis() : lane->RightAxis();
        if (target) target->SetWindow(&window);
        (side == 1 ? leftAxisRefresh_ : rightAxisRefresh_).Set(0, false);
      };
      widen(1, lane->LeftPrefix, true);
      widen(2, lane->RightPrefix, false);
      break;
    }
    case 4:
      scaleStrips();
      break;
    case 8:
      if (flags & 1) {
        if (auto s = strip(true)) s->ApplyAutoScale(kind, flags, value);
        OnPreviewNotify(0);
      } else if (flags & 2) {
        OnPreviewNotify(1);
      } else {
        return;
      }
      MarkAllLayersDirty();
      break;
    default:
      break;
  }
}

void PreviewDataPane::NotifyPreviewObservers(LONG value, IUnknown* record) {
  const auto held = ComRef<IUnknown>::Share(record);
  const PreviewCommandNotice notice{value, held.get()};
  Notify(kPreviewCommandNoticeGuid, 0, &notice, sizeof notice);
}

void PreviewDataPane::PreviewControlGone(const PreviewControl* bar) {
  if (bar && preview_.get() == bar) static_cast<void>(preview_.release());
}

HRESULT PreviewDataPane::StartSampling() {
  if (!scratch_ || !sampler_) return E_FAIL;
  if (DeviceSampling()) return S_FALSE;
  ORV::String text;
  return BeginDeviceRun(&text);
}

}  // namespace KymarDraw
