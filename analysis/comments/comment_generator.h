#pragma once
// The dynamic comment generator of a host document: Pressora::Comments::BPCoordinator.
//
// The calculation function BPComment places one comment per event of its source in the comment
// channel; this object, kept in the host document's child-data store and shared by every
// BPComment enumerator of the document, remembers which ranges of each record are already
// commented (one IntervalSet per record), answers the host's questions about them and removes
// the generated comments when the host reports that records or the generating channel changed.
#include <cstdint>
#include <utility>
#include <vector>

#include "pl/unknwn.h"
#include "quellmar/comments.h"
#include "quellmar/docstore.h"

namespace Pressora::Comments {

// Ordered pairs [first, last]; a position p is covered by a pair when first <= p < last.
class IntervalSet {
 public:
  using Pair = std::pair<int32_t, int32_t>;

  // Merges [a, b] into the first overlapping pair (following pairs are not merged), or inserts
  // it before the first pair lying wholly after it, or appends it.
  void Insert(int32_t a, int32_t b);
  // Whether p is covered by a pair.
  bool Taken(int32_t p) const noexcept;
  // Whether one pair covers [low, high]: first <= low < last and first < high <= last.
  bool Covers(int32_t low, int32_t high) const noexcept;
  bool Empty() const noexcept { return pairs_.empty(); }
  void Clear() noexcept { pairs_.clear(); }
  const std::vector<Pair>& Pairs() const noexcept { return pairs_; }

 private:
  std::vector<Pair> pairs_;
};

// The kind id of generated comments: the id registry's id of {FFAF3D86-42E0-11DB-964F-
// 00E08161165F} shifted left 16 bits, worked out once per process (0 while the registry gives
// none). Written to *out when given.
DWORD GetDynamicCommentMessageId(DWORD* out = nullptr);
// The generator's key in the child-data store: the registry id of {E53E8970-42E0-11DB-964F-
// 00E08161165F} shifted left 16 bits.
DWORD GetCommentCoordinatorId();

// Flags of generated comments.
constexpr COLORREF kGeneratedCommentFlags = 0xFF00;

class BPCoordinator final : public IKymarDataChildData, public IDynamicCommentGenerator {
 public:
  // `hostDocument` (not counted) is asked for its comment list, which is kept uncounted.
  explicit BPCoordinator(IUnknown* hostDocument) noexcept;

  // IUnknown (the reference count starts at 0)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  // IKymarDataChildData
  HRESULT STDMETHODCALLTYPE GetChildId(DWORD* id) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateChild(LPARAM, LPARAM, LPARAM, IUnknown* hostObject,
                                        IKymarDataChildData** child) noexcept override;
  HRESULT STDMETHODCALLTYPE OnRecordsChanged(LPARAM, LPARAM, LPARAM, LONG first, LONG end) noexcept override;
  HRESULT STDMETHODCALLTYPE OnRecordsShifted(LPARAM, LONG a, LONG b) noexcept override;
  HRESULT STDMETHODCALLTYPE OnRecordsChanged2(LPARAM, DWORD flags, LONG channel, LPARAM, LPARAM, LPARAM, LONG first,
                                              LONG end) noexcept override;
  void STDMETHODCALLTYPE DestroyChild(LONG freeObject) noexcept override;
  // IDynamicCommentGenerator
  HRESULT STDMETHODCALLTYPE CollectGenerators(LONG kind, LONG channel, IORVBitset** set) noexcept override;
  HRESULT STDMETHODCALLTYPE QueryRange(LONG kind, LONG channel, LONG generator, LONG record, LONG low,
                                       LONG high) noexcept override;
  HRESULT STDMETHODCALLTYPE OnGeneratorRemoved(LONG a, LONG channel) noexcept override;

  // Takes the channels of the last BPComment that set its parameters and becomes active.
  void SetChannels(int32_t generating, int32_t comment) noexcept;
  // Adds a generated comment at (record, p) in `channel` when that is the comment channel, the
  // position is free and the record exists. Returns whether a comment was added.
  bool AddComment(int32_t channel, int32_t record, int32_t p);
  // Records [a, b] as commented in `record` (sets are appended up to it).
  void Insert(int32_t record, int32_t a, int32_t b);
  // Whether p is free in `record`.
  bool Free(int32_t record, int32_t p) const noexcept;
  // Removes the generated comments of channel c in records first to end - 1.
  void RemoveComments(int32_t c, LONG first, LONG end) noexcept;

  int32_t commentChannel() const noexcept { return commentChannel_; }
  int32_t generatingChannel() const noexcept { return generatingChannel_; }
  bool active() const noexcept { return active_; }
  const std::vector<IntervalSet>& sets() const noexcept { return sets_; }

 private:
  ~BPCoordinator() = default;
  LONG RecordCount() const noexcept;

  int32_t commentChannel_ = -1;
  int32_t generatingChannel_ = -1;
  std::vector<IntervalSet> sets_;
  bool active_ = false;
  IKymarCommentList* commentList_ = nullptr;  // not counted
  IUnknown* hostDocument_ = nullptr;          // not counted
  ULONG refs_ = 0;
};

// The document's generator from its child-data store, made and kept there when missing; null
// when the document has no store.
BPCoordinator* GetCommentCoordinator(IUnknown* hostDocument);

}  // namespace Pressora::Comments
