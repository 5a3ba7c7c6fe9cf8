#pragma once
// Value streams of the calculation engine: the samples of a channel, or the output of a value
// function, within one record.
//
// Positions are record-relative sample indices (scaling {1, 1, 0.0}). A ValueBuffer keeps
// every value produced since the stream's first position, so that any number of readers
// (ValueStream cursors and clones of them) read it at their own pace and may go back: the
// functions of an expression read the same channel at different paces (a peak detector ahead,
// a trough search behind) and restart on it with backward skips. Values are produced on
// demand, a block at a time, and never beyond what a reader asks for or skips over. The
// buffer of an expression's result, which only the calculator reads, front to back, forgets
// what was read (ForgetBefore).
//
// A buffer over the host's own channel reader keeps no values: it reads the record's samples
// where the document keeps them (they are only ever appended to), so a day's recording is not
// held twice while an expression reads it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "comutil.h"
#include "quellmar/calc.h"
#include "tracked.h"

namespace quellmar {
class HostDataReader;
}

namespace quellmar::engine {

class QMAPI ValueBuffer {
 public:
  explicit ValueBuffer(LONG base) : base_(base), end_(base), values_(&data_), offset_(-static_cast<ptrdiff_t>(base)) {}
  virtual ~ValueBuffer();
  ValueBuffer(const ValueBuffer&) = delete;
  ValueBuffer& operator=(const ValueBuffer&) = delete;

  // The position of the first value.
  LONG base() const { return base_; }
  // One past the last value produced so far.
  LONG end() const { return end_; }
  // Produces values until `position` (exclusive) is covered or no more come; returns end(). A
  // buffer read in place covers every value readable now.
  LONG FillTo(int64_t position);
  // The value at a position in [base(), end()).
  float At(LONG position) const { return values_->data()[position + offset_]; }
  // The values from a position in [base(), end()) on, valid until the buffer next fills.
  const float* Data(LONG position) const { return values_->data() + (position + offset_); }
  // Whether values beyond end() may still come although none come now (a record being
  // sampled grows). A fill that stops there is "not yet", not the end.
  virtual bool MayGrow() { return false; }
  // Lets go of the values before `position` (base() moves there): for a buffer whose only
  // reader reads it forward, so that a record's output is not held whole. The values are
  // dropped in large steps, not at every call. Nothing happens for a buffer read in place.
  void ForgetBefore(LONG position);
  // Hands the values from `position` (where the only reader stands) on to `sink` as runs of one
  // value, about `want` of them, without keeping them: for a buffer read forward by one reader
  // whose producer makes its values by runs (a step channel from events). Returns how many values
  // went out (0: none come now, or the end), or -1 when the buffer cannot hand out runs (the
  // reader then reads values).
  using RunSink = void (*)(void* context, float value, size_t count);
  int64_t TakeRuns(LONG position, size_t want, RunSink sink, void* context);
  // The values of the whole record when they are all there already and stay as they are (a
  // channel of a record that is not being sampled, read in place): position p is `(*values)[p]`
  // up to *end. Null otherwise.
  virtual std::shared_ptr<const std::vector<float>> Resident(LONG* end) const {
    (void)end;
    return nullptr;
  }

 protected:
  // Appends the next values to `out`: about `want` (at least 1 is asked for), fewer when no
  // more come now; appending nothing ends the current fill. Not called for a buffer that
  // reads in place.
  virtual void Produce(size_t want, std::vector<float>& out) = 0;
  // Whether ProduceRuns makes the values that Produce would.
  virtual bool ProducesRuns() const { return false; }
  // The next values, as Produce makes them, handed to `sink` as runs; returns how many.
  virtual size_t ProduceRuns(size_t /*want*/, RunSink /*sink*/, void* /*context*/) { return 0; }
  // Reads the values where they are kept instead of producing them: position p is
  // `(*values)[p]`, and `values` only ever grows (it may move as it grows, so the buffer
  // goes through the vector at every read). Available then says how far it may be read.
  void ReadInPlace(const std::vector<float>* values) {
    values_ = values;
    offset_ = 0;
  }
  // A buffer that reads in place: one past the last position readable now.
  virtual LONG Available() { return end_; }

 private:
  LONG base_;
  LONG end_;
  std::vector<float> data_;
  const std::vector<float>* values_;  // data_, or the values read in place
  ptrdiff_t offset_;                  // index in *values_ minus position
};

// The values of a value source (a reader of a channel): the buffer starts at the source's
// position and reads it forward only. When the source is the host's own channel reader, the
// buffer reads the record's samples in place (up to where the reader would stop) and leaves
// the reader where it is.
class QMAPI SourceBuffer final : public ValueBuffer {
 public:
  // `source` is read from its current position on.
  static std::shared_ptr<SourceBuffer> Over(Ref<IEnumFloatEx> source);
  SourceBuffer(Ref<IEnumFloatEx> source, LONG base);
  // The source says that samples may follow.
  bool MayGrow() override;
  // Whether the samples are read in place (the source is the host's channel reader).
  bool in_place() const { return reader_ != nullptr; }
  std::shared_ptr<const std::vector<float>> Resident(LONG* end) const override;

 protected:
  void Produce(size_t want, std::vector<float>& out) override;
  LONG Available() override;

 private:
  Ref<IEnumFloatEx> source_;
  HostDataReader* reader_ = nullptr;  // source_ when it is the host's channel reader
  std::shared_ptr<const std::vector<float>> samples_;  // the reader's samples, read in place
};

// The reading position of one reader on a buffer, with the IEnumFloatEx contracts:
// Next hands out consecutive values from the position (S_OK when all asked for came, S_FALSE
// when fewer), Skip moves forward or backward (not before the first value, not past the last
// one; S_OK when the whole move was made), HasMore tells whether a value follows or may still
// follow (the buffer may grow).
struct ValueCursor {
  std::shared_ptr<ValueBuffer> buffer;
  LONG position = 0;

  HRESULT Next(ULONG maxValues, float* values, ULONG* count);
  HRESULT Skip(LONG n, LONG* skipped);
  HRESULT HasMore(VARIANT_BOOL* more);
  // Moves to `position` as far as the buffer allows.
  void MoveTo(LONG target);
};

// A reader of a value buffer as a COM value stream: the channel streams the engine hands to
// functions as their inputs.
class QMAPI ValueStream final : public IEnumFloatEx, public Tracked {
 public:
  ValueStream(std::shared_ptr<ValueBuffer> buffer, LONG position);
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE Clone(IEnumFloatEx** copy) noexcept override;
  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* position) noexcept override;
  HRESULT STDMETHODCALLTYPE HasMore(VARIANT_BOOL* more) noexcept override;
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* scaling) noexcept override;
  HRESULT STDMETHODCALLTYPE Next(ULONG maxValues, float* values, ULONG* count) noexcept override;

  LONG position() const { return cursor_.position; }
  // The buffer's values when they are resident (ValueBuffer::Resident), for a reader that reads
  // them where they are.
  std::shared_ptr<const std::vector<float>> Resident(LONG* end) const {
    return cursor_.buffer ? cursor_.buffer->Resident(end) : nullptr;
  }

 protected:
  void Dispose() noexcept override { cursor_.buffer.reset(); }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IEnumFloatEx>::value || iid == IID_IEnumExBase)
      return static_cast<IEnumFloatEx*>(this);
    return nullptr;
  }
  ValueCursor cursor_;
};

// The position scaling every engine stream answers: record sample positions, {1, 1, 0.0}.
inline constexpr CalcScaling kRecordScaling{1, 1, 0.0};

}  // namespace quellmar::engine
