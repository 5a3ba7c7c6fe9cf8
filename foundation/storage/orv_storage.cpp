#include "foundation/storage/orv_storage.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "foundation/orvstring.h"
#include "foundation/storage/orv_stream.h"
#include "foundation/xorv.h"

using namespace ORV::Storage;

namespace {

// Runs an operation at the interface: no exception leaves it. A failure is reported as
// `onFailure` whatever its cause.
template <class F>
HRESULT Fixed(HRESULT onFailure, F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    return onFailure;
  }
}

// As Fixed, but an XORV reports the error it carries (lock-bytes failures, damaged files).
template <class F>
HRESULT Carried(F&& f) noexcept {
  try {
    return f();
  } catch (const XORV& x) {
    return FAILED(x.Code()) ? x.Code() : E_FAIL;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// A caller's element name; false when it is null or longer than 31 UTF-16 units.
HRESULT Name(const OLECHAR* text, ElementName& name) {
  if (!text) return STG_E_INVALIDPOINTER;
  if (!EncodeName(text, name)) return STG_E_INVALIDNAME;
  return S_OK;
}

// The enumerator of a storage's elements: the entries from the first to the last element
// the table held when it was made. It holds a reference on the storage; elements that have
// gone from the table since are not reported.
class StatEnumerator final : public IEnumSTATSTG {
 public:
  StatEnumerator(IStorage* owner, std::shared_ptr<StorageNode> node)
      : owner_(owner), node_(std::move(node)), end_(node_->Elements().size()) {
    owner_->AddRef();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) noexcept override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) noexcept override {
    if (pceltFetched) *pceltFetched = 0;
    if (celt && !rgelt) return STG_E_INVALIDPOINTER;
    return Fixed(E_FAIL, [&] {
      std::lock_guard<std::recursive_mutex> lock(node_->Allocator().Mutex());
      ULONG fetched = 0;
      const auto& elements = node_->Elements();
      while (fetched < celt && current_ < end_ && current_ < elements.size()) {
        ElementStat(*elements[current_], &rgelt[fetched], STATFLAG_DEFAULT, true);
        ++fetched;
        ++current_;
      }
      if (pceltFetched) *pceltFetched = fetched;
      return fetched == celt ? S_OK : S_FALSE;
    });
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) noexcept override {
    std::lock_guard<std::recursive_mutex> lock(node_->Allocator().Mutex());
    const size_t available = std::min(end_, node_->Elements().size());
    const size_t left = current_ < available ? available - current_ : 0;
    const size_t n = std::min<size_t>(celt, left);
    current_ += n;
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumSTATSTG** ppenum) noexcept override {
    if (ppenum) *ppenum = nullptr;
    return E_NOTIMPL;
  }

 private:
  ~StatEnumerator() {
    node_.reset();
    owner_->Release();
  }

  std::atomic<ULONG> refs_{1};
  IStorage* owner_;
  std::shared_ptr<StorageNode> node_;
  size_t current_ = 0;
  size_t end_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

ORVStorage::ORVStorage(std::shared_ptr<StorageNode> node, ORVStorage* parent, LockBytesStore* store)
    : parent_(parent), node_(std::move(node)), store_(store) {
  if (parent_) parent_->AddRef();
}

ORVStorage::~ORVStorage() {
  node_.reset();
  if (parent_) parent_->Release();
}

void ORVStorage::DeleteThis() noexcept { delete this; }

HRESULT ORVStorage::CreateOnLockBytes(ILockBytes* lockBytes, IStorage** storage, uint32_t shift,
                                      uint32_t maxMapEntries) noexcept {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  if (!lockBytes) return E_POINTER;
  return Carried([&] {
    auto store = std::make_unique<LockBytesStore>(lockBytes);
    LockBytesStore* raw = store.get();
    auto allocator = std::make_shared<StorageAllocator>(std::move(store), shift, maxMapEntries);
    std::shared_ptr<StorageNode> node;
    {
      std::lock_guard<std::recursive_mutex> lock(allocator->Mutex());
      node = StorageNode::MakeRoot(allocator, kScratchMode);
    }
    *storage = new ORVStorage(std::move(node), nullptr, raw);
    return S_OK;
  });
}

void ORVStorage::ReleaseRef(IStorage* storage) noexcept {
  if (storage) storage->Release();
}

// ---------------------------------------------------------------------------------------------
// IUnknown

HRESULT ORVStorage::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  if (riid == iid_of_v<IUnknown> || riid == iid_of_v<IStorage> || riid == iid_of_v<IORVStorage>) {
    *ppv = static_cast<IORVStorage*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG ORVStorage::AddRef() noexcept { return ++refs_; }

ULONG ORVStorage::Release() noexcept {
  const ULONG n = --refs_;
  if (n == 0) {
    try {
      std::lock_guard<std::recursive_mutex> lock(Mutex());
      if (!node_->Reverted()) node_->Commit(STGC_OVERWRITE);
    } catch (...) {
      // A failed last commit has written its boot-log line; nothing is left to report to.
    }
    DeleteThis();
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// Streams and storages

HRESULT ORVStorage::NewStream(const std::shared_ptr<Element>& e, IStream** out) {
  *out = new ORVStream(this, ElementStream(&node_->Allocator(), e, node_), store_);
  return S_OK;
}

HRESULT ORVStorage::CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD, DWORD, IStream** ppstm) noexcept {
  if (!ppstm) return STG_E_INVALIDPOINTER;
  *ppstm = nullptr;
  ElementName name;
  HRESULT hr = Name(pwcsName, name);
  if (FAILED(hr)) return hr;
  return Fixed(STG_E_INSUFFICIENTMEMORY, [&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (node_->Reverted()) return STG_E_REVERTED;
    if (std::shared_ptr<Element> old = node_->Find(name, kTypeStream)) {
      if ((grfMode & STGM_CREATE) == 0) return STG_E_FILEALREADYEXISTS;
      const HRESULT destroyed = node_->DestroyElement(old);
      if (FAILED(destroyed)) return destroyed;
    }
    return NewStream(node_->Add(name, kTypeStream, grfMode), ppstm);
  });
}

HRESULT ORVStorage::OpenStream(const OLECHAR* pwcsName, void*, DWORD grfMode, DWORD, IStream** ppstm) noexcept {
  if (!ppstm) return STG_E_INVALIDPOINTER;
  *ppstm = nullptr;
  ElementName name;
  HRESULT hr = Name(pwcsName, name);
  if (FAILED(hr)) return hr;
  return Fixed(STG_E_INSUFFICIENTMEMORY, [&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (node_->Reverted()) return STG_E_REVERTED;
    std::shared_ptr<Element> e = node_->Find(name, kTypeStream);
    if (!e) return STG_E_FILENOTFOUND;
    e->mode = grfMode;
    e->changed = true;
    return NewStream(e, ppstm);
  });
}

HRESULT ORVStorage::CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD, DWORD, IStorage** ppstg) noexcept {
  if (!ppstg) return STG_E_INVALIDPOINTER;
  *ppstg = nullptr;
  ElementName name;
  HRESULT hr = Name(pwcsName, name);
  if (FAILED(hr)) return hr;
  return Fixed(E_FAIL, [&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (node_->Reverted()) return STG_E_REVERTED;
    if (std::shared_ptr<Element> old = node_->Find(name, kTypeStorage)) {
      if ((grfMode & STGM_CREATE) == 0) return STG_E_FILEALREADYEXISTS;
      if (FAILED(node_->DestroyElement(old))) return E_FAIL;
    }
    std::shared_ptr<Element> e = node_->Add(name, kTypeStorage, grfMode);
    std::shared_ptr<StorageNode> child;
    if (FAILED(node_->OpenChild(e, true, child))) return E_FAIL;
    *ppstg = new ORVStorage(std::move(child), this, store_);
    return S_OK;
  });
}

HRESULT ORVStorage::OpenStorage(const OLECHAR* pwcsName, IStorage*, DWORD, SNB, DWORD, IStorage** ppstg) noexcept {
  if (!ppstg) return STG_E_INVALIDPOINTER;
  *ppstg = nullptr;
  ElementName name;
  HRESULT hr = Name(pwcsName, name);
  if (FAILED(hr)) return hr;
  return Fixed(STG_E_INSUFFICIENTMEMORY, [&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (node_->Reverted()) return STG_E_REVERTED;
    std::shared_ptr<Element> e = node_->Find(name, kTypeStorage);
    if (!e) return STG_E_FILENOTFOUND;
    std::shared_ptr<StorageNode> child;
    HRESULT loaded = S_OK;
    try {
      loaded = node_->OpenChild(e, false, child);
    } catch (const XORV&) {
      loaded = STG_E_DOCFILECORRUPT;
    }
    if (FAILED(loaded)) {
      XORV logged(ORV::String(L"Error reading Storage Entry Table"), ORV::XORV_E_OWNTEXT);
      return STG_E_INSUFFICIENTMEMORY;
    }
    *ppstg = new ORVStorage(std::move(child), this, store_);
    return S_OK;
  });
}

// ---------------------------------------------------------------------------------------------
// Copying

HRESULT ORVStorage::CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) noexcept {
  if (ciidExclude != 0 || rgiidExclude) return STG_E_INVALIDPARAMETER;
  if (!pstgDest) return STG_E_INVALIDPOINTER;
  return Carried([&] {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    return CopyInto(snbExclude, pstgDest);
  });
}

HRESULT ORVStorage::CopyInto(SNB exclude, IStorage* destination) {
  if (node_->Reverted()) return STG_E_REVERTED;
  // A storage cannot be copied into itself or into one of its own storages: the copy would
  // never end.
  void* face = nullptr;
  if (SUCCEEDED(destination->QueryInterface(iid_of_v<IORVStorage>, &face)) && face) {
    auto* mine = dynamic_cast<ORVStorage*>(static_cast<IORVStorage*>(face));
    bool inside = false;
    if (mine)
      for (const StorageNode* n = mine->node_.get(); n; n = n->Parent().get())
        if (n == node_.get()) inside = true;
    static_cast<IORVStorage*>(face)->Release();
    if (inside) return STG_E_ACCESSDENIED;
  }

  std::vector<ElementName> excluded;
  if (exclude)
    for (OLECHAR** p = exclude; *p; ++p) {
      ElementName n;
      if (EncodeName(*p, n)) excluded.push_back(std::move(n));
    }
  // The elements as the table holds them now; destinations inside this file may change it.
  const std::vector<std::shared_ptr<Element>> elements = node_->Elements();
  for (const auto& e : elements) {
    if (e->removed) continue;
    bool skip = false;
    for (const auto& n : excluded)
      if (NamesMatch(e->name, n)) skip = true;
    if (skip) continue;
    const std::wstring name = DecodeName(e->name);
    if (e->type == kTypeStream) {
      e->mode = STGM_SHARE_EXCLUSIVE;
      e->changed = true;
      IStream* source = nullptr;
      NewStream(e, &source);
      IStream* target = nullptr;
      HRESULT hr = destination->CreateStream(name.c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE, 0, 0, &target);
      if (SUCCEEDED(hr)) {
        ULARGE_INTEGER all;
        all.QuadPart = ~0ull;
        hr = source->CopyTo(target, all, nullptr, nullptr);
        target->Release();
      }
      source->Release();
      if (FAILED(hr)) return hr;
    } else {
      std::shared_ptr<StorageNode> child;
      HRESULT hr = node_->OpenChild(e, false, child);
      if (FAILED(hr)) return hr;
      ORVStorage* source = new ORVStorage(std::move(child), this, store_);
      IStorage* target = nullptr;
      hr = destination->CreateStorage(name.c_str(), STGM_SHARE_EXCLUSIVE | STGM_WRITE, 0, 0, &target);
      if (hr == STG_E_FILEALREADYEXISTS)
        hr = destination->OpenStorage(name.c_str(), nullptr, STGM_SHARE_EXCLUSIVE | STGM_WRITE, nullptr, 0, &target);
      if (SUCCEEDED(hr)) {
        hr = target->SetClass(e->classId);
        if (SUCCEEDED(hr)) hr = source->CopyInto(nullptr, target);
        target->Release();
      }
      source->Release();
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT ORVStorage::MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) noexcept { return E_NOTIMPL; }

// ---------------------------------------------------------------------------------------------
// Commit, enumeration, changes of elements

HRESULT ORVStorage::Commit(DWORD grfCommitFlags) noexcept {
  return Carried([&] {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    return node_->Commit(grfCommitFlags);
  });
}

HRESULT ORVStorage::Revert() noexcept { return E_NOTIMPL; }

HRESULT ORVStorage::EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** ppenum) noexcept {
  if (!ppenum) return STG_E_INVALIDPOINTER;
  *ppenum = nullptr;
  return Fixed(STG_E_INSUFFICIENTMEMORY, [&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (node_->Reverted()) return STG_E_REVERTED;
    *ppenum = new StatEnumerator(this, node_);
    return S_OK;
  });
}

HRESULT ORVStorage::DestroyElement(const OLECHAR* pwcsName) noexcept {
  ElementName name;
  HRESULT hr = Name(pwcsName, name);
  if (FAILED(hr)) return hr;
  return Carried([&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (node_->Reverted()) return STG_E_REVERTED;
    return node_->Destroy(name);
  });
}

HRESULT ORVStorage::RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) noexcept {
  ElementName from, to;
  HRESULT hr = Name(pwcsOldName, from);
  if (FAILED(hr)) return hr;
  hr = Name(pwcsNewName, to);
  if (FAILED(hr)) return hr;
  return Carried([&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (node_->Reverted()) return STG_E_REVERTED;
    return node_->Rename(from, to);
  });
}

HRESULT ORVStorage::SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME* patime,
                                    const FILETIME* pmtime) noexcept {
  ElementName name;
  HRESULT hr = Name(pwcsName, name);
  if (FAILED(hr)) return hr;
  return Carried([&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (node_->Reverted()) return STG_E_REVERTED;
    std::shared_ptr<Element> e = node_->Find(name, 0);
    if (!e) return STG_E_FILENOTFOUND;
    // An absent time is left as it was.
    if (pctime) e->created = *pctime;
    if (patime) e->accessed = *patime;
    if (pmtime) e->modified = *pmtime;
    e->changed = true;
    node_->MarkTableChanged();
    return S_OK;
  });
}

HRESULT ORVStorage::SetClass(REFCLSID clsid) noexcept {
  return Carried([&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (node_->Reverted()) return STG_E_REVERTED;
    node_->Self()->classId = clsid;
    node_->Self()->changed = true;
    // The record lives in the parent's table (the root's in the header, written by the
    // root's commit): make the next commit write it.
    if (node_->Parent())
      node_->Parent()->MarkTableChanged();
    else
      node_->MarkTableChanged();
    return S_OK;
  });
}

HRESULT ORVStorage::SetStateBits(DWORD, DWORD) noexcept { return S_OK; }

HRESULT ORVStorage::Stat(STATSTG* pstatstg, DWORD grfStatFlag) noexcept {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  return Carried([&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (!parent_) {
      const HRESULT hr = store_->LockBytes()->Stat(pstatstg, grfStatFlag);
      pstatstg->type = STGTY_STORAGE;
      return hr;
    }
    return ElementStat(*node_->Self(), pstatstg, grfStatFlag, false);
  });
}

// ---------------------------------------------------------------------------------------------
// IORVStorage

HRESULT ORVStorage::GetLockBytesValue(DWORD* value) noexcept {
  if (!value) return E_POINTER;
  *value = 0;
  if (!store_->Extension()) return S_FALSE;
  return store_->Extension()->GetValue(value);
}

HRESULT ORVStorage::GetLockBytes(ILockBytes** lockBytes) noexcept {
  if (!lockBytes) return E_POINTER;
  *lockBytes = store_->LockBytes();
  if (!*lockBytes) return S_FALSE;
  (*lockBytes)->AddRef();
  return S_OK;
}

HRESULT ORVStorage::SetLockBytesValue(DWORD value) noexcept {
  if (parent_ || !store_->Extension()) return S_OK;
  return store_->Extension()->SetValue(value);
}
