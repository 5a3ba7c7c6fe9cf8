#pragma once
// The host's arithmetic channel calculation: a channel computed from a formula over t and the
// recording's channels ("5*sin(10*t)", "Ch1 - Ch2"), or from any expression of the
// calculation engine whose output is a value stream. It is a channel calculation like the
// module's: a calculation class and a settings class (offered as host services under
// ZELMakeId(id of ZEL_FORMULA_CALC_GUID, 0 and 1)), a calculation (IChannelCalc) that
// aggregates the host calculator, and a settings object (IPersistObject and
// IKymarFormulaSettings) that keeps the formula and the units text.
//
// Its values are stored as the formula computes them (no inverse scaling): the channel's
// scaling comes from the range of its samples. The settings dialog is not offered
// (EditSettings answers E_NOTIMPL).
#include <string>

#include "comutil.h"
#include "quellmar/chancalc.h"
#include "tracked.h"

namespace quellmar {
class Framework;
}

namespace quellmar::chancalc {

inline constexpr IID IID_FormulaSettingsSelf = pl::guid("{B8741966-2736-4B84-A033-27E8185D801F}");

// Makes the arithmetic calculation's two classes available from `framework`'s class registry
// (as services, by their class ids). Does nothing when they are there already.
QMAPI void InstallHostCalculations(Framework& framework);
// The class ids of the arithmetic calculation and of its settings in `framework`.
QMAPI DWORD FormulaCalculationClassId(Framework& framework);
QMAPI DWORD FormulaSettingsClassId(Framework& framework);

class QMAPI FormulaSettings final : public IPersistObject, public IKymarFormulaSettings, public Tracked {
 public:
  explicit FormulaSettings(Framework* framework) : Tracked("FormulaSettings"), framework_(framework) {}
  QM_IUNKNOWN_METHODS
  static FormulaSettings* From(IUnknown* object);

  // IPersistObject
  HRESULT STDMETHODCALLTYPE Load(IZELTextAccessor* source) noexcept override;
  HRESULT STDMETHODCALLTYPE Save(IZELTextAccessor* target) noexcept override;
  HRESULT STDMETHODCALLTYPE GetClassID(LONG* classId) noexcept override;
  void STDMETHODCALLTYPE Destroy(BOOL) noexcept override {}
  // IKymarFormulaSettings
  HRESULT STDMETHODCALLTYPE SetFormula(IORVString* expression, IORVString* units, LONG reserved) noexcept override;

  const std::wstring& formula() const { return formula_; }
  const std::wstring& units() const { return units_; }
  void Set(std::wstring formula, std::wstring units) {
    formula_ = std::move(formula);
    units_ = std::move(units);
  }
  std::string Describe() const override { return "FormulaSettings \"" + Narrow(formula_) + "\""; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IPersistObject>::value || iid == IID_FormulaSettingsSelf)
      return static_cast<IPersistObject*>(this);
    if (iid == iid_of<IKymarFormulaSettings>::value) return static_cast<IKymarFormulaSettings*>(this);
    return nullptr;
  }
  Framework* framework_;
  std::wstring formula_, units_;
};

}  // namespace quellmar::chancalc
