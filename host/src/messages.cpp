/*
 * Holds a message's id, flags, target and payload pointer as given to CreateMessage, and hands
 * them back through getters that refuse a null out pointer with E_POINTER. The sender alone can
 * change later, through SetSender, and SentBy compares against it.
 */
#include "messages.h"

namespace quellmar {

HostMessage::HostMessage(DWORD id, DWORD flags, ULONGLONG target, const void* payload)
    : Tracked("Message"), id_(id), flags_(flags), target_(target), payload_(payload) {}

IUnknown* HostMessage::QueryInterfaceImpl(REFIID iid) {
  if (iid == IID_IUnknown || iid == iid_of<IMessage>::value || iid == IID_HostMessageSelf)
    return static_cast<IMessage*>(this);
  return nullptr;
}

// Asks for the private interface id instead of casting, since an IMessage from elsewhere may not
// be a HostMessage.
HostMessage* HostMessage::From(IMessage* message) {
  if (!message) return nullptr;
  IMessage* self = nullptr;
  if (FAILED(message->QueryInterface(IID_HostMessageSelf, reinterpret_cast<void**>(&self))) || !self) return nullptr;
  // The private id is answered by host messages only, with the object itself.
  auto* m = static_cast<HostMessage*>(self);
  // Drops the reference QueryInterface added, so the result is borrowed and lives only as long as
  // the caller's own reference.
  self->Release();
  return m;
}

HRESULT HostMessage::GetId(DWORD* id) noexcept {
  if (!id) return E_POINTER;
  *id = id_;
  return S_OK;
}

HRESULT HostMessage::GetFlags(DWORD* flags) noexcept {
  if (!flags) return E_POINTER;
  *flags = flags_;
  return S_OK;
}

HRESULT HostMessage::GetPayload(const void** payload) noexcept {
  if (!payload) return E_POINTER;
  *payload = payload_;
  return S_OK;
}

HRESULT HostMessage::SetSender(ZELSenderId sender) noexcept {
  sender_ = sender;
  return S_OK;
}

// A null sender gets VARIANT_FALSE even when none was set; otherwise two nulls would count as a
// match.
HRESULT HostMessage::SentBy(ZELSenderId sender, VARIANT_BOOL* answer) noexcept {
  if (!answer) return E_POINTER;
  *answer = sender && sender == sender_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

std::string HostMessage::Describe() const { return "Message " + HexId(id_); }

HRESULT MessageService::CreateMessage(DWORD id, DWORD flags, ULONGLONG target, DWORD, const void* payload,
                                      IMessage** out) noexcept {
  if (!out) return E_POINTER;
  *out = new HostMessage(id, flags, target, payload);
  ++created_;
  return S_OK;
}

}  // namespace quellmar
