/*
 * Starts a Python script as a child process, learns its port from the first line it prints, and
 * later reads what it received from a log in a temporary folder. The constructor returns only once
 * the port is known, so a test can send at once. The process id is the state the methods share: it
 * is positive while a child is still to be reaped, and both ways of reaping set it back to -1.
 */
#include "support/XcpSlavePeer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

// "0aff" gives the bytes 10 and 255; a lone last digit is dropped, so "-" gives none.
std::vector<uint8_t> bytesOfHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

int numberOrMissing(const std::string& text, int base) { return text == "-" ? -1 : std::stoi(text, nullptr, base); }

}  // namespace

XcpSlavePeer::XcpSlavePeer(const std::string& scriptJson, const std::string& address, uint16_t port)
    : address_(address) {
  writeFile(state_.path() / "script.json", scriptJson);
  writeFile(state_.path() / "received.log", "");
  int out[2];
  // Close-on-exec keeps both ends out of the child, except for the copy that adddup2 makes as its
  // standard output.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string errFile = state_.file("slave.err");
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> args = {"/usr/bin/python3",
                                   KRNX_XCP_SLAVE_SCRIPT,
                                   "--address",
                                   address,
                                   "--port",
                                   std::to_string(port),
                                   "--script",
                                   state_.file("script.json"),
                                   "--log",
                                   state_.file("received.log"),
                                   "--timeout",
                                   "120"};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start the XCP slave");
  }
  // The slave says which port it listens on as soon as it is bound.
  std::string line;
  pollfd entry{out[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (::poll(&entry, 1, 200) <= 0) continue;
    char buffer[64];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    // Zero means the slave ended without a full line; it can be seen only because the parent
    // closed its own write end above.
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  if (line.rfind("PORT ", 0) != 0) {
    // A constructor that throws gets no destructor call, so the child has to be ended here.
    stop();
    throw std::runtime_error("the XCP slave did not start: " + readFile(errFile));
  }
  // For "PORT 40123" the text from position 5 on is parsed, and stoi stops at the line end.
  port_ = static_cast<uint16_t>(std::stoi(line.substr(5)));
}

XcpSlavePeer::~XcpSlavePeer() { stop(); }

void XcpSlavePeer::stop() {
  // Without this, kill would get -1 and signal every process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

bool XcpSlavePeer::waitForEnd() {
  if (pid_ <= 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG gives 0 while the slave still runs. After a timeout pid_ is kept, so the destructor
    // can still end it.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::vector<XcpSlavePeer::Frame> XcpSlavePeer::frames() const {
  std::vector<Frame> frames;
  std::istringstream lines(readFile(state_.path() / "received.log"));
  for (std::string line; std::getline(lines, line);) {
    // "pid=ff ctr=-" gives pid 255 and ctr -1; a key not named below is skipped, and a missing one
    // leaves the default.
    std::istringstream fields(line);
    Frame f;
    for (std::string field; fields >> field;) {
      const size_t eq = field.find('=');
      const std::string key = field.substr(0, eq);
      const std::string value = field.substr(eq + 1);
      if (key == "from") {
        const size_t colon = value.rfind(':');
        f.sender = value.substr(0, colon);
        f.senderPort = static_cast<uint16_t>(std::stoi(value.substr(colon + 1)));
      } else if (key == "size") {
        f.size = std::stoul(value);
      } else if (key == "len") {
        f.len = numberOrMissing(value, 10);
      } else if (key == "ctr") {
        f.ctr = numberOrMissing(value, 10);
      } else if (key == "pid") {
        f.pid = numberOrMissing(value, 16);
      } else if (key == "params") {
        f.params = bytesOfHex(value);
      }
    }
    frames.push_back(f);
  }
  return frames;
}

}  // namespace testsupport
