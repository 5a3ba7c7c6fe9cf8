#pragma once
// Cairo output shared by the metafile pictures and print jobs.
#include <cairo.h>

#include <string>

#include "pl/internal/surface.h"

namespace pl::gdi {

// UTF-8 form of a wide path; false for text that is not Unicode.
bool Utf8Path(const wchar_t* path, std::string* out);
// An RGB24 Cairo image of the surface (null when out of memory).
cairo_surface_t* CairoImage(const pl::Surface& s);
// The temporary name a file is written under before it is renamed into place.
std::wstring TempBeside(const std::wstring& path);
bool RenameInto(const std::wstring& temp, const std::wstring& path, std::wstring* error);
void RemoveFile(const std::wstring& path);

}  // namespace pl::gdi
