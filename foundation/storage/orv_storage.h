#pragma once
// ORVStorage: the IStorage of the module's compound file, and the scratch store built on it.
//
// A root storage owns the allocator of one file (and through it the file's lock bytes); a
// sub-storage is a view of a storage element and holds one reference on its parent. Every
// storage object opened on one element shares that element's table. Streams and enumerators
// hold a reference on the storage that made them. The last Release of a storage commits it.
#include <atomic>
#include <memory>

#include <windows.h>

#include "foundation/storage/cf_node.h"
#include "foundation/storage/lock_bytes_store.h"
#include "foundation/storage/storage_interfaces.h"

class ORVStorage final : public IORVStorage {
 public:
  // A scratch store: a new file in the temporary folder (path empty or null) or at `path`,
  // deleted when the storage is closed, in a transacted root storage with 32768-byte
  // clusters. `mode` and `reserved` are not used. On failure *storage stays null.
  static HRESULT CreateScratch(const WCHAR* path, DWORD mode, DWORD reserved, IStorage** storage) noexcept;
  // Drops one reference of a storage, if there is one.
  static void ReleaseRef(IStorage* storage) noexcept;
  // A root storage on a caller's lock bytes (one reference taken on it), in transacted mode.
  // `shift` is the cluster shift; `maxMapEntries` bounds the cluster map.
  static HRESULT CreateOnLockBytes(ILockBytes* lockBytes, IStorage** storage,
                                   uint32_t shift = ORV::Storage::kScratchShift,
                                   uint32_t maxMapEntries = 0x7FFFFFFF) noexcept;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  // IStorage
  HRESULT STDMETHODCALLTYPE CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                                         IStream** ppstm) noexcept override;
  HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2,
                                       IStream** ppstm) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                                          IStorage** ppstg) noexcept override;
  HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode,
                                        SNB snbExclude, DWORD reserved, IStorage** ppstg) noexcept override;
  HRESULT STDMETHODCALLTYPE CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude,
                                   IStorage* pstgDest) noexcept override;
  HRESULT STDMETHODCALLTYPE MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest, const OLECHAR* pwcsNewName,
                                          DWORD grfFlags) noexcept override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) noexcept override;
  HRESULT STDMETHODCALLTYPE Revert() noexcept override;
  HRESULT STDMETHODCALLTYPE EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                         IEnumSTATSTG** ppenum) noexcept override;
  HRESULT STDMETHODCALLTYPE DestroyElement(const OLECHAR* pwcsName) noexcept override;
  HRESULT STDMETHODCALLTYPE RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) noexcept override;
  HRESULT STDMETHODCALLTYPE SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME* patime,
                                            const FILETIME* pmtime) noexcept override;
  HRESULT STDMETHODCALLTYPE SetClass(REFCLSID clsid) noexcept override;
  HRESULT STDMETHODCALLTYPE SetStateBits(DWORD grfStateBits, DWORD grfMask) noexcept override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) noexcept override;
  // IORVStorage
  HRESULT STDMETHODCALLTYPE GetLockBytesValue(DWORD* value) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLockBytes(ILockBytes** lockBytes) noexcept override;
  HRESULT STDMETHODCALLTYPE SetLockBytesValue(DWORD value) noexcept override;
  void STDMETHODCALLTYPE DeleteThis() noexcept override;

  // The shared table behind this storage object (tests and the file's own checks).
  const std::shared_ptr<ORV::Storage::StorageNode>& Node() const { return node_; }

 private:
  ORVStorage(std::shared_ptr<ORV::Storage::StorageNode> node, ORVStorage* parent,
             ORV::Storage::LockBytesStore* store);
  ~ORVStorage();
  std::recursive_mutex& Mutex() const { return node_->Allocator().Mutex(); }
  HRESULT CopyInto(SNB exclude, IStorage* destination);
  HRESULT NewStream(const std::shared_ptr<ORV::Storage::Element>& e, IStream** out);

  std::atomic<ULONG> refs_{1};
  ORVStorage* parent_;  // one reference; null at the root
  std::shared_ptr<ORV::Storage::StorageNode> node_;
  ORV::Storage::LockBytesStore* store_;  // owned by the root's allocator
};
