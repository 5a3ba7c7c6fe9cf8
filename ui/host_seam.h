#pragma once
// The host application object as the toolkit reaches it. The toolkit links without the
// framework, so the module's start-up installs the framework's accessor here (the same
// accessor the rest of the module uses); until then, and in programs that link the toolkit
// alone, there is no host application object.
#include "quellmar/hostapp.h"

using HostApplicationQuery = IZELHostApplication* (*)();
void SetHostApplicationQuery(HostApplicationQuery query) noexcept;

// The host application object (held without a reference: the host keeps it alive), or null.
// Nothing is thrown: an accessor that raises answers null.
IZELHostApplication* ToolkitHostApplication() noexcept;

// The host's user-interface language; false without a host application object or when it
// does not answer.
bool HostUILanguage(LANGID* language) noexcept;
