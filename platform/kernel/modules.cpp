// Modules: images loaded with dlopen (HMODULE = load base) and the table of stand-in system
// libraries, whose pseudo modules answer GetProcAddress with functions that platform areas
// register.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kernel_internal.h"
#include "pl/regional.h"

namespace pl::kernel {

namespace {

// ---- Stand-in system libraries ---------------------------------------------------------------

struct SystemProc {
  // Stays null when SetSystemProcAvailable created the entry before any registration;
  // GetProcAddress treats that as not found.
  FARPROC proc = nullptr;
  bool available = true;
};

// The address of such an object is itself the HMODULE given to callers, so it must not move or be
// freed.
struct SystemLibrary {
  std::wstring name;  // lower case, with extension
  std::map<std::string, SystemProc> procs;
  bool available = true;
  // Raised by LoadLibraryW and lowered by FreeLibrary. Reaching zero unloads nothing.
  long loads = 0;
};

// The mutex guards the list and everything in the libraries. Functions whose names end in Locked
// expect the caller to hold it, and it is not recursive.
struct SystemTable {
  std::mutex mutex;
  std::vector<SystemLibrary*> libraries;  // never freed: handles point at them
};

// Gives each library one key: "KERNEL32" and "Kernel32.dll" both become "kernel32.dll".
std::wstring CanonicalLibraryName(const wchar_t* name) {
  std::wstring n;
  for (const wchar_t* p = name; p && *p; ++p) n += AsciiLower(*p);
  size_t slash = n.rfind(L'/');
  std::wstring base = slash == std::wstring::npos ? n : n.substr(slash + 1);
  // Only the last path component is tested for a dot, so "./foo" still gets its extension and
  // becomes "./foo.dll".
  if (base.find(L'.') == std::wstring::npos) n += L".dll";
  return n;
}

SystemLibrary* FindLibraryLocked(SystemTable& t, const std::wstring& canonical) {
  for (SystemLibrary* lib : t.libraries)
    if (lib->name == canonical) return lib;
  return nullptr;
}

// Adding a known name returns the existing entry, so handles to it and its registered functions
// stay valid.
SystemLibrary* AddLibraryLocked(SystemTable& t, const std::wstring& canonical) {
  if (SystemLibrary* lib = FindLibraryLocked(t, canonical)) return lib;
  auto* lib = new SystemLibrary;
  lib->name = canonical;
  t.libraries.push_back(lib);
  return lib;
}

// The table is built on first use, so code that registers functions from static initializers works
// in any order. Filling it needs no lock, because no other thread can see it before the
// initializer ends.
SystemTable& Systems() {
  static SystemTable* table = [] {
    auto* t = new SystemTable;
    for (const wchar_t* name : {L"kernel32.dll", L"user32.dll", L"gdi32.dll", L"comctl32.dll", L"comdlg32.dll",
                                L"msimg32.dll", L"shell32.dll", L"shlwapi.dll", L"ole32.dll", L"oleaut32.dll",
                                L"advapi32.dll", L"uxtheme.dll", L"shcore.dll", L"gdiplus.dll"})
      AddLibraryLocked(*t, name);
    return t;
  }();
  return *table;
}

// Compares addresses without dereferencing the handle, so it can be asked about image bases or
// arbitrary values too.
SystemLibrary* AsSystemLibraryLocked(SystemTable& t, HMODULE module) {
  for (SystemLibrary* lib : t.libraries)
    if (reinterpret_cast<HMODULE>(lib) == module) return lib;
  return nullptr;
}

// ---- Loaded images ---------------------------------------------------------------------------

struct LoadedImage {
  // The handle of the first dlopen. Opening the same image again yields the same handle with one
  // more reference, so one copy is enough.
  void* handle;  // from dlopen
  long loads;
};

std::mutex& ImagesMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
// Keyed by load base, and holds only images opened through LoadLibraryW. Images the loader brought
// in by itself appear in ListImages alone.
std::map<uintptr_t, LoadedImage>& Images() {
  static auto* images = new std::map<uintptr_t, LoadedImage>;
  return *images;
}

struct ImageInfo {
  uintptr_t base = 0;
  std::string path;  // empty for the main executable
  bool main = false;
};

// Base of an image as dladdr reports it: the start of its lowest loaded segment.
uintptr_t BaseOf(const dl_phdr_info* info) {
  uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest) lowest = info->dlpi_phdr[i].p_vaddr;
  if (lowest == UINTPTR_MAX) return 0;
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Segment addresses need not start on a page: with 4096-byte pages 0x1234 is rounded down to
  // 0x1000 before the load offset is added. Without this, the base would differ from the one
  // dladdr gives.
  return info->dlpi_addr + (lowest & ~(page - 1));
}

std::vector<ImageInfo> ListImages() {
  std::vector<ImageInfo> out;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* list = static_cast<std::vector<ImageInfo>*>(data);
        ImageInfo img;
        img.base = BaseOf(info);
        // The loader reports the main program first, so the image that meets an empty list is the
        // executable.
        img.main = list->empty();
        img.path = info->dlpi_name ? info->dlpi_name : "";
        // Images without a name are skipped, apart from the executable, because GetProcAddress has
        // to reopen an image by its path.
        if (img.base != 0 && (img.main || !img.path.empty())) list->push_back(img);
        return 0;
      },
      &out);
  return out;
}

