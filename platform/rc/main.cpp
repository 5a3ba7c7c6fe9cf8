// plrc [--default-image] [--depfile FILE] -o OUT.cpp SCRIPT.rc
// Compiles a resource script into a C++ source file. A fault in the script is reported as
// "file:line: error: message" and the exit status is 1; nothing is written then.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "rc.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: plrc [--default-image] [--depfile FILE] -o OUT.cpp SCRIPT.rc\n");
  return 2;
}

// Writes `text` to `path` unless it already holds exactly that (keeps the build from
// recompiling unchanged output).
bool WriteIfChanged(const std::string& path, const std::string& text) {
  std::string old;
  if (plrc::ReadFileFromDisk(path, old) && old == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

std::string DepEscape(const std::string& p) {
  std::string o;
  for (char c : p) {
    if (c == ' ' || c == '#') o += '\\';
    if (c == '$') o += '$';
    o += c;
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  bool defaultImage = false;
  std::string out, depfile, script;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--default-image") {
      defaultImage = true;
    } else if (a == "--depfile" && i + 1 < argc) {
      depfile = argv[++i];
    } else if (a == "-o" && i + 1 < argc) {
      out = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (script.empty()) {
      script = a;
    } else {
      return Usage();
    }
  }
  if (out.empty() || script.empty()) return Usage();

  plrc::Output result;
  try {
    result = plrc::Compile(script, plrc::ReadFileFromDisk);
  } catch (const plrc::Error& e) {
    std::fprintf(stderr, "%s\n", e.Text().c_str());
    return 1;
  }
  if (!WriteIfChanged(out, plrc::EmitCpp(result, defaultImage))) {
    std::fprintf(stderr, "plrc: cannot write %s\n", out.c_str());
    return 1;
  }
  if (!depfile.empty()) {
    std::string d = DepEscape(out) + ":";
    for (auto& p : result.dependencies) {
      d += ' ';
      d += DepEscape(p);
    }
    d += "\n";
    if (!WriteIfChanged(depfile, d)) {
      std::fprintf(stderr, "plrc: cannot write %s\n", depfile.c_str());
      return 1;
    }
  }
  return 0;
}
