#pragma once
// TDialog: a dialog built from a dialog template (a resource of its module, or one in memory),
// run modally with Execute or modelessly with Create. Its controls' objects (the children made
// with the resource-alias constructors) are bound to the template's controls in SetupWindow,
// which then transfers data into them; OK checks CanClose (the children's validators) and
// transfers the data back before the dialog ends.
#include <vector>

#include "owl/control.h"
#include "owl/gdiobjec.h"
#include "pl/dialog.h"

namespace owl {

// A dialog template resource in a chosen language.
class PLAPI TDialogRes {
 public:
  TDialogRes(HINSTANCE instance, TResId id, LANGID language = 0);
  ~TDialogRes();
  bool IsOK() const { return Template != nullptr; }
  DLGTEMPLATE* GetTemplate() const { return Template; }
  DWORD GetSize() const { return Size; }

 private:
  DLGTEMPLATE* Template = nullptr;
  DWORD Size = 0;
};

class PLAPI TDialog : virtual public TWindow {
 public:
  TDialog(TWindow* parent, TResId resId, TModule* module = nullptr);
  // From a template in memory; it is copied, so it need not outlive the constructor.
  TDialog(TWindow* parent, const DLGTEMPLATE& dlgTemplate, TAutoDelete del = AutoDelete, TModule* module = nullptr);
  ~TDialog() override;

  // Runs the dialog modally and answers the id it ended with (-1 when it could not be made).
  virtual int Execute();
  bool Create() override;
  void Destroy(int retVal = 0) override;
  void CloseWindow(int retVal = 0) override;
  bool PreProcessMsg(MSG& msg) override;
  virtual void TransferData(TTransferDirection direction);
  void SetTransferBuffer(void* buffer) { TransferBuffer = buffer; }
  void* GetTransferBuffer() const { return TransferBuffer; }
  bool IsModal() const { return Modal; }
  TResId GetResourceId() const { return ResId; }
  void SetDefaultId(int id) { SendMessage(DM_SETDEFID, static_cast<TParam1>(id)); }
  int GetDefaultId() const { return LOWORD(SendMessage(DM_GETDEFID)); }

  void CmOk();
  void CmCancel();
  virtual bool EvInitDialog(HWND hWndFocus);
  TResult WindowProc(TMsgId msg, TParam1 p1, TParam2 p2) override;

 protected:
  TDialog();
  void InitDialog(TWindow* parent, TResId resId, TModule* module);
  void SetupWindow() override;
  LPCWSTR GetWindowClassName() override;
  bool Modal = false;
  TResId ResId;
  std::vector<BYTE> TemplateCopy;  // an in-memory template, copied
  void* TransferBuffer = nullptr;
  DECLARE_RESPONSE_TABLE(TDialog);

 private:
  static INT_PTR CALLBACK StdDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  friend struct TDialogAccess;
};

}  // namespace owl
