#include "foundation/storage/cf_stream.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "foundation/storage/cf_node.h"

namespace ORV::Storage {

ElementStream::ElementStream(StorageAllocator* allocator, std::shared_ptr<Element> element,
                             std::shared_ptr<StorageNode> parent)
    : allocator_(allocator), element_(std::move(element)), parent_(std::move(parent)) {
  cursor_ = element_->Start();
  layout_ = element_->layout;
}

void ElementStream::EndMoved() {
  element_->changed = true;
  if (parent_) parent_->MarkTableChanged();
}

ChainCursor ElementStream::Locate(int64_t position) const {
  const Element& e = *element_;
  if (position >= e.size) return e.End();
  if (position <= 0) return e.Start();
  uint32_t c = e.firstCluster;
  for (int64_t i = position >> allocator_->Shift(); i > 0; --i) {
    c = allocator_->NextOf(c);
    if (c == 0) StorageAllocator::Corrupt();
  }
  return ChainCursor{position, c};
}

void ElementStream::Resync() {
  if (layout_ == element_->layout) return;
  // Another cursor freed or replaced clusters, or gave the element its first cluster: find
  // this position again. A position beyond a shrunken end moves to the end.
  cursor_ = Locate(cursor_.position);
  layout_ = element_->layout;
}

HRESULT ElementStream::EnsureFirstCluster() {
  Element& e = *element_;
  if (e.firstCluster != 0) return S_OK;
  const uint32_t c = allocator_->TakeFreeHead();
  if (c == 0) return STG_E_INSUFFICIENTMEMORY;
  e.firstCluster = c;
  e.startPosition = 0;
  e.SetEnd(e.Start());
  e.committedEnd = 0;
  e.changed = true;
  ++e.layout;
  cursor_ = e.Start();
  layout_ = e.layout;
  return S_OK;
}

HRESULT ElementStream::Read(void* buffer, ULONG count, ULONG* read) {
  if (read) *read = 0;
  if (element_->removed) return STG_E_REVERTED;
  Resync();
  const Element& e = *element_;
  if (cursor_.Cluster() == 0) {
    if (cursor_.position != 0) return E_FAIL;
    cursor_ = e.Start();
  }
  const int64_t left = e.size - cursor_.position;
  const ULONG n = left <= 0 ? 0 : static_cast<ULONG>(std::min<int64_t>(count, left));
  size_t done = 0;
  HRESULT hr = S_OK;
  while (done < n) {
    ULONG piece = n - static_cast<ULONG>(done);
    hr = allocator_->ReadThroughCursor(cursor_, static_cast<uint8_t*>(buffer), done, piece);
    if (piece == 0 || hr != S_OK) break;
  }
  if (read) *read = static_cast<ULONG>(done);
  return hr;
}

HRESULT ElementStream::CopyOnWrite() {
  Element& e = *element_;
  StorageAllocator& a = *allocator_;
  const uint32_t c = cursor_.AtEnd() ? a.NextOf(cursor_.Cluster()) : cursor_.Cluster();
  if (c == 0 || e.IsCopied(c)) return S_OK;
  const int64_t clusterStart = cursor_.AtEnd() ? cursor_.position : cursor_.position - (cursor_.position & a.InClusterMask());
  const int64_t keep = std::min<int64_t>(a.ClusterSize(), e.size - clusterStart);
  // A cluster that holds no byte of the element was added after the last commit.
  if (keep <= 0) return S_OK;

  std::vector<uint8_t> saved(static_cast<size_t>(keep));
  ChainCursor from{clusterStart, c};
  for (size_t done = 0; done < saved.size();) {
    ULONG piece = static_cast<ULONG>(saved.size() - done);
    const HRESULT hr = a.ReadThroughCursor(from, saved.data(), done, piece);
    if (FAILED(hr)) return hr;
    if (piece == 0) return E_FAIL;
  }

  const uint32_t r = a.TakeFreeHead();
  if (r == 0) return STG_E_INSUFFICIENTMEMORY;
  const bool wasFirst = e.firstCluster == c;
  const bool wasEnd = (e.endCluster & kClusterMask) == c;
  a.ReplaceInChain(c, r);
  if (wasFirst) e.firstCluster = r;
  if (wasEnd) e.endCluster = r | (e.endCluster & kAtEndBit);
  a.AppendFreedSinceCommit(c);
  e.AddCopied(r);
  ++e.layout;
  cursor_ = ChainCursor{cursor_.position, r};
  layout_ = e.layout;
  // The element's record now names another cluster: the parent's table must be written at
  // the next commit, or a reopened storage would read the freed cluster.
  if (wasFirst || wasEnd) EndMoved();

  ChainCursor to{clusterStart, r};
  for (size_t done = 0; done < saved.size();) {
    ULONG piece = static_cast<ULONG>(saved.size() - done);
    const HRESULT hr = a.WriteThroughCursor(to, saved.data(), done, piece);
    if (FAILED(hr)) return hr;
    if (piece == 0) return E_FAIL;
  }
  return S_OK;
}

HRESULT ElementStream::Write(const void* buffer, ULONG count, ULONG* written) {
  if (written) *written = 0;
  if (count == 0) return S_OK;
  if (element_->removed) return STG_E_REVERTED;
  Resync();
  HRESULT hr = EnsureFirstCluster();
  if (FAILED(hr)) return hr;
  Element& e = *element_;
  if (cursor_.Cluster() == 0) cursor_ = e.Start();
  const bool transacted = allocator_->Transacted();
  size_t done = 0;
  while (done < count) {
    if (transacted && cursor_.position < e.committedEnd) {
      hr = CopyOnWrite();
      if (FAILED(hr)) break;
    }
    ULONG piece = count - static_cast<ULONG>(done);
    hr = allocator_->WriteThroughCursor(cursor_, static_cast<const uint8_t*>(buffer), done, piece);
    if (FAILED(hr) || piece == 0) break;
  }
  if (done > 0 && cursor_.position > e.size) {
    e.SetEnd(cursor_);
    EndMoved();
  }
  if (written) *written = static_cast<ULONG>(done);
  return hr;
}

HRESULT ElementStream::Seek(int64_t offset, DWORD origin, uint64_t* newPosition) {
  if (element_->removed) return STG_E_REVERTED;
  Resync();
  Element& e = *element_;
  const int64_t oldSize = e.size;
  ChainCursor end = e.End();
  HRESULT hr = S_OK;
  auto move = [&](int64_t delta) {
    hr = EnsureFirstCluster();
    if (FAILED(hr)) return;
    if (cursor_.Cluster() == 0) cursor_ = e.Start();
    end = e.End();
    hr = allocator_->MoveCursor(cursor_, e.Start(), end, delta);
  };
  switch (origin) {
    case 0:  // STREAM_SEEK_SET
      if (offset == 0) {
        cursor_ = e.Start();
      } else {
        int64_t delta = 0;
        if (__builtin_sub_overflow(offset, cursor_.position, &delta)) {
          hr = STG_E_INVALIDPOINTER;
          break;
        }
        move(delta);
      }
      break;
    case 1:  // STREAM_SEEK_CUR
      if (offset != 0) move(offset);
      break;
    case 2: {  // STREAM_SEEK_END
      hr = EnsureFirstCluster();
      if (FAILED(hr)) break;
      if (offset == 0) {
        cursor_ = e.End();
      } else {
        int64_t delta = 0;
        if (__builtin_add_overflow(offset, e.size - cursor_.position, &delta)) {
          hr = STG_E_INVALIDPOINTER;
          break;
        }
        move(delta);
      }
      break;
    }
    default:
      hr = STG_E_INVALIDFUNCTION;
      break;
  }
  // A seek past the end extends the element and allocates its clusters.
  if (end.position > oldSize) {
    e.SetEnd(end);
    EndMoved();
  }
  if (newPosition) *newPosition = static_cast<uint64_t>(cursor_.position);
  return hr;
}

HRESULT ElementStream::SetSize(uint64_t size) {
  if (element_->removed) return STG_E_REVERTED;
  if (size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return STG_E_INVALIDFUNCTION;
  Resync();
  HRESULT hr = EnsureFirstCluster();
  if (FAILED(hr)) return hr;
  Element& e = *element_;
  const int64_t newSize = static_cast<int64_t>(size);
  const int64_t oldSize = e.size;
  if (newSize == oldSize) return S_OK;
  ChainCursor end = e.End();
  hr = allocator_->ResizeChain(newSize - oldSize, end);
  if (cursor_.position > end.position) cursor_ = end;
  if (!(end == e.End())) {
    if (end.position == 0) {
      // The whole chain goes: the next write starts a new one.
      allocator_->FreeCluster(e.firstCluster);
      e.firstCluster = 0;
      e.SetEnd(e.Start());
      e.committedEnd = 0;
      cursor_ = e.Start();
    } else {
      e.SetEnd(end);
    }
    if (end.position < oldSize) {
      // Clusters were freed: other cursors must find their place again, and so must this
      // one when it stood at the new end in the following cluster's form.
      ++e.layout;
      cursor_ = Locate(cursor_.position);
      layout_ = e.layout;
    }
    EndMoved();
  }
  return hr;
}

}  // namespace ORV::Storage
