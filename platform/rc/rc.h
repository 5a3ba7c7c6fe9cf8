#pragma once
// plrc, the platform's resource compiler: reads a resource script (and the headers and files it
// names) and produces the resources as Windows lays them out, then writes them as a C++ source
// file of constant data (see pl/internal/resimage.h). The syntax is in README.md here.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plrc {

// Where something is in a script: "path:line".
struct Location {
  std::string file;
  int line = 0;
};

// The first fault in a script ends the compilation with this: the place and what is wrong.
struct Error : std::runtime_error {
  Location where;
  Error(Location w, const std::string& message) : std::runtime_error(message), where(std::move(w)) {}
  // "path:line: error: message"
  std::string Text() const;
};

// Reads a whole file; false when it cannot be read.
using FileReader = std::function<bool(const std::string& path, std::string& bytes)>;

// A resource type or name: a 16-bit id, or an upper-case name.
struct ResId {
  bool isName = false;
  uint16_t id = 0;
  std::u16string name;
};
bool operator<(const ResId& a, const ResId& b);
bool operator==(const ResId& a, const ResId& b);

struct Resource {
  ResId type;
  ResId name;
  uint16_t lang = 0;
  std::vector<uint8_t> data;
  // RT_STRING blocks only: the 16 entries decoded to 32-bit characters.
  std::vector<std::u32string> strings;
  Location where;
};

struct Output {
  std::vector<Resource> resources;  // sorted by type, name, language
  std::vector<std::string> dependencies;  // every file read, the script first
};

// Compiles the script at `path`; throws Error on the first fault.
Output Compile(const std::string& path, const FileReader& read);

// The C++ source of the image's constant data and its registration.
std::string EmitCpp(const Output& out, bool defaultImage);

// Reads a file from disk.
bool ReadFileFromDisk(const std::string& path, std::string& bytes);

// Built-in constants of scripts (window and control styles, virtual keys, languages, version
// flags); false when `name` is not one.
bool BuiltinSymbol(const std::string& name, uint32_t& value);

}  // namespace plrc
