/*
 * Passes events from a source enumerator on to the caller and, on the way, has a comment generator
 * place comments at the event positions. SetNumericParams hands the channel pair to the generator;
 * BeginRecord then takes the source and its scaling, and Next reads batches and calls Place. Until
 * BeginRecord has found an event source, and again after EndRecord, the reading calls return
 * E_UNEXPECTED. mark_ is the start of the range recorded with a comment, and Restart, Seek and
 * Skip move it. A generator from the document's store is shared, so its channels and ranges
 * outlive a single enumerator.
 */
#include "analysis/comments/comment_enum.h"

#include <cmath>
#include <cstring>

#include "framework/calc/function_tables.h"

namespace Pressora::Comments {

namespace {

constinit CalcEnums::CalcEnumNumericParamsClass<CommentEnum> gCommentClass{&CalcEnums::Functions::BPCommentDescriptor,
                                                                           &CalcEnums::Functions::BPCommentParams};

constexpr DWORD kCommentParamFlags = 0x40000000;

// True for infinities and NaN, whose exponent bits are all ones; Next skips such events.
bool InvalidValue(double v) noexcept {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// trunc(x + 0.5) - 1 as a channel, kept inside the int32 range.
int32_t ChannelOf(double x) noexcept {
  // Rounds a 1-based number and makes it 0-based: 1.0 gives trunc(1.5) - 1 = 0, and 2.6 gives
  // trunc(3.1) - 1 = 2.
  const double t = std::trunc(x + 0.5) - 1.0;
  // The negated comparison is also true for NaN, which becomes INT32_MIN instead of reaching a
  // cast with no defined result.
  if (!(t > -2147483648.0)) return INT32_MIN;
  if (!(t < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(t);
}

}  // namespace

ZELClassObject& CommentEnumClassObject() noexcept { return gCommentClass; }
ICalcEnumClass2* CommentEnumClass() noexcept { return &gCommentClass; }

CommentEnum::CommentEnum(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept : Base(cls, hostDocument) {
  try {
    // Not counted, because the store holds the reference. A throw from here or from new ends in
    // the catch and leaves generator_ null; Place then does nothing, and events still pass
    // through.
    generator_ = GetCommentCoordinator(hostDocument);
    if (!generator_) {
      // A document without a child-data store: the enumerator keeps its ranges to itself.
      generator_ = new BPCoordinator(hostDocument);
      generator_->AddRef();
      owned_ = true;
    }
  } catch (...) {
    generator_ = nullptr;
  }
}

CommentEnum::CommentEnum(const CommentEnum& other)
    : Base(other),
      source_(other.source_),
      generator_(other.generator_),
      owned_(other.owned_),
      commentChannel_(other.commentChannel_),
      generatingChannel_(other.generatingChannel_),
      mark_(other.mark_),
      record_(other.record_),
      scaleNumerator_(other.scaleNumerator_),
      scaleDenominator_(other.scaleDenominator_),
      scaleOffset_(other.scaleOffset_),
      heldBack_(other.heldBack_) {
  // The pointers were copied as they are, so the copy takes references of its own to match the
  // Release calls in its destructor. A shared generator is counted by neither object.
  if (source_) source_->AddRef();
  if (owned_ && generator_) generator_->AddRef();
}

CommentEnum::~CommentEnum() {
  if (source_) source_->Release();
  if (owned_ && generator_) generator_->Release();
}

HRESULT CommentEnum::SetNumericParams(IORVString* text, DWORD* flags) noexcept {
  if (flags) *flags = kCommentParamFlags;
  // A number that ReadNumbers leaves untouched stays at 1, which is channel 0.
  double v[2] = {1.0, 1.0};
  BPEnums::ReadNumbers(text, v, 2);
  generatingChannel_ = ChannelOf(v[0]);
  commentChannel_ = ChannelOf(v[1]);
  if (generator_) generator_->SetChannels(generatingChannel_, commentChannel_);
  mark_ = -1;
  return S_OK;
}

HRESULT CommentEnum::GetNumericParams(IORVString** text) noexcept {
  // Adds back the 1 that ChannelOf took off; in double, so INT32_MAX cannot overflow.
  return BPEnums::HandOutNumbers({static_cast<double>(generatingChannel_) + 1.0, static_cast<double>(commentChannel_) + 1.0},
                                 text);
}

HRESULT CommentEnum::BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const*,
                                 double sampleInterval, LONG) noexcept {
  HoldRecordUnits(0, nullptr, sampleInterval);
  // Covers a record that was begun while the previous one had no EndRecord.
  if (source_) source_->Release();
  source_ = nullptr;
  if (inputCount > 0 && inputs && inputs[0]) {
    void* face = nullptr;
    // This reference is held until EndRecord, the next BeginRecord or the destructor. An input
    // without the interface leaves source_ null, yet the result is still S_OK.
    if (SUCCEEDED(inputs[0]->QueryInterface(iid_of<IEnumEventEx>::value, &face)) && face)
      source_ = static_cast<IEnumEventEx*>(face);
  }
  mark_ = 0;
  record_ = record;
  // Positions held back belong to the record they were seen in.
  heldBack_.clear();
  scaleNumerator_ = 1;
  scaleDenominator_ = 1;
  scaleOffset_ = 0.0;
  if (source_) {
    // Read into a local, so a failing GetScaling leaves the members at 1/1 and offset 0.
    CalcScaling s{1, 1, 0.0};
    if (SUCCEEDED(source_->GetScaling(&s))) {
      scaleNumerator_ = s.numerator;
      scaleDenominator_ = s.denominator;
      scaleOffset_ = s.offset;
    }
  }
  return S_OK;
}

HRESULT CommentEnum::Restart(LONG position) noexcept {
  mark_ = position;
  if (source_) {
    ICalcEnum* calc = nullptr;
    // A source without ICalcEnum is not restarted; only the mark moves.
    if (SUCCEEDED(source_->QueryInterface(iid_of<ICalcEnum>::value, reinterpret_cast<void**>(&calc))) && calc) {
      calc->Restart(position);
      calc->Release();
    }
  }
  return S_OK;
}

HRESULT CommentEnum::EndRecord() noexcept {
  if (source_) source_->Release();
  source_ = nullptr;
  return S_OK;
}

HRESULT CommentEnum::GetOutputFlags(DWORD* flags) noexcept {
  if (!flags) return E_POINTER;
  *flags = kCommentOutputFlags;
  return S_OK;
}

void CommentEnum::Place(int32_t q) {
  if (!generator_) return;
  // From mark 0 with events at 100 and 250, the recorded range grows from [0, 100] to [0, 250].
  generator_->AddComment(commentChannel_, record_, q);
  generator_->Insert(record_, mark_, q);
}

HRESULT CommentEnum::Next(LONG bufferBytes, LONG end, void* buffer, ULONG* count, LONG* reached) noexcept {
  if (!source_) {
    if (count) *count = 0;
    return E_UNEXPECTED;
  }
  ULONG got = 0;
  const HRESULT hr = source_->Next(bufferBytes, end, buffer, &got, reached);
  if (count) *count = got;
  try {
    if (got > 0 && buffer) {
      LONG size = 0;
      if (FAILED(source_->GetRecordSize(&size))) size = 0;
      // The source's record size is the stride and may exceed CalcEvent. With a smaller one the
      // copy would read past the record, so nothing is placed.
      if (size >= static_cast<LONG>(sizeof(CalcEvent))) {
        // A zero on either side falls back to 1, which keeps the division below defined.
        const double scale = scaleDenominator_ != 0 && scaleNumerator_ != 0
                                 ? static_cast<double>(scaleNumerator_) / static_cast<double>(scaleDenominator_)
                                 : 1.0;
        for (ULONG i = 0; i < got; ++i) {
          CalcEvent ev;
          std::memcpy(&ev, static_cast<const char*>(buffer) + static_cast<size_t>(i) * static_cast<size_t>(size),
                      sizeof ev);
          if (InvalidValue(ev.value)) continue;
          // Undoes the source's scaling: with 2/1 and offset 10, position 110 gives (110 - 10) / 2
          // = 50.
          const double t = std::trunc((static_cast<double>(ev.position) - scaleOffset_) / scale);
          // Tested before the cast, which is undefined outside the int32 range; NaN fails the test
          // too.
          if (!(t > -2147483648.0 && t < 2147483647.0)) continue;
          const auto q = static_cast<int32_t>(t);
          // With 10, 20 and 30 held back, the next call without events places 10 and 20 and drops
          // 30.
          if (hr == S_OK)
            Place(q);
          else
            heldBack_.push_back(q);
        }
      }
    } else if (got == 0 && !heldBack_.empty()) {
      // All but the last are placed; then the list is emptied so that no later call places
      // them again.
      for (size_t i = 0; i + 1 < heldBack_.size(); ++i) Place(heldBack_[i]);
      heldBack_.clear();
    }
  } catch (...) {
    // A comment that cannot be stored is not placed; the events are passed on all the same.
  }
  return hr;
}

void CommentEnum::MarkFromSource() noexcept {
  LONG p = 0;
  // If the source cannot tell its position, the old mark stays.
  if (source_ && SUCCEEDED(source_->GetPosition(&p))) mark_ = p;
}

HRESULT CommentEnum::Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept {
  if (!source_) return E_UNEXPECTED;
  const HRESULT hr = source_->Seek(backward, target, from, to);
  // Done even when Seek failed, so the mark follows wherever the source now reports to be.
  MarkFromSource();
  return hr;
}

HRESULT CommentEnum::GetPosition(LONG* position) noexcept {
  if (!source_) return E_UNEXPECTED;
  return source_->GetPosition(position);
}

HRESULT CommentEnum::Skip(LONG n, LONG* skipped) noexcept {
  if (!source_) return E_UNEXPECTED;
  const HRESULT hr = source_->Skip(n, skipped);
  MarkFromSource();
  return hr;
}

HRESULT CommentEnum::GetRecordSize(LONG* bytes) noexcept {
  if (!source_) {
    if (bytes) *bytes = 0;
    return E_UNEXPECTED;
  }
  return source_->GetRecordSize(bytes);
}

HRESULT CommentEnum::GetEventKind(DWORD* kind) noexcept {
  if (kind) *kind = 0;
  return E_NOTIMPL;
}

HRESULT CommentEnum::GetIndex(LONG* index) noexcept {
  if (index) *index = 0;
  return E_NOTIMPL;
}

}  // namespace Pressora::Comments
