#pragma once
// Small host-side objects for driving the event machinery directly: a message, a command
// enabler and a subject that record what they are asked. Their counts are watched, never used
// to free them (they live on the test's stack).
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "quellmar/framework.h"

namespace eventstest {

template <class I>
class Counted : public I {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<I>::value) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<I*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
  LONG refs = 0;
};

class FakeMessage final : public Counted<IMessage> {
 public:
  FakeMessage(DWORD id, DWORD flags, const void* payload = nullptr) : id_(id), flags_(flags), payload_(payload) {}
  HRESULT STDMETHODCALLTYPE Reserved_03() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetKind(DWORD* kind) noexcept override {
    if (kind) *kind = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetId(DWORD* id) noexcept override {
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept override {
    *flags = flags_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IMessage** copy) noexcept override {
    if (copy) *copy = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetPayload(const void** payload) noexcept override {
    *payload = payload_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSender(ZELSenderId sender) noexcept override {
    sender_ = sender;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SentBy(ZELSenderId sender, VARIANT_BOOL* answer) noexcept override {
    *answer = sender && sender == sender_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  ZELSenderId sender() const { return sender_; }

 private:
  DWORD id_;
  DWORD flags_;
  const void* payload_;
  ZELSenderId sender_ = nullptr;
};

class FakeEnabler final : public Counted<IZELCommandEnabler> {
 public:
  HRESULT STDMETHODCALLTYPE SetText(IORVString*) noexcept override {
    calls.push_back("text");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetEnabled(VARIANT_BOOL enabled) noexcept override {
    calls.push_back("enabled " + std::to_string(static_cast<unsigned>(static_cast<uint16_t>(enabled))));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCheck(LONG value, LONG mask) noexcept override {
    calls.push_back("check " + std::to_string(value) + "/" + std::to_string(mask));
    return S_OK;
  }
  std::vector<std::string> calls;
};

// A subject that records the subscriptions and attachments it is asked for.
class FakeSubject final : public Counted<ISubject> {
 public:
  HRESULT STDMETHODCALLTYPE Notify(DWORD, const void*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Attach(IObserver* observer) noexcept override {
    attached.push_back(observer);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Detach(IObserver* observer) noexcept override {
    detached.push_back(observer);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SubscribeEvent(IObserver* observer, DWORD value, DWORD flag) noexcept override {
    subscriptions.push_back({observer, value});
    flags.push_back(flag);
    return S_OK;
  }
  std::vector<IObserver*> attached, detached;
  std::vector<std::pair<IObserver*, DWORD>> subscriptions;
  std::vector<DWORD> flags;
};

}  // namespace eventstest
