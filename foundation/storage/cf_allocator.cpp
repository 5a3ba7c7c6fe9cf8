/*
 * Keeps a file as equal-sized clusters joined into chains by an in-memory map, whose entries hold
 * the next and previous cluster number. Entry 0 heads the free list; entry 1 heads the clusters
 * freed in a transaction, which stay reserved until a commit completes. Reads and writes go
 * through cursors straight to the store, one cluster at a time, while map changes stay in memory
 * until Commit. Commit writes the map, then the header body, then the selector naming the valid
 * copy; transacted files alternate between two copies. Inconsistent links throw
 * STG_E_DOCFILECORRUPT, while a cluster number of 0 means none could be had.
 */
#include "foundation/storage/cf_allocator.h"

#include <algorithm>
#include <new>

#include "foundation/xorv.h"

namespace ORV::Storage {

// ---------------------------------------------------------------------------------------------
// Element

std::shared_ptr<Element> Element::Make(const ElementName& name, uint32_t type, uint32_t mode) {
  // Names longer than kMaxNameUnits are cut, not refused. The element starts as changed, so for a
  // new root the first Commit does not return early.
  auto e = std::make_shared<Element>();
  e->name = name.substr(0, kMaxNameUnits);
  e->type = type;
  e->mode = mode;
  e->changed = true;
  return e;
}

// The binary search relies on AddCopied keeping the list in ascending order.
bool Element::IsCopied(uint32_t cluster) const { return std::binary_search(copied.begin(), copied.end(), cluster); }

// Inserts at the sorted position and ignores a number already present, so the list stays ascending
// and free of duplicates.
void Element::AddCopied(uint32_t cluster) {
  auto it = std::lower_bound(copied.begin(), copied.end(), cluster);
  if (it == copied.end() || *it != cluster) copied.insert(it, cluster);
}

// ---------------------------------------------------------------------------------------------
// Construction

StorageAllocator::StorageAllocator(std::unique_ptr<ByteStore> store, uint32_t shift, uint32_t maxEntries)
    : store_(std::move(store)), maxEntries_(maxEntries) {
  // A shift of 0 selects the default. With shift 9 a cluster has 512 bytes and holds step_ = 64
  // map entries of 8 bytes, so the map starts with 64 entries. maxEntries must be larger than
  // step_, or the GrowMap call below fails and the constructor throws.
  if (shift == 0) shift = kDefaultShift;
  // Below 2^7 a cluster holds too few map entries for the map to describe itself sensibly.
  if (shift < 7 || shift > 24 || !store_) throw XORV(E_INVALIDARG);
  info_.selector = 0;
  info_.clusterShift = shift;
  shift_ = shift;
  clusterSize_ = 1u << shift;
  mask_ = clusterSize_ - 1;
  step_ = clusterSize_ / 8;
  map_.reserve(step_);
  // Entries 0 and 1 are list heads with no cluster behind them. That is why a link of 0 can mean
  // "none" and why 1 is refused as a successor.
  map_.resize(2);
  map_[0] = ClusterEntry{0, kFreeBit};
  map_[1] = ClusterEntry{0, 0};
  static const char16_t kRootName[] = u"ORVRootStorage";
  root_ = Element::Make(kRootName, kTypeStorage, 0);
  const uint32_t x = info_.selector & 1;
  info_.count[x] = step_;
  info_.negatedCount[x] = -static_cast<int32_t>(step_);
  if (!GrowMap(step_)) throw XORV(STG_E_INSUFFICIENTMEMORY);
}

StorageAllocator::~StorageAllocator() = default;

void StorageAllocator::Corrupt() { throw XORV(STG_E_DOCFILECORRUPT); }

// ---------------------------------------------------------------------------------------------
// Map access

ClusterEntry& StorageAllocator::At(uint32_t k) {
  // The reference points into the map's vector, so it must not be kept across a call that may
  // reach GrowMap, which can move the storage.
  if (k >= map_.size()) Corrupt();
  return map_[k];
}

const ClusterEntry& StorageAllocator::Entry(uint32_t k) const {
  if (k >= map_.size()) Corrupt();
  return map_[k];
}

uint32_t StorageAllocator::NextOf(uint32_t cluster) const {
  // Returns 0 at the end of a chain. A link to 1 is corrupt, because that entry is a list head and
  // not a cluster.
  if (cluster < kFirstCluster) Corrupt();
  const int32_t next = Entry(cluster).next;
  if (next < 0 || static_cast<uint32_t>(next) >= map_.size() || next == 1) Corrupt();
  return static_cast<uint32_t>(next);
}

uint32_t StorageAllocator::PreviousOf(uint32_t cluster) const {
  // The mask removes the free bit stored beside the number. A result of 0 means the cluster is the
  // first of its chain.
  if (cluster < kFirstCluster) Corrupt();
  const uint32_t prev = Entry(cluster).previous & kClusterMask;
  if (prev >= map_.size()) Corrupt();
  return prev;
}

bool StorageAllocator::IsFree(uint32_t cluster) const {
  // Out-of-range numbers give false instead of throwing, so callers can probe neighbours without
  // checking bounds. Clusters on the list of entry 1 do not carry the free bit and are therefore
  // not offered for reuse.
  return cluster >= kFirstCluster && cluster < map_.size() && (map_[cluster].previous & kFreeBit) != 0;
}

uint64_t StorageAllocator::ClusterOffset(uint32_t cluster) const {
  // With shift 9, the cluster numbered kFirstCluster + 3 begins 3 x 512 = 1536 bytes after
  // kClusterBase. The cast to 64 bits comes before the shift so that offsets past 4 GB survive.
  if (cluster < kFirstCluster || cluster >= map_.size()) Corrupt();
  return kClusterBase + (static_cast<uint64_t>(cluster - kFirstCluster) << shift_);
}

// ---------------------------------------------------------------------------------------------
// Free lists

bool StorageAllocator::GrowMap(uint64_t n) {
  // Extends the map to n entries and appends the new ones to the free list in ascending order;
  // WriteClusterMap depends on that order to find consecutive runs. False means that the limit or
  // memory stopped it, with the old entries and links untouched. The map stays below maxEntries_
  // entries.
  const uint64_t count = map_.size();
  if (n <= count) return true;
  if (n >= maxEntries_) return false;
  // The last entry of the free list, found before anything changes.
  uint32_t last = 0;
  for (uint64_t steps = 0;; ++steps) {
    // More steps than entries means that the list loops.
    if (steps > count) Corrupt();
    const int32_t next = map_[last].next;
    if (next == 0) break;
    if (next < 0 || static_cast<uint64_t>(next) >= count) Corrupt();
    last = static_cast<uint32_t>(next);
  }
  try {
    if (n > map_.capacity()) {
      // Capacity grows by half to avoid moving the map at each step: 256 becomes (768 + 1) / 2 =
      // 384, unless n needs more or the limit allows less.
      uint64_t grown = (map_.capacity() * 3 + 1) / 2;
      if (grown >= maxEntries_) grown = maxEntries_ - 1;
      map_.reserve(static_cast<size_t>(std::max(n, grown)));
    }
    map_.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    map_.resize(static_cast<size_t>(count));
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  mapChanged_ = true;
  for (uint64_t k = count; k < n; ++k) {
    map_[k].previous = last | kFreeBit;
    map_[last].next = static_cast<int32_t>(k);
    last = static_cast<uint32_t>(k);
  }
  map_[last].next = 0;
  return true;
}

void StorageAllocator::UnlinkFree(uint32_t k) {
  // Takes k out of the free list but leaves its own entry as it was, free bit included. The caller
  // must overwrite that entry, or IsFree would still report the cluster as available.
  ClusterEntry& e = At(k);
  const uint32_t prev = e.previous & kClusterMask;
  const int32_t next = e.next;
  if (next < 0) Corrupt();
  At(prev).next = next;
  if (next != 0) At(static_cast<uint32_t>(next)).previous = prev | kFreeBit;
}

uint32_t StorageAllocator::AllocateCluster(uint32_t near, bool preferEnd) {
  // Looks for a cluster close to `near` to keep chains compact: first the one right after it, then
  // a small window, then the head of the free list. The result is off the free list but not yet
  // linked, and its entry is stale until the caller sets it. Returns 0 when the map cannot grow.
  uint64_t count = map_.size();
  if (near != 0 && near < count - 1) {
    if (IsFree(near + 1)) {
      UnlinkFree(near + 1);
      return near + 1;
    }
    // For near = 20 the window is 12 to 27. It may start at 1, since IsFree rejects numbers below
    // kFirstCluster.
    const uint64_t lo = near <= 8 ? 1 : near - 8;
    const uint64_t hi = std::min<uint64_t>(count, static_cast<uint64_t>(near) + 8);
    for (uint64_t k = lo; k < hi; ++k) {
      if (IsFree(static_cast<uint32_t>(k))) {
        UnlinkFree(static_cast<uint32_t>(k));
        return static_cast<uint32_t>(k);
      }
    }
  }
  if (preferEnd && near != 0 && near == count - 1) {
    // Beyond a chain that ends at the map's last entry, continue with the next number.
    if (GrowMap(count + step_) && IsFree(near + 1)) {
      UnlinkFree(near + 1);
      return near + 1;
    }
  }
  if (map_[0].next == 0) {
    if (!GrowMap(map_.size() + step_)) return 0;
  }
  const int32_t head = map_[0].next;
  if (head <= 1) Corrupt();
  UnlinkFree(static_cast<uint32_t>(head));
  return static_cast<uint32_t>(head);
}

uint32_t StorageAllocator::AppendCluster(uint32_t last, bool preferEnd) {
  // `last` must be the final cluster of its chain, because its next link is overwritten. On
  // failure the chain keeps its length and 0 is returned.
  mapChanged_ = true;
  const uint32_t c = AllocateCluster(last, preferEnd);
  if (c == 0) return 0;
  At(last).next = static_cast<int32_t>(c);
  At(c) = ClusterEntry{0, last};
  return c;
}

uint32_t StorageAllocator::TakeFreeHead() {
  // Unlike AllocateCluster this takes no position hint and clears the entry, so the result is
  // already a complete chain of one cluster.
  if (map_[0].next == 0 && !GrowMap(map_.size() + step_)) return 0;
  const int32_t head = map_[0].next;
  if (head == 0) return 0;
  if (head < 2) Corrupt();
  UnlinkFree(static_cast<uint32_t>(head));
  At(static_cast<uint32_t>(head)) = ClusterEntry{0, 0};
  mapChanged_ = true;
  return static_cast<uint32_t>(head);
}

void StorageAllocator::UnlinkFromChain(uint32_t k) {
  // Joins the two neighbours. When k was first, its successor gets previous 0 and becomes the
  // chain's first cluster; whoever stores the chain's start has to follow.
  const uint32_t prev = PreviousOf(k);
  const uint32_t next = NextOf(k);
  if (prev != 0) At(prev).next = static_cast<int32_t>(next);
  if (next != 0) At(next).previous = prev;
}

void StorageAllocator::FreeCluster(uint32_t cluster) {
  // In a transaction the committed copy on disk may still refer to the cluster, so it must not be
  // handed out again before the next commit completes.
  if (Transacted())
    FreeSinceCommit(cluster);
  else
    FreeDirect(cluster);
}

void StorageAllocator::FreeSinceCommit(uint32_t cluster) {
  if (cluster < kFirstCluster) Corrupt();
  mapChanged_ = true;
  UnlinkFromChain(cluster);
  // Pushes the cluster at the front of the list headed by entry 1. Its previous link is 1 without
  // the free bit, which keeps AllocateCluster and the truncation in Commit away from it.
  const int32_t old = map_[1].next;
  if (old != 0) At(static_cast<uint32_t>(old)).previous = cluster;
  At(cluster) = ClusterEntry{old, 1};
  map_[1].next = static_cast<int32_t>(cluster);
}

void StorageAllocator::FreeDirect(uint32_t cluster) {
  if (cluster < kFirstCluster) Corrupt();
  mapChanged_ = true;
  UnlinkFromChain(cluster);
  // Pushes at the front of the free list, so the cluster freed last is the first one taken from
  // the head.
  const int32_t old = map_[0].next;
  if (old != 0) At(static_cast<uint32_t>(old)).previous = cluster | kFreeBit;
  At(cluster) = ClusterEntry{old, kFreeBit};
  map_[0].next = static_cast<int32_t>(cluster);
}

void StorageAllocator::AppendFreedSinceCommit(uint32_t cluster) {
  // Adds at the end of the list and overwrites the entry without unlinking it, so the cluster must
  // already be out of its chain, as ReplaceInChain leaves it.
  if (cluster < kFirstCluster) Corrupt();
  mapChanged_ = true;
  uint32_t last = 1;
  for (uint64_t steps = 0;; ++steps) {
    if (steps > map_.size()) Corrupt();
    const int32_t next = At(last).next;
    if (next == 0) break;
    if (next < 2) Corrupt();
    last = static_cast<uint32_t>(next);
  }
  At(last).next = static_cast<int32_t>(cluster);
  At(cluster) = ClusterEntry{0, last};
}

void StorageAllocator::ReleaseFreedSinceCommit() {
  // Splices the whole list of entry 1 in front of the free list. The walk sets the free bit on
  // each entry and finds the last one, which is then joined to the old free head.
  const int32_t first = map_[1].next;
  if (first == 0) return;
  if (first < 2) Corrupt();
  uint32_t last = static_cast<uint32_t>(first);
  for (uint64_t steps = 0;; ++steps) {
    if (steps > map_.size()) Corrupt();
    ClusterEntry& e = At(last);
    e.previous |= kFreeBit;
    if (e.next == 0) break;
    if (e.next < 2) Corrupt();
    last = static_cast<uint32_t>(e.next);
  }
  const int32_t oldFree = map_[0].next;
  if (oldFree != 0) At(static_cast<uint32_t>(oldFree)).previous = last | kFreeBit;
  At(last).next = oldFree;
  // The first entry pointed back to entry 1; its predecessor is now entry 0.
  At(static_cast<uint32_t>(first)).previous = kFreeBit;
  map_[0].next = first;
  map_[1].next = 0;
  mapChanged_ = true;
}

void StorageAllocator::ReplaceInChain(uint32_t old, uint32_t replacement) {
  // `replacement` takes over both links of `old`. The old entry keeps its previous link and is on
  // no list: handing it to FreeCluster would unlink it a second time and cut the chain after its
  // former predecessor.
  const uint32_t prev = PreviousOf(old);
  const uint32_t next = NextOf(old);
  At(replacement) = ClusterEntry{static_cast<int32_t>(next), prev};
  if (prev != 0) At(prev).next = static_cast<int32_t>(replacement);
  if (next != 0) At(next).previous = replacement;
  At(old).next = 0;
  mapChanged_ = true;
}

void StorageAllocator::FreeChainToFront(uint32_t first) {
  // `first` must not be 0, as the code below uses the front of the collected chain. The chain is
  // walked and checked completely before any entry changes, and it keeps its order on the free
  // list, so a consecutive run stays findable.
  std::vector<uint32_t> chain;
  for (uint32_t c = first; c != 0; c = NextOf(c)) {
    if (chain.size() > map_.size() || c < kFirstCluster) Corrupt();
    chain.push_back(c);
  }
  const int32_t oldFree = map_[0].next;
  for (size_t i = 0; i < chain.size(); ++i) {
    ClusterEntry& e = At(chain[i]);
    e.previous = (i == 0 ? 0 : chain[i - 1]) | kFreeBit;
    e.next = i + 1 < chain.size() ? static_cast<int32_t>(chain[i + 1]) : oldFree;
  }
  if (oldFree != 0) At(static_cast<uint32_t>(oldFree)).previous = chain.back() | kFreeBit;
  map_[0].next = static_cast<int32_t>(chain.front());
  mapChanged_ = true;
}

// ---------------------------------------------------------------------------------------------
// Chains and cursors

HRESULT StorageAllocator::ResizeChain(int64_t delta, ChainCursor& end) {
  // Grows or shrinks a chain by delta bytes and moves `end` to the new size. `end` must stand on
  // the chain's last cluster, because growth overwrites that cluster's next link. The first
  // cluster is never freed, even at size 0.
  const int64_t position = end.position;
  const bool atEnd = end.AtEnd();
  uint32_t current = end.Cluster();
  // Clusters to add (positive) or remove (negative) so that the chain ends with the cluster
  // that holds the last byte of the new size. Kept in 64 bits: a 32-bit count would turn a
  // huge growth into a shrink.
  const int64_t count =
      (delta - 1 + (atEnd ? static_cast<int64_t>(clusterSize_) : 0) + (position & mask_)) >> shift_;
  // With 512-byte clusters, position 100 and delta 500 give (499 + 100) >> 9 = 1 more cluster for
  // 600 bytes. Position 600 and delta -88 give (-89 + 88) >> 9 = -1, leaving one full cluster for
  // 512 bytes.
  int64_t newPosition = position + delta;
  HRESULT hr = S_OK;
  if (count < 0) {
    shrinkPending_ = true;
    for (int64_t i = 0; i < -count; ++i) {
      // Read before freeing, since FreeCluster overwrites the entry.
      const uint32_t prev = PreviousOf(current);
      if (prev == 0) break;
      FreeCluster(current);
      current = prev;
    }
  } else if (count > 0) {
    int64_t added = 0;
    for (; added < count; ++added) {
      const uint32_t next = AllocateCluster(current, false);
      if (next == 0) {
        hr = STG_E_MEDIUMFULL;
        // The size falls back to what the chain can hold: from position 100 with 512-byte clusters
        // and one cluster added, 512 x (0 + 1 + 1) = 1024.
        newPosition = static_cast<int64_t>(clusterSize_) *
                      (position / clusterSize_ + (atEnd ? 0 : 1) + added);
        break;
      }
      mapChanged_ = true;
      At(current).next = static_cast<int32_t>(next);
      At(next) = ClusterEntry{0, current};
      current = next;
    }
  }
  end.position = newPosition;
  end.cluster = current;
  // A size that is a multiple of the cluster size has no cluster after it, so the cursor stays on
  // the last one with the at-end bit set instead of pointing to offset 0 of a next one.
  if (newPosition != 0 && (newPosition & mask_) == 0) end.cluster |= kAtEndBit;
  return hr;
}

HRESULT StorageAllocator::MoveCursor(ChainCursor& cursor, const ChainCursor& start, ChainCursor& end,
                                     int64_t delta) {
  // Moves a cursor by delta bytes, allocating clusters when it passes the end of the chain and
  // advancing `end` when the target lies beyond it. An overflowing or negative target is refused
  // before anything changes.
  int64_t target = 0;
  if (__builtin_add_overflow(cursor.position, delta, &target)) return STG_E_INVALIDPOINTER;
  // Taking over the known cursor saves the walk and keeps its at-end bit, so no cluster is
  // allocated merely for reaching the end.
  if (target == end.position) {
    cursor = end;
    return S_OK;
  }
  if (target == start.position) {
    cursor = start;
    return S_OK;
  }
  if (target < 0) return STG_E_INVALIDPOINTER;
  const bool atEnd = cursor.AtEnd();
  const int64_t position = cursor.position;
  const int64_t steps = (delta + (atEnd ? static_cast<int64_t>(clusterSize_) : 0) + (position & mask_)) >> shift_;
  // There is no -1 here as in ResizeChain: the cursor must reach the cluster holding the target
  // byte. With 512-byte clusters, position 100 and delta 412 give 512 >> 9 = 1 step, to the first
  // byte of the next cluster.
  uint32_t current = cursor.Cluster();
  HRESULT hr = S_OK;
  bool clamped = false;
  if (steps < 0) {
    for (int64_t i = 0; i < -steps; ++i) {
      const uint32_t prev = PreviousOf(current);
      if (prev == 0) Corrupt();
      current = prev;
    }
  } else {
    for (int64_t done = 0; done < steps; ++done) {
      uint32_t next = NextOf(current);
      if (next == 0) {
        next = AllocateCluster(current, false);
        if (next == 0) {
          hr = STG_E_MEDIUMFULL;
          target = static_cast<int64_t>(clusterSize_) * (position / clusterSize_ + (atEnd ? 0 : 1) + done);
          clamped = true;
          break;
        }
        mapChanged_ = true;
        At(current).next = static_cast<int32_t>(next);
        At(next) = ClusterEntry{0, current};
      }
      current = next;
    }
  }
  cursor.position = target;
  cursor.cluster = current;
  // A clamped target lies at the end of the last cluster reached.
  if (clamped && target != 0) cursor.cluster |= kAtEndBit;
  if (target > end.position) end = cursor;
  return hr;
}

HRESULT StorageAllocator::ReadThroughCursor(ChainCursor& cursor, uint8_t* buffer, size_t& offset, ULONG& count) {
  // Transfers at most the rest of one cluster, so callers loop for more. On return `count` is what
  // was read and `offset` has advanced by it. S_FALSE with a count of 0 means the chain has no
  // further cluster.
  uint32_t cluster = cursor.Cluster();
  if (cursor.AtEnd()) {
    const uint32_t next = NextOf(cluster);
    if (next == 0) {
      count = 0;
      return S_FALSE;
    }
    cluster = next;
    // Storing the plain number also clears the at-end bit.
    cursor.cluster = next;
  }
  const uint32_t inCluster = static_cast<uint32_t>(cursor.position & mask_);
  // With 512-byte clusters, position 500 and a count of 100 yield a piece of 12 bytes.
  const ULONG piece = std::min<ULONG>(count, clusterSize_ - inCluster);
  ULONG done = 0;
  HRESULT hr = store_->ReadAt(ClusterOffset(cluster) + inCluster, buffer + offset, piece, &done);
  if (done > piece) done = piece;
  // No progress is reported as a failure even if the store returned success, so a loop around this
  // call cannot spin forever.
  if (done == 0) {
    count = 0;
    return FAILED(hr) ? hr : E_FAIL;
  }
  cursor.position += done;
  // The cursor stays on the cluster it has used up; the next call follows the link, which may not
  // exist yet.
  if ((cursor.position & mask_) == 0) cursor.cluster |= kAtEndBit;
  count = done;
  offset += done;
  return FAILED(hr) ? hr : S_OK;
}

HRESULT StorageAllocator::WriteThroughCursor(ChainCursor& cursor, const uint8_t* buffer, size_t& offset,
                                             ULONG& count) {
  // The counterpart of ReadThroughCursor, with the same limit of one cluster per call. Instead of
  // stopping at the end of the chain it appends a cluster, whose link stays in memory until
  // Commit.
  uint32_t cluster = cursor.Cluster();
  if (cursor.AtEnd()) {
    uint32_t next = NextOf(cluster);
    if (next == 0) {
      // Beyond 5 MB new clusters are preferably taken at the end of the file.
      next = AppendCluster(cluster, cursor.position > 0x500000);
      if (next == 0) {
        count = 0;
        return STG_E_INSUFFICIENTMEMORY;
      }
    }
    cluster = next;
    cursor.cluster = next;
  }
  const uint32_t inCluster = static_cast<uint32_t>(cursor.position & mask_);
  const ULONG piece = std::min<ULONG>(count, clusterSize_ - inCluster);
  ULONG done = 0;
  HRESULT hr = store_->WriteAt(ClusterOffset(cluster) + inCluster, buffer + offset, piece, &done);
  if (done > piece) done = piece;
  if (done == 0) {
    count = 0;
    return FAILED(hr) ? hr : E_FAIL;
  }
  cursor.position += done;
  if ((cursor.position & mask_) == 0) cursor.cluster |= kAtEndBit;
  count = done;
  offset += done;
  return FAILED(hr) ? hr : S_OK;
}

// ---------------------------------------------------------------------------------------------
// Commit

void StorageAllocator::WriteOrThrow(uint64_t offset, const uint8_t* data, ULONG count) {
  // A short write counts as a failure too, so Commit cannot go on to the selector after an
  // incomplete piece.
  ULONG written = 0;
  const HRESULT hr = store_->WriteAt(offset, data, count, &written);
  if (FAILED(hr)) throw XORV(hr);
  if (written != count) throw XORV(E_FAIL);
}

bool StorageAllocator::WriteClusterMap() {
  // Writes the map into copy x as one run of consecutive clusters, reusing the old run or finding
  // a new one, and records its place in info_. Consecutive numbers are required because the
  // entries are written to start + i without following links.
  const uint32_t x = info_.selector & 1;
  // Rounds up: with 64 entries per cluster, 130 entries need (130 + 63) / 64 = 3 clusters.
  auto needFor = [this](uint64_t count) { return (count + step_ - 1) / step_; };
  uint32_t start = 0;

  // Copy x holds the map of the commit before the last one, which the selector on disk no
  // longer names: write there again when the run still fits. A direct-mode file has only the
  // one copy and rewrites it in place (a new run at every commit would leak the old one).
  if ((!Transacted() || root_->committedOnce) && info_.mapStart[x] != 0) {
    const uint64_t need = needFor(map_.size());
    const uint32_t old = info_.mapStart[x];
    bool contiguous = true;
    uint32_t c = old;
    for (uint64_t i = 1; i < need; ++i) {
      const uint32_t next = NextOf(c);
      if (next != c + 1) {
        contiguous = false;
        break;
      }
      c = next;
    }
    if (need == 1 || contiguous) {
      start = old;
    } else {
      // The old run goes straight to the free list, so the search below can use its clusters
      // again.
      FreeChainToFront(old);
      info_.mapStart[x] = 0;
      shrinkPending_ = true;
    }
  }

  if (start == 0) {
    // A run of `need` consecutive numbers, in list order, on the free list.
    for (;;) {
      // Both values are taken anew in each round, because growing the map also enlarges the map
      // that has to be stored.
      const uint64_t count = map_.size();
      const uint64_t need = needFor(count);
      uint32_t runStart = 0;
      uint64_t runLength = 0;
      uint32_t previous = 0;
      bool found = false;
      uint64_t steps = 0;
      for (int32_t c = map_[0].next; c != 0; c = At(static_cast<uint32_t>(c)).next) {
        if (c < 2 || ++steps > count) Corrupt();
        const uint32_t u = static_cast<uint32_t>(c);
        if (runLength > 0 && u == previous + 1) {
          ++runLength;
        } else {
          runStart = u;
          runLength = 1;
        }
        previous = u;
        if (runLength == need) {
          found = true;
          break;
        }
      }
      if (found) {
        start = runStart;
        break;
      }
      // Extend the map; its new entries continue the last run when that run ends at the last
      // entry. The added entries need map space of their own, hence the extra margin.
      const bool tailRun = runLength > 0 && previous == count - 1;
      const uint64_t extra = tailRun ? need - runLength : need;
      const uint64_t clusters = (extra * (step_ + 1) + step_ - 1) / step_;
      // With step_ 64, 128 entries, need 2 and no tail run: clusters = (2 x 65 + 63) / 64 = 3,
      // rounded up to one step of 64 new entries. The next round then looks for 3 clusters for 192
      // entries.
      const uint64_t add = static_cast<uint64_t>(step_) * ((clusters + step_ - 1) / step_);
      if (!GrowMap(count + add)) throw XORV(STG_E_INSUFFICIENTMEMORY);
    }
    const uint64_t need = needFor(map_.size());
    // Links the run as a chain before the entries are written, so the stored map also shows its
    // own clusters as used.
    for (uint64_t i = 0; i < need; ++i) {
      const uint32_t c = start + static_cast<uint32_t>(i);
      if (IsFree(c)) UnlinkFree(c);
      At(c) = ClusterEntry{0, i == 0 ? 0u : c - 1};
      if (i > 0) At(c - 1).next = static_cast<int32_t>(c);
    }
  }

  const uint32_t count = static_cast<uint32_t>(map_.size());
  info_.mapStart[x] = start;
  info_.count[x] = count;
  info_.negatedCount[x] = -static_cast<int32_t>(count);

  // The entries, one cluster at a time, from the run's first cluster onward.
  std::vector<uint8_t> piece(clusterSize_);
  for (uint64_t first = 0, i = 0; first < count; first += step_, ++i) {
    const uint64_t n = std::min<uint64_t>(step_, count - first);
    for (uint64_t k = 0; k < n; ++k) {
      // Each entry takes 8 bytes, next first and then previous. The last piece holds only the
      // entries left over.
      PutU32(piece.data() + 8 * k, static_cast<uint32_t>(map_[first + k].next));
      PutU32(piece.data() + 8 * k + 4, map_[first + k].previous);
    }
    WriteOrThrow(ClusterOffset(start + static_cast<uint32_t>(i)), piece.data(), static_cast<ULONG>(8 * n));
  }
  mapChanged_ = false;
  return true;
}

HRESULT StorageAllocator::Commit(uint32_t flags) {
  // Store errors on writes leave as exceptions, whereas a failed flush comes back as the HRESULT,
  // so callers have to handle both.
  if (!mapChanged_ && !root_->changed) return S_OK;
  // Must come before the header body is encoded, since it fills in the map start and counts for
  // copy x.
  WriteClusterMap();
  const uint32_t x = info_.selector & 1;
  EncodeRecord(*root_, info_.root[x].data());
  {
    uint8_t body[kHeaderSize - kOffShift];
    EncodeHeaderBody(info_, body);
    WriteOrThrow(kOffShift, body, sizeof body);
  }
  root_->changed = false;

  if (shrinkPending_) {
    // The file ends after the last cluster that is not free.
    uint32_t last = 1;
    // Clusters on the list of entry 1 lack the free bit and so stay inside the file, as the
    // previous commit may need them. Entry 1 itself is not free, which bounds the search.
    for (uint32_t k = static_cast<uint32_t>(map_.size()); k-- > 1;) {
      if ((map_[k].previous & kFreeBit) == 0) {
        last = k;
        break;
      }
    }
    const uint32_t h = std::max<uint32_t>(last + 1, kFirstCluster);
    // If the last used cluster is 9, the file ends (10 - kFirstCluster) clusters after
    // kClusterBase.
    store_->SetSize(kClusterBase + (static_cast<uint64_t>(h - kFirstCluster) << shift_));
    shrinkPending_ = false;
  }

  uint8_t prefix[kOffSelector];
  EncodeHeaderPrefix(prefix);
  uint8_t selector[4];
  PutU32(selector, info_.selector);
  const bool flush = (flags & kCommitCacheOnly) == 0;
  if (Transacted()) {
    // The selector is written alone, between two flushes: the file names either the old,
    // intact copy or the new, complete one.
    if (flush) {
      const HRESULT hr = store_->Flush();
      if (FAILED(hr)) return hr;
    }
    WriteOrThrow(0, prefix, sizeof prefix);
    WriteOrThrow(kOffSelector, selector, sizeof selector);
    // From here on the file may name the new copy: the next commit must write the other one
    // whatever the flush says. Clusters freed in this transaction stay reserved until a
    // commit has completed.
    info_.selector = 1 - (info_.selector & 1);
    if (flush) {
      const HRESULT hr = store_->Flush();
      if (FAILED(hr)) return hr;
    }
    // Only now can the clusters be reused, because the selector no longer names the copy that
    // refers to them.
    ReleaseFreedSinceCommit();
  } else {
    WriteOrThrow(0, prefix, sizeof prefix);
    WriteOrThrow(kOffSelector, selector, sizeof selector);
    if (flush) {
      const HRESULT hr = store_->Flush();
      if (FAILED(hr)) return hr;
    }
  }
  // ReleaseFreedSinceCommit has just set the flag again. Clearing it lets a following commit
  // without new changes return at once.
  mapChanged_ = false;
  return S_OK;
}

}  // namespace ORV::Storage
