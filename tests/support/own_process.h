#pragma once
// For the tests of what happens the first time in a process: a record the module builds once,
// a library it loads once, a cache filled by the first call. Such a test cannot put the process
// back as it found it, and in a program run whole an earlier test has already made the first
// call. So when the program runs more than one test, the test runs again alone in a child
// process of the same program, and its result there is the result here.
#include <gtest/gtest.h>

namespace testsupport {

// True when this process runs more than this one test: then the test has been run in a child
// process (its failures reported here) and the caller returns at once.
bool RanInOwnProcess();

}  // namespace testsupport

// The first statement of a test that needs a process of its own.
#define RUN_IN_OWN_PROCESS()                        \
  do {                                              \
    if (::testsupport::RanInOwnProcess()) return;   \
  } while (0)
