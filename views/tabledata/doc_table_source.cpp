// The table data over the module document: its settings and cycle groups, the analysis it
// evaluates, the measurement units of its source channel and the host's progress indicator.
#include <memory>
#include <new>

#include "document/chancalc/chancalc.h"
#include "document/doc/doc.h"
#include "framework/services/host_wrappers.h"
#include "views/tabledata/bp_table_view_data.h"

namespace Pressora {

namespace {

class DocTableSource final : public TableDataSource {
 public:
  // Both are used without references: the document owns the detector and holds the table
  // data, which it releases last.
  DocTableSource(Doc* doc, CycleDetector* detector) noexcept : doc_(doc), detector_(detector) {}

  const BPSettings& Settings() override { return doc_->Settings(); }

  const std::vector<CycleGroup>& Groups() override { return detector_->groups; }

  void EvaluateAnalysis(LONG record, LONG outParamNum, LONG* limit, IEnumEventEx** stream) override {
    double interval = 0.0;
    LONG length = 0;
    *stream = nullptr;
    doc_->EvaluateAnalysis(record, outParamNum, &interval, &length, stream);
    *limit = length;
  }

  ORV::String MeasurementUnits(int32_t outParamNum) override {
    const BPSettings& settings = doc_->Settings();
    ORV::String units;
    GetMeasurementUnits(doc_->GetDataDocument(), settings.sourceChannel, settings.pressureType != 0, outParamNum,
                        units, 0);
    return units;
  }

  ORV::String CycleLabel(int64_t cycle) override {
    return ORV::String::StringFromWString(detector_->GetCycleLabel(static_cast<size_t>(cycle)));
  }

  void CreateProgress(const ORV::String& caption, IZELProgressIndicator** out) override {
    *out = nullptr;
    CreateProgressIndicator(out, caption, ORV::String(), ORV::String());
  }

 private:
  Doc* doc_;
  CycleDetector* detector_;
};

}  // namespace

HRESULT BPTableViewData::Create(Doc* doc, CycleDetector* detector, BPTableViewData** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!doc || !detector) return E_INVALIDARG;
  std::unique_ptr<TableDataSource> source(new (std::nothrow) DocTableSource(doc, detector));
  if (!source) return E_OUTOFMEMORY;
  return CreateOver(std::move(source), out);
}

}  // namespace Pressora
