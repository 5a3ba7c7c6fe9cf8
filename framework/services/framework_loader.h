#pragma once
// The framework loader: when the host's framework class object (CLSID_ZELFrameWork) is not
// registered, the module is running outside the host. It then initialises OLE and loads the
// framework library from the host executable's folder ("Zel.dll") itself, registers the
// library's framework class object and undoes both at process exit.
#include <windows.h>

// The loaded framework library.
struct FrameworkLibraryHolder {
  HMODULE library = nullptr;
};

// Makes the framework class object available. Raises XORV when OLE cannot be initialised and
// XHResult when the library cannot be loaded or its class object registered (after showing
// "Kymar failed to load <path>" for a library that is missing or has no DllGetClassObject).
// Each step is done once per process once it has succeeded; a step that failed is tried again
// by the next call.
void EnsureFrameworkLoaded();

// Loads the framework library beside the host executable and registers its class object.
FrameworkLibraryHolder* LoadFrameworkLibrary();
// The same for the library at `path` (used by LoadFrameworkLibrary with the path it works out).
FrameworkLibraryHolder* LoadFrameworkLibraryFrom(LPCWSTR path);
// The path LoadFrameworkLibrary loads: the host executable's folder and "Zel.dll".
void FrameworkLibraryPath(WCHAR (&path)[MAX_PATH]);

// Revokes the registered class object and frees the library (run at process exit after a
// successful load).
void UnloadFrameworkLibrary();
