// The kernel handle table, the thread's last error, errno translation and local memory.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "kernel_internal.h"

namespace pl::kernel {

// Turns shared objects into opaque handle values and back, and supplies the error and memory
// helpers around them. AddHandle packs a slot number and a generation into the value; LookupHandle
// and RemoveHandle unpack it with Decode and accept it only if the generation, a present object
// and the kind all agree. The slots are shared by all threads under one mutex, while the last
// error belongs to each thread. Lookups return a shared_ptr, so an object in use outlives the
// closing of its handle.
Object::~Object() = default;

namespace {

// 24 bits give slots 1 to 16777215. With the two low zero bits, the 32-bit generation starts at
// bit 26 and still fits in 64 bits.
constexpr uint64_t kSlotBits = 24;
constexpr uint64_t kSlotLimit = uint64_t{1} << kSlotBits;

struct Slot {
  std::shared_ptr<Object> object;
  // Survives the closing of the slot; 0 means the slot has never held an object.
  uint32_t generation = 0;
};

struct Table {
  std::mutex mutex;
  std::vector<Slot> slots;     // slot 0 is never used, so no handle is null
  std::deque<uint32_t> free;   // oldest freed first
};

Table& TheTable() {
  static Table* table = new Table;  // lives to the end of the process
  return *table;
}

// Splits a value without looking at the table: 0x4000004 gives slot 1, generation 1.
// INVALID_HANDLE_VALUE fails on its low bits. The slot may still lie past the end of the table, so
// callers check that.
bool Decode(HANDLE handle, uint32_t& slot, uint32_t& generation) {
  uint64_t v = reinterpret_cast<uintptr_t>(handle);
  if ((v & 3) != 0) return false;
  slot = static_cast<uint32_t>((v >> 2) & (kSlotLimit - 1));
  generation = static_cast<uint32_t>(v >> (kSlotBits + 2));
  return slot != 0 && generation != 0;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<Object> object) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.slots.empty()) t.slots.resize(1);
  uint32_t slot;
  // Closed slots are left waiting until more than 64 have gathered, and new ones are appended
  // meanwhile. Once the table is full, any waiting slot is taken.
  if (!t.free.empty() && (t.free.size() > 64 || t.slots.size() >= kSlotLimit)) {
    slot = t.free.front();
    t.free.pop_front();
  } else if (t.slots.size() < kSlotLimit) {
    slot = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  } else {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return INVALID_HANDLE_VALUE;
  }
  Slot& s = t.slots[slot];
  // Decode rejects generation 0, so a counter that wraps must skip it.
  if (++s.generation == 0) s.generation = 1;
  s.object = std::move(object);
  uint64_t v = (static_cast<uint64_t>(s.generation) << (kSlotBits + 2)) | (static_cast<uint64_t>(slot) << 2);
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(v));
}

std::shared_ptr<Object> LookupHandle(HANDLE handle, Kind kind) {
  uint32_t slot, generation;
  if (Decode(handle, slot, generation)) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (slot < t.slots.size()) {
      Slot& s = t.slots[slot];
      if (s.generation == generation && s.object && s.object->kind() == kind) return s.object;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool RemoveHandle(HANDLE handle, Kind kind) {
  uint32_t slot, generation;
  std::shared_ptr<Object> dying;  // destroyed after the table's lock is released
  if (Decode(handle, slot, generation)) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (slot < t.slots.size()) {
      Slot& s = t.slots[slot];
      if (s.generation == generation && s.object && s.object->kind() == kind) {
        dying = std::move(s.object);
        s.object.reset();
        // The generation changes only when AddHandle reuses the slot. Until then the missing
        // object is what makes the old handle fail.
        t.free.push_back(slot);
      }
    }
  }
  if (!dying) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

// Several errno values share one result, so the mapping cannot be reversed. Values not listed
// become ERROR_INVALID_FUNCTION.
DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EFAULT: return ERROR_NOACCESS;
    case EIO: return ERROR_WRITE_FAULT;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    default: return ERROR_INVALID_FUNCTION;
  }
}

BOOL FailErrno() {
  // Reads errno, so it must run before any other call that could change it.
  SetLastError(ErrorFromErrno(errno));
  return FALSE;
}

DWORD CopyOut(std::wstring_view text, LPWSTR buffer, DWORD size) {
  // For "abc", a size of 4 copies the text and returns 3, while a size of 3 writes nothing and
  // returns 4. A result below the size therefore means success.
  if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; }

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace pl::kernel

using namespace pl::kernel;

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

// A find handle fails here with ERROR_INVALID_HANDLE and stays open.
BOOL CloseHandle(HANDLE handle) {
  // Only files are closed here; find handles belong to FindClose, as on the platform.
  if (!RemoveHandle(handle, Kind::File)) return FALSE;
  return TRUE;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  if ((flags & ~LMEM_ZEROINIT) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Zero bytes are raised to one, so that null can only mean failure.
  void* p = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

// The handle is the plain heap pointer, so null is harmless, but a moveable GlobalAlloc handle
// must not be passed: it is not an address.
HLOCAL LocalFree(HLOCAL mem) {
  std::free(mem);
  return nullptr;
}
