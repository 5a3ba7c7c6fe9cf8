#pragma once
// Resources of a loaded image: FindResourceW/FindResourceExW, LoadResource, LockResource,
// SizeofResource, FreeResource, LoadStringW, the version resource (VerQueryValueW) and the
// thread's user-interface language that resource lookups use.
//
// The resources of an image are constant data compiled into it from its resource script
// (platform/rc). A module handle is the image's load base, as dladdr reports it; a null
// module handle means the process's main resource image (the host's, libquellmar.so).
// Lookups work from static constructors of the image, before its DllMain.
//
// Text width: resource data holds text as UTF-16, exactly as Windows lays it out (string-table
// blocks of counted UTF-16 strings, dialog and menu templates, version blocks). The functions
// that hand text out as WCHAR (32-bit here) convert it: LoadStringW counts and copies WCHARs,
// VerQueryValueW returns WCHAR text for string values.
#include "pl/wintypes.h"

// A resource type or name given as a number (RT_STRING and the other predefined types). It
// converts to the LPWSTR the resource functions take, exactly like MAKEINTRESOURCEW(id), and is
// usable in constant initialisation without a pointer cast at compile time.
namespace pl {
struct IntResource {
  WORD id;
  operator LPWSTR() const { return MAKEINTRESOURCEW(id); }
};
}  // namespace pl

constexpr pl::IntResource RT_CURSOR{1};
constexpr pl::IntResource RT_BITMAP{2};
constexpr pl::IntResource RT_ICON{3};
constexpr pl::IntResource RT_MENU{4};
constexpr pl::IntResource RT_DIALOG{5};
constexpr pl::IntResource RT_STRING{6};
constexpr pl::IntResource RT_ACCELERATOR{9};
constexpr pl::IntResource RT_RCDATA{10};
constexpr pl::IntResource RT_GROUP_CURSOR{12};
constexpr pl::IntResource RT_GROUP_ICON{14};
constexpr pl::IntResource RT_VERSION{16};
constexpr pl::IntResource VS_FILE_INFO{16};
constexpr WORD VS_VERSION_INFO = 1;

// Finds a resource by name and type in the image, in the calling thread's user-interface
// language, falling back to that language's primary language (SUBLANG_NEUTRAL), LANG_NEUTRAL,
// English (United States) and at last to the lowest language the resource exists in. A name or
// type is a MAKEINTRESOURCEW id, "#<number>", or a name compared without regard to ASCII case.
// When nothing is found: nullptr, and GetLastError gives ERROR_RESOURCE_DATA_NOT_FOUND (the
// module has no resources), ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND.
PLAPI HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// As FindResourceW in one language: the language itself, then its primary language
// (SUBLANG_NEUTRAL), then LANG_NEUTRAL, then any language. Language 0
// (MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)) searches as FindResourceW does.
PLAPI HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
// The resource's data; it lives as long as the image (constant data, never freed).
PLAPI HGLOBAL LoadResource(HMODULE module, HRSRC resource);
PLAPI LPVOID LockResource(HGLOBAL data);
// The size of the resource's data in bytes; 0 for a handle that is not a resource.
PLAPI DWORD SizeofResource(HMODULE module, HRSRC resource);
// Resources are never freed; returns FALSE as Windows does.
PLAPI BOOL FreeResource(HGLOBAL data);

// Copies string `id` of the image's string table into `buffer` (at most size - 1 WCHARs and a
// terminator) and returns the number of WCHARs copied; 0 when the image has no such string.
// With size 0, stores in *(LPCWSTR*)buffer a read-only pointer to the string (NUL-terminated
// here) and returns its length. The block is found as FindResourceW finds it.
PLAPI int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);

// The thread's user-interface language used by FindResourceW and LoadStringW: the one set on the
// thread, else the user's (GetUserDefaultUILanguage, the regional settings). Setting 0 goes back
// to the user's. SetThreadUILanguage returns the thread's language after the call.
PLAPI LANGID SetThreadUILanguage(LANGID language);
PLAPI LANGID GetThreadUILanguage();

namespace pl {
// Makes `module` the image that lookups with a null module handle use; nullptr goes back to
// the image registered as the default (the host's).
PLAPI void SetDefaultResourceModule(HMODULE module);
}  // namespace pl

// The version resource.
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BDu;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000u;
constexpr DWORD VS_FF_DEBUG = 0x01, VS_FF_PRERELEASE = 0x02, VS_FF_PATCHED = 0x04,
                VS_FF_PRIVATEBUILD = 0x08, VS_FF_INFOINFERRED = 0x10, VS_FF_SPECIALBUILD = 0x20;
constexpr DWORD VOS_UNKNOWN = 0, VOS_NT_WINDOWS32 = 0x00040004u;
constexpr DWORD VFT_UNKNOWN = 0, VFT_APP = 1, VFT_DLL = 2;

// Looks up a value in a version block: the whole RT_VERSION resource (all SizeofResource
// bytes, or a copy of them). "\\" gives the VS_FIXEDFILEINFO; "\\VarFileInfo\\Translation" the
// language/code-page pairs; "\\StringFileInfo\\<block>\\<key>" a text as WCHARs, with *length
// the number of WCHARs including the terminator. Keys match without regard to ASCII case.
// Binary values come back as bytes with *length their size.
PLAPI BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
