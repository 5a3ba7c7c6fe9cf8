#pragma once
// Doc: the module's document, one per host recording document.
//
// It binds the module to the recording: it owns the CycleDetector with the detected cycles and
// cycle groups, shares the per-document coordinator (which carries the analysis settings) with
// the module's calculation functions, follows the host's online data through its
// IOnlineDataSink face, keeps the three view windows that show its results, makes the
// table-view manager and the table data on demand, keeps its settings in the host document
// (PersistStreamSettings<Doc>) and is a client of the host's analysis manager.
//
// The members are defined in the folders of their areas:
//   document/doc/       construction, interfaces, analysis-manager client, current group,
//                       comments, views, table objects, KymarBuffer (doc.cpp, ...)
//   document/commands/  the event table and its command, notification and message handlers
//   document/run/       the offline analysis run and the measurements made on demand
//   document/online/    the IOnlineDataSink operations
//   document/persist/   the stream writer and reader and PersistStreamSettings<Doc>
//
// Everything runs on the host's user-interface thread; the document takes no locks.
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>
#include <pl/atl.h>

#include "analysis/coord/bpcoordinator.h"
#include "analysis/detector/cycle_detector.h"
#include "analysis/settings/bpsettings.h"
#include "document/doc/persist_stream_settings.h"
#include "foundation/orvstring.h"
#include "framework/document/document.h"
#include "framework/events/event_table.h"
#include "quellmar/calc.h"
#include "quellmar/docstore.h"
#include "quellmar/kymartypes.h"
#include "quellmar/online.h"
#include "quellmar/recording.h"

class ViewBase;
// The table-view framework's manager and row-info face (tableview/manager).
class TVF_TableViewMgr;
struct ITableViewManager;
struct ITableStoredRowInfo;

namespace Pressora {

class Doc;
class BPTableViewData;  // the table's data (views/tabledata)

// A position in the recording: {sample, record}; as a 64-bit value the sample is the low half.
using RecordPosition = KymarRecordPosition;

// The marker interface through which views obtain the module document from the host.
struct IDocInterface : IUnknown {
 protected:
  ~IDocInterface() = default;
};

}  // namespace Pressora

PL_INTERFACE_ID(Pressora::IDocInterface, "{E0A83356-0AE2-4786-9A55-490C88332AD1}");

namespace AnalysisManager {

// A client of the host's analysis manager. The four operations are virtual, in this order.
template <class D>
class AnalysisClientBase {
 public:
  // Registers the client and its stream object with the manager: 1 when both calls succeeded,
  // else 0 (callers ignore it).
  virtual int RegisterAnalysisClient() = 0;
  // The manager asks for the analysed region (its notification's value).
  virtual void ReportAnalysedRegion(LONG value) = 0;
  // The manager asks the client to clear its analysis.
  virtual void OnClearRequest(LONG value) = 0;
  // The manager asks the client to analyse its region again.
  virtual void OnReanalyseRequest(LONG value) = 0;

 protected:
  ~AnalysisClientBase() = default;
};

}  // namespace AnalysisManager

namespace Pressora {

// A sample source over one host channel.
struct KymarBuffer {
  // `dataDocument` is used without a reference (the document keeps it alive).
  KymarBuffer(IKymarDataDocument* dataDocument, LONG channel, DWORD dataKind = KYMAR_KIND_CHANNEL_VALUES) noexcept;
  ~KymarBuffer();
  KymarBuffer(const KymarBuffer&) = delete;
  KymarBuffer& operator=(const KymarBuffer&) = delete;

  // Fills the whole of `out` with consecutive samples of the channel from `position` on. A
  // negative sample index puts that many zeros first (the copy starts at the record's sample
  // 0); elements past the data's end are 0.0. The reader is released after each fill.
  void Fill(RecordPosition position, std::vector<float>& out);

