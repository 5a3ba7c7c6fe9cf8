/*
 * Declares the contracts by which callers and implementations of structured storage meet; apart
 * from the destructors, nothing here has a body. A storage hands out streams, nested storages and
 * an enumerator through its last parameter, and the enumerator and each Stat method describe what
 * they find in a STATSTG. Results travel as HRESULTs, and lifetimes are held by the reference
 * counts of IUnknown. Callers reach methods by vtable slot, so adding, removing or reordering a
 * virtual method breaks separately built code.
 */
#pragma once
// Structured-storage interfaces and their constants: ISequentialStream, IStream, ILockBytes,
// IStorage, IEnumSTATSTG and STATSTG. Slots are in the real platform's order.
#include "pl/unknwn.h"
#include "pl/winerror.h"
#include "pl/wintypes.h"

// Access and creation modes (STGM).
constexpr DWORD STGM_DIRECT = 0x00000000;
constexpr DWORD STGM_TRANSACTED = 0x00010000;
constexpr DWORD STGM_SIMPLE = 0x08000000;
// Zero, so no bit test finds it: compare the low two bits as a value. STGM_READWRITE (2) does not
// contain STGM_WRITE (1), so testing only the write bit misses it.
constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_READWRITE = 0x00000002;
// The sharing modes are values of one field, not independent flags: 0x30 & 0x10 is nonzero, so a
// plain bit test takes STGM_SHARE_DENY_READ for STGM_SHARE_EXCLUSIVE. Mask with 0x70, then
// compare.
constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
constexpr DWORD STGM_PRIORITY = 0x00040000;
constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;
constexpr DWORD STGM_NOSCRATCH = 0x00100000;
constexpr DWORD STGM_CREATE = 0x00001000;
constexpr DWORD STGM_CONVERT = 0x00020000;
constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
constexpr DWORD STGM_NOSNAPSHOT = 0x00200000;
constexpr DWORD STGM_DIRECT_SWMR = 0x00400000;

// Commit flags (STGC).
constexpr DWORD STGC_DEFAULT = 0;
constexpr DWORD STGC_OVERWRITE = 1;
constexpr DWORD STGC_ONLYIFCURRENT = 2;
constexpr DWORD STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4;
constexpr DWORD STGC_CONSOLIDATE = 8;

// Element types (STATSTG::type).
constexpr DWORD STGTY_STORAGE = 1;
// Ordinals, not bits: 3 equals 1 | 2, so compare for equality.
constexpr DWORD STGTY_STREAM = 2;
constexpr DWORD STGTY_LOCKBYTES = 3;
constexpr DWORD STGTY_PROPERTY = 4;

// Seek origins.
constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

// Region lock types.
constexpr DWORD LOCK_WRITE = 1;
constexpr DWORD LOCK_EXCLUSIVE = 2;
constexpr DWORD LOCK_ONLYONCE = 4;

// Stat flags.
constexpr DWORD STATFLAG_DEFAULT = 0;
// Leaves pwcsName unset, which spares the caller an allocation to free.
constexpr DWORD STATFLAG_NONAME = 1;
constexpr DWORD STATFLAG_NOOPEN = 2;

// MoveElementTo flags.
constexpr DWORD STGMOVE_MOVE = 0;
constexpr DWORD STGMOVE_COPY = 1;
constexpr DWORD STGMOVE_SHALLOWCOPY = 2;

// Statistics of a stream, storage or lock bytes. pwcsName, when set, comes from the task
// allocator (CoTaskMemAlloc) and belongs to the caller.
struct STATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  // The order here is modification, creation, access, while IStorage::SetElementTimes takes
  // creation, access, modification. All are FILETIMEs, so the compiler does not catch a mix-up.
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

// A null-terminated array of element names to exclude.
using SNB = OLECHAR**;

struct ISequentialStream : IUnknown {
  // A read at the end of the stream can succeed with fewer than cb bytes, so go by *pcbRead and
  // not by the HRESULT alone.
  virtual HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept = 0;

