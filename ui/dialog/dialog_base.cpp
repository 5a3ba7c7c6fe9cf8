/*
 * Finds the dialog template in the user's language before the framework dialog is constructed from
 * it. The lookup runs inside the base-class initialiser, so a missing template throws and no
 * dialog object comes into being.
 */
#include "ui/dialog/dialog_base.h"

#include <string>

#include "ui/host_seam.h"
#include "ui/module_instance.h"

namespace ORV {

LANGID DialogBase::LanguageFor(owl::TWindow* parent) {
  if (parent) {
    if (owl::TApplication* app = parent->GetApplication()) return app->GetLangId();
  }
  LANGID language = 0;
  if (HostUILanguage(&language)) return language;
  return 0;
}

const DLGTEMPLATE& DialogBase::Template(owl::TWindow* parent, owl::TResId resId, owl::TModule* module) {
  HINSTANCE instance = module ? module->GetHandle() : ToolkitModuleInstance();
  // The template is constant data of the module's image: it outlives the TDialogRes, and the
  // dialog copies it besides.
  owl::TDialogRes res(instance, resId, LanguageFor(parent));
  // The id is either a resource name or an integer, and each form needs its own accessor to give
  // readable text.
  if (!res.IsOK()) {
    const std::wstring id = resId.IsString() ? std::wstring(static_cast<LPCWSTR>(resId)) : std::to_wstring(resId.GetInt());
    throw owl::TXWindow(nullptr, L"No dialog template " + id);
  }
  return *res.GetTemplate();
}

DialogBase::DialogBase(owl::TWindow* parent, owl::TResId resId, owl::TModule* module)
    : owl::TDialog(parent, Template(parent, resId, module), owl::AutoDelete, module) {}

DialogBase::~DialogBase() = default;

}  // namespace ORV
