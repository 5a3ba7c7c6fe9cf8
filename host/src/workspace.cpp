/*
 * Keeps the host's lists of what modules registered and what is open, and runs the opening and
 * closing of documents and views. Records made at registration enter themselves in the workspace's
 * lists as plain pointers and take themselves out in Dispose, while open documents and views are
 * entries that hold references. A document is made on a recording by OpenRecording; a message from
 * its module can then reach OpenViewOf through DocumentRecord::HandleMessage. Closing runs from
 * views to documents, and the host's own reference to a module object is meant to go last, since
 * ReleaseModuleObject reports whatever count remains. The workspace's mutex guards the lists, and
 * calls that may come back, such as Close and Attached, are made after it is let go.
 */
#include "workspace.h"

#include <algorithm>
#include <type_traits>

#include "framework_object.h"
#include "hostapp.h"

namespace quellmar {

// Takes over the caller's reference, so callers pass what Detach gave them. A count other than 0
// after the Release means that someone still holds the object: with 2 references before the call,
// 1 is left and is recorded as a leak under the name `what`. The host's other references must
// therefore be gone before this is called.
void ReleaseModuleObject(IUnknown* object, const std::string& what) {
  if (!object) return;
  ULONG left = object->Release();
  if (left != 0) Audit::Instance().RecordModuleLeak(what, static_cast<LONG>(left));
}

namespace {
// Takes each occurrence of `p` out of the list and does nothing when there is none. The caller
// holds the lock.
template <class T>
void Erase(std::vector<T*>& v, T* p) {
  v.erase(std::remove(v.begin(), v.end(), p), v.end());
}

// The identity (IUnknown) of a COM object.
IUnknown* Identity(IUnknown* p) {
  // COM compares objects by their IUnknown pointer, since two interfaces of one object may have
  // different addresses. The reference from the query is given back at once, so the result is good
  // for comparing and is valid only as long as someone else keeps the object alive. Null gives
  // null, and an object that does not answer the query stands for itself.
  if (!p) return nullptr;
  IUnknown* id = nullptr;
  if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id))) || !id) return p;
  id->Release();
  return id;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Document classes

DocClassRecord::DocClassRecord(Workspace* workspace, ICustomDocClass* docClass, LONG flag)
    : Tracked("DocClassRecord"), workspace_(workspace), doc_class_(Ref<ICustomDocClass>::Share(docClass)), flag_(flag) {
  // The workspace gets a plain pointer without a reference, so being listed does not keep the
  // record alive. Dispose takes it off the list again.
  if (workspace_) workspace_->AddDocClassRecord(this);
}

IUnknown* DocClassRecord::QueryInterfaceImpl(REFIID iid) {
  if (iid == IID_IUnknown || iid == iid_of<IZELDocTemplate>::value) return static_cast<IZELDocTemplate*>(this);
  if (iid == iid_of<IZELCommandHandler>::value) return static_cast<IZELCommandHandler*>(this);
  return nullptr;
}

// The pointer is borrowed and carries no reference. It is null once ReleaseHeld has run.
ICustomDocClass* DocClassRecord::doc_class() {
  std::lock_guard<std::mutex> lock(mutex_);
  return doc_class_.get();
}

void DocClassRecord::ReleaseHeld() {
  // Declared outside the locked block so that the class is released after the mutex is free. That
  // release can run module code which comes back to this record, and a std::mutex cannot be locked
  // twice by the same thread.
  Ref<ICustomDocClass> cls;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cls = std::move(doc_class_);
  }
}

// Cuts the record off from a workspace that is going away. With workspace_ null, a later Dispose
// does not call RemoveDocClassRecord on it, and ActiveHandler answers null.
void DocClassRecord::Detach() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workspace_ = nullptr;
  }
  ReleaseHeld();
}

// The workspace pointer is taken out under the lock and used after it, because
// RemoveDocClassRecord takes the workspace's own mutex. The class is let go before the record
// leaves the list.
void DocClassRecord::Dispose() noexcept {
  Workspace* w;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    w = workspace_;
    workspace_ = nullptr;
  }
  ReleaseHeld();
  if (w) w->RemoveDocClassRecord(this);
}

// Commands on a document class go to the most recently opened document of that class. The class is
// copied as a counted reference, so it outlives a ReleaseHeld that runs while the document is
// looked up. Null, when the record is detached or emptied, makes the three command methods answer
// 1.
Ref<IZELCommandHandler> DocClassRecord::ActiveHandler() {
  Workspace* w;
  Ref<ICustomDocClass> cls;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    w = workspace_;
    cls = doc_class_;
  }
  if (!w || !cls) return nullptr;
  auto doc = w->ActiveDocument(cls.get());
  return doc.As<IZELCommandHandler>();
}

HRESULT DocClassRecord::HandleCommand(DWORD id) noexcept {
  auto h = ActiveHandler();
  return h ? h->HandleCommand(id) : 1;
}

HRESULT DocClassRecord::HandleEnable(DWORD id, IZELCommandEnabler* enabler) noexcept {
  auto h = ActiveHandler();
  return h ? h->HandleEnable(id, enabler) : 1;
}