std::string ExecutablePath() {
  std::string buf(512, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return "";
    // readlink cuts a long path silently and adds no terminator. A result that fills the buffer
    // may be incomplete, so the loop doubles the size and reads again.
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

// Takes a fresh list on each call, so images unloaded meanwhile are not found. The output is
// untouched when the result is false.
bool FindImage(HMODULE module, ImageInfo& out) {
  for (const ImageInfo& img : ListImages())
    if (img.base == reinterpret_cast<uintptr_t>(module)) {
      out = img;
      if (out.main) out.path = ExecutablePath();
      return true;
    }
  return false;
}

uintptr_t BaseOfHandle(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return 0;
  // The dynamic section lies inside the image, so dladdr on its address gives the image's base.
  // The link map's own address field is a load offset, which is not the base for images linked at
  // a fixed address.
  Dl_info info{};
  if (!dladdr(map->l_ld, &info) || !info.dli_fbase) return 0;
  return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

// The directory a platform-provided pseudo module reports as its location.
std::wstring SystemDirectory() {
  Dl_info info{};
  // Asks for the image that contains this very function, which places the system libraries beside
  // the platform's own code.
  if (dladdr(reinterpret_cast<void*>(&SystemDirectory), &info) && info.dli_fname) {
    std::string p = info.dli_fname;
    size_t slash = p.rfind('/');
    // Keeps the final slash, so that a library name can be appended directly.
    if (slash != std::string::npos) return FromUtf8(p.substr(0, slash + 1));
  }
  return L"/";
}

HMODULE LoadImage(const std::string& path, DWORD& error) {
  // RTLD_NOW makes an unresolved symbol fail the load here instead of ending the process at a
  // later call.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    // dlopen gives no error code, so the file's existence decides: present but not loadable is a
    // bad format, absent is not found.
    error = access(path.c_str(), F_OK) == 0 ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND;
    return nullptr;
  }
  uintptr_t base = BaseOfHandle(h);
  if (base == 0) {
    dlclose(h);
    error = ERROR_BAD_EXE_FORMAT;
    return nullptr;
  }
  // The lock is taken only after dlopen, which runs the image's constructors; one that called
  // LoadLibraryW would otherwise block on this mutex.
  std::lock_guard<std::mutex> lock(ImagesMutex());
  auto& images = Images();
  auto it = images.find(base);
  if (it == images.end()) {
    images[base] = LoadedImage{h, 1};
  } else {
    ++it->second.loads;  // the extra dlopen reference is dropped by the matching FreeLibrary
  }
  return reinterpret_cast<HMODULE>(base);
}

}  // namespace

}  // namespace pl::kernel

using namespace pl::kernel;

