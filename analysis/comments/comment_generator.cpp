/*
 * Remembers, per record, which ranges already carry generated comments, and adds or removes those
 * comments in the document's comment list. Enumerators call SetChannels first, then AddComment and
 * Insert for a position; the host's callbacks read the same sets in QueryRange and clear or shift
 * them when records change. sets_ is indexed by record number, and a record beyond its end counts
 * as uncommented. GetCommentCoordinator finds or creates the instance kept in a document's
 * child-data store, so channels and sets are shared state.
 */
#include "analysis/comments/comment_generator.h"

#include <algorithm>
#include <climits>

#include "foundation/bitset/bitset.h"
#include "foundation/orvstring.h"
#include "framework/services/msgid.h"
#include "quellmar/recording.h"

namespace Pressora::Comments {

namespace {

constexpr GUID kDynamicCommentGuid = pl::guid("{FFAF3D86-42E0-11DB-964F-00E08161165F}");
constexpr GUID kCommentCoordinatorGuid = pl::guid("{E53E8970-42E0-11DB-964F-00E08161165F}");
// Asked by GetCommentCoordinator to tell the module's own generator from another child.
constexpr GUID kGeneratorSelfIid = pl::guid("{8D3C1F27-5B6E-4A90-AF12-7C4E93D0B5A1}");

// Releases an interface pointer at the end of the scope. It takes no reference itself, so it suits
// out parameters that arrive already counted; a copy would release twice.
template <class I>
struct Held {
  I* p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
};

}  // namespace

// ---- IntervalSet ----

void IntervalSet::Insert(int32_t a, int32_t b) {
  for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
    // Touching ends count as overlap: [0, 100] and [100, 250] become [0, 250]. For a <= b, all
    // earlier pairs end before a, so lowering first keeps the order that Taken and Covers rely on
    // to stop early.
    if (it->second >= a && b >= it->first) {
      it->first = std::min(a, it->first);
      it->second = std::max(it->second, b);
      return;
    }
    if (a < it->second) {  // wholly after [a, b]
      // The insertion invalidates the iterator, so the loop must end here.
      pairs_.insert(it, Pair{a, b});
      return;
    }
  }
  pairs_.push_back(Pair{a, b});
}

bool IntervalSet::Taken(int32_t p) const noexcept {
  for (const Pair& q : pairs_) {
    if (p < q.first) break;
    if (p < q.second) return true;
  }
  return false;
}

bool IntervalSet::Covers(int32_t low, int32_t high) const noexcept {
  for (const Pair& q : pairs_) {
    if (!(q.first < high)) break;
    // With the pair [0, 100], the range [20, 100] is covered and [20, 101] is not.
    if (q.first <= low && low < q.second && q.first < high && high <= q.second) return true;
  }
  return false;
}

// ---- ids ----

DWORD GetDynamicCommentMessageId(DWORD* out) {
  const WORD id = RegistryIdOf<kDynamicCommentGuid>();
  // An unregistered id stays 0 instead of being turned into a message id.
  const DWORD value = id ? ZELMakeId(id, 0) : 0;
  if (out) *out = value;
  return value;
}

DWORD GetCommentCoordinatorId() {
  const WORD id = RegistryIdOf<kCommentCoordinatorGuid>();
  return id ? ZELMakeId(id, 0) : 0;
}

// ---- BPCoordinator ----

BPCoordinator::BPCoordinator(IUnknown* hostDocument) noexcept : hostDocument_(hostDocument) {
  // Without a comment list AddComment adds nothing, but ranges can still be recorded and queried.
  if (hostDocument_) {
    void* list = nullptr;
    if (SUCCEEDED(hostDocument_->QueryInterface(iid_of<IKymarCommentList>::value, &list)) && list) {
      commentList_ = static_cast<IKymarCommentList*>(list);
      commentList_->Release();  // kept uncounted: the document outlives its child data
    }
  }
}