HRESULT DocClassRecord::HandleCommandEvent(DWORD id, DWORD kind, LPARAM a, LPARAM b) noexcept {
  auto h = ActiveHandler();
  return h ? h->HandleCommandEvent(id, kind, a, b) : 1;
}

// The caller receives the record's first reference and so owns it. The out pointer is cleared
// before the class is checked, so a failed call leaves null there.
HRESULT DocClassRegistration::RegisterDocClass(IUnknown** registration, ICustomDocClass* docClass, LONG flag) noexcept {
  if (!registration) return E_POINTER;
  *registration = nullptr;
  if (!docClass) return E_POINTER;
  *registration = static_cast<IZELDocTemplate*>(new DocClassRecord(workspace_, docClass, flag));
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Documents

DocumentRecord::DocumentRecord(Workspace* workspace, ICustomDocClass* docClass, IUnknown* hostObject,
                               ICustomDocument* document)
    : Tracked("DocumentRecord"),
      workspace_(workspace),
      doc_class_(docClass),
      host_object_(Ref<IUnknown>::Share(hostObject)),
      document_(Ref<ICustomDocument>::Share(document)) {
  if (workspace_) workspace_->AddDocumentRecord(this);
}

IUnknown* DocumentRecord::QueryInterfaceImpl(REFIID iid) {
  if (iid == IID_IUnknown || iid == iid_of<IMessageHandler>::value) return static_cast<IMessageHandler*>(this);
  if (iid == iid_of<IObserver>::value) return static_cast<IObserver*>(this);
  return nullptr;
}

// IZELHostDocument is not implemented by the record but passed on to the host object, so the
// pointer handed out belongs to that object. The record's own interfaces are tried first.
HRESULT DocumentRecord::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IUnknown* p = QueryInterfaceImpl(iid)) {
    p->AddRef();
    *out = p;
    return S_OK;
  }
  if (iid == iid_of<IZELHostDocument>::value) {
    // A counted copy keeps the host object alive for the query, which runs outside the lock.
    Ref<IUnknown> host;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      host = host_object_;
    }
    return host ? host->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  return E_NOINTERFACE;
}

IUnknown* DocumentRecord::host_object() {
  std::lock_guard<std::mutex> lock(mutex_);
  return host_object_.get();
}

ICustomDocument* DocumentRecord::document() {
  std::lock_guard<std::mutex> lock(mutex_);
  return document_.get();
}

void DocumentRecord::ReleaseHeld() {
  Ref<IUnknown> host;
  Ref<ICustomDocument> doc;
  std::vector<Ref<IMessageHandler>> chain;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    host = std::move(host_object_);
    doc = std::move(document_);
    chain.swap(chain_);
  }
  // Released outside the lock: the document may release this record as it goes.
}

void DocumentRecord::Detach() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workspace_ = nullptr;
  }
  ReleaseHeld();
}

void DocumentRecord::Dispose() noexcept {
  Workspace* w;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    w = workspace_;
    workspace_ = nullptr;
  }
  ReleaseHeld();
  if (w) w->RemoveDocumentRecord(this);
}

// Answers 1 when the message was dealt with and 0 when not. Requests to open a view or show a
// comment are tried by the workspace first; when that fails, or the record is detached, the
// message still goes on to the handlers added with AddHandler.
HRESULT DocumentRecord::HandleMessage(IMessage* message, LPARAM a, LPARAM b) noexcept {
  if (!message) return 0;
  DWORD id = 0;
  message->GetId(&id);
  Workspace* w;
  Ref<IUnknown> hostRef;
  // The chain is copied so that a handler may call AddHandler or RemoveHandler while it handles
  // the message. Such a change counts from the next message on, and the copied references keep a
  // removed handler alive until this one is done.
  std::vector<Ref<IMessageHandler>> chain;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    w = workspace_;
    hostRef = host_object_;
    chain = chain_;
  }
  IUnknown* host = hostRef.get();
  if (id == ZEL_MSG_OPEN_VIEW && w) {
    const void* payload = nullptr;
    message->GetPayload(&payload);
    // The payload is read as two DWORDs: the first must be the open view kind, the second is the
    // id of the view class. A payload of another kind falls through to the chain.
    auto* words = static_cast<const DWORD*>(payload);
    if (words && words[0] == ZEL_OPEN_VIEW_PAYLOAD_KIND && SUCCEEDED(w->OpenViewOf(static_cast<LONG>(words[1]), host)))
      return 1;
  }
  if (id == KYMAR_MSG_SHOW_COMMENT && w) {
    // A module asks to show one of its comments: the comment comes through the message's
    // show-comment face.
    Ref<IShowComment2Message> show = QueryAs<IShowComment2Message>(message);
    if (show) {
      Ref<IKymarComment> comment;
      DWORD flags = 0;
      show->GetComment(comment.Out());
      show->GetShowFlags(&flags);
      if (comment && SUCCEEDED(w->ShowComment(host, comment.get(), flags))) return 1;
    }
  }
  // Handlers are asked in the order they were added, and the first nonzero answer ends the search.
  // With handlers A, B and C where B answers 1, C does not see the message.
  for (auto& h : chain)
    if (h->HandleMessage(message, a, b) != 0) return 1;
  return 0;
}

