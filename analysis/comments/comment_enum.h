#pragma once
// Pressora::Comments::CommentEnum, the calculation function "BPComment" / "BPCom":
//
//   BPComment(event source, CalcGenChan, CommentOutChan)
//
// passes the events of its source through unchanged and, for each event, has the document's
// comment generator (comment_generator.h) add a comment at the event's position in the comment
// channel (CommentOutChan, 1-based) and record the range from the start of the current pass to
// that position as commented. Events of a batch the source ends with (a result other than S_OK)
// are held back and placed on the following call that brings no events, all but the last.
// Held-back positions belong to the record they were seen in: BeginRecord drops them, and they
// are emptied once placed.
#include <cstdint>
#include <vector>

#include "analysis/comments/comment_generator.h"
#include "analysis/coord/bpenum_common.h"
#include "framework/calc/calc_class.h"
#include "framework/entry/registration_nodes.h"

namespace Pressora::Comments {

constexpr DWORD kCommentOutputFlags = 0x10000000;

class CommentEnum : public BPEnums::BPEventEnum<CommentEnum> {
  using Base = BPEnums::BPEventEnum<CommentEnum>;

 public:
  CommentEnum(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept;
  CommentEnum(const CommentEnum& other);
  ~CommentEnum() override;

  // ICalcEnum
  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD* flags) noexcept override;
  // "<CalcGenChan> <CommentOutChan>" (1-based, separated by a blank so that it reads back).
  HRESULT STDMETHODCALLTYPE GetNumericParams(IORVString** text) noexcept override;
  using Base::Clone;
  HRESULT STDMETHODCALLTYPE BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                                        double sampleInterval, LONG reserved) noexcept override;
  HRESULT STDMETHODCALLTYPE Restart(LONG position) noexcept override;
  HRESULT STDMETHODCALLTYPE EndRecord() noexcept override;
  HRESULT STDMETHODCALLTYPE GetOutputFlags(DWORD* flags) noexcept override;
  // IEnumEventEx
  HRESULT STDMETHODCALLTYPE Next(LONG bufferBytes, LONG end, void* buffer, ULONG* count,
                                 LONG* reached) noexcept override;
  HRESULT STDMETHODCALLTYPE Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* position) noexcept override;
  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordSize(LONG* bytes) noexcept override;
  HRESULT STDMETHODCALLTYPE GetEventKind(DWORD* kind) noexcept override;
  HRESULT STDMETHODCALLTYPE GetIndex(LONG* index) noexcept override;

  int32_t commentChannel() const noexcept { return commentChannel_; }
  int32_t generatingChannel() const noexcept { return generatingChannel_; }
  int32_t mark() const noexcept { return mark_; }
  const std::vector<int32_t>& heldBack() const noexcept { return heldBack_; }
  BPCoordinator* generator() const noexcept { return generator_; }

 private:
  void Place(int32_t q);
  void MarkFromSource() noexcept;

  IEnumEventEx* source_ = nullptr;
  BPCoordinator* generator_ = nullptr;  // not counted, unless owned_
  bool owned_ = false;                  // a private generator (no document store)
  int32_t commentChannel_ = 0;
  int32_t generatingChannel_ = 0;
  int32_t mark_ = 0;
  int32_t record_ = 0;
  int64_t scaleNumerator_ = 1;
  int64_t scaleDenominator_ = 1;
  double scaleOffset_ = 0.0;
  std::vector<int32_t> heldBack_;
};

ZELClassObject& CommentEnumClassObject() noexcept;
ICalcEnumClass2* CommentEnumClass() noexcept;

}  // namespace Pressora::Comments
