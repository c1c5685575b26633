// The test-sequence client's whole exchange with a server whose replies are the fuzzer's bytes.
// Input: the first byte gives the number of commands, one byte each picks them, and the rest is
// everything the server sends, written to a loopback connection at once and then ended.
// A model reads the same bytes as the wire format lays them out and tells, command by command,
// the result and whether the connection must still be open. Property: every command returns
// the model's result; a reply cut short, with a wrong code or beyond the limits closes the
// connection with a text in the last error; nothing waits on the clock; no descriptor is left
// open (leaks of memory are the sanitizer's). Seeds (corpus/testseq_exchange): a session of
// every command with good replies, replies cut in the middle, wrong codes and counts.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "testseq/Pexmora.h"
#include "testseq/TestSeqCommands.h"
#include "testseq/Windows1252.h"

namespace {

using namespace std::chrono_literals;

constexpr testseq::ReplyLimits kLimits{256, 16};
constexpr size_t kMaxCommands = 12;
// All replies are written before the first command: they must fit into the socket buffers.
constexpr size_t kMaxReplyBytes = 64 * 1024;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "testseq_exchange: %s\n", what.c_str());
  std::abort();
}

void check(bool condition, const char* what, size_t step) {
  if (!condition) fail(std::string(what) + " (command " + std::to_string(step) + ")");
}

int openDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

// The stand-in server's listening socket on 127.0.0.1, made once per process.
int listener(uint16_t& port) {
  static uint16_t boundPort = 0;
  static const int fd = [] {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 4) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      fail("cannot listen on 127.0.0.1");
    boundPort = ntohs(addr.sin_port);
    return s;
  }();
  port = boundPort;
  return fd;
}

// The replies as the protocol lays them out, read the way the client must read them.
class Model {
 public:
  explicit Model(std::string_view bytes) : bytes_(bytes) {}

  bool open() const { return open_; }
  void close() { open_ = false; }