HRESULT BPCoordinator::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  // IUnknown must resolve to the same base each time, as COM compares identities by that pointer.
  // GetCommentCoordinator casts the private id's result back through this same base, so the two
  // must stay in step.
  if (iid == IID_IUnknown || iid == iid_of<IKymarDataChildData>::value || iid == kGeneratorSelfIid) {
    *out = static_cast<IKymarDataChildData*>(this);
  } else if (iid == iid_of<IDynamicCommentGenerator>::value) {
    *out = static_cast<IDynamicCommentGenerator*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG BPCoordinator::AddRef() noexcept { return ++refs_; }

ULONG BPCoordinator::Release() noexcept {
  // Kept in a local because DestroyChild deletes the object, after which refs_ may not be read.
  const ULONG n = --refs_;
  if (n == 0) DestroyChild(1);
  return n;
}

HRESULT BPCoordinator::GetChildId(DWORD* id) noexcept {
  if (!id) return E_POINTER;
  *id = GetCommentCoordinatorId();
  return S_OK;
}

HRESULT BPCoordinator::CreateChild(LPARAM, LPARAM, LPARAM, IUnknown* hostObject, IKymarDataChildData** child) noexcept {
  if (!child) return E_POINTER;
  *child = nullptr;
  IUnknown* data = nullptr;
  if (hostObject) {
    void* p = nullptr;
    if (SUCCEEDED(hostObject->QueryInterface(iid_of<IKymarDataDocument>::value, &p)) && p) {
      data = static_cast<IUnknown*>(static_cast<IKymarDataDocument*>(p));
      data->Release();  // not counted, as the generator keeps its document
    }
  }
  // A host object that is no data document is used as the document itself. The new generator
  // starts inactive, with no ranges.
  auto* made = new (std::nothrow) BPCoordinator(data ? data : hostObject);
  if (!made) return E_OUTOFMEMORY;
  // This one reference passes to the caller.
  made->AddRef();
  *child = made;
  return S_OK;
}

HRESULT BPCoordinator::OnRecordsChanged(LPARAM, LPARAM, LPARAM, LONG first, LONG end) noexcept {
  if (first != end) RemoveComments(commentChannel_, first, end);
  return S_OK;
}

HRESULT BPCoordinator::OnRecordsShifted(LPARAM, LONG a, LONG b) noexcept {
  const LONG n = static_cast<LONG>(sets_.size());
  // Records past the end of sets_ have no ranges to move, so a shift entirely beyond it needs no
  // work.
  if (a == b || (a >= n && b >= n) || a < 0 || b < 0) return S_OK;
  try {
    if (a < b) {
      // Makes room for new records: a = 2, b = 4 puts two empty sets at 2, and the old set 2
      // becomes set 4.
      sets_.insert(sets_.begin() + std::min(a, n), static_cast<size_t>(b - a), IntervalSet{});
    } else {
      // Drops removed records: a = 5, b = 3 erases sets 3 and 4, and set 5 becomes set 3. The end
      // is clipped because sets_ may be shorter than the record list.
      sets_.erase(sets_.begin() + b, sets_.begin() + std::min(a, n));
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT BPCoordinator::OnRecordsChanged2(LPARAM, DWORD flags, LONG channel, LPARAM, LPARAM, LPARAM, LONG first,
                                         LONG end) noexcept {
  // Unlike OnRecordsChanged, this reacts only to the generating channel, and only while active.
  if (first != end && !(flags & 0x10000000u) && active_ && channel == generatingChannel_)
    RemoveComments(commentChannel_, first, end);
  return S_OK;
}

void BPCoordinator::DestroyChild(LONG freeObject) noexcept {
  sets_.clear();
  // Deletes whatever the count is. The destructor is private, so instances must come from new.
  if (freeObject) delete this;
}

HRESULT BPCoordinator::CollectGenerators(LONG kind, LONG channel, IORVBitset** set) noexcept {
  if (!set) return E_POINTER;
  // The test for channel >= 0 keeps a query for -1 from matching a comment channel that is not set
  // yet.
  if ((kind == KYMAR_GENERATOR_KIND_CALCULATED || (channel >= 0 && channel == commentChannel_)) && active_) {
    try {
      ORV::Bitset bits(*set);
      bits.Set(generatingChannel_, true);
      // The new set is counted before the old one is released, which also holds when both are the
      // same object.
      IORVBitset* old = *set;
      *set = bits.Rep();
      (*set)->AddRef();
      if (old) old->Release();
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

HRESULT BPCoordinator::QueryRange(LONG kind, LONG channel, LONG generator, LONG record, LONG low, LONG high) noexcept {
  // The answer is 1 when the range is covered or the question does not concern this generator, and
  // 0 when it still has uncovered parts. With one pair [0, 250], asking for 0 to 250 gives 1 and 0
  // to 300 gives 0. Both values pass SUCCEEDED, so a caller has to compare the number.
  const IntervalSet* set =
      record >= 0 && static_cast<size_t>(record) < sets_.size() ? &sets_[static_cast<size_t>(record)] : nullptr;
  if (kind == KYMAR_GENERATOR_KIND_CALCULATED && generator == generatingChannel_ && active_)
    return set && !set->Empty() && set->Covers(low, high) ? 1 : 0;
  if (kind == KYMAR_GENERATOR_KIND_CALCULATED || channel < 0 || generator != generatingChannel_ ||
      channel != commentChannel_)
    return 1;
  return set && !set->Empty() && set->Covers(low, high) ? 1 : 0;
}

HRESULT BPCoordinator::OnGeneratorRemoved(LONG a, LONG channel) noexcept {
  if (a < 0 && channel == generatingChannel_) {
    // With first 0 and end INT_MAX this takes the whole-document branch of RemoveComments.
    // Afterwards the generator stays inactive until the next SetChannels.
    RemoveComments(commentChannel_, 0, INT_MAX);
    generatingChannel_ = -1;
    active_ = false;
  }
  return S_OK;
}

void BPCoordinator::SetChannels(int32_t generating, int32_t comment) noexcept {
  generatingChannel_ = generating;
  commentChannel_ = comment;
  active_ = true;
}

LONG BPCoordinator::RecordCount() const noexcept {
  LONG n = 0;
  if (!hostDocument_) return 0;
  Held<IKymarRecordData> data;
  if (SUCCEEDED(hostDocument_->QueryInterface(iid_of<IKymarRecordData>::value, reinterpret_cast<void**>(&data.p))) &&
      data.p) {
    // A count of 0 on failure makes AddComment refuse every record.
    if (FAILED(data.p->GetRecordCount(0, &n))) n = 0;
  }
  return n;
}

bool BPCoordinator::Free(int32_t record, int32_t p) const noexcept {
  if (record < 0 || static_cast<size_t>(record) >= sets_.size()) return true;
  return !sets_[static_cast<size_t>(record)].Taken(p);
}

void BPCoordinator::Insert(int32_t record, int32_t a, int32_t b) {
  // A negative record would turn into a huge size in the casts below.
  if (record < 0) return;
  // Records skipped over get empty sets: with 2 sets, record 4 grows the list to 5.
  if (sets_.size() <= static_cast<size_t>(record)) sets_.resize(static_cast<size_t>(record) + 1);
  sets_[static_cast<size_t>(record)].Insert(a, b);
}

bool BPCoordinator::AddComment(int32_t channel, int32_t record, int32_t p) {
  // The generator is shared, so an enumerator whose comment channel has since been replaced is
  // refused here.
  if (channel != commentChannel_ || !Free(record, p)) return false;
  if (record < 0 || record >= RecordCount() || !commentList_) return false;
  const KymarRecordPosition at{p, record};
  const DWORD kind = GetDynamicCommentMessageId();
  // The last position of a pass is not covered by its own range [mark, q]: a later pass over
  // the same record would place it again. A generated comment already there is kept instead.
  {
    Held<IKymarCommentArray> found;
    LONG n = 0;
    // Only a successful lookup with a result blocks the comment; a failed one lets it be added.
    if (SUCCEEDED(commentList_->FindAt(0, channel, at, 0, kind, &found.p)) && found.p &&
        SUCCEEDED(found.p->GetCount(&n)) && n > 0)
      return false;
  }
  // The module's string table has no text for generated comments: they carry an empty text.
  ORV::String text;
  return SUCCEEDED(commentList_->AddComment(0, channel, at, kind, 0, kGeneratedCommentFlags, text.Rep()));
}

void BPCoordinator::RemoveComments(int32_t c, LONG first, LONG end) noexcept {
  if (c != commentChannel_) return;
  const LONG from = std::max<LONG>(first, 0);
  // Cleared before the checks on the comment list, so the positions become free for a new pass
  // even when there is no list.
  for (LONG r = from; r < end && static_cast<size_t>(r) < sets_.size(); ++r) sets_[static_cast<size_t>(r)].Clear();
  const LONG n = RecordCount();
  if (!commentList_ || !(first < n)) return;
  const DWORD kind = GetDynamicCommentMessageId();
  // With 10 records, 0 to INT_MAX is removed by kind in one call, while 2 to 5 removes only
  // records 2, 3 and 4.
  if (first == 0 && end >= n)
    commentList_->RemoveByKind(c, kind);
  else
    commentList_->RemoveInRange(first, end, c, kind);
}

BPCoordinator* GetCommentCoordinator(IUnknown* hostDocument) {
  if (!hostDocument) return nullptr;
  Held<IKymarChildDataStore> store;
  {
    Held<IKymarDataDocument> data;
    // The pointer is reset after a failure so that Held does not release a value that was never
    // handed out. The same applies to the second attempt through IKymarDocument.
    if (SUCCEEDED(hostDocument->QueryInterface(iid_of<IKymarDataDocument>::value, reinterpret_cast<void**>(&data.p))) &&
        data.p && FAILED(data.p->GetChildDataStore(&store.p)))
      store.p = nullptr;
  }
  if (!store.p) {
    Held<IKymarDocument> doc;
    if (SUCCEEDED(hostDocument->QueryInterface(iid_of<IKymarDocument>::value, reinterpret_cast<void**>(&doc.p))) &&
        doc.p && FAILED(doc.p->GetChildDataStore(&store.p)))
      store.p = nullptr;
  }
  if (!store.p) return nullptr;
  const DWORD key = GetCommentCoordinatorId();
  {
    Held<IKymarDataChildData> found;
    if (SUCCEEDED(store.p->FindChild(0, key, &found.p)) && found.p) {
      void* self = nullptr;
      // Only this class answers the private id, so the cast below is never applied to some other
      // child found under the key.
      if (SUCCEEDED(found.p->QueryInterface(kGeneratorSelfIid, &self)) && self) {
        auto* g = static_cast<BPCoordinator*>(static_cast<IKymarDataChildData*>(self));
        g->Release();  // the store keeps its own reference
        return g;
      }
    }
  }
  auto* made = new BPCoordinator(hostDocument);
  // The count starts at 0, so without this reference a balanced AddRef and Release inside AddChild
  // would delete the object.
  made->AddRef();
  const HRESULT hr = store.p->AddChild(0, made);
  if (FAILED(hr)) {
    // Drops the only reference and deletes the object; on null, the enumerator makes a private
    // generator.
    made->Release();
    return nullptr;
  }
  made->Release();
  return made;
}

}  // namespace Pressora::Comments
