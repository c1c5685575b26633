#include "messages/system/HostIdentity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/ScopedEnv.h"

namespace HostIdentityTest {

namespace {

// First line a command prints.
std::string firstLineOf(const char* command) {
  std::string out;
  if (FILE* pipe = ::popen(command, "r")) {
    char buffer[512];
    if (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) out = buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(HostIdentity, NamesComeFromTheSystemNotTheEnvironment) {
  testsupport::ScopedEnv userEnv("USER", "someone-else");
  testsupport::ScopedEnv hostEnv("HOSTNAME", "elsewhere");
  EXPECT_EQ(getComputerName(), firstLineOf("uname -n"));
  // Without an entry in the user database the environment has to serve.
  const std::string user = firstLineOf("id -un 2>/dev/null");
  EXPECT_EQ(getUserName(), user.empty() ? "someone-else" : user);
}

}  // namespace

}  // namespace HostIdentityTest