// The handler is in the chain before it learns its target, and SetTarget runs outside the lock
// because the handler may call back. Adding the same handler twice lists it twice.
HRESULT DocumentRecord::AddHandler(IMessageHandler* handler) noexcept {
  if (!handler) return 1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    chain_.push_back(Ref<IMessageHandler>::Share(handler));
  }
  handler->SetTarget(this);
  return 0;
}

// Takes out the first entry for the handler, so one added twice stays in the chain once. The
// target is cleared before the search, also when the search then ends in E_FAIL.
HRESULT DocumentRecord::RemoveHandler(IMessageHandler* handler) noexcept {
  if (!handler) return 1;
  handler->SetTarget(nullptr);
  // Declared before the lock guard and so destroyed after it: the handler's release, which may run
  // its destructor, happens with the mutex free.
  Ref<IMessageHandler> removed;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = chain_.begin(); it != chain_.end(); ++it)
    if (it->get() == handler) {
      removed = std::move(*it);
      chain_.erase(it);
      return 0;
    }
  return E_FAIL;
}

HRESULT DocumentRecord::SetTarget(IMessageHandler*) noexcept { return 0; }

// The caller gets a reference of its own and must release it.
HRESULT DocumentRecord::GetTarget(IUnknown** target) noexcept {
  if (target) {
    AddRef();
    *target = static_cast<IMessageHandler*>(this);
  }
  return 0;
}

BOOL DocumentRecord::Accept(IMessage*, LPARAM, LPARAM) noexcept { return TRUE; }

HRESULT DocumentRecord::Subscribe(ISubject*, LPARAM, LPARAM) noexcept { return 0; }

HRESULT DocumentRecord::Notify(ISubject*, DWORD, LPARAM, const void*) noexcept { return 0; }

// A null host object is accepted, a null document is not. The caller owns the returned record,
// which holds references to both until ReleaseHeld, Detach or Dispose.
HRESULT DocumentRegistration::RegisterDocument(ICustomDocClass* docClass, IUnknown* hostObject,
                                               ICustomDocument* document, LONG, IUnknown** registration) noexcept {
  if (!registration) return E_POINTER;
  *registration = nullptr;
  if (!document) return E_POINTER;
  *registration = static_cast<IMessageHandler*>(new DocumentRecord(workspace_, docClass, hostObject, document));
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// View classes

ViewClassRecord::ViewClassRecord(Workspace* workspace, IUnknown* viewClass)
    : Tracked("ViewClassRecord"), workspace_(workspace), view_class_(Ref<IUnknown>::Share(viewClass)) {
  if (workspace_) workspace_->AddViewClassRecord(this);
}

IUnknown* ViewClassRecord::QueryInterfaceImpl(REFIID iid) {
  if (iid == IID_IUnknown || iid == iid_of<IZELViewClassSite>::value) return static_cast<IZELViewClassSite*>(this);
  if (iid == iid_of<IZELCommandHandler>::value) return static_cast<IZELCommandHandler*>(this);
  return nullptr;
}

IUnknown* ViewClassRecord::view_class() {
  std::lock_guard<std::mutex> lock(mutex_);
  return view_class_.get();
}

void ViewClassRecord::ReleaseHeld() {
  Ref<IUnknown> cls;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cls = std::move(view_class_);
  }
}

void ViewClassRecord::Detach() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workspace_ = nullptr;
  }
  ReleaseHeld();
}

void ViewClassRecord::Dispose() noexcept {
  Workspace* w;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    w = workspace_;
    workspace_ = nullptr;
  }
  ReleaseHeld();
  if (w) w->RemoveViewClassRecord(this);
}

HRESULT ViewClassRecord::ViewAttached(IDocView2*) noexcept { return S_OK; }

HRESULT ViewClassRecord::Setup() noexcept {
  set_up_ = true;
  return S_OK;
}

// As for document classes, commands go to the newest view of this class that is still open.
Ref<IZELCommandHandler> ViewClassRecord::ActiveHandler() {
  Workspace* w;
  Ref<IUnknown> cls;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    w = workspace_;
    cls = view_class_;
  }
  if (!w || !cls) return nullptr;
  return w->ActiveView(cls.get()).As<IZELCommandHandler>();
}

HRESULT ViewClassRecord::HandleCommand(DWORD id) noexcept {
  auto h = ActiveHandler();
  return h ? h->HandleCommand(id) : 1;
}

HRESULT ViewClassRecord::HandleEnable(DWORD id, IZELCommandEnabler* enabler) noexcept {
  auto h = ActiveHandler();
  return h ? h->HandleEnable(id, enabler) : 1;
}

HRESULT ViewClassRecord::HandleCommandEvent(DWORD id, DWORD kind, LPARAM a, LPARAM b) noexcept {
  auto h = ActiveHandler();
  return h ? h->HandleCommandEvent(id, kind, a, b) : 1;
}

HRESULT ViewClassRegistration::GetId(LONG* id) noexcept {
  if (!id) return E_POINTER;
  *id = static_cast<LONG>(ZEL_SERVICE_VIEW_CLASSES);
  return S_OK;
}

