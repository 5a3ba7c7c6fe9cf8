#pragma once
// One open storage of a compound file: its element table (the records of its children, kept
// in the storage's own chain: int32 count, int32 -count, then the 160-byte records), the
// operations on the table, and the commit that writes it.
//
// Every storage object opened on one element shares the element's node, so they all see the
// same children and write one table. A node lives while a storage object, a stream or an
// enumerator of it still needs it; the element keeps only a weak reference.
//
// All calls run with the file's mutex held by the caller.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <windows.h>

#include "foundation/storage/cf_allocator.h"
#include "foundation/storage/cf_stream.h"

namespace ORV::Storage {

class StorageNode : public std::enable_shared_from_this<StorageNode> {
 public:
  // The root storage over the allocator's root element: an empty table, nothing read. The
  // root element takes `mode`; its transacted bit decides the file's behaviour.
  static std::shared_ptr<StorageNode> MakeRoot(std::shared_ptr<StorageAllocator> allocator, uint32_t mode);

  StorageNode(std::shared_ptr<StorageAllocator> allocator, std::shared_ptr<StorageNode> parent,
              std::shared_ptr<Element> self);
  StorageNode(const StorageNode&) = delete;
  StorageNode& operator=(const StorageNode&) = delete;

  StorageAllocator& Allocator() const { return *allocator_; }
  const std::shared_ptr<StorageAllocator>& AllocatorRef() const { return allocator_; }
  const std::shared_ptr<Element>& Self() const { return self_; }
  const std::shared_ptr<StorageNode>& Parent() const { return parent_; }
  bool IsRoot() const { return !parent_; }
  // The element was destroyed while this node was open.
  bool Reverted() const { return self_->removed; }
  const std::vector<std::shared_ptr<Element>>& Elements() const { return elements_; }
  bool TableChanged() const { return tableChanged_; }
  void MarkTableChanged() { tableChanged_ = true; }

  // The first element of that name; type 0 takes either type, in table order.
  std::shared_ptr<Element> Find(std::u16string_view name, uint32_t type) const;
  // Appends a new element. A table holds at most 1024 elements: the next one throws XORV
  // 0xA0048210 naming the file and the table.
  std::shared_ptr<Element> Add(const ElementName& name, uint32_t type, uint32_t mode);
  // The node of a child storage: the open one, or a new one with an empty table (fresh) or
  // with the table read from the child's chain.
  HRESULT OpenChild(const std::shared_ptr<Element>& child, bool fresh, std::shared_ptr<StorageNode>& out);
  // Destroys the first element of that name, of either type; a storage's children go first,
  // depth first.
  HRESULT Destroy(std::u16string_view name);
  HRESULT DestroyElement(const std::shared_ptr<Element>& e);
  HRESULT Rename(std::u16string_view oldName, const ElementName& newName);
  // Writes the table when it changed; the root then commits the map and header, a
  // sub-storage marks its parent's table changed.
  HRESULT Commit(uint32_t flags);

  // The element's record is written: copies made since now protect what it holds.
  static void MarkCommitted(Element& e);

 private:
  HRESULT Load();
  HRESULT WriteTable();
  void Grow();
  // Clusters of the chains that the path from the root to this node already accounts for.
  std::vector<bool> ClaimedClusters() const;
  bool CheckChain(const ElementRecord& r, std::vector<bool>& claimed) const;

  std::shared_ptr<StorageAllocator> allocator_;
  std::shared_ptr<StorageNode> parent_;
  std::shared_ptr<Element> self_;
  std::vector<std::shared_ptr<Element>> elements_;
  uint32_t capacity_ = 0;
  bool tableChanged_ = false;
  ElementStream table_;
};

}  // namespace ORV::Storage
