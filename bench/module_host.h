#pragma once
// The started host with the built module loaded (PRESSORA_MODULE), made once for the benchmark
// process and kept to its end; its output goes nowhere. A host or module that does not start ends
// the process with the reason.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host.h"

namespace pressora_bench {

inline quellmar::Host& TheHost() {
  static quellmar::Host* host = [] {
    auto* h = new quellmar::Host;
    h->SetOutput([](const std::string&) {});
    if (FAILED(h->Start()) || !h->LoadModule(PRESSORA_MODULE)) {
      std::fprintf(stderr, "the host or the module did not start: %s\n", h->error().c_str());
      std::abort();
    }
    return h;
  }();
  return *host;
}

}  // namespace pressora_bench
