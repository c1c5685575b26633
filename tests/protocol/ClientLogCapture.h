#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace qdptest {

// Collects the client log lines written while it lives, and checks that nothing reached the
// standard error stream meanwhile: decoders report through the client log only.
class ClientLogCapture {
 public:
  ClientLogCapture() { testing::internal::CaptureStderr(); }
  ~ClientLogCapture() { EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); }
  ClientLogCapture(const ClientLogCapture&) = delete;
  ClientLogCapture& operator=(const ClientLogCapture&) = delete;

  // The lines logged since the last call.
  std::vector<std::string> lines() { return log_.take(); }

 private:
  testsupport::LogCapture log_;
};

// Whether exactly one line was logged and it holds the text.
inline testing::AssertionResult oneLineHolding(const std::vector<std::string>& lines, const std::string& text) {
  if (lines.size() != 1) return testing::AssertionFailure() << lines.size() << " lines logged";
  if (lines[0].find(text) == std::string::npos) return testing::AssertionFailure() << "logged: " << lines[0];
  return testing::AssertionSuccess();
}

}  // namespace qdptest
