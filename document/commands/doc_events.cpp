// The module document's event table and its handlers: the menu commands with their enable
// rules, the named messages, and the host's and the analysis manager's notifications.
//
// The menu's Clear Analysis and Analyze commands do not act themselves: they send the named
// messages "BP_ClearAnalysis" and "BP_Analyze", which come back to this table, so that menu use
// and automation take the same road. The message handlers test their conditions again because
// automation can send them at any time.
#include <array>
#include <cstdint>

#include <windows.h>

#include "dialogs/settings_dialog.h"
#include "dialogs/settings_preview.h"
#include "dialogs/table_options_dialog.h"
#include "document/commands/doc_ids.h"
#include "document/commands/doc_strings.h"
#include "document/doc/doc.h"
#include "foundation/bitset/bitset.h"
#include "foundation/resstring.h"
#include "framework/entry/module_object.h"
#include "framework/events/message_handler.h"
#include "framework/services/host_services.h"
#include "framework/services/host_wrappers.h"
#include "framework/view/view_base.h"
#include "quellmar/channels.h"
#include "quellmar/hostapp.h"
#include "quellmar/messages.h"
#include "tableview/manager/table_view_mgr.h"
#include "ui/device.h"

namespace Pressora {

namespace {

// ---- Ids of the table's entries (resolved on the table's first lookup)

template <WORD N>
DWORD CommandId() {
  // The number is a template argument so that every id gets its own function without parameters,
  // the shape the table's entries take. CommandId<kCmdClearAnalysis> gives the document class's
  // registry id << 16 | 10, or 0 while the registry has no id for the class.
  return GetDocCommandId(N);
}
template <WORD Sub>
DWORD HostNotification() {
  return GetHostDocNotificationId(Sub);
}
template <WORD Sub>
DWORD ManagerNotification() {
  return GetAnalysisManagerNotificationId(Sub);
}

// ---- Strings, loaded once per process

HMODULE ResourceModule() noexcept {
  // Without a module object the handle is null, and DocString passes that on to the string loader
  // as it is.
  owl::TModule* module = ModuleObject();
  return module ? module->GetHandle() : nullptr;
}

// A string-table entry of the module kept for the process (the statics are never destroyed).
template <UINT Id>
const ORV::String& DocString() {
  // Each Id instantiates its own static, so a text is loaded on its first use and the reference
  // stays valid until the process ends. Later calls return the same text without loading it again.
  static const ORV::String* const text = new ORV::String(ORV::LoadResString(ResourceModule(), Id, true));
  return *text;
}

// ---- Small helpers

// Sends a message without payload through the document's message sender.
void SendPlainMessage(Doc& doc, DWORD id) { doc.SendMessageFromDescriptor(ZELMessageDescriptor{id, 0}); }

// Asks the host to open a view of the class that `viewKind` names for the document.
void SendViewOpen(Doc& doc, int viewKind) {
  // The payload is two words: the fixed tag and the view's class id. The class id is 0 for a kind
  // that GetViewOpenPayloadId does not know.
  const ZELPayloadDescriptor<DWORD[2]> open{kViewOpenMessageId, 0, {kViewOpenPayloadTag, GetViewOpenPayloadId(viewKind)}};
  doc.SendMessageFromDescriptor(open);
}

// True when `p` lies at or before `end`: an earlier record, or the same record and a sample
// not after the end sample.
bool AtOrBefore(const RecordPosition& p, const RecordPosition& end) noexcept {
  // The record decides first and the sample counts only within the same record. With an end at
  // record 3, sample 500, record 2 sample 9000 passes, record 3 sample 500 passes and record 3
  // sample 501 does not.
  return p.record < end.record || (p.record == end.record && p.sample <= end.sample);
}

}  // namespace

using E = ZELEvents<Doc>;

// An id alone does not identify an entry, its kind counts too: a command and its enabler share one
// id, and "BP_Analyze" has the same value as the Settings command (document class | 2).
// Notifications 20 and 22 share one handler, and so do the commands without an enable rule of
// their own.
ZEL_EVENT_TABLE(Doc){
    ZELEventTableHeader(),
    // Notifications: the first update, the analysis manager's requests, the host document's.
    E::Observer<&Doc::OnInitialUpdate>(&ZELConstId<kFirstUpdateNotificationId>),
    E::Observer<&Doc::ReportAnalysedRegion>(&ManagerNotification<kNotifyReportRegion>),
    E::Observer<&Doc::OnClearRequest>(&ManagerNotification<kNotifyClearRequest>),
    E::Observer<&Doc::OnReanalyseRequest>(&ManagerNotification<kNotifyReanalyseRequest>),
    E::Observer<&Doc::OnRefreshTableView>(&HostNotification<kNotifyRefreshTableView>),
    E::Observer<&Doc::OnChannelsChanged>(&HostNotification<kNotifyChannelsChanged>),
    E::Observer<&Doc::OnIgnoredNotification>(&HostNotification<kNotifyIgnored4>),
    E::Observer<&Doc::OnDataChangedAt>(&HostNotification<kNotifyDataChangedAt>),
    E::Observer<&Doc::OnDataChangedAtRecomment>(&HostNotification<kNotifyDataChangedAtRecomment>),
    E::Observer<&Doc::OnCommentsChanged>(&HostNotification<kNotifyCommentsChanged>),
    E::Observer<&Doc::OnChannelDataChanged>(&HostNotification<kNotifyChannelDataChanged20>),
    E::Observer<&Doc::OnChannelDataChanged>(&HostNotification<kNotifyChannelDataChanged22>),
    E::Observer<&Doc::OnChannelsChangedRefresh>(&HostNotification<kNotifyChannelsChangedRefresh>),
    // Commands and their enable rules.
    E::Command<&Doc::OnSettings>(&CommandId<kCmdSettings>),
    E::Enabler<&Doc::UpdateSettings>(&CommandId<kCmdSettings>),
    E::Command<&Doc::OnClassifierView>(&CommandId<kCmdClassifierView>),
    E::Enabler<&Doc::UpdateAlwaysEnabled>(&CommandId<kCmdClassifierView>),
    E::Command<&Doc::OnAnalysisView>(&CommandId<kCmdAnalysisView>),
    E::Enabler<&Doc::UpdateAlwaysEnabled>(&CommandId<kCmdAnalysisView>),
    E::Command<&Doc::OnTableView>(&CommandId<kCmdTableView>),
    E::Enabler<&Doc::UpdateAlwaysEnabled>(&CommandId<kCmdTableView>),
    E::Command<&Doc::OnShowCycleMarkers>(&CommandId<kCmdShowCycleMarkers>),
    E::Enabler<&Doc::UpdateShowCycleMarkers>(&CommandId<kCmdShowCycleMarkers>),
    E::Command<&Doc::OnClassifyAllGood>(&CommandId<kCmdClassifyAllGood>),
    E::Enabler<&Doc::UpdateClassifyAllGood>(&CommandId<kCmdClassifyAllGood>),
    E::Command<&Doc::OnAnalyzeWhileSampling>(&CommandId<kCmdAnalyzeWhileSampling>),
    E::Enabler<&Doc::UpdateAnalyzeWhileSampling>(&CommandId<kCmdAnalyzeWhileSampling>),
    E::Command<&Doc::OnReselectAnalyzedData>(&CommandId<kCmdReselectAnalyzedData>),
    E::Enabler<&Doc::UpdateReselect>(&CommandId<kCmdReselectAnalyzedData>),
    E::Command<&Doc::OnClearAnalysisCommand>(&CommandId<kCmdClearAnalysis>),
    E::Enabler<&Doc::UpdateClearAnalysis>(&CommandId<kCmdClearAnalysis>),
    E::Command<&Doc::OnAnalyzeCommand>(&CommandId<kCmdAnalyze>),
    E::Enabler<&Doc::UpdateAnalyze>(&CommandId<kCmdAnalyze>),
    E::Command<&Doc::OnHelp>(&CommandId<kCmdHelp>),
    E::Enabler<&Doc::UpdateAlwaysEnabled>(&CommandId<kCmdHelp>),
    E::Command<&Doc::OnTableViewOptions>(&CommandId<kCmdTableViewOptions>),
    E::Enabler<&Doc::UpdateAlwaysEnabled>(&CommandId<kCmdTableViewOptions>),
    // The named messages.
    E::Message<&Doc::OnCopyToTabulon>(&GetCopyToTabulonMsgId),
    E::Message<&Doc::OnClearAnalysisMsg>(&GetClearAnalysisMsgId),
    E::Message<&Doc::OnAnalyzeMsg>(&GetAnalyzeMsgId),
    ZELEventTableEnd(),
};

// ---------------------------------------------------------------------------------------------
// Enable rules

void Doc::UpdateAlwaysEnabled(ZELCommandEnabler& enabler) { enabler.Enable(true); }

// The Settings dialog cannot be opened from the menu while sampling, since accepting it runs the
// analysis again.
void Doc::UpdateSettings(ZELCommandEnabler& enabler) { enabler.Enable(!sampling); }

void Doc::UpdateShowCycleMarkers(ZELCommandEnabler& enabler) {
  enabler.Enable(true);
  enabler.SetCheck(Settings().showCycleMarkers ? 1 : 0);
}

// Sampling alone does not block this command; it is disabled only when the analysis also runs
// online, because switching the option on starts an analysis of its own.
void Doc::UpdateClassifyAllGood(ZELCommandEnabler& enabler) {
  const BPSettings& s = Settings();
  enabler.Enable(!(sampling && s.analyseWhileSampling));
  enabler.SetCheck(s.classifyAllGood ? 1 : 0);
}

// This tests the open online record, not the sampling flag, and OnAnalyzeWhileSampling tests the
// same flag before it toggles the setting.
void Doc::UpdateAnalyzeWhileSampling(ZELCommandEnabler& enabler) {
  enabler.Enable(!onlineRecordOpen);
  enabler.SetCheck(Settings().analyseWhileSampling ? 1 : 0);
}

// A valid region is required because the command rebuilds the selection from the region's stored
// bounds.
void Doc::UpdateReselect(ZELCommandEnabler& enabler) {
  const BPSettings& s = Settings();
  enabler.Enable(s.regionValid && !(onlineRecordOpen && s.analyseWhileSampling));
}

// OnClearAnalysisMsg repeats this condition. Change both together, or the menu would offer a
// command whose message does nothing.
void Doc::UpdateClearAnalysis(ZELCommandEnabler& enabler) {
  const BPSettings& s = Settings();
  enabler.Enable(s.regionValid && !(sampling && s.analyseWhileSampling));
}

void Doc::UpdateAnalyze(ZELCommandEnabler& enabler) {
  // The text is set on every update, so the menu item follows the whole-channel setting without
  // anyone having to tell it.
  enabler.SetText(Settings().wholeChannel ? DocString<IDS_ANALYZE_CHANNEL>() : DocString<IDS_ANALYZE_SELECTION>());
  enabler.Enable(!onlineRecordOpen);
}

// ---------------------------------------------------------------------------------------------
// Commands

void Doc::OnSettings() {
  BPSettings& s = Settings();
  IKymarDataDocument* data = GetDataDocument();
  {
    // The current selection goes into the document's own settings before the dialog gets its copy,
    // so that the preview starts from what the user has selected. These values stay in the
    // settings when the dialog is cancelled.
    int32_t record = 0;
    int64_t start = 0, end = 0;
    double compression = 1.0;
    GetSelectionForSettingsPreview(GetKymarDocument(), &record, &start, &end, &compression);
    s.currentRecord = record;
    s.previewStart = start;
    s.previewEnd = end;
    s.unitFactor = compression;
  }
  if (data) s.ReadChannelInfo(data);
  // Kept now because the accepted settings later overwrite the ones that s refers to, and the old
  // type could then no longer be compared.
  const int32_t previousType = s.pressureType;

  int result = IDCANCEL;
  BPSettings edited;
  {
    // The dialog edits a copy. The result is taken out inside this block because the dialog is
    // destroyed at its end, and after Cancel the copy is simply dropped.
    SettingsDialog dialog(nullptr);
    dialog.SetDocument(this);
    dialog.Settings() = s;
    result = dialog.Execute();
    edited = dialog.Settings();
  }
  if (result != IDOK) return;
  NotifySettingsChanged();
  Settings() = edited;
  RunAnalysis(false);
  // A new pressure type is passed on to the channel calculations and is also the one case in which
  // this handler refreshes an open Table view.
  const bool typeChanged = edited.pressureType != previousType;
  UpdateChannelCalcs(typeChanged);
  if (typeChanged && views[kTableView].open && views[kTableView].window) views[kTableView].window->Refresh();
}

void Doc::OnTableViewOptions() {
  BPSettings& s = Settings();
  std::array<uint8_t, TableViewOptionsDialog::kOptionCount> before{};
  // The flags are stored as exactly 0 or 1 because the arrays are later compared byte by byte to
  // find out whether anything changed.
  for (int k = 0; k < BPSettings::kTableColumnCount; ++k) before[k] = s.tableColumns[k] ? 1 : 0;
  // Slots 15 and 16 hold the two options that are not columns. The column count must therefore not
  // exceed 15, the array needs at least 17 slots, and the code that writes the values back must
  // use the same slots.
  before[15] = s.followLatestRow ? 1 : 0;
  before[16] = s.showSummary ? 1 : 0;
  int result = IDCANCEL;
  std::array<uint8_t, TableViewOptionsDialog::kOptionCount> after{};
  {
    TableViewOptionsDialog dialog(nullptr);
    dialog.options = before;
    dialog.pressureType = s.pressureType;
    result = dialog.Execute();
    after = dialog.options;
  }
  // OK without a change counts as Cancel, so the document is not marked dirty for nothing.
  if (result != IDOK || after == before) return;
  for (int k = 0; k < BPSettings::kTableColumnCount; ++k) s.tableColumns[k] = after[k] != 0;
  s.followLatestRow = after[15] != 0;
  s.showSummary = after[16] != 0;
  if (views[kTableView].open && views[kTableView].window) views[kTableView].window->Refresh();
  AttachSettingsToDocument();
  persist.dirty = true;
}

void Doc::OnClassifierView() { SendViewOpen(*this, kViewClassifier); }
void Doc::OnAnalysisView() { SendViewOpen(*this, kViewAnalysis); }
void Doc::OnTableView() { SendViewOpen(*this, kViewTable); }

void Doc::OnShowCycleMarkers() {
  BPSettings& s = Settings();
  // The setting is turned first, and the branch below acts on its new value.
  s.showCycleMarkers = !s.showCycleMarkers;
  {
    WaitCursor wait;
    if (s.showCycleMarkers) {
      // Without a detector no comments are added, but the setting stays on, and the comment
      // notifications add them once there is a detector.
      if (detector) detector->AddCycleComments(0);
    } else {
      RemoveCycleComments();
    }
  }
  NotifySettingsChanged();
}

void Doc::OnClassifyAllGood() {
  // The two directions differ: switching on runs the analysis at once, switching off only clears
  // the flag and leaves the results alone.
  BPSettings& s = Settings();
  if (s.classifyAllGood) {
    // The classifier limits the last analysis set stay as they are.
    s.classifyAllGood = false;
  } else {
    s.classifyAllGood = true;
    RunAnalysis(true);
    UpdateChannelCalcs(false);
  }
  NotifySettingsChanged();
}

void Doc::OnAnalyzeWhileSampling() {
  BPSettings& s = Settings();
  // Sampling appends to the recording's end: an analysed region that ends elsewhere would not
  // continue into the online data, so the user is asked to clear it first.
  if (s.regionValid) {
    // Without record data the end stays at {0, 0}, so a region that ends anywhere else counts as
    // discontinuous and the question is asked.
    RecordPosition end{0, 0};
    if (IKymarRecordData* records = KymarChildDocument::GetRecordData()) records->GetDataPosition(KYMAR_END_OF_DATA, &end);
    // RecordPosition takes the sample first and the record second: a region ending in record 2 at
    // sample 5000 is {5000, 2}.
    const RecordPosition regionEnd{s.regionEndSample, s.regionEndRecord};
    if (end != regionEnd) {
      const int answer = HostMessageBox(GetTopmostWindow(), DocString<IDS_ONLINE_DISCONTINUOUS>().c_str(),
                                        DocString<IDS_DOC_CAPTION>().c_str(), MB_OKCANCEL | MB_ICONWARNING, 0, S_OK);
      // Cancel leaves both the analysed region and the setting as they were.
      if (answer != IDOK) return;
      ClearAnalysis();
    }
  }
  // With an online record open the setting keeps its value, and only the table is refreshed.
  if (!onlineRecordOpen) {
    s.analyseWhileSampling = !s.analyseWhileSampling;
    NotifySettingsChanged();
  }
  if (views[kTableView].open && views[kTableView].window) views[kTableView].window->Refresh();
}

void Doc::OnReselectAnalyzedData() {
  const BPSettings& s = Settings();
  if (!s.regionValid) return;
  IKymarSelection* selection = GetSelection();
  if (!selection) return;
  // The old selection is dropped first, so that only the analysed range and its source channel end
  // up selected.
  selection->Clear();
  selection->SetSelection(0, RecordPosition{s.regionStartSample, s.regionStartRecord},
                          RecordPosition{s.regionEndSample, s.regionEndRecord});
  selection->AddChannel(0, s.sourceChannel, KymarValueRange{32000.0, -32000.0});
}

void Doc::OnClearAnalysisCommand() { SendPlainMessage(*this, GetClearAnalysisMsgId()); }

void Doc::OnAnalyzeCommand() { SendPlainMessage(*this, GetAnalyzeMsgId()); }

void Doc::OnHelp() {
  IZELHostApplication* app = GetHostApplication();
  if (!app) return;
  ORV::String topic(L"bp_intro");
  ORV::String file(L"PressoraHelp");
  app->ShowHelpTopic(topic.Rep(), file.Rep());
}

// ---------------------------------------------------------------------------------------------
// Messages

HRESULT Doc::OnClearAnalysisMsg() {
  const BPSettings& s = Settings();
  // A refused request also answers S_OK, so a caller cannot tell from the result whether anything
  // was cleared.
  if (s.regionValid && !(sampling && s.analyseWhileSampling)) ClearAnalysis();
  return S_OK;
}

HRESULT Doc::OnAnalyzeMsg() {
  if (!onlineRecordOpen) {
    RunAnalysis(false);
    NotifySettingsChanged();
    UpdateChannelCalcs(false);
  }
  return S_OK;
}

HRESULT Doc::OnCopyToTabulon() {
  // The rows to copy are those selected in the Table view. Without it the manager has no view
  // and would only answer E_FAIL, which must not be shown as running out of memory.
  if (!views[kTableView].open) return S_OK;
  WaitCursor wait;
  TVF_TableViewMgr* manager = nullptr;
  // The manager comes with a reference that the Release below gives back. Any return added in
  // between must release it too.
  GetTableViewMgrRef(&manager);
  if (manager) {
    // S_FALSE (nothing to copy) is no failure.
    if (FAILED(manager->GetManager()->CopyToTabulon()))
      HostMessageBox(GetActiveWindow(), DocString<IDS_OUT_OF_MEMORY>().c_str(), DocString<IDS_DOC_CAPTION>().c_str(),
                     MB_OK | MB_ICONSTOP, 0, S_OK);
    manager->Release();
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Notifications

void Doc::OnIgnoredNotification() {}

void Doc::OnRefreshTableView() {
  if (views[kTableView].open && views[kTableView].window) views[kTableView].window->Refresh();
}

void Doc::OnDataChangedAt(RecordPosition position, LONGLONG) {
  const BPSettings& s = Settings();
  // Only the region's end is tested. A change before the region's start resets the analysis as
  // well, while one after its end leaves it alone.
  if (!s.regionValid || !AtOrBefore(position, RecordPosition{s.regionEndSample, s.regionEndRecord})) return;
  currentGroup = 0;
  ResetAnalysis();
  UpdateChannelCalcs(false);
}

void Doc::OnDataChangedAtRecomment(RecordPosition position, LONGLONG ignored) {
  OnDataChangedAt(position, ignored);
  // The comments are rebuilt even when the change lay behind the region and the call above did
  // nothing. Removing comes first, or the cycles would be marked twice.
  RemoveCycleComments();
  if (Settings().showCycleMarkers && detector) detector->AddCycleComments(0);
}

void Doc::OnCommentsChanged() {
  RemoveCycleComments();
  if (Settings().showCycleMarkers && detector) detector->AddCycleComments(0);
}

void Doc::OnChannelDataChanged(LONG channel) {
  const BPSettings& s = Settings();
  // The ECG channel matters only while edpFromEcg is set. With source channel 1 and ECG channel 3,
  // a change in channel 3 is ignored when the flag is off.
  if (channel != s.sourceChannel && !(s.edpFromEcg && channel == s.ecgChannel)) return;
  currentGroup = 0;
  ResetAnalysis();
  UpdateChannelCalcs(false);
}

bool Doc::ReactToChannelChange(LONG channel) {
  // The changed channel and every channel computed from it.
  ORV::Bitset changed;
  if (IKymarDataDocument* data = GetDataDocument()) {
    ORV::COMPtr<IKymarChannelList> channels;
    if (SUCCEEDED(data->QueryInterface(iid_of<IKymarChannelList>::value, channels.OutVoid())) && channels) {
      IORVBitset* users = nullptr;
      IORVBitset* sources = nullptr;
      // Both returned sets have to be released here, although only the users, the channels
      // computed from this one, decide anything.
      channels->GetDependencies(0, KymarMakeChannelRef(channel), 0xFFFF, &users, &sources);
      if (users) {
        changed = ORV::Bitset(users);
        users->Release();
      }
      if (sources) sources->Release();
    }
  }
  // Set after the query because the assignment above replaces the whole set. Without a data
  // document or dependency list this channel alone is tested.
  changed.Set(channel, true);

  const BPSettings& s = Settings();
  // If source channel 5 is computed from channel 2, a change in channel 2 puts 5 into the set and
  // so concerns the analysis.
  if (!changed.Test(s.sourceChannel) && !(s.edpFromEcg && changed.Test(s.ecgChannel))) return false;
  // While sampling the analysis is only reset, not run over the whole region again. Otherwise it
  // is repeated if there is a region.
  if (sampling) {
    ResetAnalysis();
  } else if (s.regionValid) {
    RunAnalysis(true);
    UpdateChannelCalcs(false);
  }
  // True means that the change concerns the analysis, even if there was no region and nothing was
  // run.
  return true;
}

void Doc::OnChannelsChanged(LONGLONG channel, LONGLONG, LONGLONG) {
  // The notification carries a channel reference in a 64-bit value, which is turned into the plain
  // index that the settings use.
  ReactToChannelChange(KymarChannelRefIndex(static_cast<KymarChannelRef>(channel)));
}

void Doc::OnChannelsChangedRefresh(LONG, LONG, LONGLONG channel) {
  // The channel is the third value here, not the first. ReactToChannelChange must stay first in
  // the condition, or a closed Table view would keep the analysis from being updated.
  if (ReactToChannelChange(KymarChannelRefIndex(static_cast<KymarChannelRef>(channel))) && views[kTableView].open &&
      views[kTableView].window)
    views[kTableView].window->Refresh();
}

}  // namespace Pressora
