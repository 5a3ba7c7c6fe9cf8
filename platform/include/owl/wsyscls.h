#pragma once
// Resource ids (a number or a name) and narrow procedure ids.
#include <cwchar>

#include "owl/defs.h"

namespace owl {

class TResId {
 public:
  constexpr TResId() : Num(0), Str(nullptr) {}
  constexpr TResId(int id) : Num(static_cast<WORD>(id)), Str(nullptr) {}
  constexpr TResId(unsigned id) : Num(static_cast<WORD>(id)), Str(nullptr) {}
  TResId(LPCWSTR id) : Num(0), Str(nullptr) {
    if (IS_INTRESOURCE(id))
      Num = static_cast<WORD>(reinterpret_cast<uintptr_t>(id));
    else
      Str = id;
  }

  operator LPCWSTR() const { return Str ? Str : MAKEINTRESOURCEW(Num); }
  operator LPWSTR() const { return const_cast<LPWSTR>(static_cast<LPCWSTR>(*this)); }
  constexpr bool IsString() const { return Str != nullptr; }
  constexpr bool IsInt() const { return Str == nullptr; }
  constexpr int GetInt() const { return Str ? 0 : static_cast<int>(Num); }
  constexpr LPCWSTR GetString() const { return Str; }
  // The id as it travels in a pointer (MAKEINTRESOURCE value or the name's address).
  uintptr_t GetPointerRepresentation() const { return reinterpret_cast<uintptr_t>(static_cast<LPCWSTR>(*this)); }
  bool operator==(const TResId& o) const {
    if (IsString() != o.IsString()) return false;
    return IsString() ? std::wcscmp(Str, o.Str) == 0 : Num == o.Num;
  }
  bool operator!=(const TResId& o) const { return !(*this == o); }

 private:
  WORD Num;
  LPCWSTR Str;
};

// A procedure name (narrow) or ordinal for GetProcAddress.
class TNarrowResId {
 public:
  constexpr TNarrowResId(const char* name) : Name(name), Ordinal(0) {}
  constexpr TNarrowResId(int ordinal) : Name(nullptr), Ordinal(static_cast<WORD>(ordinal)) {}
  operator LPCSTR() const { return Name ? Name : reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(Ordinal)); }
  constexpr bool IsString() const { return Name != nullptr; }

 private:
  const char* Name;
  WORD Ordinal;
};

}  // namespace owl
