#pragma once
// Documents and views: the registration services of document classes, documents and view
// classes, the host's records of what registered, and the documents and views the host opens.
//
// A module document class registers itself (service ZEL_SERVICE_DOCUMENT_CLASSES) and gets a
// DocClassRecord, whose command handler passes the class's commands to the class's active
// document. A module document registers itself (ZEL_SERVICE_DOCUMENTS) and gets a
// DocumentRecord: the host document's message handler, which takes the view-open message. A
// module view class gets a ViewClassRecord from ZEL_SERVICE_VIEW_CLASSES. Each record keeps a
// reference to the module object it was given, which in turn holds the record: the host breaks
// these cycles when it closes a document and at shutdown (ReleaseHeld).
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "comutil.h"
#include "quellmar/framework.h"
#include "quellmar/online.h"
#include "recording/recording_document.h"
#include "tracked.h"
#include "viewframes.h"

namespace quellmar {

class Framework;
class Workspace;
class HostApplication;

class QMAPI DocClassRecord final : public IZELDocTemplate, public IZELCommandHandler, public Tracked {
 public:
  DocClassRecord(Workspace* workspace, ICustomDocClass* docClass, LONG flag);
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE HandleCommand(DWORD id) noexcept override;
  HRESULT STDMETHODCALLTYPE HandleEnable(DWORD id, IZELCommandEnabler* enabler) noexcept override;
  HRESULT STDMETHODCALLTYPE HandleCommandEvent(DWORD id, DWORD kind, LPARAM a, LPARAM b) noexcept override;
  ICustomDocClass* doc_class();
  // The flag the class registered with.
  LONG flag() const { return flag_; }
  // Lets go of the class (the host shuts down).
  void ReleaseHeld();
  void Detach();

 protected:
  void Dispose() noexcept override;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid);
  Ref<IZELCommandHandler> ActiveHandler();
  std::mutex mutex_;
  Workspace* workspace_;
  Ref<ICustomDocClass> doc_class_;
  LONG flag_;
};

class QMAPI DocumentRecord final : public IMessageHandler, public IObserver, public Tracked {
 public:
  DocumentRecord(Workspace* workspace, ICustomDocClass* docClass, IUnknown* hostObject, ICustomDocument* document);
  // IMessageHandler and IObserver are the record's own; IZELHostDocument is the host object's
  // (the module's framework asks the registration for the host document).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return AddRefTracked(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return ReleaseTracked(); }
  // IMessageHandler: the host document's handler.
  HRESULT STDMETHODCALLTYPE HandleMessage(IMessage* message, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE AddHandler(IMessageHandler* handler) noexcept override;
  HRESULT STDMETHODCALLTYPE RemoveHandler(IMessageHandler* handler) noexcept override;
  HRESULT STDMETHODCALLTYPE SetTarget(IMessageHandler* target) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTarget(IUnknown** target) noexcept override;
  BOOL STDMETHODCALLTYPE Accept(IMessage* message, LPARAM a, LPARAM b) noexcept override;
  // IObserver: the host document takes notifications and does nothing with them.
  HRESULT STDMETHODCALLTYPE Subscribe(ISubject* subject, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE Notify(ISubject* source, DWORD value, LPARAM reserved, const void* data) noexcept override;

  ICustomDocClass* doc_class() const { return doc_class_; }
  IUnknown* host_object();
  ICustomDocument* document();
  // Lets go of the document, its host object and the chained handlers (the host closes the
  // document, or shuts down).
  void ReleaseHeld();
  void Detach();

 protected:
  void Dispose() noexcept override;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid);
  std::mutex mutex_;
  Workspace* workspace_;
  ICustomDocClass* doc_class_;
  Ref<IUnknown> host_object_;
  Ref<ICustomDocument> document_;
  std::vector<Ref<IMessageHandler>> chain_;
};

class QMAPI ViewClassRecord final : public IZELViewClassSite, public IZELCommandHandler, public Tracked {
 public:
  ViewClassRecord(Workspace* workspace, IUnknown* viewClass);
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE ViewAttached(IDocView2* view) noexcept override;
  HRESULT STDMETHODCALLTYPE Setup() noexcept override;
  QM_RESERVED(04)
  HRESULT STDMETHODCALLTYPE HandleCommand(DWORD id) noexcept override;
  HRESULT STDMETHODCALLTYPE HandleEnable(DWORD id, IZELCommandEnabler* enabler) noexcept override;
  HRESULT STDMETHODCALLTYPE HandleCommandEvent(DWORD id, DWORD kind, LPARAM a, LPARAM b) noexcept override;
  IUnknown* view_class();
  bool set_up() const { return set_up_; }
  void ReleaseHeld();
  void Detach();

 protected:
  void Dispose() noexcept override;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid);
  Ref<IZELCommandHandler> ActiveHandler();
  std::mutex mutex_;
  Workspace* workspace_;
  Ref<IUnknown> view_class_;
  bool set_up_ = false;
};

