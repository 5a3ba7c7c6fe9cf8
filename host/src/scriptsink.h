#pragma once
// The host's script sink: collects the help lines and the script text that named messages
// write, with builders that produce the host's script syntax:
//   call        Receiver.SendMessage "Name"[, Arg:=Value ...]
//   assignment  Variable = Value
//   array       Dim Name(n - 1) / Name(i) = Element, used by its name
// Values are written by type code: strings quoted (inner quotes doubled), booleans as True or
// False, variables, arrays and other values as they are.
#include <string>
#include <vector>

#include "comutil.h"
#include "quellmar/framework.h"
#include "tracked.h"

namespace quellmar {

class QMAPI ScriptSink final : public IScriptSink, public Tracked {
 public:
  explicit ScriptSink(std::wstring receiver = L"Document");
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE AppendScript(LPCWSTR text, LONG flags) noexcept override;
  HRESULT STDMETHODCALLTYPE AppendHelp(LPCWSTR text, LONG flags) noexcept override;
  HRESULT STDMETHODCALLTYPE NewCallBuilder(LONG reserved, IZELCallBuilder** out) noexcept override;
  HRESULT STDMETHODCALLTYPE NewArrayBuilder(LONG reserved, IZELArrayBuilder** out) noexcept override;
  HRESULT STDMETHODCALLTYPE NewAssignmentBuilder(LONG reserved, IZELAssignmentBuilder** out) noexcept override;
  HRESULT STDMETHODCALLTYPE GetReceiverName(LONG reserved, IORVString** name) noexcept override;
  QM_RESERVED(04) QM_RESERVED(06) QM_RESERVED(07) QM_RESERVED(08) QM_RESERVED(09) QM_RESERVED(10)
  QM_RESERVED(11) QM_RESERVED(12) QM_RESERVED(13) QM_RESERVED(14) QM_RESERVED(15) QM_RESERVED(16)
  QM_RESERVED(17) QM_RESERVED(18) QM_RESERVED(19)

  const std::wstring& script() const { return script_; }
  const std::vector<std::wstring>& help() const { return help_; }
  // The flags of each AppendScript call, in order.
  const std::vector<LONG>& script_flags() const { return script_flags_; }

  // A value written in the script syntax for its type code.
  static std::wstring FormatValue(const std::wstring& value, LONG type);

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IScriptSink>::value) return static_cast<IScriptSink*>(this);
    return nullptr;
  }
  std::wstring receiver_;
  std::wstring script_;
  std::vector<LONG> script_flags_;
  std::vector<std::wstring> help_;
};

}  // namespace quellmar