  bool number(uint32_t& value) {
    if (bytes_.size() - pos_ < 4) {
      pos_ = bytes_.size();
      return false;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data() + pos_);
    value = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    pos_ += 4;
    return true;
  }
  bool text(std::string& value) {
    uint32_t length = 0;
    if (!number(length) || length > kLimits.maxTextBytes || bytes_.size() - pos_ < length) return false;
    // The host reads a text up to its first NUL byte.
    value = testseq::toWindows1252(bytes_.substr(pos_, length));
    value.resize(std::min(value.size(), value.find('\0')));
    pos_ += length;
    return true;
  }
  // The reply code; false, and the connection closed, when it is not the command's.
  bool code(uint32_t command) {
    uint32_t value = 0;
    if (number(value) && value == command + testseq::REPLY_CODE_OFFSET) return true;
    open_ = false;
    return false;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
  bool open_ = true;
};

int32_t asSigned(uint32_t value) { return static_cast<int32_t>(value); }

// A count, then one number when the count is `expected` (or, with 0, when it is not 0).
int32_t optionalNumber(Model& model, uint32_t command, uint32_t expected) {
  if (!model.open() || !model.code(command)) return -1;
  uint32_t n = 0, value = 0;
  if (!model.number(n)) {
    model.close();
    return -1;
  }
  if (expected == 0 ? n == 0 : n != expected) return -1;
  if (!model.number(value)) {
    model.close();
    return -1;
  }
  return asSigned(value);
}

std::string text(const char* p) { return p == nullptr ? std::string("<null>") : std::string(p); }

// One command on the client and on the model, and the comparison of the two.
void runCommand(testseq::Pexmora& client, Model& model, unsigned which, size_t step) {
  using namespace testseq;
  const bool wasOpen = model.open();
  switch (which) {
    case 0: {
      const ServerVersions got = client.getVersions();
      std::string t[3];
      bool present = false;
      if (model.open() && model.code(OTXID_GET_VERSIONS)) {
        uint32_t n = 0;
        if (!model.number(n)) {
          model.close();
        } else if (n == 3) {
          present = model.text(t[0]) && model.text(t[1]) && model.text(t[2]);
          if (!present) model.close();
        }
      }
      check(present ? text(got.version1) == t[0] && text(got.version2) == t[1] && text(got.version3) == t[2]
                    : got.version1 == nullptr && got.version2 == nullptr && got.version3 == nullptr,
            "versions", step);
      break;
    }
    case 1:
    case 4: {
      const uint32_t command = which == 1 ? OTXID_SET_LOG_LEVEL : OTXID_ABORT_SCRIPT;
      const bool got = which == 1 ? client.setLogLevel(3) : client.abortScript();
      bool expected = false;
      if (model.open() && model.code(command)) {
        uint32_t ignored = 0;
        expected = true;  // the code alone confirms the command
        if (!model.number(ignored)) model.close();
      }
      check(got == expected, "acknowledged command", step);
      break;
    }
    case 2:
      check(client.startScriptByProject("project", "package", "", "main", "x") ==
                optionalNumber(model, OTXID_START_SCRIPT_BY_PROJECT, 0),
            "start result", step);
      break;
    case 3:
      check(client.getExecutionStatus() == optionalNumber(model, OTXID_GET_EXEC_STATE, 1), "state", step);
      break;
    case 5:
      check(client.getVariableCount(7) == optionalNumber(model, OTXID_GET_VARIABLE_COUNT, 1), "count", step);
      break;
    case 6:
    case 7: {
      const bool byIndex = which == 6;
      const ScriptVariable got = byIndex ? client.getVariableByIndex(7, 1) : client.getVariableByName(7, "v");
      std::string index, name = "v", first, second;
      uint32_t number = 0;
      bool present = false;
      if (model.open() && model.code(byIndex ? OTXID_GETVARIABLE_BY_INDEX : OTXID_GET_VARIABLE_BY_NAME)) {
        uint32_t n = 0;
        if (!model.number(n)) {
          model.close();
        } else if (n == (byIndex ? 5u : 3u)) {
          present = (!byIndex || (model.text(index) && model.text(name))) && model.text(first) &&
                    model.text(second) && model.number(number);
          if (!present) model.close();
        }
      }
      if (present) {
        check(got.valid && text(got.name) == name && text(got.firstText) == first &&
                  text(got.secondText) == second && got.number == asSigned(number) &&
                  (byIndex ? text(got.indexText) == index : got.indexText == nullptr),
              "variable", step);
      } else {
        check(!got.valid && got.indexText == nullptr && got.name == nullptr && got.firstText == nullptr &&
                  got.secondText == nullptr && got.number == -1,
              "empty variable", step);
      }
      break;
    }
    case 8:
    case 9: {
      const bool got = which == 8 ? client.setStringVariableByName("v", "w") : client.setIntegerVariableByName("v", -5);
      bool expected = false;
      uint32_t status = 0;
      if (model.open() && model.code(OTXID_SET_VARIABLE_BY_NAME)) {
        if (model.number(status))
          expected = status == 0;
        else
          model.close();
      }
      check(got == expected, "set variable", step);
      break;
    }
    case 10: {
      int count = 12345;
      const RuntimeError* got = client.getRuntimeErrors(&count);
      struct Record {
        uint32_t a = 0, b = 0, c = 0;
        std::string t1, t2, t3, t4;
      };
      std::vector<Record> records;
      bool complete = false;
      uint32_t n = 0;
      if (model.open() && model.code(OTXID_GET_RUNTIME_ERRORS)) {
        complete = model.number(n) && n <= kLimits.maxRecords;
        for (uint32_t i = 0; complete && i < n; ++i) {
          Record r;
          complete = model.number(r.a) && model.text(r.t1) && model.number(r.b) && model.number(r.c) &&
                     model.text(r.t2) && model.text(r.t3) && model.text(r.t4);
          records.push_back(std::move(r));
        }
        if (!complete) model.close();
      }
      if (!complete) {
        check(count == -1 && got == nullptr, "failed runtime errors", step);
        break;
      }
      check(count == static_cast<int>(n) && (n == 0) == (got == nullptr), "runtime error count", step);
      for (uint32_t i = 0; i < n; ++i) {
        const Record& r = records[i];
        check(got[i].firstNumber == asSigned(r.a) && text(got[i].firstText) == r.t1 &&
                  got[i].secondNumber == asSigned(r.b) && got[i].thirdNumber == asSigned(r.c) &&
                  text(got[i].secondText) == r.t2 && text(got[i].thirdText) == r.t3 &&
                  text(got[i].fourthText) == r.t4,
              "runtime error record", step);
      }
      break;
    }
    case 11: {
      const int got = client.waitForFinish();
      int32_t state;
      do state = optionalNumber(model, OTXID_GET_EXEC_STATE, 1);
      while (state != 0 && state != -1);
      check(got == state, "wait for finish", step);
      break;
    }
    default: {
      const int got = client.quitServer();
      int expected = -1;
      if (model.open() && model.code(OTXID_QUIT_SERVER)) {
        uint32_t ignored = 0;
        model.number(ignored);
        expected = 0;
      }
      model.close();
      check(got == expected, "quit", step);
      check(!client.isConnected(), "connection open after quit", step);
      return;
    }
  }
  check(client.isConnected() == model.open(), model.open() ? "connection closed while in step"
                                                            : "connection left open after a bad reply",
        step);
  // Every reply that ends a connection says why.
  if (wasOpen && !model.open()) {
    const std::string error = client.getLastErrorMsg();
    check(error.rfind("Unexpected command return code: ", 0) == 0 || error.rfind("Incomplete reply to ", 0) == 0,
          "no text for a connection ended by a bad reply", step);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t commands = std::min<size_t>(data[0] % kMaxCommands + 1, size - 1);
  const std::string_view replies(reinterpret_cast<const char*>(data) + 1 + commands,
                                 std::min(size - 1 - commands, kMaxReplyBytes));

  uint16_t port = 0;
  const int listening = listener(port);
  const int descriptorsBefore = openDescriptors();
  int server = -1;
  {
    testseq::Pexmora client(port);
    // The replies are all there or the connection has ended: a wait would be a fault.
    client.setTimeouts(10s, 10s);
    client.setReplyLimits(kLimits);
    client.setSleepFunction([](testseq::Pexmora::Milliseconds) {});
    if (!client.connectServer()) fail("cannot connect to the stand-in server");
    server = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (server < 0) fail("cannot accept the client's connection");
    for (size_t done = 0; done < replies.size();) {
      const ssize_t n = ::send(server, replies.data() + done, replies.size() - done, MSG_NOSIGNAL);
      if (n <= 0) fail("cannot send the replies");
      done += static_cast<size_t>(n);
    }
    ::shutdown(server, SHUT_WR);

    Model model(replies);
    for (size_t i = 0; i < commands; ++i) runCommand(client, model, data[1 + i] % 13, i);
  }
  ::close(server);
  if (openDescriptors() != descriptorsBefore) fail("a descriptor was left open");
  return 0;
}