namespace pl {

void RegisterSystemLibrary(const wchar_t* name) {
  SystemTable& t = Systems();
  std::lock_guard<std::mutex> lock(t.mutex);
  AddLibraryLocked(t, CanonicalLibraryName(name));
}

void RegisterSystemProc(const wchar_t* library, const char* procName, FARPROC proc) {
  SystemTable& t = Systems();
  std::lock_guard<std::mutex> lock(t.mutex);
  SystemLibrary* lib = AddLibraryLocked(t, CanonicalLibraryName(library));
  // Only the function pointer is assigned, so registering again replaces it but keeps an
  // availability switch set earlier.
  lib->procs[procName].proc = proc;
}

// An unavailable library is hidden from LoadLibraryW and GetModuleHandleW. Handles given out
// before still work in GetProcAddress.
void SetSystemLibraryAvailable(const wchar_t* name, bool available) {
  SystemTable& t = Systems();
  std::lock_guard<std::mutex> lock(t.mutex);
  AddLibraryLocked(t, CanonicalLibraryName(name))->available = available;
}

void SetSystemProcAvailable(const wchar_t* library, const char* procName, bool available) {
  SystemTable& t = Systems();
  std::lock_guard<std::mutex> lock(t.mutex);
  AddLibraryLocked(t, CanonicalLibraryName(library))->procs[procName].available = available;
}

// Turns every switch back on; registered functions and load counts stay as they are.
void ResetSystemLibrarySwitches() {
  SystemTable& t = Systems();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (SystemLibrary* lib : t.libraries) {
    lib->available = true;
    for (auto& [name, proc] : lib->procs) proc.available = true;
  }
}

}  // namespace pl

HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::wstring name = fileName;
  // The system table answers only names without a slash, and it comes before any file of the same
  // name.
  if (name.find(L'/') == std::wstring::npos) {
    SystemTable& t = Systems();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (SystemLibrary* lib = FindLibraryLocked(t, CanonicalLibraryName(fileName))) {
      if (!lib->available) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
      }
      ++lib->loads;
      return reinterpret_cast<HMODULE>(lib);
    }
  }
  std::string path;
  if (!ToUtf8(name, path) || path.find('\0') != std::string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  DWORD error = ERROR_MOD_NOT_FOUND;
  if (path.find('/') == std::string::npos) {
    // A bare name is looked for beside the executable, as the platform's search does first.
    std::string exe = ExecutablePath();
    // For an executable at /opt/app/run, "x.so" is tried as /opt/app/x.so. If the executable's
    // path is unknown, rfind gives npos, adding 1 wraps to 0 and the prefix is empty.
    std::string beside = exe.substr(0, exe.rfind('/') + 1) + path;
    // If nothing lies beside the executable, the bare name goes to dlopen, which applies its own
    // search path.
    if (access(beside.c_str(), F_OK) == 0) path = beside;
  }
  HMODULE m = LoadImage(path, error);
  if (!m) SetLastError(error);
  return m;
}

