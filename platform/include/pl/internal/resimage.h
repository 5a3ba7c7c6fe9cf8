#pragma once
// The contract between the resource compiler (platform/rc, `plrc`) and the resource functions.
// plrc turns a resource script into a .cpp file that holds one `Image`: constant data, built at
// compile time (constinit), plus a constructor of priority 101 that hands it to RegisterImage.
// The image is keyed by the load base of the library or executable it was linked into (dladdr),
// which is the HMODULE the host's module loader and GetModuleHandle give. Not for the module.
#include <atomic>
#include <cstdint>

#include "pl/wintypes.h"

namespace pl::resimage {

constexpr uint32_t kImageVersion = 1;
// Image flag: the image answers lookups made with a null module handle (the host's own
// resources: the process's main resource image).
constexpr uint32_t kDefaultImage = 1;

// Magic at the start of the wide-text area that follows a version resource's UTF-16 block
// ("PLCW" in memory order); see VerQueryValueW.
constexpr uint32_t kVersionWideMagic = 0x57434C50u;

// One resource. A type or name is either a 16-bit id (`typeName`/`name` null) or an upper-case
// wide name. `data` holds the bytes in the layout Windows gives that type (UTF-16 text inside).
// For RT_STRING blocks `wide` holds the 16 entries decoded to WCHAR, each followed by a NUL,
// and `wideIndex[i]` is the offset of entry i in `wide` (wideIndex[16] is the end); other types
// have neither.
struct Entry {
  const wchar_t* typeName;
  WORD typeId;
  const wchar_t* name;
  WORD nameId;
  LANGID lang;
  const unsigned char* data;
  uint32_t size;
  const wchar_t* wide;
  const uint32_t* wideIndex;
};

// The resources of one script. `next` and `base` belong to the registry.
struct Image {
  uint32_t version;
  uint32_t flags;
  const Entry* entries;
  uint32_t count;
  std::atomic<Image*> next;
  std::atomic<uintptr_t> base;
};

// Adds an image to the process's registry, keyed by the load base of the object that holds
// `image`. Called from the generated constructor; safe before any other static constructor
// of the platform has run.
PLAPI void RegisterImage(Image* image) noexcept;

}  // namespace pl::resimage
