#include "host.h"

#include <atomic>
#include <cstring>

#include "axis/axis_objects.h"
#include "clipboard/clipboard_service.h"
#include "engine/calc_service.h"

namespace quellmar {

namespace {
std::atomic<Host*> g_current{nullptr};

}  // namespace

Host::Host()
    : epoch_(Audit::Instance().NewEpoch()),
      framework_(Ref<Framework>::Adopt(new Framework)),
      app_(Ref<HostApplication>::Adopt(new HostApplication)),
      unit_tests_(Ref<UnitTestRegistry>::Adopt(new UnitTestRegistry)),
      messages_(Ref<MessageService>::Adopt(new MessageService)),
      object_factory_(Ref<ObjectFactory>::Adopt(new ObjectFactory)),
      menu_commands_(Ref<MenuCommandService>::Adopt(new MenuCommandService)),
      units_(Ref<UnitsService>::Adopt(new UnitsService)),
      progress_(Ref<ProgressService>::Adopt(new ProgressService)),
      host_children_(Ref<HostChildService>::Adopt(new HostChildService(
          [f = framework_.get()] { return f->MakeId(ZEL_PREVIEW_CHANNEL_SOURCE_GUID, 0); }))),
      graph_settings_(Ref<SettingsStore>::Adopt(new SettingsStore)),
      display_settings_(Ref<display::LaneDisplaySettings>::Adopt(new display::LaneDisplaySettings)),
      sampling_(Ref<SamplingControl>::Adopt(new SamplingControl)),
      menus_(framework_.get()),
      workspace_(framework_.get(), app_.get()),
      main_(std::make_unique<MainWindow>(framework_.get(), &menus_, &workspace_)) {
  command_sets_ = Ref<CommandSetService>::Adopt(new CommandSetService(&menus_));
  doc_classes_ = Ref<DocClassRegistration>::Adopt(new DocClassRegistration(&workspace_));
  documents_ = Ref<DocumentRegistration>::Adopt(new DocumentRegistration(&workspace_));
  view_classes_ = Ref<ViewClassRegistration>::Adopt(new ViewClassRegistration(&workspace_));
  graph_settings_->SetGraphDefaults();
  display_settings_->SetChangeHook([this] { workspace_.NotifyDisplaySettingsChanged(); });
  workspace_.SetDocumentServices(static_cast<IZELSettingsStore*>(graph_settings_.get()),
                                 static_cast<ISamplingControl*>(sampling_.get()));
  // A run the document refuses (a sink's continuity check) is shown to the user as the host's
  // own message box.
  sampling_->SetReporter([this](const std::wstring& text) {
    INT answer = 0;
    if (app_) app_->MessageBox(nullptr, text.c_str(), L"Quellmar", MB_OK | MB_ICONHAND, 0, &answer, 0, 0, S_OK);
  });

  units_id_ = framework_->MakeId(ZEL_UNITS_SERVICE_GUID, ZEL_UNITS_SERVICE_SUBID);
  progress_id_ = framework_->MakeId(ZEL_PROGRESS_SERVICE_GUID, ZEL_PROGRESS_SERVICE_SUBID);
  host_child_id_ = framework_->MakeId(ZEL_HOST_CHILD_SERVICE_GUID, ZEL_HOST_CHILD_SERVICE_SUBID);

  Framework& f = *framework_;
  f.AddService(ZEL_SERVICE_MESSAGES, static_cast<IZELMessageService*>(messages_.get()));
  f.AddService(ZEL_SERVICE_OBJECT_FACTORY, static_cast<IZELObjectFactory*>(object_factory_.get()));
  f.AddService(ZEL_SERVICE_VIEW_CLASSES, static_cast<IGenericClassObject*>(view_classes_.get()));
  f.AddService(ZEL_SERVICE_DOCUMENTS, static_cast<IZELDocumentRegistration*>(documents_.get()));
  f.AddService(ZEL_SERVICE_DOCUMENT_CLASSES, static_cast<IZELDocClassRegistration*>(doc_classes_.get()));
  f.AddService(ZEL_SERVICE_MENU_COMMANDS, static_cast<IZELMenuCommandService*>(menu_commands_.get()));
  f.AddService(ZEL_SERVICE_COMMAND_SETS, static_cast<IZELCommandSetService*>(command_sets_.get()));
  f.AddService(units_id_, static_cast<IZELUnitsService*>(units_.get()));
  f.AddService(progress_id_, static_cast<IZELProgressService*>(progress_.get()));
  f.AddService(host_child_id_, static_cast<IZELHostChildService*>(host_children_.get()));
  // The calculation engine: the module's documents, tables and channel calculations evaluate
  // their expression texts through it.
  engine::InstallCalcService(f);
  // The graph axis service: axes and drag-scale strips for the module's graphs and lanes.
  axis::InstallAxisService(f);
  display::InstallDisplaySettings(f, display_settings_.get());
  // The clipboard service the views prepare every copy with (the clipboard opened without an
  // owner window).
  clipboard::InstallClipboardService(f, nullptr);
  // The print service: the host application's slot 20 and every document site hand it out.
  print_ = print::InstallPrintService(f, app_.get(), nullptr);
  app_->SetPrintService(static_cast<IZELPrintService*>(print_.get()));

  progress_->SetOutput([this](const std::string& line) { app_->Print(line); });
}

Host::~Host() {
  if (!shut_down_) Shutdown();
}

Host* Host::Current() { return g_current.load(); }

Host& Host::Embedded() {
  // Made on first use and never destroyed: a module that loaded the framework library itself
  // keeps the framework's pointers for the life of the process.
  static Host* host = [] {
    auto* h = new Host;
    h->Start(false);
    return h;
  }();
  return *host;
}

HRESULT Host::Start(bool registerClasses) {
  if (started_) return S_FALSE;
  if (registerClasses) {
    struct {
      const CLSID* clsid;
      IUnknown* object;
    } classes[] = {
        {&CLSID_ZELFrameWork, static_cast<IZELClassRegistry*>(framework_.get())},
        {&CLSID_ZELHostApplication, static_cast<IZELHostApplication*>(app_.get())},
        {&CLSID_ZELUnitTestRegistry, static_cast<IZELUnitTestRegistry*>(unit_tests_.get())},
    };
    for (auto& c : classes) {
      DWORD cookie = 0;
      HRESULT hr = CoRegisterClassObject(*c.clsid, c.object, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
      if (FAILED(hr)) {
        for (DWORD k : cookies_) CoRevokeClassObject(k);
        cookies_.clear();
        error_ = "cannot register the host class " + GuidText(*c.clsid) + ": " + HexId(static_cast<DWORD>(hr));
        return hr;
      }
      cookies_.push_back(cookie);
    }
  }
  if (!main_->Create()) {
    for (DWORD k : cookies_) CoRevokeClassObject(k);
    cookies_.clear();
    error_ = "cannot make the main window";
    return E_FAIL;
  }
  main_window_ = main_->window();
  // View frames open in the main window's workspace; a document that closes takes the windows
  // the main window opened on it.
  workspace_.SetFrameArea(main_->workspace_area());
  workspace_.SetDocumentClosingHook([this](RecordingDocument* document) { main_->CloseWindowsOf(document); });
  app_->SetMainWindow(main_window_);
  print_->SetOwner(main_window_);
  started_ = true;
  Host* expected = nullptr;
  g_current.compare_exchange_strong(expected, this);
  return S_OK;
}

bool Host::LoadModule(const std::string& path) {
  error_.clear();
  if (!loader_.Open(path) || !loader_.Attach()) {
    error_ = loader_.error();
    return false;
  }
  registration_result_ = loader_.Register(static_cast<IZELHostApplication*>(app_.get()));
  workspace_.SetupClasses();
  // The module's menus join the menu bar.
  main_->RebuildMenuBar();
  return true;
}

void Host::SetOutput(std::function<void(const std::string&)> output) { app_->SetOutput(std::move(output)); }

HRESULT Host::SendNamedMessage(const std::wstring& name, const std::wstring* argument, std::wstring* error) {
  auto cls = framework_->FindMessageClass(name);
  if (!cls) {
    if (error) *error = L"no named message \"" + name + L"\"";
    return E_INVALIDARG;
  }
  auto doc = workspace_.ActiveDocument();
  if (!doc) {
    if (error) *error = L"no document is open to receive \"" + name + L"\"";
    return E_UNEXPECTED;
  }
  VARIANT arg;
  VariantInit(&arg);
  DISPPARAMS params{nullptr, nullptr, 0, 0};
  if (argument) {
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocStringLen(argument->data(), static_cast<UINT>(argument->size()));
    params.rgvarg = &arg;
    params.cArgs = 1;
  }
  Ref<IMessage> message;
  HRESULT hr = cls->CreateMessage(0, &params, message.Out());
  VariantClear(&arg);
  if (FAILED(hr) || !message) {
    if (error) *error = L"the message class \"" + name + L"\" made no message";
    return FAILED(hr) ? hr : E_FAIL;
  }
  return framework_->Deliver(message.get(), doc.get());
}

void Host::SetGraphSetting(DWORD key, LONG value, LONG channel) {
  graph_settings_->Set(key, value, channel);
  workspace_.NotifyDisplaySettingsChanged();
}

std::vector<AuditFinding> Host::Shutdown() {
  if (shut_down_) return {};
  shut_down_ = true;
  // 1. What the host opened, then what registered with it.
  workspace_.CloseAll();
  menus_.Clear();
  unit_tests_->Clear();
  workspace_.ReleaseHeld();
  framework_->ReleaseRegistrations();
  // 2. The module lets go of what it holds.
  loader_.Detach();
  workspace_.Clear();
  app_->SetPrintService(nullptr);
  print_->SetOwner(nullptr);
  if (main_window_) {
    app_->SetMainWindow(nullptr);
    workspace_.SetFrameArea(nullptr);
    workspace_.SetDocumentClosingHook(nullptr);
    main_->Destroy();
    main_window_ = nullptr;
  }
  // 3. The host classes leave the class table.
  for (DWORD k : cookies_) CoRevokeClassObject(k);
  cookies_.clear();
  Host* self = this;
  g_current.compare_exchange_strong(self, nullptr);
  // 4. The host's own references, its long-lived objects last.
  app_->ReleaseResources();
  workspace_.SetDocumentServices(nullptr, nullptr);
  sampling_->SetReporter(nullptr);
  sampling_.Reset();
  graph_settings_.Reset();
  display_settings_->SetChangeHook(nullptr);
  display_settings_.Reset();
  print_.Reset();
  view_classes_.Reset();
  documents_.Reset();
  doc_classes_.Reset();
  host_children_.Reset();
  progress_.Reset();
  units_.Reset();
  command_sets_.Reset();
  menu_commands_.Reset();
  object_factory_.Reset();
  messages_.Reset();
  unit_tests_.Reset();
  app_.Reset();
  framework_.Reset();
  // 5. Audit: no host object should be alive now.
  std::vector<AuditFinding> findings = Audit::Instance().Findings(epoch_);
  Audit::Instance().Reset(epoch_);
  return findings;
}

}  // namespace quellmar