// The site and frame of one open view.
class QMAPI ViewSite final : public IZELViewSite,
                             public IZELViewContainer,
                             public IZELViewContent,
                             public IZELViewFrame,
                             public Tracked {
 public:
  ViewSite(Workspace* workspace, IUnknown* documentObject, std::wstring className);
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetContainer(IZELViewContainer** container) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDocumentObject(IUnknown** document) noexcept override;
  HRESULT STDMETHODCALLTYPE QueryClose(IDocView2* view, VARIANT_BOOL* canClose) noexcept override;
  HRESULT STDMETHODCALLTYPE ViewClosed(IDocView2* view) noexcept override;
  HRESULT STDMETHODCALLTYPE ViewAttached(IDocView2* view) noexcept override;
  HRESULT STDMETHODCALLTYPE GetContent(IZELViewContent** content) noexcept override;
  HRESULT STDMETHODCALLTYPE HasContent(VARIANT_BOOL* hasContent) noexcept override;
  HRESULT STDMETHODCALLTYPE ContentChanged() noexcept override;
  HRESULT STDMETHODCALLTYPE GetParentWindow(HWND* parent) noexcept override;
  HRESULT STDMETHODCALLTYPE Close(LPARAM a, LPARAM b) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07) QM_RESERVED(08)
  QM_RESERVED(09) QM_RESERVED(10) QM_RESERVED(11) QM_RESERVED(12) QM_RESERVED(13) QM_RESERVED(14)
  QM_RESERVED(15) QM_RESERVED(16) QM_RESERVED(17) QM_RESERVED(18) QM_RESERVED(19) QM_RESERVED(20)

  bool attached() const { return attached_; }
  bool closed() const { return closed_; }
  std::string Describe() const override { return "ViewSite \"" + Narrow(class_name_) + "\""; }

 protected:
  void Dispose() noexcept override;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid);
  Workspace* workspace_;
  Ref<IUnknown> document_object_;
  std::wstring class_name_;
  bool attached_ = false;
  bool closed_ = false;
};

// The registration services.
class QMAPI DocClassRegistration final : public IZELDocClassRegistration, public Tracked {
 public:
  explicit DocClassRegistration(Workspace* w) : Tracked("DocClassRegistration"), workspace_(w) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE RegisterDocClass(IUnknown** registration, ICustomDocClass* docClass, LONG flag) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06)

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELDocClassRegistration>::value)
      return static_cast<IZELDocClassRegistration*>(this);
    return nullptr;
  }
  Workspace* workspace_;
};

class QMAPI DocumentRegistration final : public IZELDocumentRegistration, public Tracked {
 public:
  explicit DocumentRegistration(Workspace* w) : Tracked("DocumentRegistration"), workspace_(w) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE RegisterDocument(ICustomDocClass* docClass, IUnknown* hostObject, ICustomDocument* document,
                                             LONG flag, IUnknown** registration) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06)

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELDocumentRegistration>::value)
      return static_cast<IZELDocumentRegistration*>(this);
    return nullptr;
  }
  Workspace* workspace_;
};

class QMAPI ViewClassRegistration final : public IGenericClassObject, public Tracked {
 public:
  explicit ViewClassRegistration(Workspace* w) : Tracked("ViewClassRegistration"), workspace_(w) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** category) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* name) noexcept override;
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* category) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateObject(IUnknown* arg, REFIID iid, void** out) noexcept override;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value || iid == iid_of<IGenericClassObject>::value)
      return static_cast<IGenericClassObject*>(this);
    return nullptr;
  }
  Workspace* workspace_;
};

// What the host has open and what registered with it.
class QMAPI Workspace {
 public:
  Workspace(Framework* framework, HostApplication* app) : framework_(framework), app_(app) {}
  ~Workspace();

  Framework* framework() const { return framework_; }
  HostApplication* app() const { return app_; }

  // Records (called by the services and records).
  void AddDocClassRecord(DocClassRecord* r);
  void RemoveDocClassRecord(DocClassRecord* r);
  void AddDocumentRecord(DocumentRecord* r);
  void RemoveDocumentRecord(DocumentRecord* r);
  void AddViewClassRecord(ViewClassRecord* r);
  void RemoveViewClassRecord(ViewClassRecord* r);
  std::vector<DocClassRecord*> DocClassRecords();
  std::vector<ViewClassRecord*> ViewClassRecords();

  struct OpenDocument {
    Ref<ICustomDocument2> document;  // null when the module registered no document class
    Ref<RecordingDocument> host_object;
    std::wstring class_name;
    IUnknown* doc_class = nullptr;  // identity of the module document class
  };
  struct OpenView {
    Ref<IDocView2> view;
    Ref<ViewSite> site;
    std::wstring class_name;
    LONG class_id = 0;
    IUnknown* view_class = nullptr;  // identity of the module view class
    IUnknown* host_object = nullptr; // the document's host object
    Ref<ViewFrame> frame;            // the frame of the view's window (null: no window)
  };

