#pragma once
// The Tabulon worksheet of a recording document (quellmar/tabulon.h): IKymarTabulon over a
// Sheet, kept with the document through its document store (IPersistStreamInit under
// kTabulonStream), so that it is saved in the document file and comes back when the document
// is opened again.
#include <functional>
#include <mutex>
#include <string>

#include "comutil.h"
#include "quellmar/tabulon.h"
#include "tabulon/sheet.h"
#include "tracked.h"

namespace quellmar::tabulon {

// The class id of the Tabulon's stream in the document store.
inline constexpr CLSID kTabulonStream = pl::guid("{6B1F4C2E-8D3A-4E57-9F60-2C7A1B9E5D44}");

class QMAPI Tabulon final : public IKymarTabulon, public IPersistStreamInit, public Tracked {
 public:
  Tabulon() : Tracked("Tabulon") {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return AddRefTracked(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return ReleaseTracked(); }

  // --- IKymarTabulon ---
  HRESULT STDMETHODCALLTYPE GetCellText(LONG reserved, LONG reserved2, LONG row, LONG column,
                                        IORVString** text) noexcept override;
  HRESULT STDMETHODCALLTYPE SetCellText(LONG reserved, LONG reserved2, LONG row, LONG column, IORVString* text,
                                        VARIANT_BOOL asValue) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07) QM_RESERVED(08)
  QM_RESERVED(09) QM_RESERVED(10) QM_RESERVED(11) QM_RESERVED(12) QM_RESERVED(13) QM_RESERVED(14)
  QM_RESERVED(15) QM_RESERVED(16) QM_RESERVED(17) QM_RESERVED(18) QM_RESERVED(19) QM_RESERVED(20)
  QM_RESERVED(21) QM_RESERVED(22) QM_RESERVED(23) QM_RESERVED(24) QM_RESERVED(25) QM_RESERVED(26)
  QM_RESERVED(27) QM_RESERVED(28) QM_RESERVED(29)

  // --- IPersistStreamInit ---
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) noexcept override;
  HRESULT STDMETHODCALLTYPE IsDirty() noexcept override;
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) noexcept override;
  HRESULT STDMETHODCALLTYPE Save(LPSTREAM stream, BOOL clearDirty) noexcept override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) noexcept override;
  HRESULT STDMETHODCALLTYPE InitNew() noexcept override;

  // The host's own reading and writing (automation, the window menu's worksheet).
  Sheet Snapshot();
  Range UsedRange();
  bool Write(LONG row, LONG column, const std::wstring& text, bool asValue);
  // Saves the cells as text: tab-separated for a path ending in ".tsv" or ".txt", else
  // comma-separated. False with *error when the file cannot be written (it is then unchanged).
  bool SaveAs(const std::string& path, std::string* error);
  // The reason the last Load refused its stream (empty when it took it).
  std::string load_error();
  // Called after the cells changed (a write, a load, a new sheet): the window that shows them
  // draws them again. Null: nobody is told.
  void SetChangeHook(std::function<void()> hook);

 private:
  std::mutex mutex_;
  Sheet sheet_;
  bool dirty_ = false;
  std::string load_error_;
  std::function<void()> change_hook_;

  void Changed();
};

// The command "tabulon FILE": saves the last opened document's worksheet (SaveAs); false, with
// the reason printed, when no document is open or the file cannot be written.
}  // namespace quellmar::tabulon
namespace quellmar {
class Host;
}
namespace quellmar::tabulon {
QMAPI bool RunTabulonSave(Host& host, const std::string& path);

// The separator SaveAs uses for `path`.
QMAPI wchar_t SeparatorFor(const std::string& path);

}  // namespace quellmar::tabulon