HRESULT ViewClassRegistration::GetCategory(const GUID** category) noexcept {
  if (!category) return E_POINTER;
  *category = &ZEL_CATEGORY_VIEW_CLASS;
  return S_OK;
}

// The string is replaced in place: the old one is freed first, so the caller must pass either null
// or a valid BSTR in `*name`, not an uninitialised variable.
HRESULT ViewClassRegistration::GetNameBstr(BSTR* name) noexcept {
  if (!name) return S_OK;
  SysFreeString(*name);
  *name = SysAllocString(L"View classes");
  return S_OK;
}

HRESULT ViewClassRegistration::IsCategory(const GUID* category) noexcept {
  return category && *category == ZEL_CATEGORY_VIEW_CLASS ? S_OK : S_FALSE;
}

// `arg` is the module's view class. The record starts with the one reference adopted here and the
// query adds the caller's. When `iid` is not one the record answers, no reference is left at the
// return and the record goes again.
HRESULT ViewClassRegistration::CreateObject(IUnknown* arg, REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!arg) return E_POINTER;
  auto record = Ref<ViewClassRecord>::Adopt(new ViewClassRecord(workspace_, arg));
  return record->QueryInterface(iid, out);
}

// ---------------------------------------------------------------------------------------------
// View sites

ViewSite::ViewSite(Workspace* workspace, IUnknown* documentObject, std::wstring className)
    : Tracked("ViewSite"),
      workspace_(workspace),
      document_object_(Ref<IUnknown>::Share(documentObject)),
      class_name_(std::move(className)) {}

IUnknown* ViewSite::QueryInterfaceImpl(REFIID iid) {
  if (iid == IID_IUnknown || iid == iid_of<IZELViewSite>::value) return static_cast<IZELViewSite*>(this);
  if (iid == iid_of<IZELViewContainer>::value) return static_cast<IZELViewContainer*>(this);
  if (iid == iid_of<IZELViewContent>::value) return static_cast<IZELViewContent*>(this);
  if (iid == iid_of<IZELViewFrame>::value) return static_cast<IZELViewFrame*>(this);
  return nullptr;
}

void ViewSite::Dispose() noexcept { document_object_.Reset(); }

HRESULT ViewSite::GetContainer(IZELViewContainer** container) noexcept {
  if (!container) return E_POINTER;
  AddRef();
  *container = this;
  return S_OK;
}

// Copying the Ref and detaching the copy gives the caller a reference of its own while the site
// keeps its own. Without a document object the answer is E_FAIL and null.
HRESULT ViewSite::GetDocumentObject(IUnknown** document) noexcept {
  if (!document) return E_POINTER;
  *document = Ref<IUnknown>(document_object_).Detach();
  return *document ? S_OK : E_FAIL;
}

HRESULT ViewSite::QueryClose(IDocView2*, VARIANT_BOOL* canClose) noexcept {
  if (canClose) *canClose = VARIANT_TRUE;
  return S_OK;
}

// The flag is set before the workspace is told. CloseView reads it after the view's Close returns
// to tell whether the view really closed, and Views and ActiveView pass over sites that have it
// set.
HRESULT ViewSite::ViewClosed(IDocView2*) noexcept {
  closed_ = true;
  if (workspace_) workspace_->ForgetView(this);
  return S_OK;
}

HRESULT ViewSite::ViewAttached(IDocView2*) noexcept {
  attached_ = true;
  return S_OK;
}

HRESULT ViewSite::GetContent(IZELViewContent** content) noexcept {
  if (!content) return E_POINTER;
  AddRef();
  *content = this;
  return S_OK;
}

HRESULT ViewSite::HasContent(VARIANT_BOOL* hasContent) noexcept {
  if (!hasContent) return E_POINTER;
  *hasContent = VARIANT_TRUE;
  return S_OK;
}

HRESULT ViewSite::ContentChanged() noexcept { return S_OK; }

// Succeeds with a null window when there is no workspace or app, so callers must check the window
// and not just the result.
HRESULT ViewSite::GetParentWindow(HWND* parent) noexcept {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  if (workspace_ && workspace_->app()) workspace_->app()->GetMainWindow(parent);
  return S_OK;
}

HRESULT ViewSite::Close(LPARAM, LPARAM) noexcept { return 0; }

// ---------------------------------------------------------------------------------------------
// Workspace

Workspace::~Workspace() { Clear(); }

void Workspace::Print(const std::string& line) {
  if (app_) app_->Print(line);
}

void Workspace::AddDocClassRecord(DocClassRecord* r) {
  std::lock_guard<std::mutex> lock(mutex_);
  doc_class_records_.push_back(r);
}
void Workspace::RemoveDocClassRecord(DocClassRecord* r) {
  std::lock_guard<std::mutex> lock(mutex_);
  Erase(doc_class_records_, r);
}
void Workspace::AddDocumentRecord(DocumentRecord* r) {
  std::lock_guard<std::mutex> lock(mutex_);
  document_records_.push_back(r);
}
void Workspace::RemoveDocumentRecord(DocumentRecord* r) {
  std::lock_guard<std::mutex> lock(mutex_);
  Erase(document_records_, r);
}
void Workspace::AddViewClassRecord(ViewClassRecord* r) {
  std::lock_guard<std::mutex> lock(mutex_);
  view_class_records_.push_back(r);
}
void Workspace::RemoveViewClassRecord(ViewClassRecord* r) {
  std::lock_guard<std::mutex> lock(mutex_);
  Erase(view_class_records_, r);
}
// The copy can be walked without the lock, but its pointers carry no references.
std::vector<DocClassRecord*> Workspace::DocClassRecords() {
  std::lock_guard<std::mutex> lock(mutex_);
  return doc_class_records_;
}
std::vector<ViewClassRecord*> Workspace::ViewClassRecords() {
  std::lock_guard<std::mutex> lock(mutex_);
  return view_class_records_;
}

