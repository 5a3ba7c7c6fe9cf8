#pragma once
// The host application as a whole: the framework and its services, the application object,
// the unit-test registry, the menus, the documents and views, and the module it loads.
//
// Start registers the framework, the application object and the unit-test registry in the
// platform's class table; LoadModule loads the module, lets it register its classes and has
// the registered classes set themselves up; Shutdown closes and releases everything, detaches
// the module and reports what the module leaked or over-released.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/control.h"
#include "display/display_settings.h"
#include "framework_object.h"
#include "hostapp.h"
#include "mainwindow/main_window.h"
#include "menus.h"
#include "messages.h"
#include "module_loader.h"
#include "print/print_service.h"
#include "services.h"
#include "tracked.h"
#include "unittests.h"
#include "workspace.h"

namespace quellmar {

class QMAPI Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The host started last and not shut down yet, or null.
  static Host* Current();
  // The host that serves DllGetClassObject when no host runs: made on first use and kept for
  // the life of the process.
  static Host& Embedded();

  // Registers the host classes with the platform's class table (when `registerClasses`),
  // creates and shows the main window and makes this the current host.
  HRESULT Start(bool registerClasses = true);
  HWND main_window() const { return main_window_; }
  // The main window: its menu bar, workspace of view frames and status line.
  MainWindow& main_frame() { return *main_; }
  // Loads, attaches and registers the module; then the registered classes set themselves up.
  // False with error() when the library cannot be loaded or refuses to attach.
  bool LoadModule(const std::string& path);
  HRESULT registration_result() const { return registration_result_; }
  const std::string& error() const { return error_; }
  ModuleLoader& loader() { return loader_; }

  // Closes every view and document, releases what the host holds, detaches the module, takes
  // the host classes out of the class table and returns the audit's findings (empty: clean).
  std::vector<AuditFinding> Shutdown();
  bool shut_down() const { return shut_down_; }
  // The audit epoch of this host's objects.
  uint64_t epoch() const { return epoch_; }

  // Where everything the host shows is printed (standard output by default).
  void SetOutput(std::function<void(const std::string&)> output);

  Framework& framework() { return *framework_; }
  HostApplication& app() { return *app_; }
  print::PrintService& print_service() { return *print_; }
  UnitTestRegistry& unit_tests() { return *unit_tests_; }
  MessageService& messages() { return *messages_; }
  ProgressService& progress() { return *progress_; }
  SettingsStore& graph_settings() { return *graph_settings_; }
  // Automation: changes one of the graph display settings (a ZEL_KEY_GRAPH_* key, for every
  // channel or one) and tells the open documents and their views.
  void SetGraphSetting(DWORD key, LONG value, LONG channel = -1);
  // The lane display settings (grid, axis values, comment style, trace colours and lines).
  display::LaneDisplaySettings& display_settings() { return *display_settings_; }
  // The simulated acquisition device: the sampling control every recording document hands
  // out (IKymarDocument slot 50).
  SamplingControl& sampling() { return *sampling_; }
  MenuTree& menus() { return menus_; }
  Workspace& workspace() { return workspace_; }

  // Service ids made from GUIDs.
  DWORD units_service_id() const { return units_id_; }
  DWORD progress_service_id() const { return progress_id_; }
  DWORD host_child_service_id() const { return host_child_id_; }

  // Sends the named message `name` (with an optional argument, the name of a target id) to the
  // active document: S_OK when a handler took it, S_FALSE when none did; an error when there is
  // no such message class, no document or the class made no message. `error` says why.
  HRESULT SendNamedMessage(const std::wstring& name, const std::wstring* argument, std::wstring* error);

 private:
  uint64_t epoch_;
  bool started_ = false;
  bool shut_down_ = false;
  HRESULT registration_result_ = E_UNEXPECTED;
  std::string error_;
  Ref<Framework> framework_;
  Ref<HostApplication> app_;
  Ref<UnitTestRegistry> unit_tests_;
  Ref<MessageService> messages_;
  Ref<ObjectFactory> object_factory_;
  Ref<MenuCommandService> menu_commands_;
  Ref<CommandSetService> command_sets_;
  Ref<UnitsService> units_;
  Ref<ProgressService> progress_;
  Ref<HostChildService> host_children_;
  Ref<DocClassRegistration> doc_classes_;
  Ref<DocumentRegistration> documents_;
  Ref<ViewClassRegistration> view_classes_;
  Ref<SettingsStore> graph_settings_;
  Ref<display::LaneDisplaySettings> display_settings_;
  Ref<SamplingControl> sampling_;
  Ref<print::PrintService> print_;
  MenuTree menus_;
  Workspace workspace_;
  std::unique_ptr<MainWindow> main_;
  ModuleLoader loader_;
  std::vector<DWORD> cookies_;
  HWND main_window_ = nullptr;
  DWORD units_id_ = 0, progress_id_ = 0, host_child_id_ = 0;
};

}  // namespace quellmar
