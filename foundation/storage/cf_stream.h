#pragma once
// Reading and writing one element's chain through a cursor of its own: the work behind a
// stream object and behind the element table a storage keeps in its own chain.
//
// A transacted file never overwrites bytes that existed at the last commit: a write below
// the element's committed end first moves the cluster's bytes into a new cluster
// (copy-on-write of whole clusters), once per cluster between commits.
//
// Several cursors may work on one element. When a cluster of the chain is freed or replaced,
// the element's layout counter moves on, and every other cursor is found again from its
// position before its next use.
//
// All calls run with the file's mutex held by the caller.
#include <cstdint>
#include <memory>

#include <windows.h>

#include "foundation/storage/cf_allocator.h"

namespace ORV::Storage {

class StorageNode;

class ElementStream {
 public:
  // `parent` is the storage whose table lists the element; none for a storage's own table.
  ElementStream(StorageAllocator* allocator, std::shared_ptr<Element> element, std::shared_ptr<StorageNode> parent);
  // A copy works on the same element from the same position (Clone).
  ElementStream(const ElementStream&) = default;
  ElementStream& operator=(const ElementStream&) = default;

  HRESULT Read(void* buffer, ULONG count, ULONG* read);
  HRESULT Write(const void* buffer, ULONG count, ULONG* written);
  // origin: 0 from the start, 1 from the cursor, 2 from the end.
  HRESULT Seek(int64_t offset, DWORD origin, uint64_t* newPosition);
  HRESULT SetSize(uint64_t size);

  const std::shared_ptr<Element>& GetElement() const { return element_; }
  const std::shared_ptr<StorageNode>& Parent() const { return parent_; }
  StorageAllocator& Allocator() const { return *allocator_; }
  int64_t Position() const { return cursor_.position; }
  bool Reverted() const { return element_->removed; }

 private:
  void Resync();
  ChainCursor Locate(int64_t position) const;
  HRESULT EnsureFirstCluster();
  HRESULT CopyOnWrite();
  void EndMoved();

  StorageAllocator* allocator_;
  std::shared_ptr<Element> element_;
  std::shared_ptr<StorageNode> parent_;
  ChainCursor cursor_;
  uint64_t layout_ = 0;
};

}  // namespace ORV::Storage