  // Has each registered document class set up its commands (ICustomDocClass slot 11) and each
  // registered view class set itself up (IViewClass slot 10); once per class.
  void SetupClasses();
  // The host's services every recording document hands out: the graph display settings (the
  // settings store falls back on them) and the acquisition device's sampling control. Not
  // held: they must outlive the documents.
  void SetDocumentServices(IZELSettingsStore* hostSettings, ISamplingControl* sampling);
  // Where view frames go: child frames of `area` (the main window's workspace); without one,
  // top-level frames owned by the main window.
  void SetFrameArea(HWND area);
  HWND frame_area() const { return frame_area_; }
  // Called with a document's recording as the document starts to close (the main window
  // closes the windows it opened on it).
  void SetDocumentClosingHook(std::function<void(RecordingDocument*)> hook);

  // Opens a new empty recording as a document of the registered document class `className`
  // (or of the first one when empty). The new document becomes the active one of its class.
  HRESULT NewDocument(const std::wstring& className, std::wstring* error);
  // Opens `recording` (built in memory, imported or sampled into) as a host document. With a
  // registered document class (`className`, or the first when empty) the module document is
  // made for it: the streams of a saved document (`saved`, or null) go to the recording first,
  // then the class creates the module document with the recording as its host object, and
  // the recording announces itself to it (subscription and first update). With no document
  // class and an empty `className` the recording opens without a module document.
  HRESULT OpenRecording(const std::wstring& className, Ref<RecordingDocument> recording,
                        const std::vector<SavedStream>* saved, std::wstring* error);
  // A new empty recording with the host's services, titled "Document N" (N counting from 1).
  Ref<RecordingDocument> MakeRecording(std::wstring title = {});
  // Closes the document whose host object is `recording`: its views close and go; the module
  // document closes and its registration lets go of it; the recording closes (it lets go of
  // every module object it holds, its sampling run ends); then the module document and the
  // recording are released. S_FALSE when no such document is open.
  HRESULT CloseDocument(RecordingDocument* recording);
  std::vector<OpenDocument> Documents();
  // The active (last opened) document of a class, or of any class when null.
  Ref<ICustomDocument2> ActiveDocument(ICustomDocClass* docClass = nullptr);
  // Opens a view of the registered view class with id `viewClassId` for the document whose
  // host object is `hostObject`; S_OK, or an error when there is no such class.
  HRESULT OpenViewOf(LONG viewClassId, IUnknown* hostObject);
  // The document object a view site of class `cls` gives its views for `hostObject`: the host
  // object, or the module's document on it when only that answers an interface the class
  // names (IDocViewClass slot 12).
  IUnknown* SiteDocumentObject(IDocViewClass* cls, IUnknown* hostObject);
  // Shows `comment` in the recording view of the document whose host object is `hostObject`
  // (the show-comment message); E_INVALIDARG when no such document is open or the comment is
  // not in its recording.
  HRESULT ShowComment(IUnknown* hostObject, IKymarComment* comment, DWORD flags);
  std::vector<OpenView> Views();
  // Tells every open document, and the views open on it, that the graph display settings
  // changed (the recording's notification KYMAR_NOTIFY_DISPLAY_SETTINGS).
  void NotifyDisplaySettingsChanged();
  // Closes an open view the host opened: the view is asked whether it may close (IView slot
  // 4), closes (slot 5) and is released, and its frame goes. S_FALSE when the view refuses or
  // keeps itself open, E_INVALIDARG when it is not open here.
  HRESULT CloseView(IDocView2* view);
  Ref<IDocView2> ActiveView(IUnknown* viewClass);
  // Called by a view site when its view closed.
  void ForgetView(ViewSite* site);

  // Closes every view and document and releases them; a module object left with references
  // after the host's last release is recorded with the audit.
  void CloseAll();
  // Every record lets go of the module object it holds (shutdown, before the registrations go).
  void ReleaseHeld();
  // Forgets every record (shutdown, after the module detached).
  void Clear();

  void Print(const std::string& line);

 private:
  // The open recording whose host object is `hostObject`, or null.
  RecordingDocument* RecordingOf(IUnknown* hostObject);
  // The framework forgets the view as an observer (it closed).
  void StopObserving(IDocView2* view);
  template <class R>
  void ReleaseRecords(std::vector<R*>& list, IUnknown* documentIdentity);

  Framework* framework_;
  HostApplication* app_;
  std::mutex mutex_;
  std::vector<DocClassRecord*> doc_class_records_;
  std::vector<DocumentRecord*> document_records_;
  std::vector<ViewClassRecord*> view_class_records_;
  std::vector<OpenDocument> documents_;
  std::vector<OpenView> views_;
  std::vector<IUnknown*> set_up_;  // classes already set up
  int next_document_ = 1;
  IZELSettingsStore* host_settings_ = nullptr;
  ISamplingControl* sampling_ = nullptr;
  HWND frame_area_ = nullptr;
  std::function<void(RecordingDocument*)> document_closing_;

  void CloseViewsOf(IUnknown* hostObject);
  void CloseEntry(OpenDocument& entry);
};

// Releases a module object the host held and records it with the audit when the module keeps
// references to it.
QMAPI void ReleaseModuleObject(IUnknown* object, const std::string& what);

}  // namespace quellmar
