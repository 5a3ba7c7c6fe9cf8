#pragma once
// Named message classes: the class object the host's message factory holds for each named
// message. It names the message (id, name, group, description), creates message objects for the
// host's automation layer, and writes the script call that sends the message and the help
// text that documents it (message_language.h).
//
//   MsgIdMessageClassObjectRootImpl    the message's data
//   MsgIdMessageClassObjectRoot<0>     the IMsgIdMessageClassObject face, the registration node
//                                      of the message-class list and the object root
//   MsgIdMessageClassObject<Id, Data>  creates the messages of the id Id::Id() with Data
//
// The class objects are static: constant-initialised with constant texts, trivially
// destructible, never destroyed by Release (the count only moves).
#include <string>

#include <windows.h>

#include "framework/com/object_root.h"
#include "framework/entry/registration_nodes.h"
#include "framework/messages/message_language.h"
#include "quellmar/framework.h"

namespace ORV {

// The message id an automation argument names: a BSTR argument's text, any other value
// converted to text with US-English rules, looked up by name in the id registry; 0 when the
// registry does not know the text (or cannot be reached). A failed conversion raises XORV with
// the conversion's code.
DWORD VariantToMessageId(const VARIANT& argument);

// The id registry's name of `id` between double quotes; "" when the registry has no name.
std::wstring MessageIdQuotedName(DWORD id);

// The parameter list that describes the object a message is sent from: with the view-type
// flag (ZEL_SOURCE_HAS_VIEW_TYPE) and IViewTypeIdSource, the one triple
// "ZELId,ViewType,<quoted name of the view-type id>"; otherwise (and for null) empty.
std::wstring SenderPropertyText(IZELScriptSource* source);

// A message that carries no data of its own.
struct MsgData0 {
  static constexpr const void* Payload() noexcept { return nullptr; }
};

class MsgIdMessageClassObjectRootImpl {
 public:
  constexpr MsgIdMessageClassObjectRootImpl(DWORD (*messageId)(), const WCHAR* name, const WCHAR* group,
                                            const WCHAR* description, LONG flagsWord, LONG secondWord,
                                            const WCHAR* parameterText) noexcept
      : messageId_(messageId),
        name_(name),
        group_(group),
        description_(description),
        flagsWord_(flagsWord),
        secondWord_(secondWord),
        parameterText_(parameterText) {}

  // Worked out by the id's owner on first use (0 while the id registry gives none).
  DWORD MessageId() const { return messageId_(); }
  const WCHAR* Name() const noexcept { return name_; }
  const WCHAR* Group() const noexcept { return group_; }
  const WCHAR* Description() const noexcept { return description_; }
  // Handed to the message service with every message created.
  LONG FlagsWord() const noexcept { return flagsWord_; }
  LONG SecondWord() const noexcept { return secondWord_; }
  // The message's own parameter list (empty for the module's messages).
  const WCHAR* ParameterText() const noexcept { return parameterText_; }
  MessageTexts Texts() const noexcept { return {name_, description_}; }

 private:
  DWORD (*messageId_)();
  const WCHAR* name_;
  const WCHAR* group_;
  const WCHAR* description_;
  LONG flagsWord_;
  LONG secondWord_;
  const WCHAR* parameterText_;
};

template <int DataCount>
class MsgIdMessageClassObjectRoot;

template <>
class MsgIdMessageClassObjectRoot<0> : public IMsgIdMessageClassObject,
                                       public LinkedClassObject,
                                       public MsgIdMessageClassObjectRootImpl,
                                       public CComObjectRoot {
 public:
  using MsgIdMessageClassObjectRootImpl::MsgIdMessageClassObjectRootImpl;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  HRESULT STDMETHODCALLTYPE GetMessageId(LONG reserved, LONG* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNameBstr(LONG reserved, BSTR* name) noexcept override;
  HRESULT STDMETHODCALLTYPE GetGroupBstr(LONG reserved, BSTR* group) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDescription(LONG reserved, IORVString** description) noexcept override;
  HRESULT STDMETHODCALLTYPE GetBoolean1(LONG reserved, VARIANT_BOOL* value) noexcept override;
  HRESULT STDMETHODCALLTYPE GetBoolean2(LONG reserved, VARIANT_BOOL* value) noexcept override;
  HRESULT STDMETHODCALLTYPE WriteScript(LONG reserved, IZELScriptSource* source, IScriptSink* sink,
                                        LONG flags) noexcept override;
  HRESULT STDMETHODCALLTYPE WriteScriptText(LONG reserved, IScriptSink* sink, LONG flags) noexcept override;
  HRESULT STDMETHODCALLTYPE WriteHelp(LONG reserved, IScriptSink* sink, LONG flags) noexcept override;

  IMsgIdMessageClassObject* GetMessageClass() noexcept override { return this; }

  // The reference count (0 when nobody holds the object).
  LONG RefCount() const noexcept;

 protected:
  ~MsgIdMessageClassObjectRoot() = default;

  // CreateMessage for a message with `payload`: none or one positional automation argument,
  // which names the target id (target word (1 << 32) | id; 0 without an argument). The answer
  // is the message service's; the new message is handed out with the reference the service
  // gave it.
  HRESULT CreateMessageWith(DISPPARAMS* args, IMessage** out, const void* payload) noexcept;
};

template <class IdClass, class Data = MsgData0>
class MsgIdMessageClassObject final : public MsgIdMessageClassObjectRoot<0> {
 public:
  constexpr MsgIdMessageClassObject(const WCHAR* name, const WCHAR* group, const WCHAR* description,
                                    LONG flagsWord = 0, LONG secondWord = 0, const WCHAR* parameterText = L"") noexcept
      : MsgIdMessageClassObjectRoot<0>(&IdClass::Id, name, group, description, flagsWord, secondWord,
                                       parameterText) {}

  HRESULT STDMETHODCALLTYPE CreateMessage(LONG, DISPPARAMS* args, IMessage** out) noexcept override {
    return CreateMessageWith(args, out, Data::Payload());
  }
};

}  // namespace ORV
