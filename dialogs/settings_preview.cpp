#include "dialogs/settings_preview.h"

#include "framework/com/object_root.h"
#include "framework/services/host_wrappers.h"

namespace Pressora {

SettingsPreview::SettingsPreview(IKymarDocument* hostDocument, owl::TWindow* parent, const BPSettings* settings)
    : hostDocument_(hostDocument), parent_(parent), settings_(settings) {
  if (hostDocument_) {
    hostDocument_->AddRef();
    hostDocument_->GetDataDocument(&data_);
  }
}

SettingsPreview::~SettingsPreview() {
  if (data_) data_->Release();
  if (hostDocument_) hostDocument_->Release();
}

void SettingsPreview::UpdateView(int) noexcept {
  // Without the channel there is nothing to show; the pane itself comes with the trace drawing.
}

void SettingsPreview::ReadChannelProperties() {
  units_ = ORV::String();
  available_ = false;
  if (!data_ || !settings_ || settings_->sourceChannel < 0) return;
  const LONG record = settings_->currentRecord < 0 ? 0 : settings_->currentRecord;
  ORV::String text;
  available_ = GetPropertyStringWithFallback(data_, settings_->sourceChannel, record, false, text);
  if (available_) units_ = text;
}

namespace {

// The first compression step that is not smaller than `span`; 2000 beyond 1000.
double CompressionStep(double span) {
  for (double step : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0})
    if (step >= span) return step;
  return 2000.0;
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

  KymarRecordPosition startPos{0, 0}, endPos{0, 0};
  if (data->IsValidPosition(from) == S_OK && SUCCEEDED(data->ToRecordPosition(from, &startPos))) {
    *start = from;
    *record = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(from) & 0xFFFFFFFFu));
  } else {
    from = 0;
  }
  if (data->IsValidPosition(to) == S_OK && SUCCEEDED(data->ToRecordPosition(to, &endPos))) {
    *end = to;
  } else {
    LONGLONG total = 0;
    KymarDataPos last = 0;
    if (SUCCEEDED(data->GetTotalSamples(0, &total)) && total > 0 && SUCCEEDED(data->AbsoluteToDataPosition(total, &last)) &&
        data->IsValidPosition(last) == S_OK && SUCCEEDED(data->ToRecordPosition(last, &endPos))) {
      *end = last;
      to = last;
    } else {
      to = 0;
    }
  }

  if (fromSelection && from != to) {
    LONGLONG a = 0, b = 0;
    data->ToAbsoluteSample(from, &a);
    data->ToAbsoluteSample(to, &b);
    *compression = CompressionStep(static_cast<double>(b - a) / 400.0);
  } else if (view) {
    double c = 0;
    if (SUCCEEDED(view->GetCompression(&c)) && c >= -0.5) *compression = c;
  }
}

}  // namespace Pressora
