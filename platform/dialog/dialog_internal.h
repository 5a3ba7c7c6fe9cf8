#pragma once
// Internal state of the dialog manager, shared with its automation.
#include <string>

#include "pl/dialog.h"
#include "pl/restemplate.h"

namespace pl::dialog {

struct DialogData {
  DLGPROC proc = nullptr;
  HFONT font = nullptr;
  bool ownFont = false;
  bool modal = false;
  bool ended = false;
  bool disabledOwner = false;
  INT_PTR result = 0;
  int defId = IDOK;
  HWND owner = nullptr;
  HWND savedFocus = nullptr;
  SIZE units{};  // dialog base units of the dialog's font
  std::wstring caption;
};

DialogData* Find(HWND dialog);
HWND Create(HINSTANCE instance, const pl::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM init, bool modal);
INT_PTR Modal(HINSTANCE instance, const pl::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM init);

// The modal loop under the automation script: takes the next scripted answer, runs it and the
// loop; fails (quoting the caption) when there is none or it leaves the dialog open.
void RunScriptedModal(HWND dialog);

// The menu a dialog template names (platform/menu), and freeing it when creation fails.
HMENU LoadTemplateMenu(HINSTANCE instance, const pl::TemplateName& name);
void FreeTemplateMenu(HMENU menu);

}  // namespace pl::dialog
