#pragma once
// ShowComment2Msg: the message the document sends the host to show one of its comments in the
// recording view. Besides the IMessage face (id and kind KYMAR_MSG_SHOW_COMMENT) it answers
// IShowComment2Message with the comment and a flags word. It is a counted object: Release
// deletes it at zero; Clone makes a new message with the same comment, flags and sender.
#include <atomic>

#include <windows.h>

#include "quellmar/comments.h"
#include "quellmar/messages.h"

namespace Pressora {

class ShowComment2Msg final : public IMessage, public IShowComment2Message {
 public:
  // Holds a reference on `comment` (may be null). The count starts at 0.
  ShowComment2Msg(IKymarComment* comment, DWORD flags, ZELSenderId sender = nullptr) noexcept;
  ShowComment2Msg(const ShowComment2Msg&) = delete;
  ShowComment2Msg& operator=(const ShowComment2Msg&) = delete;

  // IUnknown: IUnknown, IMessage, IShowComment2Message.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  // IMessage
  HRESULT STDMETHODCALLTYPE Reserved_03() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetKind(DWORD* kind) noexcept override;
  HRESULT STDMETHODCALLTYPE GetId(DWORD* id) noexcept override;
  // No flags: 0 and the answer 1.
  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept override;
  // A new message with the same comment, flags and sender, one reference for the caller.
  HRESULT STDMETHODCALLTYPE Clone(IMessage** copy) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPayload(const void** payload) noexcept override;
  HRESULT STDMETHODCALLTYPE SetSender(ZELSenderId sender) noexcept override;
  HRESULT STDMETHODCALLTYPE SentBy(ZELSenderId sender, VARIANT_BOOL* answer) noexcept override;
  // IShowComment2Message
  HRESULT STDMETHODCALLTYPE GetComment(IKymarComment** comment) noexcept override;
  HRESULT STDMETHODCALLTYPE GetShowFlags(DWORD* flags) noexcept override;

 private:
  ~ShowComment2Msg();

  std::atomic<LONG> refs_{0};
  IKymarComment* comment_;
  DWORD flags_;
  ZELSenderId sender_;
};

}  // namespace Pressora
