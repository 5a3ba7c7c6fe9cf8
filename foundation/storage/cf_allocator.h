#pragma once
// The cluster allocator of a compound file: the header kept in memory, the cluster map with
// its free list and its list of clusters freed since the last commit, chains of clusters
// walked by cursors, and the commit of the map and header into two alternating header copies.
//
// Every operation runs with the file's mutex held by the caller. Cluster numbers that come
// from the map are checked before use: a number outside the map, or a list that does not end
// within the map's size, is a damaged file (XORV with STG_E_DOCFILECORRUPT), never a stray
// memory access or an endless walk.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include "foundation/storage/cf_format.h"

namespace ORV::Storage {

class StorageNode;

// The byte store under a compound file (the file's lock bytes).
class ByteStore {
 public:
  virtual ~ByteStore() = default;
  virtual HRESULT ReadAt(uint64_t offset, void* buffer, ULONG count, ULONG* read) = 0;
  virtual HRESULT WriteAt(uint64_t offset, const void* buffer, ULONG count, ULONG* written) = 0;
  virtual HRESULT Flush() = 0;
  virtual HRESULT SetSize(uint64_t size) = 0;
  // The store's name for messages (the file's path); false when it has none.
  virtual bool Name(std::wstring& name) { return false; }
};

// One stream or storage of the file. Its record fields are those of the 160-byte element
// record; the rest lives in memory only.
struct Element : ElementRecord {
  // The end position as of the last commit of the element's record. Bytes below it may belong
  // to the committed state, so a transacted write below it copies the cluster first. It never
  // falls when the element shrinks: the cluster that now holds the end may still carry
  // committed bytes beyond it.
  int64_t committedEnd = 0;
  // Clusters already replaced by copy-on-write since the last commit, ascending.
  std::vector<uint32_t> copied;
  uint32_t mode = 0;
  bool changed = false;
  bool committedOnce = false;
  // Destroyed: objects still open on it answer STG_E_REVERTED and touch nothing.
  bool removed = false;
  // Bumped whenever a cluster of the chain is freed or replaced, or the first one assigned:
  // cursors taken before then are found again from the position.
  uint64_t layout = 0;
  // The open storage over this element, shared by every storage object opened on it.
  std::weak_ptr<StorageNode> node;

  static std::shared_ptr<Element> Make(const ElementName& name, uint32_t type, uint32_t mode);
  void SetEnd(const ChainCursor& end) {
    size = end.position;
    endCluster = end.cluster;
  }
  bool IsCopied(uint32_t cluster) const;
  void AddCopied(uint32_t cluster);
};

class StorageAllocator {
 public:
  // A fresh allocator for a new file. shift 0 means 10. maxEntries bounds the cluster map
  // (0x7FFFFFFF, the format's limit, unless a caller needs a smaller file).
  StorageAllocator(std::unique_ptr<ByteStore> store, uint32_t shift = kScratchShift,
                   uint32_t maxEntries = 0x7FFFFFFF);
  StorageAllocator(const StorageAllocator&) = delete;
  StorageAllocator& operator=(const StorageAllocator&) = delete;
  ~StorageAllocator();

  std::recursive_mutex& Mutex() { return mutex_; }
  ByteStore& Store() { return *store_; }
  const std::shared_ptr<Element>& Root() const { return root_; }
  bool Transacted() const { return (root_->mode & kModeTransacted) != 0; }

  uint32_t ClusterSize() const { return clusterSize_; }
  uint32_t Shift() const { return shift_; }
  uint32_t InClusterMask() const { return mask_; }
  uint32_t EntriesPerCluster() const { return step_; }

  // The map, for checks.
  uint32_t Count() const { return static_cast<uint32_t>(map_.size()); }
  const ClusterEntry& Entry(uint32_t k) const;
  const RootStorageInfo& Header() const { return info_; }
  bool MapChanged() const { return mapChanged_; }
  void SetMapChanged() { mapChanged_ = true; }

  // Checked links of an allocated cluster.
  uint32_t NextOf(uint32_t cluster) const;
  uint32_t PreviousOf(uint32_t cluster) const;
  bool IsFree(uint32_t cluster) const;
  // File offset of a byte of a cluster.
  uint64_t ClusterOffset(uint32_t cluster) const;

  uint32_t AllocateCluster(uint32_t near, bool preferEnd);
  uint32_t AppendCluster(uint32_t last, bool preferEnd);
  bool GrowMap(uint64_t n);
  // Takes the head of the free list (growing the map by one cluster's worth when the list is
  // empty) and clears its entry; 0 when none can be had.
  uint32_t TakeFreeHead();
  // Unlinks a cluster from its chain and frees it: in transacted mode onto the front of the
  // freed-since-commit list, in direct mode onto the front of the free list.
  void FreeCluster(uint32_t cluster);
  void FreeSinceCommit(uint32_t cluster);
  void FreeDirect(uint32_t cluster);
  // Puts a cluster that is in no chain at the end of the freed-since-commit list.
  void AppendFreedSinceCommit(uint32_t cluster);
  void ReleaseFreedSinceCommit();
  // Replaces cluster `old` by `replacement` in old's chain; old is left with no next.
  void ReplaceInChain(uint32_t old, uint32_t replacement);

  HRESULT ResizeChain(int64_t delta, ChainCursor& end);
  HRESULT MoveCursor(ChainCursor& cursor, const ChainCursor& start, ChainCursor& end, int64_t delta);
  HRESULT ReadThroughCursor(ChainCursor& cursor, uint8_t* buffer, size_t& offset, ULONG& count);
  HRESULT WriteThroughCursor(ChainCursor& cursor, const uint8_t* buffer, size_t& offset, ULONG& count);

  // Writes the map into the run of clusters of the current copy; throws XORV on failure.
  bool WriteClusterMap();
  HRESULT Commit(uint32_t flags);

  [[noreturn]] static void Corrupt();

 private:
  ClusterEntry& At(uint32_t k);
  void UnlinkFree(uint32_t k);
  void UnlinkFromChain(uint32_t k);
  void FreeChainToFront(uint32_t first);
  void WriteOrThrow(uint64_t offset, const uint8_t* data, ULONG count);

  std::unique_ptr<ByteStore> store_;
  std::vector<ClusterEntry> map_;
  RootStorageInfo info_;
  uint32_t clusterSize_ = 0;
  uint32_t shift_ = 0;
  uint32_t mask_ = 0;
  uint32_t step_ = 0;
  uint64_t maxEntries_ = 0;
  bool mapChanged_ = false;
  bool shrinkPending_ = false;
  std::shared_ptr<Element> root_;
  std::recursive_mutex mutex_;
};

}  // namespace ORV::Storage
