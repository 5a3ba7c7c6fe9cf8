#include "mainjob/dialog_command.h"

#include <filesystem>
#include <system_error>

#include <pl/automation_ui.h>
#include <pl/capture.h>

#include "comutil.h"
#include "menus.h"
#include "chancalc/table.h"
#include "recording/recording_document.h"

namespace quellmar {

namespace {

// The module's channel calculation class "Pressora" (calculation sub-id 0).
constexpr GUID kChannelCalculation = pl::guid("{CD055DCD-F991-4AC7-9A17-23528652002F}");
// The document's Table View Options command: sub-id 13 of the module's commands, which the
// Table view's Options button sends (it has no menu item).
constexpr DWORD kTableViewOptionsSubId = 13;

}  // namespace

bool RunDialogCommand(Host& host, const std::string& name, const std::wstring& capture) {
  auto print = [&](const std::string& line) { host.app().Print(line); };
  auto fail = [&](const std::string& why) {
    print("quellmar: dialog " + name + ": " + why);
    return false;
  };
  auto documents = host.workspace().Documents();
  if (documents.empty() || !documents.back().host_object) return fail("no recording is open");
  RecordingDocument& rec = *documents.back().host_object;

  // The picture goes to a temporary file beside the target and is renamed into place.
  const std::filesystem::path target(capture);
  std::filesystem::path temporary = target;
  temporary += L".tmp";
  bool opened = false, written = false;
  std::wstring why;
  const int pending = pl::automation::PendingDialogAnswers();
  pl::automation::PushDialogAnswer([&](HWND dialog) {
    opened = true;
    if (!capture.empty()) written = pl::CaptureWindowPng(dialog, temporary.wstring().c_str(), &why);
    pl::automation::PressButton(dialog, IDCANCEL);
  });

  HRESULT hr = S_OK;
  auto settings = host.menus().Find("Settings");
  if (name == "settings" || name == "table-options") {
    if (settings.size() != 1) return fail("the module offers no Settings command");
    if (name == "settings") {
      hr = MenuTree::Invoke(settings.front());
    } else {
      auto handler = settings.front().set->handler();
      const DWORD id = (settings.front().command->id & 0xFFFF0000u) | kTableViewOptionsSubId;
      hr = handler ? (handler->HandleCommand(id) == 0 ? S_OK : S_FALSE) : E_FAIL;
    }
  } else if (name == "channel-calc") {
    // Over the recording's last channel, as when the user sets a calculation up there; the
    // dialog ends with Cancel, so the channel stays as it is.
    if (rec.channel_count() < 2) return fail("the recording needs a channel besides the pressure source");
    hr = rec.calculations().Edit(rec.channel_count() - 1, host.framework().MakeId(kChannelCalculation, 0), nullptr,
                                 static_cast<IZELHostApplication*>(&host.app()), nullptr);
  } else {
    pl::automation::ClearDialogAnswers();
    return fail("unknown dialog (settings, table-options or channel-calc)");
  }
  if (pl::automation::PendingDialogAnswers() > pending) pl::automation::ClearDialogAnswers();
  std::error_code ec;
  if (!opened) {
    std::filesystem::remove(temporary, ec);
    return fail(FAILED(hr) ? "the command failed" : "the dialog did not open");
  }
  if (!capture.empty()) {
    if (!written) {
      std::filesystem::remove(temporary, ec);
      return fail("cannot write " + target.string() + (why.empty() ? "" : ": " + Narrow(why)));
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
      std::filesystem::remove(temporary, ec);
      return fail("cannot write " + target.string());
    }
    print("dialog " + name + ": " + target.string());
  }
  return true;
}

}  // namespace quellmar
