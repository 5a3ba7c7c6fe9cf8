#pragma once
// LLVMFuzzerInitialize for a target whose seeds are far larger than the inputs worth fuzzing:
// unless -max_len is given, fuzzing makes inputs of at most `kMaxLen` bytes (libFuzzer's own
// default is the largest seed's size). Seeds larger than that are cut to it when fuzzing and
// replayed whole with the corpus.
#include <cstring>
#include <vector>

#define FUZZ_DEFAULT_MAX_LEN(kMaxLen)                                           \
  extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {                \
    static std::vector<char*> args;                                             \
    bool given = false;                                                         \
    for (int i = 0; i < *argc; ++i) {                                           \
      args.push_back((*argv)[i]);                                               \
      given = given || std::strncmp((*argv)[i], "-max_len=", 9) == 0;          \
    }                                                                           \
    static char maxLen[] = "-max_len=" #kMaxLen;                                \
    if (!given) args.insert(args.begin() + 1, maxLen);                          \
    args.push_back(nullptr);                                                    \
    *argc = static_cast<int>(args.size()) - 1;                                  \
    *argv = args.data();                                                        \
    return 0;                                                                   \
  }
