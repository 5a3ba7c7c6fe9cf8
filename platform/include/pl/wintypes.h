/*
 * Gives code written for the Win32 API the type names, handles, small structures and packing
 * helpers it expects, on a platform where wchar_t and long are not the widths that API assumes.
 * Nothing here holds state. Values mostly travel as integers: the MAKE helpers and RGB pack small
 * fields into a message parameter, colour or language id, and their counterparts mask the same
 * bits back out. Changing a width or shift on one side therefore breaks the other.
 */
#pragma once
// Basic types of the platform's C interface. Widths are fixed: LONG and HRESULT are 32-bit
// signed, DWORD and ULONG 32-bit unsigned, whatever `long` is on this compiler. WCHAR is
// wchar_t (32-bit on Linux); every byte count of text is units * sizeof(WCHAR).
#include <cstddef>
#include <cstdint>

#include "pl/export.h"

// Calling conventions have no meaning here.
#define WINAPI
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define CALLBACK
#define APIENTRY
#define __stdcall
#define __cdecl

using BYTE = uint8_t;
using BOOLEAN = uint8_t;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = wchar_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using WORD = uint16_t;
using INT = int32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using BOOL = int32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD64 = uint64_t;
using DWORDLONG = uint64_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using PDWORD_PTR = DWORD_PTR*;
using SIZE_T = size_t;
using SSIZE_T = ptrdiff_t;
using FLOAT = float;
using DOUBLE = double;
using HRESULT = int32_t;
using SCODE = int32_t;
using LCID = uint32_t;
using LANGID = uint16_t;
using ATOM = uint16_t;
using COLORREF = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using VOID = void;
using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using LPBOOL = BOOL*;
using PULONG = ULONG*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using PWSTR = wchar_t*;
using PCWSTR = const wchar_t*;
using LPOLESTR = wchar_t*;
using LPCOLESTR = const wchar_t*;
using OLECHAR = wchar_t;

// Stops the build if an alias is changed to `long`, which is 8 bytes on 64-bit Linux; the unions
// below need two 32-bit halves to cover a LONGLONG exactly.
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(HRESULT) == 4);

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Opaque handles: each kind is a distinct pointer type.
#define PL_DECLARE_HANDLE(name) struct name##__ { int unused; }; using name = name##__*
// Passing an HDC where an HWND is wanted fails to compile, yet either converts silently to a void*
// alias such as HGDIOBJ or HANDLE. HCURSOR and HICON are one type, so the compiler cannot tell
// them apart.
PL_DECLARE_HANDLE(HWND);
PL_DECLARE_HANDLE(HINSTANCE);
PL_DECLARE_HANDLE(HDC);
PL_DECLARE_HANDLE(HGDIOBJ_);
PL_DECLARE_HANDLE(HPEN);
PL_DECLARE_HANDLE(HBRUSH);
PL_DECLARE_HANDLE(HFONT);
PL_DECLARE_HANDLE(HBITMAP);
PL_DECLARE_HANDLE(HRGN);
PL_DECLARE_HANDLE(HPALETTE);
PL_DECLARE_HANDLE(HMENU);
PL_DECLARE_HANDLE(HICON);
PL_DECLARE_HANDLE(HRSRC);
PL_DECLARE_HANDLE(HKEY);
PL_DECLARE_HANDLE(HHOOK);
PL_DECLARE_HANDLE(HACCEL);
PL_DECLARE_HANDLE(HMONITOR);
PL_DECLARE_HANDLE(HMETAFILE);
PL_DECLARE_HANDLE(HENHMETAFILE);
PL_DECLARE_HANDLE(HIMAGELIST_);
PL_DECLARE_HANDLE(HTHEME_);
using HMODULE = HINSTANCE;
using HCURSOR = HICON;
using HGDIOBJ = void*;
using HANDLE = void*;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using LPHANDLE = HANDLE*;
using HTHEME = HANDLE;

