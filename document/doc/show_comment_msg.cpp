/*
 * Carries a comment, a flags word and a sender id as one counted COM message. The constructor and
 * destructor pair one reference on the comment, so it outlives the messages that hold it. Creators
 * must AddRef a new message before anyone releases it: Release from 0 gives -1 and deletes
 * nothing.
 */
#include "document/doc/show_comment_msg.h"

#include <new>

namespace Pressora {

ShowComment2Msg::ShowComment2Msg(IKymarComment* comment, DWORD flags, ZELSenderId sender) noexcept
    : comment_(comment), flags_(flags), sender_(sender) {
  if (comment_) comment_->AddRef();
}

ShowComment2Msg::~ShowComment2Msg() {
  if (comment_) comment_->Release();
}

HRESULT STDMETHODCALLTYPE ShowComment2Msg::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  // Both bases derive from IUnknown, so the IMessage one answers for it, which keeps COM identity
  // to one pointer.
  if (iid == IID_IUnknown || iid == iid_of<IMessage>::value) {
    *out = static_cast<IMessage*>(this);
  } else if (iid == iid_of<IShowComment2Message>::value) {
    *out = static_cast<IShowComment2Message*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE ShowComment2Msg::AddRef() noexcept { return static_cast<ULONG>(++refs_); }

ULONG STDMETHODCALLTYPE ShowComment2Msg::Release() noexcept {
  // Kept in a local because refs_ no longer exists after the delete.
  const LONG left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE ShowComment2Msg::GetKind(DWORD* kind) noexcept {
  if (!kind) return E_POINTER;
  *kind = KYMAR_MSG_SHOW_COMMENT;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ShowComment2Msg::GetId(DWORD* id) noexcept {
  if (!id) return E_POINTER;
  *id = KYMAR_MSG_SHOW_COMMENT;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ShowComment2Msg::GetFlags(DWORD* flags) noexcept {
  if (flags) *flags = 0;
  // 1 is S_FALSE, which still passes SUCCEEDED; flags_ is reported by GetShowFlags instead.
  return 1;
}

HRESULT STDMETHODCALLTYPE ShowComment2Msg::Clone(IMessage** copy) noexcept {
  if (!copy) return E_POINTER;
  auto* made = new (std::nothrow) ShowComment2Msg(comment_, flags_, sender_);
  if (!made) {
    *copy = nullptr;
    return E_OUTOFMEMORY;
  }
  // Raises the new message's count from 0 to the caller's one reference.
  made->AddRef();
  *copy = made;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ShowComment2Msg::GetPayload(const void** payload) noexcept {
  if (payload) *payload = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ShowComment2Msg::SetSender(ZELSenderId sender) noexcept {
  sender_ = sender;
  return S_OK;
}

// A null sender never matches, even when the message has none.
HRESULT STDMETHODCALLTYPE ShowComment2Msg::SentBy(ZELSenderId sender, VARIANT_BOOL* answer) noexcept {
  if (!answer) return E_POINTER;
  *answer = sender != nullptr && sender == sender_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ShowComment2Msg::GetComment(IKymarComment** comment) noexcept {
  if (!comment) return S_OK;
  *comment = comment_;
  // This reference is the caller's to release; without a comment the caller gets null.
  if (comment_) comment_->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ShowComment2Msg::GetShowFlags(DWORD* flags) noexcept {
  if (!flags) return E_POINTER;
  *flags = flags_;
  return S_OK;
}

}  // namespace Pressora
