#pragma once
// Modules: the framework's stand-in for a loaded image (an executable, a DLL or a system
// library), and procedures bound from it by name.
#include "owl/defs.h"
#include "owl/except.h"
#include "owl/objstrm.h"
#include "owl/wsyscls.h"

namespace owl {

class PLAPI TModule : public TStreamableBase {
 public:
  using THandle = HINSTANCE;

  // A module for the library `name`, loaded now when shouldLoad is set; when loading fails and
  // mustLoad is set, TXInvalidModule is thrown. addToList enters it in the list that resource
  // lookups by FindResModule search.
  TModule(LPCWSTR name, bool shouldLoad = true, bool mustLoad = true, bool addToList = true);
  TModule(const tstring& name, bool shouldLoad = true, bool mustLoad = true, bool addToList = true);
  // A module over an image that is already loaded (a DLL's own instance, say).
  TModule(LPCWSTR name, THandle handle, bool addToList = true);
  TModule(LPCWSTR name, THandle handle, const tstring& cmdLine, bool addToList = true);
  ~TModule() override;

  LPCWSTR GetName() const { return Name.c_str(); }
  void SetName(LPCWSTR name) { Name = name ? name : L""; }
  THandle GetHandle() const { return Handle; }
  operator THandle() const { return Handle; }
  bool IsLoaded() const { return Handle != nullptr; }
  const tstring& GetCmdLine() const { return CmdLine; }

  // Reports an exception; answers IDOK or IDCANCEL (here: shows a message box with the text).
  virtual int Error(TXBase& x, uint captionResId, uint promptResId = 0);

  int LoadString(uint id, LPWSTR buffer, int maxChars) const;
  tstring LoadString(uint id) const;
  HCURSOR LoadCursor(TResId id) const;
  HICON LoadIcon(TResId id) const;
  HRSRC FindResource(TResId id, TResId type) const;
  HRSRC FindResourceEx(TResId id, TResId type, TLangId langId = LangNeutral) const;
  HGLOBAL LoadResource(HRSRC resource) const;
  DWORD SizeofResource(HRSRC resource) const;
  FARPROC GetProcAddress(TNarrowResId name) const;
  tstring GetModuleFileName() const;

  // The first listed module that holds the resource, or null.
  static TModule* FindResModule(TResId id, TResId type);

 protected:
  tstring Name;
  tstring CmdLine;
  THandle Handle = nullptr;
  bool ShouldFree = false;
  bool Listed = false;
};

// A procedure bound by name (or ordinal) from a module; binding failure throws
// TXInvalidModule. TModuleProcN<R, P1..PN> returns R, TModuleProcVN<P1..PN> returns nothing.
class PLAPI TModuleProc {
 protected:
  TModuleProc(const TModule& module, TNarrowResId id);
  FARPROC Proc;
};

template <class R, class... P>
class TModuleProcT : public TModuleProc {
 public:
  TModuleProcT(const TModule& module, TNarrowResId id) : TModuleProc(module, id) {}
  R operator()(P... args) { return reinterpret_cast<R (*)(P...)>(reinterpret_cast<void (*)()>(Proc))(args...); }
};

template <class R> using TModuleProc0 = TModuleProcT<R>;
template <class R, class P1> using TModuleProc1 = TModuleProcT<R, P1>;
template <class R, class P1, class P2> using TModuleProc2 = TModuleProcT<R, P1, P2>;
template <class R, class P1, class P2, class P3> using TModuleProc3 = TModuleProcT<R, P1, P2, P3>;
template <class R, class P1, class P2, class P3, class P4> using TModuleProc4 = TModuleProcT<R, P1, P2, P3, P4>;
template <class R, class P1, class P2, class P3, class P4, class P5>
using TModuleProc5 = TModuleProcT<R, P1, P2, P3, P4, P5>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6>
using TModuleProc6 = TModuleProcT<R, P1, P2, P3, P4, P5, P6>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7>
using TModuleProc7 = TModuleProcT<R, P1, P2, P3, P4, P5, P6, P7>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8>
using TModuleProc8 = TModuleProcT<R, P1, P2, P3, P4, P5, P6, P7, P8>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9>
using TModuleProc9 = TModuleProcT<R, P1, P2, P3, P4, P5, P6, P7, P8, P9>;
using TModuleProcV0 = TModuleProcT<void>;
template <class P1> using TModuleProcV1 = TModuleProcT<void, P1>;
template <class P1, class P2> using TModuleProcV2 = TModuleProcT<void, P1, P2>;
template <class P1, class P2, class P3> using TModuleProcV3 = TModuleProcT<void, P1, P2, P3>;
template <class P1, class P2, class P3, class P4> using TModuleProcV4 = TModuleProcT<void, P1, P2, P3, P4>;
template <class P1, class P2, class P3, class P4, class P5>
using TModuleProcV5 = TModuleProcT<void, P1, P2, P3, P4, P5>;

}  // namespace owl