// May be called again after more classes are registered. Identities already in set_up_ are
// skipped, so a class listed twice, or seen by an earlier call, is set up once. The identity is
// noted before the setup call, which runs outside the lock.
void Workspace::SetupClasses() {
  for (auto& c : framework_->Classes()) {
    IUnknown* identity = Identity(c.object.get());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (std::find(set_up_.begin(), set_up_.end(), identity) != set_up_.end()) continue;
      set_up_.push_back(identity);
    }
    if (auto doc = c.object.As<ICustomDocClass>()) {
      // The class's own registration object is what the host gives it.
      Ref<IUnknown> registration;
      for (DocClassRecord* r : DocClassRecords())
        if (Identity(r->doc_class()) == identity) registration = Ref<IUnknown>::Share(static_cast<IZELDocTemplate*>(r));
      doc->SetupCommands(registration.get());
    } else if (auto view = c.object.As<IViewClass>()) {
      view->Setup();
    }
  }
}

// The services are kept for documents opened from now on. OpenRecording hands them to each new
// recording; those already open keep what they were given.
void Workspace::SetDocumentServices(IZELSettingsStore* hostSettings, ISamplingControl* sampling) {
  std::lock_guard<std::mutex> lock(mutex_);
  host_settings_ = hostSettings;
  sampling_ = sampling;
}

Ref<RecordingDocument> Workspace::MakeRecording(std::wstring title) {
  // Only an untitled document uses up a number. With the counter at 3, an empty title becomes
  // "Document 3" and the next empty one "Document 4", even if a titled document was made in
  // between.
  if (title.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    title = L"Document " + std::to_wstring(next_document_++);
  }
  return RecordingDocument::Create(framework_, std::move(title));
}

HRESULT Workspace::NewDocument(const std::wstring& className, std::wstring* error) {
  // Checked before MakeRecording so that a failed call uses up no document number. OpenRecording,
  // in contrast, accepts a missing class when no class name is given and opens the recording
  // alone.
  bool hasClass = false;
  for (auto& c : framework_->Classes())
    if (c.object.As<ICustomDocClass>() && (className.empty() || className == c.name)) hasClass = true;
  if (!hasClass) {
    if (error) *error = className.empty() ? L"the module registered no document class" : L"no document class \"" + className + L"\"";
    return REGDB_E_CLASSNOTREG;
  }
  return OpenRecording(className, MakeRecording(), nullptr, error);
}

// An empty class name takes the first document class in the framework's list. When there is none,
// the recording opens without a module document, and `document` and the class identity in its
// entry stay null.
HRESULT Workspace::OpenRecording(const std::wstring& className, Ref<RecordingDocument> recording,
                                 const std::vector<SavedStream>* saved, std::wstring* error) {
  if (!recording) return E_POINTER;
  Ref<ICustomDocClass> cls;
  std::wstring name;
  for (auto& c : framework_->Classes()) {
    auto doc = c.object.As<ICustomDocClass>();
    if (doc && (className.empty() || className == c.name)) {
      cls = doc;
      name = c.name;
      break;
    }
  }
  if (!cls && !className.empty()) {
    if (error) *error = L"no document class \"" + className + L"\"";
    return REGDB_E_CLASSNOTREG;
  }
  {
    // The services are read under the lock and set after it. They must be in place before
    // CreateDocument, where the module may already ask the recording for them.
    IZELSettingsStore* settings;
    ISamplingControl* sampling;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      settings = host_settings_;
      sampling = sampling_;
    }
    recording->SetHostSettings(settings);
    recording->SetSamplingControl(sampling);
  }
  // The module document finds the streams of a saved document when it attaches its own.
  if (saved) recording->LoadStreams(*saved);
  const std::wstring title = recording->title();
  Ref<ICustomDocument2> doc;
  if (cls) {
    HRESULT hr = cls->CreateDocument(0, static_cast<IKymarDocument*>(recording.get()), 0, doc.Out());
    // Success without a document counts as a failure too and is returned as E_FAIL. The cleanup
    // keeps the order of CloseEntry: the module document closes, its records let go, the recording
    // closes, and only then is the host's reference released and checked.
    if (FAILED(hr) || !doc) {
      // A registration the class made before it failed lets go of the recording.
      if (doc) {
        doc->Close();
        ReleaseRecords(document_records_, Identity(doc.get()));
      }
      recording->Close();
      if (doc) ReleaseModuleObject(doc.Detach(), "document \"" + Narrow(name) + "\"");
      if (error) *error = L"the document class \"" + name + L"\" made no document";
      return FAILED(hr) ? hr : E_FAIL;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The entry is listed before Announce sends the first update, so that calls the module makes
    // in answer to it, such as a request to open a view, find the document.
    documents_.push_back({doc, recording, name, cls ? Identity(cls.get()) : nullptr});
  }
  if (cls) {
    Print("document opened: " + Narrow(name) + " \"" + Narrow(title) + "\"");
    // Subscribes the module document to the recording and sends the first update, which has
    // the module analyse a saved region again.
    recording->Announce(doc.get());
  } else {
    Print("document opened: \"" + Narrow(title) + "\" (no document class)");
  }
  return S_OK;
}

