#pragma once

#include <cstdlib>
#include <string_view>

namespace testsupport {

// The test programs of one folder share an executable, and ctest runs each program's suites in
// a process of their own with KRNX_TEST_PROGRAM naming the program. What a program does for the
// whole process (a global test environment, a process-wide setting made before the tests) is
// done only where that program's tests run, so no other program's tests meet it. Without the
// variable (the executable started by hand) every program does its part.
inline bool runsProgram(std::string_view name) {
  const char* program = std::getenv("KRNX_TEST_PROGRAM");
  return program == nullptr || name == program;
}

}  // namespace testsupport
