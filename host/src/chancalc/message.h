#pragma once
// The channel-calculation message (IKymarChanCalcMessage, quellmar/chancalc.h): what becomes of
// the calculation on one channel. The framework makes it for its class id
// (ZELMakeId(id of ZEL_CHANCALC_MESSAGE_GUID, ZEL_CHANCALC_MESSAGE_SUBID)) through the class
// registry; delivered to a recording's host document with class id 0 it takes the calculation
// off its channel (SwitchOff).
#include "comutil.h"
#include "quellmar/chancalc.h"
#include "quellmar/messages.h"
#include "tracked.h"

namespace quellmar {
class Framework;
}

namespace quellmar::chancalc {

inline constexpr IID IID_ChanCalcMessageSelf = pl::guid("{6A1F3C52-41C8-4C0E-9E0B-2F7C1D5A9B34}");

class QMAPI ChanCalcMessage final : public IKymarChanCalcMessage, public IMessage, public Tracked {
 public:
  explicit ChanCalcMessage(DWORD id) : Tracked("ChanCalcMessage"), id_(id) {}
  QM_IUNKNOWN_METHODS
  // The message behind an object, or null.
  static ChanCalcMessage* From(IUnknown* object);

  // IKymarChanCalcMessage
  HRESULT STDMETHODCALLTYPE SetContent(LONG classId, LONG channel, IUnknown* settings) noexcept override;
  HRESULT STDMETHODCALLTYPE GetContent(LONG* classId, LONG* channel, IUnknown** settings) noexcept override;
  // IMessage
  HRESULT STDMETHODCALLTYPE GetKind(DWORD* kind) noexcept override {
    if (kind) *kind = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetId(DWORD* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept override {
    if (!flags) return E_POINTER;
    *flags = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Clone(IMessage** copy) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPayload(const void** payload) noexcept override {
    if (payload) *payload = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetSender(ZELSenderId sender) noexcept override {
    sender_ = sender;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SentBy(ZELSenderId sender, VARIANT_BOOL* answer) noexcept override {
    if (!answer) return E_POINTER;
    *answer = sender && sender == sender_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  QM_RESERVED(03) QM_RESERVED(04)

  LONG class_id() const { return class_id_; }
  LONG channel() const { return channel_; }
  std::string Describe() const override;

  // Delivered to `target` (the host document or any face of the recording): with class id 0
  // the calculation on the channel is taken off it (ICalculation::Detach through the channel
  // object). S_OK when one was taken off, S_FALSE when the channel had none or the message
  // carries a class id (it is a record of settings, not an order), E_NOINTERFACE when the
  // target is no recording.
  HRESULT Deliver(IUnknown* target);

 protected:
  void Dispose() noexcept override { settings_ = nullptr; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IKymarChanCalcMessage>::value || iid == IID_ChanCalcMessageSelf)
      return static_cast<IKymarChanCalcMessage*>(this);
    if (iid == iid_of<IMessage>::value) return static_cast<IMessage*>(this);
    return nullptr;
  }
  DWORD id_;
  LONG class_id_ = 0;
  LONG channel_ = -1;
  Ref<IUnknown> settings_;
  ZELSenderId sender_ = nullptr;
};

// The class object that makes the messages (IGenericClassObject slot 7).
class QMAPI ChanCalcMessageClass final : public IGenericClassObject, public Tracked {
 public:
  explicit ChanCalcMessageClass(DWORD id) : Tracked("ChanCalcMessageClass"), id_(id) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override {
    if (!id) return E_POINTER;
    *id = static_cast<LONG>(id_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** category) noexcept override {
    if (category) *category = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* name) noexcept override;
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID*) noexcept override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE CreateObject(IUnknown* arg, REFIID iid, void** out) noexcept override;
  std::string Describe() const override { return "ChanCalcMessageClass"; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value || iid == iid_of<IGenericClassObject>::value)
      return static_cast<IGenericClassObject*>(this);
    return nullptr;
  }
  DWORD id_;
};

}  // namespace quellmar::chancalc
