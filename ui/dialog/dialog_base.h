#pragma once
// ORV::DialogBase: the base of the module's modal dialogs, a framework dialog built from a
// dialog template of the module chosen in the user-interface language (a localised template
// when the resources hold one, else the template in any language).
#include <owl/dialog.h>

namespace ORV {

class DialogBase : public owl::TDialog {
 public:
  // The template `resId` of `module` (this module when null), in the language of the parent's
  // framework application, else the host's user-interface language, else language 0. A
  // template that cannot be found ends the construction with owl::TXWindow.
  DialogBase(owl::TWindow* parent, owl::TResId resId, owl::TModule* module = nullptr);
  ~DialogBase() override;

  // The language a dialog with this parent loads its template in.
  static LANGID LanguageFor(owl::TWindow* parent);

 private:
  static const DLGTEMPLATE& Template(owl::TWindow* parent, owl::TResId resId, owl::TModule* module);
};

}  // namespace ORV
