#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace dbcgentest {

// What one call wrote to the two standard streams.
struct Console {
  std::string out;
  std::string err;
};

template <typename Call>
Console captureConsole(Call&& call) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::forward<Call>(call)();
  Console console;
  console.out = testing::internal::GetCapturedStdout();
  console.err = testing::internal::GetCapturedStderr();
  return console;
}

}  // namespace dbcgentest
