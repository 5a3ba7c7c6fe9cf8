#pragma once
// The module's OWLNext module object: one per loaded module, made when the process attaches
// the module and destroyed when it detaches.
#include <owl/module.h>

// The module object, null before the process attach and after the detach.
owl::TModule* ModuleObject() noexcept;
