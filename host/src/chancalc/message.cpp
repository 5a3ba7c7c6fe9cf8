/*
 * Carries a class id, a channel and a settings object to a recording, where Deliver acts on the
 * first two. The class object makes blank messages, so SetContent has to come before Deliver: a
 * blank one has channel -1 and class id 0, the value that asks for a detach. Clone fills its copy
 * through the same SetContent.
 */
#include "chancalc/message.h"

#include "quellmar/channels.h"
#include "quellmar/recording.h"

namespace quellmar::chancalc {

ChanCalcMessage* ChanCalcMessage::From(IUnknown* object) {
  if (!object) return nullptr;
  IKymarChanCalcMessage* self = nullptr;
  if (FAILED(object->QueryInterface(IID_ChanCalcMessageSelf, reinterpret_cast<void**>(&self))) || !self) return nullptr;
  // The private id is answered by these messages only, with the object itself.
  auto* m = static_cast<ChanCalcMessage*>(self);
  // The query's reference is dropped; the result is borrowed and valid while the caller holds
  // `object`.
  self->Release();
  return m;
}

HRESULT ChanCalcMessage::SetContent(LONG classId, LONG channel, IUnknown* settings) noexcept {
  class_id_ = classId;
  channel_ = channel;
  settings_ = Ref<IUnknown>::Share(settings);
  return S_OK;
}

HRESULT ChanCalcMessage::GetContent(LONG* classId, LONG* channel, IUnknown** settings) noexcept {
  if (classId) *classId = class_id_;
  if (channel) *channel = channel_;
  if (settings) {
    *settings = settings_.get();
    if (*settings) (*settings)->AddRef();
  }
  return S_OK;
}

HRESULT ChanCalcMessage::GetId(DWORD* id) noexcept {
  if (!id) return E_POINTER;
  *id = id_;
  return S_OK;
}

// The copy shares the settings object instead of duplicating it. The sender is left out, so SentBy
// answers false on the copy until SetSender is called.
HRESULT ChanCalcMessage::Clone(IMessage** copy) noexcept {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  try {
    auto m = Ref<ChanCalcMessage>::Adopt(new ChanCalcMessage(id_));
    m->SetContent(class_id_, channel_, settings_.get());
    return m->QueryInterface(iid_of<IMessage>::value, reinterpret_cast<void**>(copy));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

std::string ChanCalcMessage::Describe() const {
  return "ChanCalcMessage class " + HexId(static_cast<DWORD>(class_id_)) + " channel " + std::to_string(channel_);
}

HRESULT ChanCalcMessage::Deliver(IUnknown* target) {
  if (!target) return E_POINTER;
  // The host document's message handler stands for the recording (its host object).
  auto channels = QueryAs<IKymarChannelList>(target);
  if (!channels)
    if (auto host = QueryAs<IZELHostDocument>(target)) channels = host.As<IKymarChannelList>();
  if (!channels) return E_NOINTERFACE;
  // Tested after the target, so even a message with a class id gives E_NOINTERFACE when the target
  // is no recording.
  if (class_id_ != 0) return S_FALSE;
  Ref<IKymarChannel> channel;
  if (FAILED(channels->GetChannel(KymarMakeChannelRef(channel_), channel.Out())) || !channel) return S_FALSE;
  auto calculation = channel.As<ICalculation>();
  if (!calculation) return S_FALSE;
  HRESULT hr = calculation->Detach();
  // A result of Detach other than S_OK, failures included, is reported as S_FALSE.
  return hr == S_OK ? S_OK : S_FALSE;
}

HRESULT ChanCalcMessageClass::GetNameBstr(BSTR* name) noexcept {
  if (!name) return E_POINTER;
  SysFreeString(*name);
  *name = SysAllocString(L"ChanCalcMessage");
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT ChanCalcMessageClass::CreateObject(IUnknown*, REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    auto m = Ref<ChanCalcMessage>::Adopt(new ChanCalcMessage(id_));
    return m->QueryInterface(iid, out);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quellmar::chancalc