// The entry is taken off the list under the lock and closed outside it, so a second call for the
// same recording finds nothing and answers S_FALSE. The views go first, since their sites hold a
// reference to the document object.
HRESULT Workspace::CloseDocument(RecordingDocument* recording) {
  OpenDocument entry;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = documents_.begin(); it != documents_.end(); ++it)
      if (it->host_object.get() == recording) {
        entry = std::move(*it);
        documents_.erase(it);
        found = true;
        break;
      }
  }
  if (!found) return S_FALSE;
  CloseViewsOf(static_cast<IKymarDocument*>(recording));
  CloseEntry(entry);
  return S_OK;
}

void Workspace::CloseViewsOf(IUnknown* hostObject) {
  std::vector<OpenView> closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Identities are compared because the two pointers may be different interfaces of one host
    // object. Matching entries leave views_ before any of them is closed, so a ViewClosed that
    // arrives meanwhile finds no entry in ForgetView, and the loop below destroys the frame
    // itself.
    for (auto it = views_.begin(); it != views_.end();)
      if (Identity(it->host_object) == Identity(hostObject)) {
        closing.push_back(std::move(*it));
        it = views_.erase(it);
      } else {
        ++it;
      }
  }
  for (auto& v : closing) {
    // CanClose is not asked here, so a view cannot keep its document open. A view that closed by
    // itself still has an entry and only needs its reference released.
    if (!v.site->closed()) v.view->Close(0, 0);
    StopObserving(v.view.get());
    ReleaseModuleObject(v.view.Detach(), "view \"" + Narrow(v.class_name) + "\"");
    if (v.frame) v.frame->DestroyWindows();
  }
}

// Applies to views opened after this call; frames already made stay where they are.
void Workspace::SetFrameArea(HWND area) { frame_area_ = area; }

void Workspace::SetDocumentClosingHook(std::function<void(RecordingDocument*)> hook) {
  document_closing_ = std::move(hook);
}

void Workspace::CloseEntry(OpenDocument& entry) {
  // The hook runs first, while the module document and the recording are still open and usable.
  if (document_closing_ && entry.host_object) document_closing_(entry.host_object.get());
  if (entry.document) {
    entry.document->Close();
    // The document's registration lets go of it, so that the host's reference is the last.
    ReleaseRecords(document_records_, Identity(entry.document.get()));
  }
  // The recording lets go of what the module gave it before the module document goes: the
  // module's stream object may live inside the module document, and a module document may
  // leave its online sink registered.
  if (entry.host_object) entry.host_object->Close();
  if (entry.document) ReleaseModuleObject(entry.document.Detach(), "document \"" + Narrow(entry.class_name) + "\"");
  entry.host_object.Reset();
}

std::vector<Workspace::OpenDocument> Workspace::Documents() {
  std::lock_guard<std::mutex> lock(mutex_);
  return documents_;
}

// Searches from the newest entry back. With documents A1, B1 and A2 opened in that order, class A
// gives A2, and A1 once A2 is closed. A null class takes the newest document of any class, whose
// module document may be null.
Ref<ICustomDocument2> Workspace::ActiveDocument(ICustomDocClass* docClass) {
  IUnknown* identity = Identity(docClass);
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = documents_.rbegin(); it != documents_.rend(); ++it)
    if (!docClass || it->doc_class == identity) return it->document;
  return nullptr;
}

// A host object that belongs to no open document gives E_INVALIDARG, on which HandleMessage passes
// the message on to its chain. The recording is held by a reference, so the comment is shown
// outside the lock.
HRESULT Workspace::ShowComment(IUnknown* hostObject, IKymarComment* comment, DWORD flags) {
  Ref<IUnknown> identity = QueryAs<IUnknown>(hostObject);
  Ref<RecordingDocument> recording;
  if (!identity) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& d : documents_)
      if (d.host_object && d.host_object.As<IUnknown>().get() == identity.get()) {
        recording = d.host_object;
        break;
      }
  }
  if (!recording) return E_INVALIDARG;
  return recording->ShowComment(comment, flags);
}

