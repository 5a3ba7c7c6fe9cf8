#pragma once
// The script sink through which a named message writes its help text and the script text of a
// call that sends it, with the builders that turn receivers, names and arguments into
// statements. The sink and the builders are host objects; the host decides the script syntax.
#include "quellmar/classes.h"

// Type codes of call and assignment arguments.
constexpr LONG ZEL_SCRIPT_PLAIN = 0;     // any other type word, written as it is
constexpr LONG ZEL_SCRIPT_VARIABLE = 1;  // a script variable
constexpr LONG ZEL_SCRIPT_STRING = 2;    // a text, written quoted
constexpr LONG ZEL_SCRIPT_ARRAY = 3;     // an array built by an array builder
constexpr LONG ZEL_SCRIPT_RECT = 4;      // a rectangle built by an array builder
constexpr LONG ZEL_SCRIPT_BOOL = 5;      // a boolean

// Flags of the script-writing calls: the first suppresses the comment lines around a block;
// the second is added to the flags of a block's opening comment line.
constexpr LONG ZEL_SCRIPT_NO_BLOCK_COMMENTS = 0x10000000;
constexpr LONG ZEL_SCRIPT_BLOCK_OPENING = 0x20000000;

struct IZELCallBuilder : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  // 4: starts a call of `message` on `receiver`.
  virtual HRESULT STDMETHODCALLTYPE BeginCall(IORVString* receiver, IORVString* message) noexcept = 0;
  // 5: adds an argument with its name, its value text and its type code.
  virtual HRESULT STDMETHODCALLTYPE AddArgument(IORVString* name, IORVString* value, LONG type) noexcept = 0;
  // 6: the statement text as a new host string.
  virtual HRESULT STDMETHODCALLTYPE GetCallText(IORVString** text) noexcept = 0;

 protected:
  ~IZELCallBuilder() = default;
};
PL_INTERFACE_ID(IZELCallBuilder, "{18A055F9-7C06-41C8-B5F0-CF2965E6C942}");

struct IZELArrayBuilder : IUnknown {
  // 3: the array variable's name.
  virtual HRESULT STDMETHODCALLTYPE SetArrayName(IORVString* name) noexcept = 0;
  // 4: appends one element.
  virtual HRESULT STDMETHODCALLTYPE AddElement(IORVString* element) noexcept = 0;
  // 5: the statements that define the array.
  virtual HRESULT STDMETHODCALLTYPE GetDefinitionText(IORVString** text) noexcept = 0;
  // 6: the text that stands for the array in a call.
  virtual HRESULT STDMETHODCALLTYPE GetValueText(IORVString** text) noexcept = 0;

 protected:
  ~IZELArrayBuilder() = default;
};
PL_INTERFACE_ID(IZELArrayBuilder, "{847AFDC2-BA5B-439C-8C61-AAC653FCAE5D}");

struct IZELAssignmentBuilder : IUnknown {
  // 3: the variable assigned to. `reserved` is 0.
  virtual HRESULT STDMETHODCALLTYPE SetVariable(LONG reserved, IORVString* name) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  // 5: the value with its type code.
  virtual HRESULT STDMETHODCALLTYPE SetValue(LONG reserved, IORVString* value, LONG type) noexcept = 0;
  // 6: the assignment statement.
  virtual HRESULT STDMETHODCALLTYPE GetAssignmentText(LONG reserved, IORVString** text) noexcept = 0;

 protected:
  ~IZELAssignmentBuilder() = default;
};
PL_INTERFACE_ID(IZELAssignmentBuilder, "{43FE3E04-93C2-4CA9-92FA-8B697ECB4C27}");

struct IScriptSink : IUnknown {
  // 3: appends script text.
  virtual HRESULT STDMETHODCALLTYPE AppendScript(LPCWSTR text, LONG flags) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  // 5: appends one help line.
  virtual HRESULT STDMETHODCALLTYPE AppendHelp(LPCWSTR text, LONG flags) noexcept = 0;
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
  // 20 to 22: new builders (the caller releases them). `reserved` is 0.
  virtual HRESULT STDMETHODCALLTYPE NewCallBuilder(LONG reserved, IZELCallBuilder** out) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE NewArrayBuilder(LONG reserved, IZELArrayBuilder** out) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE NewAssignmentBuilder(LONG reserved, IZELAssignmentBuilder** out) noexcept = 0;
  // 23: the name of the object that receives messages in the script.
  virtual HRESULT STDMETHODCALLTYPE GetReceiverName(LONG reserved, IORVString** name) noexcept = 0;

 protected:
  ~IScriptSink() = default;
};
PL_INTERFACE_ID(IScriptSink, "{2DD4C694-3D4D-475D-A9C6-9642A83ADF1F}");

// An object a recorded message is sent from, as the script writer sees it.
struct IZELScriptSource : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  // 7: the object's flag word; ZEL_SOURCE_HAS_VIEW_TYPE says it answers IViewTypeIdSource.
  virtual HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept = 0;

 protected:
  ~IZELScriptSource() = default;
};
PL_INTERFACE_ID(IZELScriptSource, "{9CA6FFFA-27C6-4222-9887-950A04CA4066}");
constexpr DWORD ZEL_SOURCE_HAS_VIEW_TYPE = 0x40;

struct IViewTypeIdSource : IUnknown {
  // 3: the 32-bit id of the view type the object belongs to.
  virtual HRESULT STDMETHODCALLTYPE GetViewTypeId(DWORD* id) noexcept = 0;

 protected:
  ~IViewTypeIdSource() = default;
};
PL_INTERFACE_ID(IViewTypeIdSource, "{D24434F0-6C8A-11D3-80B4-005004AD3C53}");
