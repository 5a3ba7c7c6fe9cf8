/*
 * Builds a compound file in memory and gives tests direct access to its allocator, nodes and
 * streams. CoreFile keeps a share of the byte buffer that the allocator's store writes to, so a
 * test can inspect the file image while the file is in use. Streams and nodes made through it work
 * on that one allocator, and its map links show which clusters an element holds or has released.
 */
#pragma once
// A compound file over an in-memory store, driven below the COM objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/storage/cf_allocator.h"
#include "foundation/storage/cf_node.h"
#include "foundation/storage/cf_stream.h"
#include "tests/foundation/storage/cf_reader.h"
#include "tests/foundation/storage/memory_store.h"

namespace storage_test {

using namespace ORV::Storage;

struct CoreFile {
  std::shared_ptr<MemoryBytes> bytes = std::make_shared<MemoryBytes>();
  std::shared_ptr<StorageAllocator> alloc;
  std::shared_ptr<StorageNode> root;

  explicit CoreFile(uint32_t shift = kScratchShift, uint32_t mode = kScratchMode, uint32_t maxEntries = 0x7FFFFFFF) {
    alloc = std::make_shared<StorageAllocator>(std::make_unique<MemoryStore>(bytes), shift, maxEntries);
    root = StorageNode::MakeRoot(alloc, mode);
  }
  uint32_t ClusterSize() const { return alloc->ClusterSize(); }

  ElementStream NewStream(const std::shared_ptr<StorageNode>& node, const char16_t* name) {
    return ElementStream(alloc.get(), node->Add(name, kTypeStream, 0), node);
  }
  ElementStream Open(const std::shared_ptr<StorageNode>& node, const char16_t* name) {
    auto e = node->Find(name, kTypeStream);
    EXPECT_TRUE(e) << "no stream of that name";
    return ElementStream(alloc.get(), e, node);
  }
  std::shared_ptr<StorageNode> NewStorage(const std::shared_ptr<StorageNode>& node, const char16_t* name) {
    std::shared_ptr<StorageNode> child;
    // True goes with an element just added; tests pass false to open one whose table is already
    // stored.
    EXPECT_EQ(node->OpenChild(node->Add(name, kTypeStorage, 0), true, child), S_OK);
    return child;
  }

  // The clusters of an element's chain, in order.
  std::vector<uint32_t> Chain(const Element& e) const {
    std::vector<uint32_t> out;
    for (uint32_t c = e.firstCluster; c != 0; c = alloc->NextOf(c)) out.push_back(c);
    return out;
  }
  // The entries of the free list or (list 1) of the freed-since-commit list, in order.
  std::vector<uint32_t> List(int list) const {
    std::vector<uint32_t> out;
    // Entries 0 and 1 are list heads, not clusters, so a link of 0 can end the walk.
    for (int32_t c = alloc->Entry(list).next; c != 0; c = alloc->Entry(c).next) out.push_back(c);
    return out;
  }
};

inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  // Adding 1 keeps seed 0 from giving the state 0, which the xorshift steps could not leave.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return v;
}

inline void WriteAll(ElementStream& s, const std::vector<uint8_t>& data) {
  ULONG written = 0;
  // A failed ASSERT leaves this helper, not the calling test.
  ASSERT_EQ(s.Write(data.data(), static_cast<ULONG>(data.size()), &written), S_OK);
  ASSERT_EQ(written, data.size());
}

inline std::vector<uint8_t> ReadAll(ElementStream& s) {
  EXPECT_EQ(s.Seek(0, 0, nullptr), S_OK);
  std::vector<uint8_t> out(static_cast<size_t>(s.GetElement()->size));
  ULONG read = 0;
  EXPECT_EQ(s.Read(out.data(), static_cast<ULONG>(out.size()), &read), S_OK);
  // A short read shows up as a shorter result, not as trailing zeros.
  out.resize(read);
  return out;
}

}  // namespace storage_test
