/*
 * Declares the object that carries one message and the service that makes such objects, both
 * reached through reference-counted interfaces. A caller gets a message from CreateMessage and
 * reads it through the interface, while host code can turn the pointer back with From and use the
 * plain accessors. Methods the host does not support answer E_NOTIMPL.
 */
#pragma once
// Framework messages and the message-creation service.
#include "comutil.h"
#include "quellmar/framework.h"
#include "tracked.h"

namespace quellmar {

// A host-private interface id under which a host message answers with its own object.
inline constexpr IID IID_HostMessageSelf = pl::guid("{F7A62DD2-B0A8-431D-90BB-EF71F4503576}");

class QMAPI HostMessage final : public IMessage, public Tracked {
 public:
  HostMessage(DWORD id, DWORD flags, ULONGLONG target, const void* payload);

  QM_IUNKNOWN_METHODS

  HRESULT STDMETHODCALLTYPE GetId(DWORD* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPayload(const void** payload) noexcept override;
  HRESULT STDMETHODCALLTYPE SetSender(ZELSenderId sender) noexcept override;
  HRESULT STDMETHODCALLTYPE SentBy(ZELSenderId sender, VARIANT_BOOL* answer) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_03() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetKind(DWORD* kind) noexcept override {
    // The out value is set even though the call fails, so a caller that ignores the result reads
    // 0, not an uninitialised value.
    if (kind) *kind = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Clone(IMessage** copy) noexcept override {
    // Null on failure keeps a caller from releasing a stray pointer.
    if (copy) *copy = nullptr;
    return E_NOTIMPL;
  }

  DWORD id() const { return id_; }
  DWORD flags() const { return flags_; }
  ULONGLONG target() const { return target_; }
  const void* payload() const { return payload_; }
  ZELSenderId sender() const { return sender_; }
  std::string Describe() const override;

  // The host message behind an IMessage, or null when it is not one of the host's.
  static HostMessage* From(IMessage* message);

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid);

  DWORD id_;
  DWORD flags_;
  ULONGLONG target_;
  // Borrowed: only the pointer is stored, so whoever created the message must keep the data alive
  // for as long as it may be read.
  const void* payload_;
  // Null until SetSender is called, and SentBy then answers false for everyone.
  ZELSenderId sender_ = nullptr;
};

// Service ZEL_SERVICE_MESSAGES.
class QMAPI MessageService final : public IZELMessageService, public Tracked {
 public:
  MessageService() : Tracked("MessageService") {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE CreateMessage(DWORD id, DWORD flags, ULONGLONG target, DWORD reserved,
                                          const void* payload, IMessage** out) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_03() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_05() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_06() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_07() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_08() noexcept override { return E_NOTIMPL; }
  size_t created() const { return created_; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELMessageService>::value) return static_cast<IZELMessageService*>(this);
    return nullptr;
  }
  // Counts messages ever made, not those still alive; nothing lowers it.
  size_t created_ = 0;
};

}  // namespace quellmar
