#pragma once
// The data accessor's objects (quellmar/accessor.h): the min/max column buffer, the channel
// information and the comment marks with their enumerator. The recording document's slots that
// make them are in accessor.cpp (members of RecordingDocument).
#include <memory>
#include <vector>

#include "comutil.h"
#include "quellmar/accessor.h"
#include "quellmar/recording.h"
#include "recording/sample_runs.h"
#include "tracked.h"

namespace quellmar {
class HostComment;
}

namespace quellmar::accessor {

// The samples per column of a buffer: `samples` samples in `columns` columns (both positive).
struct ColumnRatio {
  LONGLONG samples = 1;
  LONGLONG columns = 1;
};

// floor(c x samples / columns) without overflow for any column and ratio in range.
LONGLONG SampleOfColumn(LONGLONG column, const ColumnRatio& ratio);
// The number of columns that n samples fill: all of them begun (complete = false) or only those
// whose samples have all arrived (complete = true).
LONGLONG ColumnsOfSamples(LONGLONG n, const ColumnRatio& ratio, bool complete);

// The samples of a released reader: none (the audit keeps released objects a while, and they
// must not keep a channel's samples alive meanwhile).
inline const std::shared_ptr<const std::vector<float>>& NoSamples() {
  static const auto none = std::make_shared<const std::vector<float>>();
  return none;
}

class QMAPI ColumnBuffer final : public IColumnBuffer, public Tracked {
 public:
  // Columns [first, first + maxColumns) of `samples`; the record is being sampled while *growing.
  ColumnBuffer(std::shared_ptr<const std::vector<float>> samples, std::shared_ptr<const bool> growing,
               ColumnRatio ratio, LONGLONG first, LONGLONG maxColumns, KymarScaling scaling);
  // The same over a channel kept as runs of one value, read run by run (never expanded).
  ColumnBuffer(std::shared_ptr<const SampleRuns> runs, std::shared_ptr<const bool> growing, ColumnRatio ratio,
               LONGLONG first, LONGLONG maxColumns, KymarScaling scaling);
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetStart(LONGLONG* start) noexcept override;
  HRESULT STDMETHODCALLTYPE Advance(LONGLONG n, LONGLONG* moved) noexcept override;
  HRESULT STDMETHODCALLTYPE SeekTo(LONGLONG target, LONGLONG* column) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPoints(LONG x, LONG count, LONG maxPoints, POINT* points, LONG* pointCount,
                                      LONG* columnsUsed) noexcept override;
  HRESULT STDMETHODCALLTYPE Locate(LONG reserved, double position, LONG reserved2, LONG hint,
                                   LONGLONG* column) noexcept override;

 protected:
  // A released buffer is kept a while by the audit: its samples are let go at once (it reads
  // as empty if anything still asks).
  void Dispose() noexcept override {
    samples_ = NoSamples();
    runs_.reset();
    growing_.reset();
  }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IColumnBuffer>::value) return static_cast<IColumnBuffer*>(this);
    return nullptr;
  }
  // One past the last column there is now.
  LONGLONG End() const;
  // The rows [low, high) of one column; false when it has no finite sample.
  bool ColumnRows(LONGLONG column, LONG* low, LONG* high) const;

  // The number of samples there are now.
  LONGLONG Samples() const;

  std::shared_ptr<const std::vector<float>> samples_;  // null when read from runs_
  std::shared_ptr<const SampleRuns> runs_;
  std::shared_ptr<const bool> growing_;
  ColumnRatio ratio_;
  LONGLONG first_, limit_, cursor_;
  KymarScaling scaling_;
};

class QMAPI ChannelInfo final : public IKymarChannelInfo, public Tracked {
 public:
  // `any`: the channel has a finite sample in the record, the smallest `lo` and the largest `hi`.
  ChannelInfo(IKymarDataDocument* document, LONG record, LONG channel, bool any, double lo, double hi)
      : Tracked("ChannelInfo"), document_(Ref<IKymarDataDocument>::Share(document)), record_(record),
        channel_(channel), any_(any), lo_(lo), hi_(hi) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetRange(KymarValueRange* range) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRangeFor(DWORD flags, KymarValueRange* range) noexcept override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD flags, double* largest, double* smallest) noexcept override;

 protected:
  void Dispose() noexcept override { document_.Reset(); }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IKymarChannelInfo>::value) return static_cast<IKymarChannelInfo*>(this);
    return nullptr;
  }
  Ref<IKymarDataDocument> document_;
  LONG record_, channel_;
  bool any_;
  double lo_, hi_;
};

// A comment as a mark the comment drawer draws.
class QMAPI CommentMark final : public IKymarCommentMark, public Tracked {
 public:
  explicit CommentMark(Ref<HostComment> comment);
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetPosition(KymarRecordPosition* position) noexcept override;
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChannel(LONG* channel) noexcept override;
  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE Draw(HDC dc, HDC attributeDc, const KymarCommentDrawInfo* info,
                                 LONG reserved) noexcept override;

 protected:
  void Dispose() noexcept override;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IKymarCommentMark>::value) return static_cast<IKymarCommentMark*>(this);
    return nullptr;
  }
  Ref<HostComment> comment_;
};

class QMAPI CommentEnum final : public IKymarCommentEnum, public Tracked {
 public:
  explicit CommentEnum(std::vector<Ref<HostComment>> comments)
      : Tracked("CommentEnum"), comments_(std::move(comments)) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE Next(LONG count, LONG position, IKymarCommentMark** items, LONG* fetched) noexcept override;

 protected:
  void Dispose() noexcept override { comments_.clear(); }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IKymarCommentEnum>::value) return static_cast<IKymarCommentEnum*>(this);
    return nullptr;
  }
  std::vector<Ref<HostComment>> comments_;
  size_t next_ = 0;
};

}  // namespace quellmar::accessor
