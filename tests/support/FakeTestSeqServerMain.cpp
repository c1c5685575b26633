// The simulated test-sequence runtime server as a program of its own, for hosts of the
// test-sequence client library that run against it:
//   fake_testseq_server [--timeout SECONDS]
//
// It listens on 127.0.0.1 at a free port and answers one scripted session (FakeTestSeqServer's
// replies): three version texts; a started script that runs for two state queries and is then
// finished; two variables, "Speed" (integer 42) and "Driver" (text "Ada"), asked for once each
// by index and "Speed" once by name; one runtime error; success for every other command (the
// plain default replies after the scripted ones). Standard output:
//   LISTENING <port>             once it accepts connections
//   REQUEST <command> <args...>  after the quit request (or the time-out), one line per request
//                                read, numbers in decimal and texts in double quotes
// It ends with 0 once it answered a quit request, with 1 when none came within the time-out
// (default 60 s).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "support/FakeTestSeqServer.h"

namespace {

using testsupport::FakeTestSeqServer;
using testsupport::WireBytes;

constexpr uint32_t kGetVersions = 235;
constexpr uint32_t kStartScript = 63;
constexpr uint32_t kGetExecState = 64;
constexpr uint32_t kGetRuntimeErrors = 66;
constexpr uint32_t kGetVariableCount = 90;
constexpr uint32_t kGetVariableByIndex = 91;
constexpr uint32_t kGetVariableByName = 92;
constexpr uint32_t kQuitServer = 236;
constexpr uint32_t kReply = 256;

void scriptSession(FakeTestSeqServer& server) {
  const auto reply = [](uint32_t command) { return WireBytes().num(command + kReply); };
  server.script(kGetVersions, reply(kGetVersions).num(3).text("2.4.1").text("OTX 1.0").text("sim"));
  server.script(kStartScript, reply(kStartScript).num(1).num(0));
  // State 1 (running) twice; then the default reply: 0, finished.
  for (int i = 0; i < 2; ++i) server.script(kGetExecState, reply(kGetExecState).num(1).num(1));
  server.script(kGetVariableCount, reply(kGetVariableCount).num(1).num(2));
  server.script(kGetVariableByIndex,
                reply(kGetVariableByIndex).num(5).text("0").text("Speed").text("Integer").text("42").num(0));
  server.script(kGetVariableByIndex,
                reply(kGetVariableByIndex).num(5).text("1").text("Driver").text("String").text("Ada").num(0));
  server.script(kGetVariableByName, reply(kGetVariableByName).num(3).text("Integer").text("42").num(0));
  server.script(kGetRuntimeErrors, reply(kGetRuntimeErrors)
                                       .num(1)
                                       .num(7)
                                       .text("Timeout")
                                       .num(12)
                                       .num(3)
                                       .text("main")
                                       .text("ReadECU")
                                       .text("no answer from the ECU"));
}

void printRequests(const FakeTestSeqServer& server) {
  for (const testsupport::RecordedRequest& request : server.requests()) {
    std::string line = "REQUEST " + std::to_string(request.command);
    for (const auto& argument : request.arguments)
      line += argument.isText ? " \"" + argument.text + "\"" : " " + std::to_string(argument.number);
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  long timeout = 60;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      timeout = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: fake_testseq_server [--timeout SECONDS]\n");
      return 2;
    }
  }
  try {
    FakeTestSeqServer server;
    scriptSession(server);
    std::printf("LISTENING %u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    const bool quit = server.waitForRequest(kQuitServer, std::chrono::seconds(timeout));
    // The quit request's reply goes out before the serving thread looks for the stop.
    server.stop();
    printRequests(server);
    if (!quit) std::fprintf(stderr, "fake_testseq_server: no quit request within %ld s\n", timeout);
    return quit ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake_testseq_server: %s\n", e.what());
    return 1;
  }
}
