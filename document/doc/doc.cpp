// The module document: construction and destruction, its interfaces, the analysis-manager
// client, the analysis reset, the settings stream, the current cycle group, comments, views
// and the table objects.
#include "document/doc/doc.h"

#include <algorithm>
#include <new>
#include <optional>

#include "analysis/detector/detector_host.h"
#include "document/commands/doc_ids.h"
#include "document/doc/show_comment_msg.h"
#include "foundation/resstring.h"
#include "framework/entry/module_ids.h"
#include "framework/services/host_services.h"
#include "framework/services/host_wrappers.h"
#include "framework/services/msgid.h"
#include "framework/registration/registered_types.h"
#include "quellmar/comments.h"

namespace Pressora {

namespace {

// String-table entries.
constexpr UINT kCaptionStringId = 100;        // "Pressora"
constexpr UINT kManagerCaptionStringId = 126;  // "Pressora"
constexpr UINT kOutOfMemoryStringId = 139;
// The flags word of the show-comment message: select the comment and bring the view to it.
constexpr DWORD kShowCommentFlags = 0x60000000;

template <class I>
ORV::COMPtr<I> Query(IUnknown* from) noexcept {
  ORV::COMPtr<I> out;
  if (from) from->QueryInterface(iid_of<I>::value, out.OutVoid());
  return out;
}

// A string-table entry, loaded once per process.
template <UINT Id>
const ORV::String& Text() {
  static const ORV::String* text = new ORV::String(ORV::LoadResString(AnalysisModuleInstance(), Id, true));
  return *text;
}

void ShowOutOfMemoryBox() {
  const ORV::String& text = Text<kOutOfMemoryStringId>();
  const ORV::String& caption = Text<kCaptionStringId>();
  HostMessageBox(GetActiveWindow(), text.c_str(), caption.c_str(), MB_ICONSTOP | MB_OK, 0, S_OK);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The detector's services: the host services over the recording document, with the settings
// of the document's coordinator (bound once the coordinator is there).

class Doc::DetectorServices final : public CycleDetectorHost {
 public:
  explicit DetectorServices(Doc* doc) noexcept : doc_(doc) {}

  void Bind(IUnknown* hostDocument) { inner_.emplace(hostDocument, &doc_->Settings(), [] { ShowOutOfMemoryBox(); }); }

  const BPSettings& Settings() override { return doc_->Settings(); }
  ICalcEnum* CreateEvaluator() override { return inner_ ? inner_->CreateEvaluator() : nullptr; }
  uint64_t ToDataPosition(LONG sample, LONG record) override {
    return inner_ ? inner_->ToDataPosition(sample, record) : 0;
  }
  void FromDataPosition(uint64_t position, LONG* sample, LONG* record) override {
    if (inner_) inner_->FromDataPosition(position, sample, record);
  }
  std::wstring UnitText(int32_t channel) override { return inner_ ? inner_->UnitText(channel) : std::wstring(); }
  IKymarCommentList* CommentList() override { return inner_ ? inner_->CommentList() : nullptr; }
  std::wstring PositionText(uint64_t position, DWORD flags) override {
    return inner_ ? inner_->PositionText(position, flags) : std::wstring();
  }
  void PositionTexts(const uint64_t* positions, size_t count, DWORD flags, std::vector<std::wstring>& out) override {
    if (inner_)
      inner_->PositionTexts(positions, count, flags, out);
    else
      out.resize(out.size() + count);
  }
  bool ShowDates() override { return inner_ && inner_->ShowDates(); }
  void HoldDocument() override {
    if (inner_) inner_->HoldDocument();
  }
  void ReleaseDocument() noexcept override {
    if (inner_) inner_->ReleaseDocument();
  }
  DWORD CycleCommentId() override { return Doc::CycleCommentOwnerId(); }
  void ShowOutOfMemory() override { ShowOutOfMemoryBox(); }

 private:
  Doc* doc_;
  std::optional<HostDetectorServices> inner_;
};

// ---------------------------------------------------------------------------------------------
// KymarBuffer

KymarBuffer::KymarBuffer(IKymarDataDocument* document, LONG channelIndex, DWORD kind) noexcept
    : dataDocument(document), dataKind(kind), channel(channelIndex) {}

KymarBuffer::~KymarBuffer() {
  if (reader) reader->Release();
}

void KymarBuffer::Fill(RecordPosition position, std::vector<float>& out) {
  const size_t total = out.size();
  size_t filled = 0;
  // Samples before the record start are zeros; the copy starts at the record's sample 0.
  if (position.sample < 0) {
    const size_t before = std::min(total, static_cast<size_t>(-static_cast<int64_t>(position.sample)));
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(before), 0.0f);
    filled = before;
    position.sample = 0;
  }
  if (filled < total && dataDocument) {
    KymarDataPos converted = 0;
    if (SUCCEEDED(dataDocument->ToDataPosition(position, &converted))) {
      if (reader) {
        reader->Release();
        reader = nullptr;
      }
      const KymarLimits limits{-1, 0xFFFF};
      if (SUCCEEDED(dataDocument->CreateReader(dataKind, converted, limits, channel, 0, &reader)) && reader) {
        ULONG copied = 0;
        const ULONG want = static_cast<ULONG>(std::min<size_t>(total - filled, 0x7FFFFFFF));
        reader->Next(want, out.data() + filled, &copied);
        if (copied > 0) filled += std::min(static_cast<size_t>(copied), total - filled);
      }
      if (reader) {
        reader->Release();
        reader = nullptr;
      }
    }
  }
  // Past the data's end (or without data): zeros.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(filled), out.end(), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

Doc::Doc(WORD reserved, IUnknown* hostObject, ICustomDocClass* docClass, DWORD flags)
    : KymarChildDocument(reserved, hostObject, docClass, flags), persist(this) {
  // A reference of our own while the document is built: the host may take and drop references
  // on its faces meanwhile (the online source, the stream it loads), which must not destroy it.
  InternalAddRef();
  try {
    // The detector of this document.
    detectorServices_ = new DetectorServices(this);
    detector = new CycleDetector(detectorServices_);
    detector->Reset();
    // The online sink.
    if (auto source = Query<IKymarOnlineSource>(GetDataDocument())) {
      DWORD cookie = 0;
      if (SUCCEEDED(source->RegisterSink(static_cast<IOnlineDataSink*>(this), &cookie))) onlineSinkCookie_ = cookie;
    }
    for (auto& slot : views) slot = ViewSlot{};
    // The coordinator (a private one when the recording keeps none), with our reference.
    IUnknown* recording = GetKymarDocument();
    bool owned = false;
    BPEnums::BPCoordinator* found = BPEnums::AcquireBPCoordinator(recording ? recording : GetDataDocument(), &owned);
    if (!found) throw std::bad_alloc();
    if (!owned) found->AddRef();
    if (coordinator) coordinator->Release();
    coordinator = found;
    Settings().SetDefaults();
    detectorServices_->Bind(recording);
    // A recording opened with a stream of this module hands it over now, before the first
    // update.
    AttachSettingsToDocument();
  } catch (...) {
    ReleaseParts();
    InternalRelease();
    throw;
  }
  InternalRelease();
}

void Doc::ReleaseParts() noexcept {
  // A stream loaded while attaching may have made the table objects.
  ReleaseTableObjects();
  if (coordinator) {
    coordinator->Release();
    coordinator = nullptr;
  }
  UnregisterOnlineSink();
  delete detector;
  detector = nullptr;
  delete detectorServices_;
  detectorServices_ = nullptr;
}

Doc::~Doc() {
  if (coordinator) {
    coordinator->Release();
    coordinator = nullptr;
  }
  std::vector<float>().swap(waveform);
  std::vector<float>().swap(tauX);
  std::vector<float>().swap(tauY);
  delete detector;
  detector = nullptr;
  delete detectorServices_;
  detectorServices_ = nullptr;
  if (onlineSource) {
    onlineSource->Release();
    onlineSource = nullptr;
  }
  ReleaseTableObjects();
  if (analysisManager) {
    analysisManager->Release();
    analysisManager = nullptr;
  }
}

void Doc::UnregisterOnlineSink() noexcept {
  if (onlineSinkCookie_ == 0) return;
  const DWORD cookie = onlineSinkCookie_;
  onlineSinkCookie_ = 0;
  if (auto source = Query<IKymarOnlineSource>(GetDataDocument())) source->UnregisterSink(cookie);
}

HRESULT STDMETHODCALLTYPE Doc::Close() noexcept {
  // Nothing calls into a closed document: the host's online source lets go of the sink first.
  UnregisterOnlineSink();
  return KymarChildDocument::Close();
}

// ---------------------------------------------------------------------------------------------
// COM

HRESULT STDMETHODCALLTYPE Doc::QueryInterface(REFIID iid, void** out) noexcept {
  return _InternalQueryInterface(iid, out);
}
ULONG STDMETHODCALLTYPE Doc::AddRef() noexcept { return KymarChildDocument::AddRef(); }
ULONG STDMETHODCALLTYPE Doc::Release() noexcept { return KymarChildDocument::Release(); }

HRESULT Doc::LookupInterface(LONG first, LONG kind, void** out) noexcept {
  if (first == 0 && kind == 2 && out) {
    IDocInterface* face = this;
    face->AddRef();
    *out = face;
    return S_OK;
  }
  if (out) *out = nullptr;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// First update and the analysis-manager client

void Doc::OnInitialUpdate(LONGLONG first, LONGLONG second) {
  if (first != second) return;
  RegisterAnalysisClient();
  if (Settings().regionValid && firstUpdatePending) {
    RunAnalysis(true);
    // The host set up the document's channel calculations when it loaded them, before this
    // analysis existed: set them up again so that they show its results.
    UpdateChannelCalcs(false);
  }
  firstUpdatePending = false;
}

int Doc::RegisterAnalysisClient() {
  if (analysisManager) {
    analysisManager->Release();
    analysisManager = nullptr;
  }
  if (FAILED(GetAnalysisManager(GetHostDocument(), &analysisManager)) || !analysisManager) {
    analysisManager = nullptr;
    return 0;
  }
  static const ORV::String* name = new ORV::String(L"Pressora");
  LONG id = -1;
  const bool registered =
      SUCCEEDED(analysisManager->RegisterClient(Text<kManagerCaptionStringId>().Rep(), name->Rep(), &id));
  if (registered) clientId = id;
  // The document's own map has no IPersistStreamInit: the query goes on to the host object.
  bool persisted = false;
  ORV::COMPtr<IPersistStreamInit> stream;
  static_cast<IDocInterface*>(this)->QueryInterface(iid_of<IPersistStreamInit>::value, stream.OutVoid());
  if (stream)
    persisted = SUCCEEDED(analysisManager->RegisterPersistence(clientId, 0, stream.Get(),
                                                               persist.loaded ? VARIANT_TRUE : VARIANT_FALSE));
  return registered && persisted ? 1 : 0;
}

bool Doc::ManagerWantsAction() {
  if (!analysisManager) return false;
  VARIANT_BOOL act = VARIANT_FALSE;
  return SUCCEEDED(analysisManager->WantsAction(clientId, &act)) && act != VARIANT_FALSE;
}

void Doc::ReportAnalysedRegion(LONG value) {
  if (!analysisManager || !(persist.attached || persist.loaded)) return;
  const BPSettings& s = Settings();
  analysisManager->ReportRegion(clientId, value, RecordPosition{s.regionStartSample, s.regionStartRecord},
                                RecordPosition{s.regionEndSample, s.regionEndRecord});
}

void Doc::OnClearRequest(LONG) {
  if (!analysisManager || !(persist.attached || persist.loaded)) return;
  if (ManagerWantsAction()) ClearAnalysis();
}

void Doc::OnReanalyseRequest(LONG) {
  if (!analysisManager || !(persist.attached || persist.loaded)) return;
  if (ManagerWantsAction()) {
    RunAnalysis(true);
    UpdateChannelCalcs(false);
  }
}

// ---------------------------------------------------------------------------------------------
// Settings changes and the settings stream

void Doc::NotifySettingsChanged() {
  if (ManagerWantsAction()) analysisManager->ReportChange(clientId);
  AttachSettingsToDocument();
  persist.dirty = true;
}

void Doc::AttachSettingsToDocument() {
  if (persist.attached || persist.loaded) return;
  auto store = Query<IZELDocumentStore>(GetHostObjectDocument());
  if (!store) return;
  ORV::String name;
  // The host may load a saved stream into the object right here (persist.loaded).
  const HRESULT hr = store->AttachStream(GetHostDocument(), 0, static_cast<IPersistStreamInit*>(&persist), 0, 0,
                                         ORV::StringOutParam(name));
  // Only an object the host took counts as attached; a later change tries again.
  if (SUCCEEDED(hr)) persist.attached = true;
}

// ---------------------------------------------------------------------------------------------
// Results

DWORD Doc::CycleCommentOwnerId() { return MsgIdClass<CVPDocGUID, 1>::Id(); }

void Doc::RemoveCycleComments() {
  if (auto list = Query<IKymarCommentList>(GetDataDocument())) list->RemoveByOwner(CycleCommentOwnerId());
}

void Doc::ResetAnalysis() {
  BPEnums::BPCoordinator* c = BPEnums::GetBPCoordinator(GetDataDocument());
  if (!c) c = coordinator;
  if (c) {
    // All records: 0 to -1 (the last); the position ahead of them is {0x7FFFFFFF, -1}.
    const uint64_t position = (static_cast<uint64_t>(static_cast<uint32_t>(-1)) << 32) | 0x7FFFFFFFu;
    c->OnRecordsChanged(0, 0, static_cast<LPARAM>(position), 0, -1);
  }
  RemoveCycleComments();
  BPSettings& s = Settings();
  s.regionStartSample = 0;
  s.regionStartRecord = 0;
  s.regionEndSample = 0;
  s.regionEndRecord = 0;
  s.regionValid = false;
  detector->Reset();
  if (ViewBase* table = views[kTableView].window; table && GetViewKind(table) == kTableView) table->Refresh();
  RefreshViews();
}

void Doc::ClearAnalysis() {
  currentGroup = 0;
  ResetAnalysis();
  NotifySettingsChanged();
  UpdateChannelCalcs(false);
}

// ---------------------------------------------------------------------------------------------
// The current cycle group

bool Doc::IsDataGroup(uint64_t index) const noexcept {
  return detector && index < detector->groups.size() && detector->groups[index].record != kNoRecord;
}

void Doc::SetCurrentCycle(uint64_t index, bool selectTableRow) {
  currentGroup = index;
  if (ViewBase* analysis = views[kAnalysisView].window) analysis->Refresh();
  if (selectTableRow) SelectTableRow(index);
  if (IsDataGroup(index)) {
    const CycleGroup& g = detector->groups[index];
    KymarDataPos position = 0;
    if (IKymarDataDocument* data = GetDataDocument();
        data && SUCCEEDED(data->ToDataPosition(RecordPosition{g.startSample, g.record}, &position)))
      SelectRangeInView(position);
  }
}

void Doc::StepCycle(int64_t step) {
  if (step == 0 || !detector || detector->groups.empty()) return;
  const uint64_t count = detector->groups.size();
  uint64_t index;
  if (step < 0 && static_cast<uint64_t>(-(step + 1)) + 1 > currentGroup)
    index = 0;
  else
    index = currentGroup + static_cast<uint64_t>(step);
  if (index > count - 1) index = count - 1;
  SetCurrentCycle(index, true);
}

void Doc::SelectCurrentCycle() {
  if (!IsDataGroup(currentGroup)) return;
  const CycleGroup& g = detector->groups[currentGroup];
  ShowCycleComment(RecordPosition{g.startSample, g.record});
}

void Doc::ShowCycleComment(RecordPosition position) {
  if (!Settings().showCycleMarkers) return;
  auto list = Query<IKymarCommentList>(GetDataDocument());
  if (!list) return;
  ORV::COMPtr<IKymarCommentArray> found;
  if (FAILED(list->FindAt(0, Settings().sourceChannel, position, 0x7FFFFFFF, CycleCommentOwnerId(), found.Out())) ||
      !found)
    return;
  LONG count = 0;
  if (FAILED(found->GetCount(&count)) || count < 1) return;
  ORV::COMPtr<IKymarComment> comment;
  if (FAILED(found->GetItem(0, comment.Out())) || !comment) return;
  auto* message = new (std::nothrow) ShowComment2Msg(comment.Get(), kShowCommentFlags, SenderId());
  if (!message) return;
  message->AddRef();
  SendKeepingMessage(Target(), message);
  message->Release();
}

bool Doc::SelectRangeInView(KymarDataPos position) {
  auto host = Query<IZELHostDocument>(GetKymarDocument());
  if (host) {
    ORV::COMPtr<IUnknown> object;
    if (SUCCEEDED(host->CreateHostObject(GetSelectionObjectId(), object.Out())) && object) {
      if (auto view = Query<IKymarViewPosition>(object.Get())) view->ShowPosition(&position, 1);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Views

void Doc::GetTitle(ORV::String& out) { out = Title(); }

int Doc::GetViewKind(ViewBase* view) {
  if (!view) return -1;
  // The view classes the module registers.
  if (dynamic_cast<Registration::RegisteredClassifierView*>(view)) return kClassifierView;
  if (dynamic_cast<Registration::RegisteredAnalysisView*>(view)) return kAnalysisView;
  if (dynamic_cast<Registration::RegisteredTableView*>(view)) return kTableView;
  return -1;
}

void Doc::RefreshViews() {
  for (auto& slot : views) {
    if (!slot.open || !slot.window) continue;
    slot.window->Invalidate(true);
    slot.window->Refresh();
  }
}

}  // namespace Pressora
