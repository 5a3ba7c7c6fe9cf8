#pragma once
// The instance handle of the image that holds the toolkit's code (the module's library, or a
// program that links the toolkit directly): where its resources are looked up by default.
#include <windows.h>

HINSTANCE ToolkitModuleInstance() noexcept;
