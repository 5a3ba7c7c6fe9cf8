// The table data over the module document: its settings and cycle groups, the analysis it
// evaluates, the measurement units of its source channel and the host's progress indicator.
#include <memory>
#include <new>
#include <string>
#include <vector>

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

  void CycleLabels(const int64_t* cycles, size_t count, std::vector<std::wstring>& out) override {
    detector_->GetCycleLabels(cycles, count, out);
  }

  // The detector's run and groups, the recording's records and their lengths, the cycles per
  // group and the expression EvaluateAnalysis evaluates (the settings it is made from, the
  // source channel among them). A change of the data inside the analysed region resets the
  // analysis (a new run); records inserted, removed or grown change the records' key; the
  // cells of a column then read anew. With the EDP from the ECG no key is given: whether the
  // ECG can be read is found only by evaluating, so those columns are read every time.
  std::wstring AnalysisKey(int32_t outParamNum) override {
    const BPSettings& s = doc_->Settings();
    if (s.edpFromEcg) return std::wstring();
    return RunKey() + ReadKey(outParamNum);
  }

  // The run without its number of groups and the last record's length: the detector appends
  // groups only at the end of its list and only for the last record, whose earlier cycles keep
  // their values as it grows; another record, a record that changes its length, or a new run
  // change this key.
  std::wstring GrowthKey(int32_t outParamNum) override {
    std::wstring key = std::to_wstring(detector_->Generation());
    IKymarRecordData* records = doc_->KymarChildDocument::GetRecordData();
    LONG count = 0;
    if (!records || FAILED(records->GetRecordCount(0, &count))) return std::wstring();
    key += L':';
    key += std::to_wstring(count);
    for (LONG r = 0; r + 1 < count; ++r) {
      LONG length = 0;
      records->GetRecordLength(0, r, &length);
      key += L':';
      key += std::to_wstring(length);
    }
    if (outParamNum < 0) return key + (detector_->ShowsDates() ? L":dates" : L":times");
    if (doc_->Settings().edpFromEcg) return std::wstring();
    return key + ReadKey(outParamNum);
  }

  // What a column reading `outParamNum` reads besides the run: the cycles per group, the
  // pressure type and the expression.
  std::wstring ReadKey(int32_t outParamNum) {
    const BPSettings& s = doc_->Settings();
    std::wstring key;
    key += L':';
    key += std::to_wstring(s.numToAvg);
    key += L':';
    key += std::to_wstring(s.pressureType);
    key += L':';
    key += std::to_wstring(outParamNum);
    if (outParamNum != 17) {
      key += L':';
      key += s.AnalysisExpr(outParamNum, 0).c_str();
    }
    return key;
  }

  // The run's key and whether the host shows dates now (asked once). Which of the host's texts
  // count (neither empty nor a lone blank, starting with a finite number) follows from the
  // positions the records hold, not from the clock the texts show; the texts themselves are
  // never kept: every cell asks for its own.
  std::wstring LabelKey() override {
    std::wstring key = RunKey();
    key += detector_->ShowsDates() ? L":dates" : L":times";
    return key;
  }

  void CreateProgress(const ORV::String& caption, IZELProgressIndicator** out) override {
    *out = nullptr;
    CreateProgressIndicator(out, caption, ORV::String(), ORV::String());
  }

 private:
  // The detector's run, its number of groups, and the recording's records with their lengths.
  std::wstring RunKey() {
    std::wstring key = std::to_wstring(detector_->Generation());
    key += L':';
    key += std::to_wstring(detector_->groups.size());
    IKymarRecordData* records = doc_->KymarChildDocument::GetRecordData();
    LONG count = 0;
    if (!records || FAILED(records->GetRecordCount(0, &count))) return key + L":-";
    for (LONG r = 0; r < count; ++r) {
      LONG length = 0;
      records->GetRecordLength(0, r, &length);
      key += L':';
      key += std::to_wstring(length);
    }
    return key;
  }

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