  std::vector<float> data;  // left empty by its users here
  IKymarDataDocument* dataDocument;
  IEnumFloatEx* reader = nullptr;  // the current data reader
  DWORD dataKind;
  LONG channel;
};

class Doc final : public AnalysisManager::AnalysisClientBase<Doc>,
                  public KymarChildDocument,
                  public IOnlineDataSink,
                  public IDocInterface {
 public:
  // A labelled point of the current group for the Analysis plot.
  struct Marker {
    double x = 0.0;  // seconds from the record start
    double y = 0.0;
    COLORREF colour = 0;
    std::wstring label;
  };
  // A waveform for the Analysis plot; `samples` points into the document's waveform vector and
  // stays valid until the next GetAverageWaveform.
  struct Series {
    int32_t count = 0;
    double xOrigin = 0.0;  // seconds
    double xStep = 0.0;    // the sample interval in seconds
    const float* samples = nullptr;
    COLORREF colour = 0;
  };
  // A view slot: kind 0 Classifier, 1 Analysis, 2 Table.
  struct ViewSlot {
    bool open = false;
    ViewBase* window = nullptr;
  };
  static constexpr int kClassifierView = 0;
  static constexpr int kAnalysisView = 1;
  static constexpr int kTableView = 2;
  // The record of a group without data.
  static constexpr int32_t kNoRecord = 0x7FFFFFFF;

  // Made by the document class object with the host's outer object, the host document and the
  // document class.
  Doc(WORD reserved, IUnknown* hostObject, ICustomDocClass* docClass, DWORD flags);

  // ---- COM
  BEGIN_COM_MAP(Doc)
  COM_INTERFACE_ENTRY2(IUnknown, IDocInterface)
  COM_INTERFACE_ENTRY(IDocInterface)
  COM_INTERFACE_ENTRY_CHAIN(KymarChildDocument)
  COM_INTERFACE_ENTRY(IOnlineDataSink)
  END_COM_MAP()
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;

  // The document closes: its online sink is unregistered, then the framework document closes.
  HRESULT STDMETHODCALLTYPE Close() noexcept override;

  // Kind 2 with first argument 0: the IDocInterface face and S_OK; else no interface and 1.
  HRESULT LookupInterface(LONG first, LONG kind, void** out) noexcept override;

  // ---- The event table and its handlers (document/commands)
  ZEL_DECLARE_EVENT_TABLE(Doc, KymarChildDocument)

  // The first-update notification (0x80000000); defined in document/doc with the analysis-
  // manager client.
  void OnInitialUpdate(LONGLONG first, LONGLONG second);
  void OnRefreshTableView();
  void OnChannelsChanged(LONGLONG channel, LONGLONG second, LONGLONG third);
  void OnIgnoredNotification();
  void OnDataChangedAt(RecordPosition position, LONGLONG ignored);
  void OnDataChangedAtRecomment(RecordPosition position, LONGLONG ignored);
  void OnCommentsChanged();
  void OnChannelDataChanged(LONG channel);
  void OnChannelsChangedRefresh(LONG first, LONG second, LONGLONG channel);
  // The channel-change reaction of the two channel notifications: true when it touched the
  // analysis.
  bool ReactToChannelChange(LONG channel);

  void OnSettings();
  void UpdateSettings(ZELCommandEnabler& enabler);
  void OnClassifierView();
  void OnAnalysisView();
  void OnTableView();
  void UpdateAlwaysEnabled(ZELCommandEnabler& enabler);
  void OnShowCycleMarkers();
  void UpdateShowCycleMarkers(ZELCommandEnabler& enabler);
  void OnClassifyAllGood();
  void UpdateClassifyAllGood(ZELCommandEnabler& enabler);
  void OnAnalyzeWhileSampling();
  void UpdateAnalyzeWhileSampling(ZELCommandEnabler& enabler);
  void OnReselectAnalyzedData();
  void UpdateReselect(ZELCommandEnabler& enabler);
  void OnClearAnalysisCommand();
  void UpdateClearAnalysis(ZELCommandEnabler& enabler);
  void OnAnalyzeCommand();
  void UpdateAnalyze(ZELCommandEnabler& enabler);
  void OnHelp();
  void OnTableViewOptions();

  HRESULT OnCopyToTabulon();
  HRESULT OnClearAnalysisMsg();
  HRESULT OnAnalyzeMsg();

  // ---- Analysis-manager client (document/doc)
  int RegisterAnalysisClient() override;
  void ReportAnalysedRegion(LONG value) override;
  void OnClearRequest(LONG value) override;
  void OnReanalyseRequest(LONG value) override;

  // ---- IOnlineDataSink (document/online)
  HRESULT STDMETHODCALLTYPE CheckOnlineContinuity(IORVString** message, VARIANT_BOOL* mayAppend) noexcept override;
  HRESULT STDMETHODCALLTYPE OnSamplingStart(LONG channelCount, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE OnOnlineRecordStart(LONG record, LPARAM recordKey, double startTime,
                                                const KymarOnlineRecordInfo* info, LONGLONG absoluteStart,
                                                LONG runRecord, VARIANT_BOOL analysable) noexcept override;
  HRESULT STDMETHODCALLTYPE OnOnlineData(LONG count) noexcept override;
  HRESULT STDMETHODCALLTYPE OnOnlineRecordEnd(LONG record, LPARAM samples, LPARAM recordKey) noexcept override;
  HRESULT STDMETHODCALLTYPE OnSamplingStop(LONG failed, LPARAM reason, LPARAM samples) noexcept override;
  HRESULT STDMETHODCALLTYPE OnOnlineNotify(LONG record, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_10() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_11() noexcept override;
  HRESULT STDMETHODCALLTYPE SetOnlineDataSource(IUnknown* source) noexcept override;
  HRESULT STDMETHODCALLTYPE GetOnlineValue(LONG* value) noexcept override;
  HRESULT STDMETHODCALLTYPE GetOnlineValue2(LPARAM a, LPARAM b, LPARAM c, LONG* value) noexcept override;

  // ---- Operations other parts call (document/doc)
  // The table-view manager, made on first use (no reference added); null without a host
  // recording document.
  TVF_TableViewMgr* GetTableViewMgr();
  // The same with a reference for the caller; nothing when `out` is null.
  void GetTableViewMgrRef(TVF_TableViewMgr** out);
  // The table data, made on first use over this document and its detector; null without a
  // host recording document.
  BPTableViewData* GetTableViewData();
  // The row-info face of the existing table data with a reference; does not make the table
  // data; nothing without a host recording document.
  void GetTableRowInfo(ITableStoredRowInfo** out);
  // The document's title as the host last set it. The framework base's GetTitle (the title as
  // a BSTR) stays visible beside it.
  using KymarChildDocument::GetTitle;
  void GetTitle(ORV::String& out);
  // 0 Classifier, 1 Analysis, 2 Table view, by the window's class; -1 for any other window.
  int GetViewKind(ViewBase* view);
  // Invalidates (erasing) and refreshes every open view.
  void RefreshViews();
  // Drops all results.
  void ResetAnalysis();
  // Resets the analysis (group 0) and reports the change.
  void ClearAnalysis();
  // Removes every comment of the module's owner id from the recording.
  void RemoveCycleComments();
  // Reports a settings change to the manager, attaches the settings stream, marks it dirty.
  void NotifySettingsChanged();
  // Hands the persistence object to the host document, once the host accepts it.
  void AttachSettingsToDocument();
  // Makes a cycle group current.
  void SetCurrentCycle(uint64_t index, bool selectTableRow);
  // Moves the current group by `step`.
  void StepCycle(int64_t step);
  // Shows the comment of the current group in the recording view.
  void SelectCurrentCycle();
  // Shows the module's comment at a position.
  void ShowCycleComment(RecordPosition position);
  // Brings the host recording view to a data position. True.
  bool SelectRangeInView(KymarDataPos position);

  // The analysis settings (the coordinator's record).
  BPSettings& Settings() noexcept { return coordinator->settings; }
  const BPSettings& Settings() const noexcept { return coordinator->settings; }
  // The module's comment owner id: the registry id of the module's class GUID << 16 | 1.
  static DWORD CycleCommentOwnerId();
  // Whether `index` names a group with data.
  bool IsDataGroup(uint64_t index) const noexcept;

  // ---- Offline analysis run and measurements (document/run)
  void RunAnalysis(bool useSaved);
  HRESULT GetRecordData(LONG channel, RecordPosition position, LONG count, double* interval, IUnknown** source);
  void StartDetectorBlock(LONG record, IUnknown* source, double interval);
  void UpdateClassifierLimits();
  void UpdateChannelCalcs(bool remap);
  void EvaluateAnalysis(LONG record, LONG outParamNum, double* interval, LONG* length, IEnumEventEx** stream);
  void GetAnalysisMarkers(LONG* count, std::vector<Marker>& markers);
  void GetAverageWaveform(LONG cycle, Series* series);

  // ---- Persistence (document/persist)
  HRESULT SaveSettings(IStream* stream, BOOL clearDirty);
  HRESULT LoadSettings(IStream* stream);

  // ---- Fields, in this order
  IAnalysisManager* analysisManager = nullptr;  // null until RegisterAnalysisClient ran
  LONG clientId = -1;                           // -1 until registered
  BPTableViewData* tableData = nullptr;         // counted; null until first requested
  TVF_TableViewMgr* tableViewMgr = nullptr;     // counted; null until first requested
  PersistStreamSettings<Doc> persist;
  bool sampling = false;          // between the online start and stop notifications
  bool onlineRecordOpen = false;  // between record start and record end
  // The online record.
  int32_t samplesInRecord = 0;
  int32_t recordIndex = 0;
  int32_t recordKey = 0;
  VARIANT_BOOL recordAnalysable = 0;
  IUnknown* onlineSource = nullptr;  // counted; handed in through SetOnlineDataSource
  bool runGuard = false;             // set while RunAnalysis runs
  bool firstUpdatePending = true;
  CycleDetector* detector = nullptr;  // owned
  std::vector<float> waveform;
  std::vector<float> tauX;
  std::vector<float> tauY;
  uint64_t currentGroup = 0;
  ViewSlot views[3];
  BPEnums::BPCoordinator* coordinator = nullptr;  // counted

 private:
  ~Doc() override;

  // The detector's services over this document's host recording.
  class DetectorServices;
  // Releases what the constructor built, in reverse order (also used by a failing constructor).
  void ReleaseParts() noexcept;
  // Unregisters the online sink when it is registered.
  void UnregisterOnlineSink() noexcept;
  // The analysis manager is there and wants this client to act (its operation 8).
  bool ManagerWantsAction();
  // Selects the table row of group `index` in the Table view, under its selection guard.
  void SelectTableRow(uint64_t index);
  // Releases the table data and the table-view manager.
  void ReleaseTableObjects() noexcept;

  DetectorServices* detectorServices_ = nullptr;  // owned
  DWORD onlineSinkCookie_ = 0;                    // 0: not registered
};

}  // namespace Pressora

extern template class PersistStreamSettings<Pressora::Doc>;
