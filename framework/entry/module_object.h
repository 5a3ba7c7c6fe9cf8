#pragma once
// The module's OWLNext module object: one per loaded module, made when the process attaches
// the module and destroyed when it detaches.
#include <owl/module.h>

// The module object, null before the process attach and after the detach.
owl::TModule* ModuleObject() noexcept;

// The image that holds the module's code and its string table, looked up once from an address
// of its own (so it is known before the process attach as well, and in a test program that links
// the module's code); null when the lookup fails, and the next call tries again.
HMODULE OwnModuleInstance() noexcept;