BOOL FreeLibrary(HMODULE module) {
  {
    SystemTable& t = Systems();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (SystemLibrary* lib = AsSystemLibraryLocked(t, module)) {
      // The count stops at zero, and surplus calls still succeed because the entry is permanent.
      if (lib->loads > 0) --lib->loads;
      return TRUE;
    }
  }
  void* handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(ImagesMutex());
    auto& images = Images();
    auto it = images.find(reinterpret_cast<uintptr_t>(module));
    // Images that LoadLibraryW did not open, such as the main executable, have no entry and cannot
    // be freed here.
    if (it == images.end()) return Fail(ERROR_INVALID_HANDLE);
    handle = it->second.handle;
    if (--it->second.loads == 0) images.erase(it);
  }
  // Runs after the lock is released, because closing may run the image's destructors, which may
  // call back into these functions. The handle was copied out since its entry may be gone.
  dlclose(handle);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  auto fail = [](DWORD e) -> FARPROC {
    SetLastError(e);
    return nullptr;
  };
  // An ordinal is a small integer in place of a pointer, so it must be refused before the name is
  // read as a string.
  if (!procName || IS_INTRESOURCE(procName)) return fail(ERROR_PROC_NOT_FOUND);
  {
    SystemTable& t = Systems();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (SystemLibrary* lib = AsSystemLibraryLocked(t, module)) {
      auto it = lib->procs.find(procName);
      if (it == lib->procs.end() || !it->second.available || !it->second.proc) return fail(ERROR_PROC_NOT_FOUND);
      return it->second.proc;
    }
  }
  if (!module) module = GetModuleHandleW(nullptr);
  ImageInfo img;
  if (!FindImage(module, img)) return fail(ERROR_MOD_NOT_FOUND);
  // RTLD_NOLOAD returns a handle only if the image is already in memory, so a lookup cannot load
  // anything.
  void* handle = img.main ? dlopen(nullptr, RTLD_LAZY) : dlopen(img.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return fail(ERROR_MOD_NOT_FOUND);
  void* sym = dlsym(handle, procName);
  // Drops just the reference taken above; the image stays loaded through its earlier ones.
  dlclose(handle);
  // dlsym also searches the image's dependencies; only the image's own symbols count.
  Dl_info info{};
  // Asking a plug-in for "malloc" finds the C library's function, whose base differs from the
  // module's, so the lookup fails.
  if (!sym || !dladdr(sym, &info) || reinterpret_cast<uintptr_t>(info.dli_fbase) != reinterpret_cast<uintptr_t>(module))
    return fail(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(sym);
}

// Finds a module without raising a load count, so the result must not be passed to FreeLibrary on
// its own account.
HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  std::vector<ImageInfo> images = ListImages();
  if (!moduleName) return images.empty() ? nullptr : reinterpret_cast<HMODULE>(images.front().base);
  std::wstring name = moduleName;
  if (name.find(L'/') == std::wstring::npos) {
    SystemTable& t = Systems();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (SystemLibrary* lib = FindLibraryLocked(t, CanonicalLibraryName(moduleName))) {
      if (!lib->available) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
      }
      return reinterpret_cast<HMODULE>(lib);
    }
  }
  std::string exe = ExecutablePath();
  for (ImageInfo& img : images) {
    std::wstring path = FromUtf8(img.main ? exe : img.path);
    std::wstring base = path.substr(path.rfind(L'/') + 1);
    // A name with a slash must equal the full path exactly; a bare name is compared with the file
    // name, ignoring case. No extension is added here, so "plugin" does not match plugin.so.
    if (name.find(L'/') != std::wstring::npos ? path == name : EqualsNoCase(base, name))
      return reinterpret_cast<HMODULE>(img.base);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  if (!module) return Fail(ERROR_INVALID_PARAMETER);
  *module = nullptr;
  if ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
    return Fail(ERROR_INVALID_PARAMETER);
  // With this flag the name parameter is not text but an address inside the wanted image.
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    Dl_info info{};
    if (!moduleName || !dladdr(moduleName, &info) || !info.dli_fbase) return Fail(ERROR_MOD_NOT_FOUND);
    *module = reinterpret_cast<HMODULE>(info.dli_fbase);
  } else {
    *module = GetModuleHandleW(moduleName);
    // GetModuleHandleW has already set the last error.
    if (!*module) return FALSE;
  }
  // Reference counts of images are not raised here: an image found this way is already loaded,
  // and the platform's images stay loaded for the process's life.
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  std::wstring path;
  {
    SystemTable& t = Systems();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The reported path is only composed, for example /opt/app/kernel32.dll; no such file has to
    // exist.
    if (SystemLibrary* lib = AsSystemLibraryLocked(t, module)) path = SystemDirectory() + lib->name;
  }
  // A system library's path always holds at least a slash, so an empty path means the module is
  // something else.
  if (path.empty()) {
    ImageInfo img;
    if (!module) {
      img.path = ExecutablePath();
    } else if (!FindImage(module, img)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = FromUtf8(img.path);
  }
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A path of 10 units with size 8 is cut to 7 units plus a terminator, and 8 is returned. A
  // complete path returns less than size, so a result equal to size tells the caller to retry with
  // more room.
  if (path.size() + 1 > size) {
    std::memcpy(fileName, path.data(), (size - 1) * sizeof(WCHAR));
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, path.data(), path.size() * sizeof(WCHAR));
  fileName[path.size()] = 0;
  // Clears an error left by earlier calls, so the last error agrees with the result.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

// The handle is not looked up, so a null or unknown module succeeds as well.
BOOL DisableThreadLibraryCalls(HMODULE module) {
  // This platform never calls an image's entry for thread attach or detach.
  return TRUE;
}
