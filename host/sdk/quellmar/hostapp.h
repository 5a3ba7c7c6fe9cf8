#pragma once
// The host application object (class CLSID_ZELHostApplication): message boxes, the main
// window, help topics, the user-interface language, the option store and the version
// announcement of modules; and the colour provider it answers.
#include "quellmar/classes.h"

// The host's option store.
struct IZELOptionStore : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  // 16: reads a boolean option by its path (for example "orv\\application\\visible"). An option
  //     that is not set leaves *value unchanged and answers S_FALSE.
  virtual HRESULT STDMETHODCALLTYPE GetBoolean(IORVString* path, VARIANT_BOOL* value) noexcept = 0;

 protected:
  ~IZELOptionStore() = default;
};
PL_INTERFACE_ID(IZELOptionStore, "{88BED7B5-1CE9-4F03-A5B9-DB0810B82BA9}");

struct IZELHostApplication : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  // 10: the host's main window (null when it has none).
  virtual HRESULT STDMETHODCALLTYPE GetMainWindow(HWND* window) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_18() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_19() noexcept = 0;
  // 20: the host's print service (IZELPrintService, print.h) with a reference; E_NOTIMPL (null
  //     stored) when the host has none (after shutdown).
  virtual HRESULT STDMETHODCALLTYPE GetPrintService(IUnknown** service) noexcept = 0;
  // 21: shows help topic `topic` of help file `file` (the host records it).
  virtual HRESULT STDMETHODCALLTYPE ShowHelpTopic(IORVString* topic, IORVString* file) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_22() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_23() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_24() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_25() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_26() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_27() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_28() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_29() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_30() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_31() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_32() noexcept = 0;
  // 33: the user-interface language.
  virtual HRESULT STDMETHODCALLTYPE GetUILanguage(LANGID* language) noexcept = 0;
  // 34: the option store, with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetOptionStore(IZELOptionStore** store) noexcept = 0;
  // 35: shows a message box and stores the button (IDOK, IDCANCEL, ...) in *result. `style` takes
  //     the MB_ flags; `context` is a help context or message id; `error` is the error code
  //     the box reports. `reserved1` and `reserved2` are 0.
  virtual HRESULT STDMETHODCALLTYPE MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style,
                                               DWORD context, INT* result, LPARAM reserved1, LPARAM reserved2,
                                               HRESULT error) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_36() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_37() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_38() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_39() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_40() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_41() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_42() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_43() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_44() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_45() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_46() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_47() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_48() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_49() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_50() noexcept = 0;
  // 51: whether a module should skip announcing its version: *skip nonzero = skip. `second`
  //     receives 0. `reserved` is 0.
  virtual HRESULT STDMETHODCALLTYPE GetVersionPolicy(LONG reserved, DWORD* skip, DWORD* second) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_52() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_53() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_54() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_55() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_56() noexcept = 0;
  // 57: a module announces its description and version text.
  virtual HRESULT STDMETHODCALLTYPE AnnounceVersion(LONG reserved, IORVString* text) noexcept = 0;

 protected:
  ~IZELHostApplication() = default;
};
PL_INTERFACE_ID(IZELHostApplication, "{70380571-34EA-11D3-8099-005004AD3C53}");

// The host's colour table, answered by the host application object.
struct IZELColorProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  // 6: the colour of table index `index` (any index; it wraps around the table).
  virtual HRESULT STDMETHODCALLTYPE GetColor(LONG index, COLORREF* color) noexcept = 0;

 protected:
  ~IZELColorProvider() = default;
};
PL_INTERFACE_ID(IZELColorProvider, "{4EBE8A1C-A218-4A6C-A970-12116A1A59BC}");
