// The document as the host's online data sink: while the host samples into the recording and
// analyse-while-sampling is on, each record of the source channel is fed to the cycle detector
// as its samples arrive, with the same detector steps as the offline run; the analysed region
// grows with the records and its end stays open until sampling stops; the views follow the
// newest cycles and groups.
#include <bit>
#include <cstdint>

#include "document/doc/doc.h"
#include "foundation/resstring.h"
#include "framework/registration/registered_types.h"
#include "tableview/manager/table_view_mgr.h"

namespace Pressora {

namespace {

// "When in Online Mode, Pressora can only append ..." (string 110).
constexpr UINT kDiscontinuousTextId = 110;
// The region end while sampling: the open marker.
constexpr LONG kOpenEnd = -1;
// The host's sample interval of the record being sampled.
constexpr LONG kOnlineRecord = KYMAR_RECORD_DEFAULT;
// The answers of sink slots 13 and 14.
constexpr LONG kOnlineValue = 200;
constexpr LONG kOnlineValue2 = static_cast<LONG>(0x80000000u);

// The refusal text, loaded once per process.
const ORV::String& DiscontinuousText() {
  static const ORV::String* const text =
      new ORV::String(ORV::LoadResString(AnalysisModuleInstance(), kDiscontinuousTextId, true));
  return *text;
}

// The end of the recorded data; {0x7FFFFFFF, 0x7FFFFFFF} when the host cannot tell.
RecordPosition DataEnd(IKymarRecordData* recordData) {
  RecordPosition end{KYMAR_NO_INDEX, KYMAR_NO_INDEX};
  if (recordData) recordData->GetDataPosition(KYMAR_END_OF_DATA, &end);
  return end;
}

}  // namespace

HRESULT STDMETHODCALLTYPE Doc::CheckOnlineContinuity(IORVString** message, VARIANT_BOOL* mayAppend) noexcept {
  if (message) *message = nullptr;
  if (mayAppend) *mayAppend = VARIANT_TRUE;
  try {
    const BPSettings& s = Settings();
    if (!s.analyseWhileSampling || !s.regionValid) return S_OK;
    // Sampling may continue the analysis only when the region ends where the data end.
    const RecordPosition end = DataEnd(KymarChildDocument::GetRecordData());
    if (end == RecordPosition{s.regionEndSample, s.regionEndRecord}) return S_OK;
    if (mayAppend) *mayAppend = VARIANT_FALSE;
    if (message) {
      IORVString* rep = DiscontinuousText().Rep();
      rep->AddRef();
      *message = rep;
    }
  } catch (...) {
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Doc::OnSamplingStart(LONG, LPARAM, LPARAM) noexcept {
  sampling = true;
  try {
    BPSettings& s = Settings();
    if (!s.analyseWhileSampling) return 0;
    // Without an analysis the region starts (and for now ends) where the data end; the first
    // analysable record then names its real start.
    if (!s.regionValid) {
      const RecordPosition end = DataEnd(KymarChildDocument::GetRecordData());
      s.regionStartSample = s.regionEndSample = end.sample;
      s.regionStartRecord = s.regionEndRecord = end.record;
    }
    s.regionEndSample = kOpenEnd;
    s.regionEndRecord = kOpenEnd;
    UpdateChannelCalcs(false);
    const uint64_t groups = detector->groups.size();
    currentGroup = groups ? groups - 1 : 0;
    if (ViewBase* analysis = views[kAnalysisView].window) analysis->Refresh();
  } catch (...) {
  }
  return 0;
}

HRESULT STDMETHODCALLTYPE Doc::SetOnlineDataSource(IUnknown* source) noexcept {
  if (source) source->AddRef();
  IUnknown* previous = onlineSource;
  onlineSource = source;
  if (previous) previous->Release();
  return 0;
}

HRESULT STDMETHODCALLTYPE Doc::OnOnlineRecordStart(LONG, LPARAM a, double b, const KymarOnlineRecordInfo*,
                                                   LONGLONG, LONG, VARIANT_BOOL analysable) noexcept {
  onlineRecordOpen = true;
  samplesInRecord = 0;
  recordAnalysable = analysable != 0 ? VARIANT_TRUE : VARIANT_FALSE;

  IKymarDataDocument* data = GetDataDocument();
  LONG key = 0, index = 0;
  if (!data || FAILED(data->GetOnlineRecordKey(&key, a, std::bit_cast<LPARAM>(b))) ||
      FAILED(data->GetOnlineRecordIndex(&index))) {
    // The record cannot be addressed, so it is not analysed: its data and its end must not
    // reach the detector, which still holds the block of an earlier record (or of none).
    recordAnalysable = VARIANT_FALSE;
    return E_FAIL;
  }
  recordKey = key;
  recordIndex = index;

  try {
    BPSettings& s = Settings();
    if (recordAnalysable && s.analyseWhileSampling) {
      if (!s.regionValid) {
        s.regionStartSample = samplesInRecord;
        s.regionStartRecord = recordIndex;
        s.regionValid = true;
      }
      double interval = 0.0;
      data->GetSampleInterval(kOnlineRecord, &interval);
      // A reader of the source channel from the record's first sample on; it follows the
      // record as it grows.
      IEnumFloatEx* reader = nullptr;
      data->CreateReader(KYMAR_KIND_CHANNEL_VALUES, KymarMakeDataPos(recordKey, 0), KymarLimits{-1, 0xFFFF},
                         s.sourceChannel, 0, &reader);
      try {
        StartDetectorBlock(recordIndex, reader, interval);
      } catch (...) {
        if (reader) reader->Release();
        throw;
      }
      if (reader) reader->Release();
    }
  } catch (...) {
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Doc::OnOnlineData(LONG count) noexcept {
  samplesInRecord += count;
  try {
    if (!onlineRecordOpen || !Settings().analyseWhileSampling || !recordAnalysable) return 0;
    const size_t cyclesBefore = detector->CycleCount();
    const uint64_t groupsBefore = detector->groups.size();
    bool notReady = false;
    detector->Process(samplesInRecord, notReady);

    if (detector->CycleCount() != cyclesBefore) {
      UpdateClassifierLimits();
      if (ViewBase* classifier = views[kClassifierView].window) classifier->Refresh();
    }
    const uint64_t groups = detector->groups.size();
    if (groups != groupsBefore) {
      if (ViewBase* analysis = views[kAnalysisView].window) {
        // A view on the newest group follows the new ones; one the user moved back stays where
        // it is and only learns that there are more groups.
        if (currentGroup + 1 == groupsBefore) {
          currentGroup = groups - 1;
          analysis->Refresh();
        } else if (auto* view = dynamic_cast<Registration::RegisteredAnalysisView*>(analysis)) {
          view->UpdateScrollRange();
        }
      }
      if (ViewBase* table = views[kTableView].window) {
        table->Refresh();
        if (TVF_TableViewMgr* manager = GetTableViewMgr()) manager->GetManager()->ScrollToRow(0, -1);
      }
    }
  } catch (...) {
  }
  return 0;
}

HRESULT STDMETHODCALLTYPE Doc::OnOnlineRecordEnd(LONG, LPARAM, LPARAM) noexcept {
  // A last detector step up to the record's last sample.
  OnOnlineData(0);
  SetOnlineDataSource(nullptr);
  onlineRecordOpen = false;
  try {
    if (Settings().analyseWhileSampling && recordAnalysable) detector->EndBlock();
  } catch (...) {
  }
  return 0;
}

HRESULT STDMETHODCALLTYPE Doc::OnSamplingStop(LONG, LPARAM, LPARAM) noexcept {
  sampling = false;
  try {
    BPSettings& s = Settings();
    if (!s.regionValid || !s.analyseWhileSampling) return 0;
    // The region is closed at the end of what was sampled.
    const RecordPosition end = DataEnd(KymarChildDocument::GetRecordData());
    s.regionEndSample = end.sample;
    s.regionEndRecord = end.record;
    UpdateChannelCalcs(false);
  } catch (...) {
  }
  return 0;
}

HRESULT STDMETHODCALLTYPE Doc::OnOnlineNotify(LONG, LPARAM, LPARAM) noexcept { return 0; }
HRESULT STDMETHODCALLTYPE Doc::Reserved_10() noexcept { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Doc::Reserved_11() noexcept { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE Doc::GetOnlineValue(LONG* value) noexcept {
  if (value) *value = kOnlineValue;
  return 0;
}

HRESULT STDMETHODCALLTYPE Doc::GetOnlineValue2(LPARAM, LPARAM, LPARAM, LONG* value) noexcept {
  if (value) *value = kOnlineValue2;
  return 0;
}

}  // namespace Pressora