 protected:
  // Protected and not virtual: deleting through an interface pointer does not compile, so clients
  // must use Release, and the destructor takes no vtable slot.
  ~ISequentialStream() = default;
};
PL_INTERFACE_ID(ISequentialStream, "{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
// Reads the id attached just above, so the two lines must keep this order.
constexpr GUID IID_ISequentialStream = iid_of<ISequentialStream>::value;

struct IStream : ISequentialStream {
  // dlibMove is signed for moves from the current position or the end: in a 100-byte stream, -10
  // from STREAM_SEEK_END gives position 90.
  virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                         ULARGE_INTEGER* plibNewPosition) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) noexcept = 0;
  // Copies from this stream's current position to that of pstm and advances both, so seek first to
  // copy a whole stream.
  virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                           ULARGE_INTEGER* pcbWritten) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                               DWORD dwLockType) noexcept = 0;
  // Offset, size and lock type must repeat those of the LockRegion call; part of a locked region
  // can't be released alone.
  virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                                 DWORD dwLockType) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) noexcept = 0;
  // The clone shares the bytes but has its own seek position, starting at this stream's current
  // one.
  virtual HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) noexcept = 0;

 protected:
  ~IStream() = default;
};
PL_INTERFACE_ID(IStream, "{0000000C-0000-0000-C000-000000000046}");
constexpr GUID IID_IStream = iid_of<IStream>::value;
using LPSTREAM = IStream*;

// A byte array without a seek position: each read and write carries its own offset, hence no
// ISequentialStream base.
struct ILockBytes : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE ReadAt(ULARGE_INTEGER ulOffset, void* pv, ULONG cb,
                                           ULONG* pcbRead) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteAt(ULARGE_INTEGER ulOffset, const void* pv, ULONG cb,
                                            ULONG* pcbWritten) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Flush() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER cb) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                               DWORD dwLockType) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                                 DWORD dwLockType) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) noexcept = 0;

 protected:
  ~ILockBytes() = default;
};
PL_INTERFACE_ID(ILockBytes, "{0000000A-0000-0000-C000-000000000046}");
constexpr GUID IID_ILockBytes = iid_of<ILockBytes>::value;
using LPLOCKBYTES = ILockBytes*;

struct IEnumSTATSTG : IUnknown {
  // Fewer than celt elements gives S_FALSE, with the last ones still filled in: asking for 10 when
  // 3 remain yields 3. Each returned pwcsName must be freed separately.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumSTATSTG** ppenum) noexcept = 0;

 protected:
  ~IEnumSTATSTG() = default;
};
PL_INTERFACE_ID(IEnumSTATSTG, "{0000000D-0000-0000-C000-000000000046}");
constexpr GUID IID_IEnumSTATSTG = iid_of<IEnumSTATSTG>::value;

struct IStorage : IUnknown {
  // grfMode comes second here but third in OpenStream, after a reserved pointer.
  virtual HRESULT STDMETHODCALLTYPE CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1,
                                                 DWORD reserved2, IStream** ppstm) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode,
                                               DWORD reserved2, IStream** ppstm) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1,
                                                  DWORD reserved2, IStorage** ppstg) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority,
                                                DWORD grfMode, SNB snbExclude, DWORD reserved,
                                                IStorage** ppstg) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude,
                                           IStorage* pstgDest) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest,
                                                  const OLECHAR* pwcsNewName, DWORD grfFlags) noexcept = 0;
  // In a transacted nested storage this publishes changes only to the parent, which must itself be
  // committed for them to go further.
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                                 IEnumSTATSTG** ppenum) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyElement(const OLECHAR* pwcsName) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE RenameElement(const OLECHAR* pwcsOldName,
                                                  const OLECHAR* pwcsNewName) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime,
                                                    const FILETIME* patime, const FILETIME* pmtime) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE SetClass(REFCLSID clsid) noexcept = 0;
  // Only bits set in grfMask change: with state 5, bits 2 and mask 3, the result is (5 & ~3) | (2
  // & 3) = 6.
  virtual HRESULT STDMETHODCALLTYPE SetStateBits(DWORD grfStateBits, DWORD grfMask) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) noexcept = 0;

 protected:
  ~IStorage() = default;
};
PL_INTERFACE_ID(IStorage, "{0000000B-0000-0000-C000-000000000046}");
constexpr GUID IID_IStorage = iid_of<IStorage>::value;
using LPSTORAGE = IStorage*;