IUnknown* Workspace::SiteDocumentObject(IDocViewClass* cls, IUnknown* hostObject) {
  // The view class names the document interfaces its views ask of the site's document object
  // (slot 12). A host that aggregates its documents answers them all on the host object; this
  // host keeps the module's document beside its recording, so when the recording lacks one that
  // the module's document on it answers, the module's document is the site's object.
  Ref<IEnumInterface> ids;
  if (!cls || FAILED(cls->GetDocumentInterfaces(ids.Out())) || !ids) return hostObject;
  // A borrowed pointer: the copies from Documents go at the end of the loop, and the entry in
  // documents_ keeps the object alive. The site takes its own reference when it is made.
  IUnknown* moduleDocument = nullptr;
  for (auto& d : Documents())
    if (static_cast<IUnknown*>(static_cast<IKymarDocument*>(d.host_object.get())) == hostObject && d.document)
      moduleDocument = d.document.get();
  if (!moduleDocument) return hostObject;
  const IID* id = nullptr;
  ULONG fetched = 0;
  // The first interface that the host object lacks and the module document answers decides. If the
  // class names X, Y and Z, the host answers X, nobody answers Y and the module document answers
  // Z, the module document is chosen; an interface that neither answers changes nothing.
  while (ids->Next(1, &id, &fetched) == S_OK && fetched == 1 && id) {
    Ref<IUnknown> onHost, onModule;
    if (hostObject && SUCCEEDED(hostObject->QueryInterface(*id, reinterpret_cast<void**>(onHost.Out())))) continue;
    if (SUCCEEDED(moduleDocument->QueryInterface(*id, reinterpret_cast<void**>(onModule.Out())))) return moduleDocument;
  }
  return hostObject;
}

// The view is made on its site first, then gets its frame and window, then its entry, and only
// then is told that it is attached and subscribed to the recording. A failure before the entry
// leaves nothing in the list.
HRESULT Workspace::OpenViewOf(LONG viewClassId, IUnknown* hostObject) {
  Ref<IDocViewClass> cls;
  std::wstring name;
  for (auto& c : framework_->Classes())
    if (c.id == viewClassId)
      if (auto v = c.object.As<IDocViewClass>()) {
        cls = v;
        name = c.name;
        break;
      }
  if (!cls) {
    Print("view not opened: no view class " + HexId(static_cast<DWORD>(viewClassId)));
    return REGDB_E_CLASSNOTREG;
  }
  auto site = Ref<ViewSite>::Adopt(new ViewSite(this, SiteDocumentObject(cls.get(), hostObject), name));
  Ref<IDocView2> view;
  HRESULT hr = cls->CreateView(site.get(), view.Out());
  if (FAILED(hr) || !view) {
    Print("view not opened: the view class \"" + Narrow(name) + "\" made no view");
    return FAILED(hr) ? hr : E_FAIL;
  }
  // The view window goes into a frame of its own in the main window's workspace.
  HWND main = nullptr;
  if (app_) app_->GetMainWindow(&main);
  int index;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The cascade position is the number of entries so far, including views that closed by
    // themselves and still wait for release.
    index = static_cast<int>(views_.size());
  }
  std::wstring frameError;
  Ref<ViewFrame> frame = OpenViewFrame(view.get(), main, frame_area_, index, &frameError);
  // A view without IClientWindow has no window to show and opens silently without a frame. One
  // that has it but got no window is reported, and the view stays open all the same.
  if (!frame && view.As<IClientWindow>()) Print("view window not made: " + Narrow(frameError));
  if (frame) {
    // A plain pointer on purpose: a counted reference in the frame's callback would still be held
    // when CloseView releases the view, and would be reported as a leak. CloseView only compares
    // the pointer with the list and answers E_INVALIDARG when it is not there.
    IDocView2* closing = view.get();
    frame->SetCloseRequest([this, closing] { CloseView(closing); });
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    views_.push_back({view, site, name, viewClassId, Identity(cls.get()), hostObject, frame});
  }
  view->Attached();
  // The view observes its document's recording, as the module document does: it subscribes to
  // the notifications its window handles (the window exists by now).
  if (RecordingDocument* recording = RecordingOf(hostObject))
    if (auto observer = view.As<IObserver>()) observer->Subscribe(static_cast<ISubject*>(recording), 0, 0);
  Print("view opened: " + Narrow(name));
  return S_OK;
}

// Gives a borrowed pointer, kept alive by the document's entry, or null when the host object
// belongs to no open document.
RecordingDocument* Workspace::RecordingOf(IUnknown* hostObject) {
  if (!hostObject) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& d : documents_)
    if (Identity(static_cast<IKymarDocument*>(d.host_object.get())) == Identity(hostObject)) return d.host_object.get();
  return nullptr;
}

void Workspace::StopObserving(IDocView2* view) {
  if (auto observer = QueryAs<IObserver>(view)) framework_->ForgetObserver(observer.get());
}

void Workspace::NotifyDisplaySettingsChanged() {
  const DWORD id = framework_->MakeId(KYMAR_HOST_DOCUMENT_NOTIFY_GUID, KYMAR_NOTIFY_DISPLAY_SETTINGS);
  // Works on a copy of the list, so the lock is free during the notifications and the copied
  // references keep a recording alive even if a handler closes its document.
  for (auto& d : Documents())
    if (d.host_object) d.host_object->Notify(id, nullptr);
}

std::vector<Workspace::OpenView> Workspace::Views() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<OpenView> open;
  for (auto& v : views_)
    if (!v.site->closed()) open.push_back(v);
  return open;
}

