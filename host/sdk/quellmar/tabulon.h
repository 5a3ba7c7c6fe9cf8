#pragma once
// The Tabulon: the host's worksheet of a recording document, a grid of cells addressed by
// 0-based row and column, each empty or holding a text (which may read as a number). Modules
// find it through IKymarDocument slot 25 with the class ZELMakeId(registry id of
// KYMAR_TABULON_CLASS_GUID, 0): a nonzero argument makes the worksheet when the document has
// none yet. It is kept with the document (and saved in the document file).
#include "quellmar/classes.h"
#include "quellmar/orvstring.h"

inline constexpr GUID KYMAR_TABULON_CLASS_GUID = pl::guid("{F27F875B-433B-4938-874D-D5142ED9D97B}");
// Rows 0 .. KYMAR_TABULON_ROWS - 1 and columns 0 .. KYMAR_TABULON_COLUMNS - 1.
constexpr LONG KYMAR_TABULON_ROWS = 0x100000;
constexpr LONG KYMAR_TABULON_COLUMNS = 0x4000;

struct IKymarTabulon : IUnknown {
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
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_18() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_19() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_20() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_21() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_22() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_23() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_24() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_25() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_26() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_27() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_28() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_29() noexcept = 0;
  // 30: the text of a cell as a new string (empty for an empty cell). E_INVALIDARG outside
  //     the sheet.
  virtual HRESULT STDMETHODCALLTYPE GetCellText(LONG reserved, LONG reserved2, LONG row, LONG column,
                                                IORVString** text) noexcept = 0;
  // 31: writes a cell; an empty or null text empties it. With `asValue` VARIANT_TRUE a text
  //     that reads as a number (classic notation, the whole text) is kept as a number too.
  //     E_INVALIDARG outside the sheet.
  virtual HRESULT STDMETHODCALLTYPE SetCellText(LONG reserved, LONG reserved2, LONG row, LONG column,
                                                IORVString* text, VARIANT_BOOL asValue) noexcept = 0;

 protected:
  ~IKymarTabulon() = default;
};
PL_INTERFACE_ID(IKymarTabulon, "{4021A444-7899-11D4-8110-00A0C9E26433}");
