/*
 * Parses an image in a fixed order: header, cluster map, the two lists, then the elements
 * recursively from the root record. Each step relies on values the earlier ones have checked,
 * above all the cluster size and the entry count. The steps share one table of claimed clusters,
 * so a cluster used by two owners is caught whichever step meets it second. A defect is thrown as
 * a string from any depth, and the public entry point turns it into its return value.
 */
#pragma once
// A reader of compound-file images for tests, written independently of the module's code from
// the file layout: it takes the header copy that the selector names, loads that copy's cluster
// map from its run of clusters and walks the element tree, checking every link on the way.
// It reports the first defect it finds, or the tree of storages and streams with their bytes.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace storage_test {

struct ImageNode {
  bool storage = false;
  std::vector<uint8_t> bytes;                    // a stream's content
  std::map<std::u16string, ImageNode> children;  // a storage's elements, by Key()
  uint8_t classId[16] = {};

  // Comparing the maps recurses into the children, so comparing two roots compares whole trees.
  // Where the clusters lie in the file plays no part.
  bool operator==(const ImageNode& o) const {
    return storage == o.storage && bytes == o.bytes && children == o.children &&
           std::memcmp(classId, o.classId, 16) == 0;
  }
};

struct ImageInfo {
  uint32_t selector = 0;
  uint32_t shift = 0;
  uint32_t mapStart = 0;
  // Counts map entries, not clusters of the map: with 1024-byte clusters, 256 entries occupy two
  // clusters.
  uint32_t mapCount = 0;
  uint32_t freeCount = 0;         // entries on the free list
  uint32_t freedSinceCommit = 0;  // entries on the freed-since-commit list
};

// A stream and a storage may share a name: children are keyed by type and name.
inline std::u16string Key(bool storage, const std::u16string& name) { return (storage ? u"D:" : u"S:") + name; }

class ImageReader {
 public:
  // Keeps a reference only, so the vector must outlive the reader and stay unchanged during a
  // read.
  explicit ImageReader(const std::vector<uint8_t>& file) : f_(file) {}

  // "" when the copy the selector names is intact; otherwise what is wrong.
  std::string Read(ImageNode& root, ImageInfo* info = nullptr) {
    // Clears what a reused node held before. After a defect the node may contain the part of the
    // tree read so far.
    root = ImageNode{};
    try {
      ReadHeader();
      LoadMap();
      CheckLists();
      ReadElement(rootRecord_, root, 0);
      // Reached only when the whole image passed, so a defect leaves the caller's info as it was.
      if (info) {
        info->selector = selector_;
        info->shift = shift_;
        info->mapStart = mapStart_;
        info->mapCount = count_;
        info->freeCount = freeCount_;
        info->freedSinceCommit = freedCount_;
      }
      return "";
    } catch (const std::string& defect) {
      return defect;
    }
  }

 private:
  // A next of 0 ends a chain or list. The top bit of previous marks a free cluster, and the lower
  // 31 bits are the back link.
  struct Entry {
    int32_t next;
    uint32_t previous;
  };
  // The decoded form of a 160-byte record. In end, the top bit means that the end position lies
  // just behind the named cluster's last byte.
  struct Record {
    std::u16string name;
    int64_t start, size;
    uint32_t first, end, type;
    uint8_t classId[16];
  };

