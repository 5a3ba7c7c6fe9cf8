#pragma once
// The host application object (class CLSID_ZELHostApplication) and its option store.
//
// The host runs headless: a message box is recorded, printed and answered at once, by the next
// scripted answer when one is queued, else by the box's default button (the button Enter would
// press). Help topics and version announcements are recorded and printed.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "comutil.h"
#include "quellmar/framework.h"
#include "tracked.h"

namespace quellmar {

class QMAPI OptionStore final : public IZELOptionStore, public Tracked {
 public:
  OptionStore() : Tracked("OptionStore") {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetBoolean(IORVString* path, VARIANT_BOOL* value) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07) QM_RESERVED(08)
  QM_RESERVED(09) QM_RESERVED(10) QM_RESERVED(11) QM_RESERVED(12) QM_RESERVED(13) QM_RESERVED(14)
  QM_RESERVED(15)

  void SetBoolean(const std::wstring& path, bool value);

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELOptionStore>::value) return static_cast<IZELOptionStore*>(this);
    return nullptr;
  }
  std::mutex mutex_;
  std::map<std::wstring, bool> booleans_;
};

class QMAPI HostApplication final : public IZELHostApplication, public IZELColorProvider, public Tracked {
 public:
  HostApplication();

  QM_IUNKNOWN_METHODS

  HRESULT STDMETHODCALLTYPE GetMainWindow(HWND* window) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPrintService(IUnknown** service) noexcept override;
  HRESULT STDMETHODCALLTYPE ShowHelpTopic(IORVString* topic, IORVString* file) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUILanguage(LANGID* language) noexcept override;
  HRESULT STDMETHODCALLTYPE GetOptionStore(IZELOptionStore** store) noexcept override;
  HRESULT STDMETHODCALLTYPE MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, DWORD context,
                                       INT* result, LPARAM reserved1, LPARAM reserved2, HRESULT error) noexcept override;
  HRESULT STDMETHODCALLTYPE GetVersionPolicy(LONG reserved, DWORD* skip, DWORD* second) noexcept override;
  HRESULT STDMETHODCALLTYPE AnnounceVersion(LONG reserved, IORVString* text) noexcept override;
  // IZELColorProvider
  HRESULT STDMETHODCALLTYPE GetColor(LONG index, COLORREF* color) noexcept override;

  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07) QM_RESERVED(08)
  QM_RESERVED(09) QM_RESERVED(11) QM_RESERVED(12) QM_RESERVED(13) QM_RESERVED(14) QM_RESERVED(15)
  QM_RESERVED(16) QM_RESERVED(17) QM_RESERVED(18) QM_RESERVED(19) QM_RESERVED(22) QM_RESERVED(23)
  QM_RESERVED(24) QM_RESERVED(25) QM_RESERVED(26) QM_RESERVED(27) QM_RESERVED(28) QM_RESERVED(29)
  QM_RESERVED(30) QM_RESERVED(31) QM_RESERVED(32) QM_RESERVED(36) QM_RESERVED(37) QM_RESERVED(38)
  QM_RESERVED(39) QM_RESERVED(40) QM_RESERVED(41) QM_RESERVED(42) QM_RESERVED(43) QM_RESERVED(44)
  QM_RESERVED(45) QM_RESERVED(46) QM_RESERVED(47) QM_RESERVED(48) QM_RESERVED(49) QM_RESERVED(50)
  QM_RESERVED(52) QM_RESERVED(53) QM_RESERVED(54) QM_RESERVED(55) QM_RESERVED(56)

  // --- The host's side ---

  // Where the application prints what it shows (message boxes, help, announcements); the
  // default writes to standard output.
  void SetOutput(std::function<void(const std::string&)> output);
  void Print(const std::string& line);

  struct MessageBoxRecord {
    std::wstring text, caption;
    HWND owner = nullptr;  // the window given, else the main window
    UINT style = 0;
    DWORD context = 0;
    HRESULT error = S_OK;
    int answer = 0;
    bool scripted = false;
  };
  // Queues the answer of the next message box.
  void QueueAnswer(int button);
  size_t PendingAnswers();
  std::vector<MessageBoxRecord> MessageBoxes();
  // The button a message box of this style answers by default.
  static int DefaultButton(UINT style);
  // Button names for --answer and reports: "ok", "cancel", "abort", "retry", "ignore", "yes",
  // "no", "close", "help", "tryagain", "continue"; 0 / "" for an unknown one.
  static int ButtonFromName(const std::string& name);
  static std::string ButtonName(int button);

  struct HelpRecord {
    std::wstring topic, file;
  };
  std::vector<HelpRecord> HelpTopics();
  std::vector<std::wstring> Announcements();

  void SetUILanguage(LANGID language);
  void SetMainWindow(HWND window);
  // The print service slot 20 hands out (not held: the host keeps it until shutdown, when it
  // sets null).
  void SetPrintService(IUnknown* service);
  // When set, modules are told to skip their version announcement.
  void SetSkipAnnouncements(bool skip);
  OptionStore& options() { return *options_; }

  // The host's colour table.
  static constexpr size_t kColorCount = 16;
  static COLORREF TableColor(LONG index);

  void ReleaseResources();
  std::string Describe() const override { return "HostApplication"; }

 protected:
  void Dispose() noexcept override { ReleaseResources(); }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid);

  std::mutex mutex_;
  std::function<void(const std::string&)> output_;
  std::deque<int> answers_;
  std::vector<MessageBoxRecord> boxes_;
  std::vector<HelpRecord> help_;
  std::vector<std::wstring> announcements_;
  LANGID language_;
  HWND main_window_ = nullptr;
  IUnknown* print_service_ = nullptr;
  bool skip_announcements_ = false;
  Ref<OptionStore> options_;
};

}  // namespace quellmar