Ref<IDocView2> Workspace::ActiveView(IUnknown* viewClass) {
  IUnknown* identity = Identity(viewClass);
  std::lock_guard<std::mutex> lock(mutex_);
  // Entries of closed views can still be in the list, hence the check of the site. Among the open
  // ones the newest wins.
  for (auto it = views_.rbegin(); it != views_.rend(); ++it)
    if (!it->site->closed() && it->view_class == identity) return it->view;
  return nullptr;
}

// Runs from ViewSite::ViewClosed, in the middle of the view's own Close. The frame is copied out
// first because destroying a window sends messages at once, and their handlers may need the
// workspace's lock.
void Workspace::ForgetView(ViewSite* site) {
  // The entry stays until CloseAll releases it: the view is still running its close. Its
  // window is gone by now, so its frame goes.
  Ref<ViewFrame> frame;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& v : views_)
      if (v.site.get() == site) frame = v.frame;
  }
  if (frame) frame->DestroyWindows();
}

// Unlike CloseViewsOf and CloseAll, this lets the view refuse. E_INVALIDARG means the view is
// unknown or already closed; S_FALSE means that CanClose said no, or that Close failed or did not
// lead to ViewClosed, and the entry then stays in the list.
HRESULT Workspace::CloseView(IDocView2* view) {
  OpenView entry;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(views_.begin(), views_.end(), [&](const OpenView& v) { return v.view.get() == view; });
    if (it == views_.end() || it->site->closed()) return E_INVALIDARG;
    // The copy's references keep the view, site and frame alive while the view closes, whatever
    // happens to the list meanwhile.
    entry = *it;
  }
  VARIANT_BOOL canClose = VARIANT_TRUE;
  if (entry.view->CanClose(&canClose) != S_OK || !canClose) return S_FALSE;
  if (entry.view->Close(0, 0) != S_OK || !entry.site->closed()) return S_FALSE;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Searched again, because the list was unlocked during Close and the earlier iterator may no
    // longer be valid. Erasing the entry also drops the list's reference, so that the one in
    // `entry` is the host's last when it is released below.
    auto it = std::find_if(views_.begin(), views_.end(), [&](const OpenView& v) { return v.view.get() == view; });
    if (it != views_.end()) views_.erase(it);
  }
  StopObserving(entry.view.get());
  if (entry.frame) entry.frame->DestroyWindows();
  Print("view closed: " + Narrow(entry.class_name));
  ReleaseModuleObject(entry.view.Detach(), "view \"" + Narrow(entry.class_name) + "\"");
  return S_OK;
}

// Closes without asking CanClose. Views go before documents, and documents in reverse order of
// opening.
void Workspace::CloseAll() {
  std::vector<OpenView> views;
  std::vector<OpenDocument> documents;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    views.swap(views_);
  }
  for (auto& v : views) {
    if (!v.site->closed()) v.view->Close(0, 0);
    StopObserving(v.view.get());
    ReleaseModuleObject(v.view.Detach(), "view \"" + Narrow(v.class_name) + "\"");
    if (v.frame) v.frame->DestroyWindows();
  }
  // Drops the sites and frames before any document closes. A site may hold the module document
  // itself, as chosen by SiteDocumentObject, and that reference would make the document's release
  // look like a leak.
  views.clear();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    documents.swap(documents_);
  }
  for (auto it = documents.rbegin(); it != documents.rend(); ++it) CloseEntry(*it);
}

void Workspace::ReleaseHeld() {
  // A null identity means the records of all documents. The records themselves stay listed; they
  // only let go of the module objects they hold.
  ReleaseRecords(document_records_, nullptr);
  ReleaseRecords(view_class_records_, nullptr);
  ReleaseRecords(doc_class_records_, nullptr);
}

template <class R>
void Workspace::ReleaseRecords(std::vector<R*>& list, IUnknown* documentIdentity) {
  // A record's release may destroy the module object, which releases (and so removes) records
  // from the list: take one live record at a time, holding it while it lets go.
  std::vector<R*> done;
  for (;;) {
    Ref<R> next;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (R* r : list)
        if (std::find(done.begin(), done.end(), r) == done.end()) {
          next = Ref<R>::Share(r);
          done.push_back(r);
          break;
        }
    }
    if (!next) break;
    // Only document records have a document to compare, so the other kinds ignore
    // `documentIdentity`. A record already emptied gives a null identity and is skipped when a
    // certain document is asked for.
    if constexpr (std::is_same_v<R, DocumentRecord>) {
      if (documentIdentity && Identity(next->document()) != documentIdentity) continue;
    }
    next->ReleaseHeld();
  }
}

void Workspace::Clear() {
  // The lists are emptied under the lock and the records detached after it, since Detach releases
  // module objects. A module may hold its record longer than the workspace lives; with its back
  // pointer cleared, that record's later Dispose leaves the workspace alone.
  std::vector<DocClassRecord*> dc;
  std::vector<DocumentRecord*> d;
  std::vector<ViewClassRecord*> vc;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dc.swap(doc_class_records_);
    d.swap(document_records_);
    vc.swap(view_class_records_);
  }
  for (auto* r : dc) r->Detach();
  for (auto* r : d) r->Detach();
  for (auto* r : vc) r->Detach();
}

}  // namespace quellmar