  // The top byte is widened to unsigned before the shift, so a value of 0x80 or more does not
  // shift into the sign bit of an int.
  static uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
  static uint64_t U64(const uint8_t* p) { return U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32); }
  [[noreturn]] static void Fail(const std::string& what) { throw what; }

  const uint8_t* Bytes(uint64_t offset, uint64_t n) const {
    // Subtracting after the first test cannot wrap, whereas offset + n could overflow and let a
    // bad range through.
    if (offset > f_.size() || n > f_.size() - offset) Fail("read beyond the end of the file");
    return f_.data() + offset;
  }
  uint64_t ClusterOffset(uint32_t c) const {
    if (c < 2 || c >= count_) Fail("cluster number out of range: " + std::to_string(c));
    // Clusters are numbered from 2, which lies right behind the 0x200-byte header. With shift 10,
    // cluster 5 starts at 512 + 3 * 1024 = 3584.
    return 0x200 + (static_cast<uint64_t>(c - 2) << shift_);
  }

  void ReadHeader() {
    // 0x1F8 is 0xB8 + 2 * 160, the end of the second root record, so later header reads need no
    // bounds check.
    const uint8_t* h = Bytes(0, 0x1F8);
    const char16_t sig[] = u"Orvendaltrics Compound File";
    for (int i = 0; i < 64; ++i) {
      const uint16_t want = i < 27 ? static_cast<uint16_t>(sig[i]) : 0;
      if ((h[2 * i] | (h[2 * i + 1] << 8)) != want) Fail("bad signature");
    }
    if (U32(h + 0x80) != 29 || U32(h + 0x84) != 0x200 || U32(h + 0x88) != 0x20000 || U64(h + 0x8C) != 0x7FFFFFFF)
      Fail("bad version or fixed values");
    selector_ = U32(h + 0x94);
    // Only the low bit picks the copy. The two copies' fields lie side by side: counts at 0x9C and
    // 0xA0, root records at 0xB8 and 0x158.
    const uint32_t x = selector_ & 1;
    shift_ = U32(h + 0x98);
    if (shift_ < 7 || shift_ > 24) Fail("bad cluster shift");
    step_ = (1u << shift_) / 8;
    count_ = U32(h + 0x9C + 4 * x);
    // The count is stored a second time negated: 4096 must be paired with -4096.
    if (static_cast<int32_t>(U32(h + 0xA4 + 4 * x)) != -static_cast<int64_t>(count_)) Fail("count check fails");
    // The map fills whole clusters, so the count is a multiple of the entries per cluster. The
    // upper limit also bounds the memory taken for the map.
    if (count_ < step_ || count_ % step_ != 0 || count_ > (1u << 26)) Fail("bad map count");
    mapStart_ = U32(h + 0xAC + 4 * x);
    if (mapStart_ < 2 || mapStart_ >= count_) Fail("bad map start");
    rootRecord_ = ParseRecord(h + 0xB8 + 160 * x);
    if (rootRecord_.name != u"ORVRootStorage" || rootRecord_.type != 1) Fail("bad root element");
  }

  void LoadMap() {
    map_.resize(count_);
    const uint32_t need = count_ / step_;
    for (uint32_t i = 0; i < need; ++i) {
      const uint8_t* p = Bytes(ClusterOffset(mapStart_ + i), uint64_t(step_) * 8);
      for (uint32_t k = 0; k < step_; ++k)
        map_[uint64_t(i) * step_ + k] = Entry{static_cast<int32_t>(U32(p + 8 * k)), U32(p + 8 * k + 4)};
    }
    // Can be checked only after the whole map is loaded, since the entries describing the run are
    // inside the map itself.
    claimed_.assign(count_, false);
    // The map's own run is an allocated chain of consecutive clusters.
    for (uint32_t i = 0; i < need; ++i) {
      const uint32_t c = mapStart_ + i;
      const Entry& e = map_[c];
      if (e.previous != (i == 0 ? 0 : c - 1)) Fail("map run: bad previous link");
      if (e.next != (i + 1 < need ? static_cast<int32_t>(c + 1) : 0)) Fail("map run: bad next link");
      claimed_[c] = true;
    }
  }

  void CheckLists() {
    // Entries 0 and 1 are list heads, not clusters: 0 leads the free list and carries the free
    // bit, 1 leads the clusters freed since the commit and does not.
    if ((map_[0].previous & 0x80000000u) == 0 || (map_[1].previous & 0x80000000u) != 0) Fail("bad list heads");
    for (int list = 0; list < 2; ++list) {
      const uint32_t bit = list == 0 ? 0x80000000u : 0;
      uint32_t prev = static_cast<uint32_t>(list);
      uint32_t n = 0;
      for (int32_t c = map_[list].next; c != 0; c = map_[c].next) {
        if (c < 2 || static_cast<uint32_t>(c) >= count_) Fail("list link out of range");
        const Entry& e = map_[c];
        if ((e.previous & 0x80000000u) != bit) Fail("list entry with a wrong free bit");
        // The free list's first entry points back at entry 0, the freed list's at entry 1.
        if ((e.previous & 0x7FFFFFFFu) != prev) Fail("list entry with a wrong previous link");
        // Also stops a list that loops, because the second visit finds the cluster claimed.
        if (claimed_[c]) Fail("cluster on a list twice, or listed and allocated");
        claimed_[c] = true;
        prev = static_cast<uint32_t>(c);
        if (++n > count_) Fail("list does not end");
      }
      (list == 0 ? freeCount_ : freedCount_) = n;
    }
    // Every entry marked free is on the free list.
    uint32_t marked = 0;
    for (uint32_t k = 2; k < count_; ++k)
      if (map_[k].previous & 0x80000000u) ++marked;
    // Each listed free entry was seen once and with its bit set, so equal counts prove that no
    // marked entry is off the list.
    if (marked != freeCount_) Fail("free entries missing from the free list");
  }

  Record ParseRecord(const uint8_t* p) const {
    Record r{};
    // 32 means that no terminator was found; a name has at most 31 units.
    int units = 32;
    for (int i = 0; i < 32; ++i) {
      if ((p[2 * i] | (p[2 * i + 1] << 8)) == 0) {
        units = i;
        break;
      }
    }
    if (units == 32) Fail("name without terminator");
    for (int i = 0; i < units; ++i) r.name.push_back(static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
    r.start = static_cast<int64_t>(U64(p + 64));
    r.first = U32(p + 72);
    r.size = static_cast<int64_t>(U64(p + 80));
    r.end = U32(p + 88);
    std::memcpy(r.classId, p + 120, 16);
    r.type = U32(p + 140);
    if (r.start != 0 || r.size < 0 || (r.type != 1 && r.type != 2)) Fail("bad element record");
    if (U32(p + 76) || U32(p + 92) || U32(p + 136)) Fail("reserved record field not zero");
    for (int i = 144; i < 160; ++i)
      if (p[i]) Fail("reserved record field not zero");
    return r;
  }

  std::vector<uint8_t> ReadChain(const Record& r) {
    std::vector<uint8_t> out;
    if (r.first == 0) {
      if (r.size != 0 || r.end != 0) Fail("element without clusters has a size");
      return out;
    }
    const uint32_t cs = 1u << shift_;
    const bool atEnd = (r.end & 0x80000000u) != 0;
    const uint32_t endCluster = r.end & 0x7FFFFFFFu;
    if (atEnd && (r.size == 0 || r.size % cs != 0)) Fail("end mark on a position inside a cluster");
    // Finds which cluster of the chain must be the end cluster. With 1024-byte clusters, size 2048
    // gives index 1 with the end mark, and index 2 without it: the start of a third cluster.
    const uint64_t endIndex = atEnd ? uint64_t(r.size) / cs - 1 : uint64_t(r.size) / cs;
    // The cap of 256 MB keeps a corrupt size from demanding a huge allocation before the chain is
    // checked.
    out.reserve(static_cast<size_t>(std::min<int64_t>(r.size, int64_t(1) << 28)));
    uint32_t c = r.first;
    if (c < 2 || c >= count_ || map_[c].previous != 0) Fail("bad first cluster");
    bool endSeen = false;
    for (uint64_t index = 0;; ++index) {
      if (c < 2 || c >= count_) Fail("chain link out of range");
      // Clusters are claimed while walking, so a chain that loops fails here and the loop ends.
      if (claimed_[c]) Fail("cluster " + std::to_string(c) + " in two places");
      claimed_[c] = true;
      if (index == endIndex) {
        if (c != endCluster) Fail("end cluster does not match the chain");
        endSeen = true;
      }
      // Clusters beyond the size are still walked and claimed, but not copied. For size 1500 and
      // 1024-byte clusters, the copies are 1024 and 476 bytes.
      if (int64_t(out.size()) < r.size) {
        const uint64_t n = std::min<uint64_t>(cs, uint64_t(r.size) - out.size());
        const uint8_t* p = Bytes(ClusterOffset(c), n);
        out.insert(out.end(), p, p + n);
      }
      const int32_t next = map_[c].next;
      if (next == 0) break;
      if (next < 2 || static_cast<uint32_t>(next) >= count_) Fail("chain link out of range");
      if (map_[next].previous != c) Fail("chain: previous link does not match");
      c = static_cast<uint32_t>(next);
    }
    // Fails if the chain stopped before the expected end cluster or delivered too few bytes.
    if (!endSeen || int64_t(out.size()) != r.size) Fail("chain shorter than the element");
    return out;
  }

  void ReadElement(const Record& r, ImageNode& node, int depth) {
    if (depth > 64) Fail("storages nested too deep");
    std::vector<uint8_t> bytes = ReadChain(r);
    std::memcpy(node.classId, r.classId, 16);
    if (r.type == 2) {
      node.storage = false;
      node.bytes = std::move(bytes);
      return;
    }
    // A storage's own bytes are a table: the child count, its negation, then 160 bytes per child,
    // so three children take 488 bytes. A storage without bytes has no children.
    node.storage = true;
    if (bytes.empty()) return;
    if (bytes.size() < 8) Fail("table shorter than its header");
    const int32_t n = static_cast<int32_t>(U32(bytes.data()));
    if (static_cast<int32_t>(U32(bytes.data() + 4)) != -int64_t(n) || n < 0 || n > 1024) Fail("bad table count");
    if (bytes.size() != 8 + 160 * size_t(n)) Fail("table size does not match its count");
    for (int32_t i = 0; i < n; ++i) {
      Record child = ParseRecord(bytes.data() + 8 + 160 * size_t(i));
      const std::u16string key = Key(child.type == 1, child.name);
      // Must come before the indexing below, which would create the node and merge two children
      // into one.
      if (node.children.count(key)) Fail("two elements of one name and type");
      ReadElement(child, node.children[key], depth + 1);
    }
  }

  const std::vector<uint8_t>& f_;
  uint32_t selector_ = 0, shift_ = 0, step_ = 0, count_ = 0, mapStart_ = 0;
  uint32_t freeCount_ = 0, freedCount_ = 0;
  Record rootRecord_{};
  std::vector<Entry> map_;
  // One flag per cluster, set by the map's run, the lists and the element chains.
  std::vector<bool> claimed_;
};

}  // namespace storage_test
