#pragma once
// The quellmar commands over a running host. Everything is printed through the host
// application's output; each function returns false when the command failed.
#include <string>

#include "host.h"

namespace quellmar {

// Makes the standard streams safe for mixed narrow and wide output: wide streams write UTF-8
// through their own buffers, so narrow stdio output keeps working after them.
QMAPI void PrepareStandardStreams();

// Counts of what the module registered.
QMAPI void PrintSummary(Host& host);
// Registered classes, document classes, view classes, the menu commands with their state, and
// the named messages with the script that sends them.
QMAPI void PrintList(Host& host);
// Opens a document of the module's document class when none is open (and the module
// registered one).
QMAPI void EnsureDocument(Host& host);
QMAPI bool RunMessage(Host& host, const std::string& name);
QMAPI bool RunCommand(Host& host, const std::string& nameOrId);
QMAPI bool RunUnitTests(Host& host);

// A category GUID's name for listings ("document class", "view class", ...), or its GUID text.
QMAPI std::string CategoryName(const GUID& category);

}  // namespace quellmar
