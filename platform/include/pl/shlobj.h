#pragma once
// Shell folders: the user's documents folder. It is $XDG_DOCUMENTS_DIR when set, else
// "Documents" in the user's home folder ($HOME).
#include "pl/unknwn.h"
#include "pl/wintypes.h"

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_MYDOCUMENTS = CSIDL_PERSONAL;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;
constexpr DWORD KF_FLAG_CREATE = 0x00008000;
constexpr DWORD KF_FLAG_DONT_VERIFY = 0x00004000;

using KNOWNFOLDERID = GUID;
using REFKNOWNFOLDERID = const KNOWNFOLDERID&;
// {FDD39AD0-238F-46AF-ADB4-6C85480369C7}
constexpr KNOWNFOLDERID FOLDERID_Documents{0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};

// `path` holds MAX_PATH WCHARs. S_OK; E_INVALIDARG for another folder; E_FAIL when the folder
// does not exist (and CSIDL_FLAG_CREATE is not given, or it cannot be made) or its path does not
// fit (`path` is empty then).
PLAPI HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
// The path in task memory (CoTaskMemFree it), also on failure (null then).
PLAPI HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, LPWSTR* path);
