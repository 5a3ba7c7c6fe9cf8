/*
 * Keeps the children of one open storage as a table in memory, reads that table from the storage's
 * own chain and writes it back whole on commit. Loading checks the chain of each record against
 * the cluster map and against clusters already claimed elsewhere. Changes to the table set a flag;
 * committing a sub-storage writes its table and flags the parent's, so a change deep in the tree
 * reaches the file header after commits from the innermost storage up to the root. A node holds
 * its parent strongly, while an element refers to its node weakly.
 */
#include "foundation/storage/cf_node.h"

#include <algorithm>
#include <string>

#include "foundation/orvstring.h"
#include "foundation/xorv.h"

namespace ORV::Storage {

std::shared_ptr<StorageNode> StorageNode::MakeRoot(std::shared_ptr<StorageAllocator> allocator, uint32_t mode) {
  // Taken before the allocator is moved into the node below.
  std::shared_ptr<Element> root = allocator->Root();
  root->mode = mode;
  root->changed = true;
  auto node = std::make_shared<StorageNode>(std::move(allocator), nullptr, root);
  root->node = node;
  return node;
}

// table_ is declared last in the class, so allocator_ and self_ are already set when it is built
// from them; the parameters have been moved from by then.
StorageNode::StorageNode(std::shared_ptr<StorageAllocator> allocator, std::shared_ptr<StorageNode> parent,
                         std::shared_ptr<Element> self)
    : allocator_(std::move(allocator)),
      parent_(std::move(parent)),
      self_(std::move(self)),
      table_(allocator_.get(), self_, nullptr) {}

std::shared_ptr<Element> StorageNode::Find(std::u16string_view name, uint32_t type) const {
  for (const auto& e : elements_)
    if ((type == 0 || e->type == type) && NamesMatch(e->name, name)) return e;
  return nullptr;
}

void StorageNode::Grow() {
  // Capacity rises by four: 1020 becomes 1024, and the next request, 1028, throws before the table
  // or capacity_ is touched.
  const uint32_t capacity = capacity_ + 4;
  if (capacity > kMaxTableEntries) {
    std::wstring text = L"ElementTable::Resize : too many entries (" + std::to_wstring(capacity) + L")";
    std::wstring file;
    if (allocator_->Store().Name(file)) text += L" in file " + file + L" | " + DecodeName(self_->name);
    throw XORV(ORV::String::StringFromWString(text), ORV::XORV_E_OWNTEXT);
  }
  elements_.reserve(capacity);
  capacity_ = capacity;
}

// Duplicate names are not checked here; Find returns the earliest match. Growing comes first, so a
// full table throws without adding anything.
std::shared_ptr<Element> StorageNode::Add(const ElementName& name, uint32_t type, uint32_t mode) {
  if (elements_.size() >= capacity_) Grow();
  auto e = Element::Make(name, type, mode);
  elements_.push_back(e);
  tableChanged_ = true;
  return e;
}

HRESULT StorageNode::OpenChild(const std::shared_ptr<Element>& child, bool fresh, std::shared_ptr<StorageNode>& out) {
  out.reset();
  if (!child || child->type != kTypeStorage || child->removed) return E_INVALIDARG;
  // An open node is shared even when `fresh` is set, so its table is kept and not emptied.
  if (auto open = child->node.lock()) {
    out = std::move(open);
    return S_OK;
  }
  auto node = std::make_shared<StorageNode>(allocator_, shared_from_this(), child);
  if (!fresh) {
    const HRESULT hr = node->Load();
    if (FAILED(hr)) return hr;
  }
  // Registered after a successful load, so a later open cannot pick up a node whose table failed
  // to read.
  child->node = node;
  out = std::move(node);
  return S_OK;
}

// Marks both map copies, the root's own chain and the chains listed in the tables of the
// ancestors. This node's children are left out because CheckChain claims them one by one during
// the load.
std::vector<bool> StorageNode::ClaimedClusters() const {
  const StorageAllocator& a = *allocator_;
  std::vector<bool> claimed(a.Count(), false);
  auto mark = [&](uint32_t first) {
    for (uint32_t c = first; c != 0; c = a.NextOf(c)) {
      if (c >= claimed.size()) StorageAllocator::Corrupt();
      // Stopping at a marked cluster also ends the walk of a chain that loops back on itself.
      if (claimed[c]) break;
      claimed[c] = true;
    }
  };
  for (uint32_t start : a.Header().mapStart)
    if (start != 0) mark(start);
  for (const StorageNode* n = this; n; n = n->parent_.get()) {
    if (n->IsRoot()) mark(n->self_->firstCluster);
    if (n != this)
      for (const auto& e : n->elements_) mark(e->firstCluster);
  }
  return claimed;
}

// Claims clusters as it walks. Since Load passes the same `claimed` for all records, a cluster
// shared by two children fails at the second one.
bool StorageNode::CheckChain(const ElementRecord& r, std::vector<bool>& claimed) const {
  const StorageAllocator& a = *allocator_;
  const uint32_t count = a.Count();
  if ((r.endCluster & kClusterMask) >= count) return false;
  if (r.firstCluster == 0) return r.size == 0 && r.endCluster == 0;
  const uint32_t first = r.firstCluster;
  if (first < kFirstCluster || first >= count || a.IsFree(first) || a.Entry(first).previous != 0) return false;
  // Index in the chain of the cluster that the end cursor names.
  uint64_t endIndex = 0;
  if ((r.endCluster & kAtEndBit) != 0) {
    // With 1024-byte clusters, size 2048 with the at-end bit names the end of chain index 1;
    // without the bit it names index 2, whose first byte comes next. The at-end form therefore
    // needs a non-zero multiple of the cluster size.
    if (r.size == 0 || (r.size & a.InClusterMask()) != 0) return false;
    endIndex = (static_cast<uint64_t>(r.size) >> a.Shift()) - 1;
  } else {
    endIndex = static_cast<uint64_t>(r.size) >> a.Shift();
  }
  bool endFound = false;
  uint32_t c = first;
  for (uint64_t index = 0;; ++index) {
    if (claimed[c]) return false;
    claimed[c] = true;
    // The chain may run on past the end cluster, and those clusters are claimed too. A chain too
    // short to reach endIndex leaves endFound false.
    if (index == endIndex) endFound = c == (r.endCluster & kClusterMask);
    const int32_t next = a.Entry(c).next;
    if (next == 0) break;
    // The comparison is signed, so a negative link is refused along with 1.
    if (next < static_cast<int32_t>(kFirstCluster) || static_cast<uint32_t>(next) >= count) return false;
    const uint32_t n = static_cast<uint32_t>(next);
    if (a.IsFree(n) || a.Entry(n).previous != c) return false;
    c = n;
  }
  return endFound;
}

HRESULT StorageNode::Load() {
  elements_.clear();
  capacity_ = 4;
  const int64_t size = self_->size;
  // A storage that never wrote its table has none: it is empty.
  if (size == 0) return S_OK;
  if (size < kTableHeaderSize) return STG_E_DOCFILECORRUPT;
  HRESULT hr = table_.Seek(0, 0, nullptr);
  if (FAILED(hr)) return hr;
  uint8_t head[kTableHeaderSize];
  ULONG got = 0;
  hr = table_.Read(head, sizeof head, &got);
  if (FAILED(hr)) return hr;
  if (got != sizeof head) return E_FAIL;
  const int32_t count = static_cast<int32_t>(GetU32(head));
  const int32_t negated = static_cast<int32_t>(GetU32(head + 4));
  // Summed in 64 bits so that extreme counts cannot overflow.
  if (static_cast<int64_t>(count) + negated != 0) return STG_E_DOCFILECORRUPT;
  // The unsigned cast turns a negative count into a huge one, so this test refuses it as well.
  if (static_cast<uint32_t>(count) > kMaxTableEntries) return STG_E_INSUFFICIENTMEMORY;
  // The records must all lie within the stream before anything is allocated for them.
  if (kTableHeaderSize + static_cast<int64_t>(kRecordSize) * count > size) return STG_E_DOCFILECORRUPT;

  std::vector<bool> claimed = ClaimedClusters();
  capacity_ = std::max<uint32_t>(static_cast<uint32_t>(count), 4);
  elements_.reserve(capacity_);
  uint8_t bytes[kRecordSize];
  for (int32_t i = 0; i < count; ++i) {
    hr = table_.Read(bytes, sizeof bytes, &got);
    if (FAILED(hr)) {
      elements_.clear();
      return hr;
    }
    if (got != sizeof bytes) {
      elements_.clear();
      return E_FAIL;
    }
    auto e = std::make_shared<Element>();
    ElementRecord& record = *e;
    if (!DecodeRecord(bytes, record) || !CheckChain(record, claimed)) {
      elements_.clear();
      return STG_E_DOCFILECORRUPT;
    }
    e->mode = 0;
    // What was read is committed state, so a transacted write below this end must copy the cluster
    // first.
    e->committedEnd = e->size;
    e->changed = false;
    elements_.push_back(std::move(e));
  }
  return S_OK;
}

HRESULT StorageNode::Destroy(std::u16string_view name) {
  std::shared_ptr<Element> e = Find(name, 0);
  if (!e) return STG_E_FILENOTFOUND;
  return DestroyElement(e);
}

HRESULT StorageNode::DestroyElement(const std::shared_ptr<Element>& element) {
  const std::shared_ptr<Element> e = element;  // the table's slot goes below
  if (std::find(elements_.begin(), elements_.end(), e) == elements_.end()) return STG_E_FILENOTFOUND;
  StorageAllocator& a = *allocator_;
  if (e->type == kTypeStorage) {
    std::shared_ptr<StorageNode> child;
    HRESULT hr = OpenChild(e, false, child);
    if (FAILED(hr)) return hr;
    // Names are copied because Destroy erases from the child's table during the loop. Duplicates
    // work out, as each call removes the first remaining match. After a failure, children already
    // destroyed stay destroyed.
    std::vector<ElementName> names;
    names.reserve(child->elements_.size());
    for (const auto& c : child->elements_) names.push_back(c->name);
    for (const auto& n : names) {
      hr = child->Destroy(n);
      if (FAILED(hr)) return hr;
    }
  }
  if (e->size != 0) {
    ChainCursor end = e->End();
    const HRESULT hr = a.ResizeChain(-e->size, end);
    if (FAILED(hr)) return hr;
  }
  // FreeCluster releases one cluster, so the content is cut to zero before the first cluster goes.
  if (e->firstCluster != 0) a.FreeCluster(e->firstCluster);
  elements_.erase(std::find(elements_.begin(), elements_.end(), e));
  e->removed = true;
  // Objects may still hold this element, so it is left empty, and the layout bump makes them
  // distrust cursors into freed clusters.
  e->firstCluster = 0;
  e->SetEnd(e->Start());
  ++e->layout;
  tableChanged_ = true;
  return S_OK;
}

HRESULT StorageNode::Rename(std::u16string_view oldName, const ElementName& newName) {
  // Matching ignores case, so renaming "data" to "Data" finds the element itself and is refused.
  if (Find(newName, 0)) return STG_E_FILEALREADYEXISTS;
  std::shared_ptr<Element> e = Find(oldName, 0);
  if (!e) return STG_E_FILENOTFOUND;
  e->name = newName.substr(0, kMaxNameUnits);
  e->changed = true;
  tableChanged_ = true;
  return S_OK;
}

void StorageNode::MarkCommitted(Element& e) {
  e.committedOnce = true;
  e.copied.clear();
  // An element committed at 5000 bytes and then cut to 1000 keeps 5000 here.
  e.committedEnd = std::max(e.committedEnd, e.size);
}

HRESULT StorageNode::WriteTable() {
  HRESULT hr = table_.SetSize(0);
  if (FAILED(hr)) return hr;
  hr = table_.Seek(0, 0, nullptr);
  if (FAILED(hr)) return hr;
  uint8_t head[kTableHeaderSize];
  const int32_t count = static_cast<int32_t>(elements_.size());
  PutU32(head, static_cast<uint32_t>(count));
  // Three children are stored as 3 and -3, the pair whose zero sum Load checks.
  PutU32(head + 4, static_cast<uint32_t>(-count));
  ULONG written = 0;
  hr = table_.Write(head, sizeof head, &written);
  if (FAILED(hr)) return hr;
  if (written != sizeof head) return E_FAIL;
  uint8_t record[kRecordSize];
  for (const auto& e : elements_) {
    EncodeRecord(*e, record);
    hr = table_.Write(record, sizeof record, &written);
    if (FAILED(hr)) return hr;
    if (written != sizeof record) return E_FAIL;
    MarkCommitted(*e);
  }
  return S_OK;
}

HRESULT StorageNode::Commit(uint32_t flags) {
  if (Reverted()) return STG_E_REVERTED;
  if (tableChanged_) {
    // The table goes first because writing it changes the chain and the size, which the root's
    // commit of map and header must then record.
    HRESULT hr = WriteTable();
    if (FAILED(hr)) return hr;
    if (IsRoot()) {
      hr = allocator_->Commit(flags);
      if (FAILED(hr)) return hr;
    } else {
      parent_->MarkTableChanged();
    }
  }
  MarkCommitted(*self_);
  // Cleared last, so a failed commit leaves the flag set and the next one writes the table again.
  tableChanged_ = false;
  return S_OK;
}

}  // namespace ORV::Storage
