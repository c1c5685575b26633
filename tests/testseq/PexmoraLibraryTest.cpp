/*
 * Exercises the library through its exported functions, from loading it by path to running whole
 * client sessions. The sessions talk to a loopback server whose replies are queued per command
 * code, so a reply must be scripted before the call that consumes it. Other tests pass a null
 * client to the exports and compare the number of open descriptors before and after a client's
 * life.
 */
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <Pexmora/Pexmora.h>

#include "support/FakeTestSeqServer.h"

using testsupport::FakeTestSeqServer;
using testsupport::WireBytes;

namespace {

std::string str(const char* p) { return p == nullptr ? std::string("<null>") : std::string(p); }

// A loopback port that nothing listens on.
uint16_t closedPort() {
  // The zeroed address carries port 0, so bind lets the kernel pick a free port and getsockname
  // reads back which one. Closing the socket leaves that port without a listener, and connecting
  // to it is then refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST(PexmoraLibrary, ExportsTheClientFunctionsAndNothingOfItsInside) {
  // RTLD_NOW resolves undefined functions at load time, so a missing dependency fails here with
  // the dlerror text instead of at a later call.
  void* handle = dlopen(KRNX_PEXMORA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const char* name :
       {"createIPexmora", "releaseIPexmora", "connectServer", "getVersions", "setLogLevel", "startScriptByProject",
        "getExecutionStatus", "abortScript", "getVariableCount", "getVariableByIndex", "getVariableByName",
        "setStringVariableByName", "setIntegerVariableByName", "getRuntimeErrors", "quitServer", "waitForFinish",
        "getLastErrorMsg"})
    EXPECT_NE(dlsym(handle, name), nullptr) << name;
  // This is the mangled name of testseq::commandName(unsigned int), an internal C++ function that
  // must stay hidden from users of the library.
  EXPECT_EQ(dlsym(handle, "_ZN7testseq11commandNameEj"), nullptr);
  EXPECT_EQ(dlclose(handle), 0);
}

TEST(PexmoraLibrary, ANullClientGivesTheFailureResults) {
  EXPECT_FALSE(connectServer(nullptr));
  EXPECT_EQ(getVersions(nullptr).version1, nullptr);
  EXPECT_FALSE(setLogLevel(nullptr, 1));
  EXPECT_EQ(startScriptByProject(nullptr, "a", "b", "c", "d", "e"), -1);
  EXPECT_EQ(getExecutionStatus(nullptr), -1);
  EXPECT_FALSE(abortScript(nullptr));
  EXPECT_EQ(getVariableCount(nullptr, 1), -1);
  EXPECT_FALSE(getVariableByIndex(nullptr, 1, 1).valid);
  EXPECT_EQ(getVariableByName(nullptr, 1, "v").number, -1);
  EXPECT_FALSE(setStringVariableByName(nullptr, "a", "b"));
  EXPECT_FALSE(setIntegerVariableByName(nullptr, "a", 1));
  // Starts at a value that is neither a failure nor an empty result, so the -1 below proves that
  // the function wrote it.
  int count = 3;
  EXPECT_EQ(getRuntimeErrors(nullptr, &count), nullptr);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(quitServer(nullptr), -1);
  EXPECT_EQ(waitForFinish(nullptr), -1);
  EXPECT_EQ(str(getLastErrorMsg(nullptr)), "No client object given");
  releaseIPexmora(nullptr);
}

TEST(PexmoraLibrary, ASessionThroughTheExports) {
  FakeTestSeqServer server;
  // A reply starts with the command code plus 256, here 235 + 256 = 491, followed by the number of
  // values and the values themselves.
  server.script(235, WireBytes().num(491).num(3).text("1").text("2").text("3"));
  server.script(63, WireBytes().num(319).num(1).num(0));
  server.script(92, WireBytes().num(348).num(3).text("Integer").text("12").num(0));
  server.script(66, WireBytes().num(322).num(1).num(4).text("boom").num(5).num(6).text("a").text("b").text("c"));
  IPexmora* client = createIPexmora(server.port());
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(str(getLastErrorMsg(client)), "");
  ASSERT_TRUE(connectServer(client));
  EXPECT_EQ(str(getVersions(client).version2), "2");
  EXPECT_TRUE(setLogLevel(client, 2));
  EXPECT_EQ(startScriptByProject(client, "p", "k", "d", "m", ""), 0);
  EXPECT_EQ(waitForFinish(client), 0);
  EXPECT_EQ(getVariableCount(client, 0), 0);
  EXPECT_TRUE(setIntegerVariableByName(client, "x", 12));
  EXPECT_EQ(str(getVariableByName(client, 0, "x").secondText), "12");
  int count = 0;
  RuntimeError* errors = getRuntimeErrors(client, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(str(errors[0].firstText), "boom");
  EXPECT_TRUE(abortScript(client));
  EXPECT_EQ(quitServer(client), 0);
  releaseIPexmora(client);
  // Ten calls above reach the server with one request each. The wait counts once because its first
  // state query already gets 0, and connecting and releasing add none.
  EXPECT_EQ(server.requests().size(), 10u);
}

// Every way a client can end leaves no descriptor behind.
TEST(PexmoraLibrary, NoSocketOutlivesItsClient) {
  const struct {
    const char* name;
    std::function<void(IPexmora*)> use;
  } cases[] = {
      {"released while connected", [](IPexmora* c) { EXPECT_TRUE(connectServer(c)); }},
      {"connected twice",
       [](IPexmora* c) {
         EXPECT_TRUE(connectServer(c));
         EXPECT_TRUE(connectServer(c));
         EXPECT_EQ(getExecutionStatus(c), 0);
       }},
      {"quit first",
       [](IPexmora* c) {
         EXPECT_TRUE(connectServer(c));
         EXPECT_EQ(quitServer(c), 0);
       }},
      {"never connected", [](IPexmora* c) { EXPECT_EQ(getExecutionStatus(c), -1); }},
  };
  for (const auto& c : cases) {
    // Taken before the server exists, so the sockets of both sides must be gone when the count is
    // compared after the block.
    const int before = testsupport::countOpenDescriptors();
    {
      FakeTestSeqServer server;
      IPexmora* client = createIPexmora(server.port());
      c.use(client);
      releaseIPexmora(client);
      server.stop();
    }
    EXPECT_EQ(testsupport::countOpenDescriptors(), before) << c.name;
  }

  const int before = testsupport::countOpenDescriptors();
  IPexmora* client = createIPexmora(closedPort());
  // The comparison comes before the release, so each refused attempt has to close its own socket
  // rather than leave it to the client's cleanup.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(connectServer(client));
  EXPECT_EQ(testsupport::countOpenDescriptors(), before) << "refused connects";
  releaseIPexmora(client);
}

}  // namespace