// All bits set, so a null test does not catch it. It is not constexpr because reinterpret_cast is
// barred from constant expressions; inline keeps one object across translation units.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
// Counted in WCHAR units: a buffer of this length takes 1040 bytes with a 4-byte WCHAR, not 520.
constexpr DWORD MAX_PATH = 260;

struct POINT { LONG x; LONG y; };
struct POINTL { LONG x; LONG y; };
struct SIZE { LONG cx; LONG cy; };
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };
struct RECTL { LONG left; LONG top; LONG right; LONG bottom; };
using LPPOINT = POINT*;
using LPSIZE = SIZE*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// The halves overlay QuadPart in little-endian order: 0x100000002 reads as HighPart 1 and LowPart
// 2. HighPart is signed because it carries the sign.
union LARGE_INTEGER {
  struct { DWORD LowPart; LONG HighPart; } u;
  LONGLONG QuadPart;
};
union ULARGE_INTEGER {
  struct { DWORD LowPart; DWORD HighPart; } u;
  ULONGLONG QuadPart;
};
// Needs only 4-byte alignment, so copy the halves through ULARGE_INTEGER instead of casting its
// address to a 64-bit pointer.
struct FILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; };
struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// Word and byte helpers.
constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
// Takes bits 16 to 31 and ignores anything higher. The result is unsigned: a packed -1 comes back
// as 65535 until cast to SHORT.
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(uintptr_t v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(uintptr_t v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
// `hi` is widened before the shift because a WORD promotes to signed int, which 0x8000 << 16 would
// overflow. MAKELONG(5, 3) is 0x00030005.
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (hi << 8)); }
// Going through an unsigned DWORD zero-extends the value, so on 64-bit a high word of 0xFFFF still
// gives a positive LPARAM.
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(MAKELONG(lo, hi)); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(MAKELONG(lo, hi)); }
// Red sits in the lowest byte: RGB(255, 128, 0) is 0x000080FF, the reverse of the usual RRGGBB
// notation.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Language ids.
constexpr LANGID MAKELANGID(WORD primary, WORD sub) { return static_cast<LANGID>((sub << 10) | primary); }
constexpr WORD PRIMARYLANGID(LANGID l) { return l & 0x3FF; }
// The sublanguage is the top six bits: 0x0407 splits into primary 0x07 and sublanguage 1.
constexpr WORD SUBLANGID(LANGID l) { return l >> 10; }
constexpr LCID MAKELCID(LANGID l, WORD sort) { return (static_cast<LCID>(sort) << 16) | l; }
constexpr LANGID LANGIDFROMLCID(LCID l) { return static_cast<LANGID>(l & 0xFFFF); }
constexpr WORD LANG_NEUTRAL = 0x00, LANG_ENGLISH = 0x09, LANG_GERMAN = 0x07, LANG_FRENCH = 0x0C,
               LANG_JAPANESE = 0x11, LANG_CHINESE = 0x04, LANG_SPANISH = 0x0A;
// Meaningful only beside a primary language, which is why SUBLANG_DEFAULT and SUBLANG_ENGLISH_US
// can share the value 1.
constexpr WORD SUBLANG_NEUTRAL = 0x00, SUBLANG_DEFAULT = 0x01, SUBLANG_SYS_DEFAULT = 0x02,
               SUBLANG_ENGLISH_US = 0x01, SUBLANG_ENGLISH_UK = 0x02;
constexpr WORD SORT_DEFAULT = 0;
// Equals MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), 1 << 10, with sort 0; the system default below
// uses sublanguage 2 the same way.
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_INVARIANT = 0x007F;

// Resource ids given as numbers travel in a pointer.
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }
// The WORD cast guarantees that IS_INTRESOURCE accepts the result, but drops higher bits: 0x10005
// becomes 5. The pointer holds a number and must not be dereferenced; id 0 is indistinguishable
// from null.
inline LPWSTR MAKEINTRESOURCEW(uintptr_t id) { return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(static_cast<WORD>(id))); }

// Reasons a module entry routine is called with.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// Window and timer procedures (user32), declared once here so ATL's thunks and the windows
// layer share them.
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
