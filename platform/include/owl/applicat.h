#pragma once
// The application object: the process's framework application, with its name, main window and
// user-interface language.
#include "owl/module.h"

namespace owl {

class PLAPI TApplication : public TModule {
 public:
  // The newest application object of the process is the one GetApplicationObject answers.
  explicit TApplication(LPCWSTR name = nullptr, HINSTANCE instance = nullptr);
  ~TApplication() override;

  TWindow* GetMainWindow() const { return MainWindow; }
  TWindow* SetMainWindow(TWindow* window);
  TLangId GetLangId() const { return LangId; }
  void SetLangId(TLangId langId) { LangId = langId; }

  // Whether the application may close: asks the main window.
  virtual bool CanClose();
  // The message pre-processing of the application's message loop: offers the message to the
  // window it is for and then to each of its parents (PreProcessMsg) until one takes it.
  virtual bool ProcessAppMsg(MSG& msg);

  // The user-interface language of the application (the user's default language at start).
  TLangId LangId;

 protected:
  TWindow* MainWindow = nullptr;
  TApplication* Previous = nullptr;
};

// The application object of the process, or null when there is none.
PLAPI TApplication* GetApplicationObject(uint pid = 0);

}  // namespace owl
