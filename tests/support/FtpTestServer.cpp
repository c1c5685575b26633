#include "support/FtpTestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

// A JSON string; bytes of 0x80 and above become \u00XX, which the server turns back into the
// same bytes (latin-1), so raw listings keep every byte.
std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string jsonMap(const std::map<std::string, std::string>& map) {
  std::string out = "{";
  for (const auto& [key, value] : map) {
    if (out.size() > 1) out += ",";
    out += jsonString(key) + ":" + jsonString(value);
  }
  return out + "}";
}

std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

FtpTestServer::FtpTestServer(FtpServing serving, const std::string& address, FtpTestAccount account)
    : FtpTestServer(FtpServerOptions{serving, address, 0, std::move(account)}) {}

FtpTestServer::FtpTestServer(const FtpServerOptions& options) : account_(options.account) {
  for (const char* folder : {"var/opt/ostrelin/data", "var/opt/ostrelin/etc", "opt/ostrelin/etc", "tmp"})
    std::filesystem::create_directories(state_.path() / "root" / folder);
  writeControl(FtpFaults{});

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string errFile = state_.file("server.err");
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string python = "/usr/bin/python3";
  std::string script = KRNX_FTP_SERVER_SCRIPT;
  std::string state = state_.str();
  std::string addressFlag = "--address";
  std::string bindAddress = options.address;
  std::string portFlag = "--port";
  std::string bindPort = std::to_string(options.port);
  std::string threaded = "--threaded";
  char* argv[] = {python.data(),   script.data(),   state.data(),
                  addressFlag.data(), bindAddress.data(), portFlag.data(),
                  bindPort.data(), options.serving == FtpServing::ThreadPerConnection ? threaded.data() : nullptr,
                  nullptr};
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start /usr/bin/python3 for the FTP test server");
  }

  // The server prints its port once it listens; python's start-up can be slow on a busy
  // machine, so the wait is generous.
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[128];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  unsigned port = 0;
  if (std::sscanf(text.c_str(), "PORT %u", &port) != 1 || port == 0 || port > 65535) {
    const std::string err = readFile(errFile);
    stop();
    throw std::runtime_error("FTP test server did not start (python3-pyftpdlib installed?): " + err);
  }
  port_ = static_cast<uint16_t>(port);
}

FtpTestServer::~FtpTestServer() { stop(); }

void FtpTestServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void FtpTestServer::writeControl(const FtpFaults& faults) {
  std::string json = "{\"user\":" + jsonString(account_.user) + ",\"password\":" + jsonString(account_.password);
  json += ",\"fail550\":[";
  for (size_t i = 0; i < faults.fail550.size(); ++i)
    json += (i ? "," : "") + std::string("[") + jsonString(faults.fail550[i].first) + "," +
            jsonString(faults.fail550[i].second) + "]";
  json += "],\"stall\":[";
  for (size_t i = 0; i < faults.stall.size(); ++i) json += (i ? "," : "") + jsonString(faults.stall[i]);
  json += "],\"stallGreeting\":";
  json += faults.stallGreeting ? "true" : "false";
  json += ",\"replyDelayMs\":" + std::to_string(faults.replyDelay.count());
  if (!faults.dataFaults.empty()) {
    const FtpFaults::DataFault& f = faults.dataFaults.front();
    json += ",\"dataFault\":{\"command\":" + jsonString(f.command) + ",\"mode\":" + jsonString(f.mode) +
            ",\"after\":" + std::to_string(f.after) + ",\"rate\":" + std::to_string(f.rate) + "}";
  }
  json += ",\"failFirst\":[";
  for (size_t i = 0; i < faults.failFirst.size(); ++i)
    json += (i ? "," : "") + std::string("[") + jsonString(faults.failFirst[i].command) + "," +
            std::to_string(faults.failFirst[i].times) + "," + jsonString(faults.failFirst[i].code) + "]";
  json += "]";
  json += ",\"listings\":" + jsonMap(faults.listings);
  json += ",\"nameListings\":" + jsonMap(faults.nameListings) + "}";
  // Written aside and renamed, so the server never reads half a file.
  const std::string tmp = state_.file("control.json.tmp");
  writeFile(tmp, json);
  std::filesystem::rename(tmp, state_.file("control.json"));
}

void FtpTestServer::setFaults(const FtpFaults& faults) { writeControl(faults); }

void FtpTestServer::setDown(FtpDown mode) {
  std::error_code ec;
  if (mode == FtpDown::Up) {
    std::filesystem::remove(downSwitch(), ec);
    return;
  }
  const std::string aside = downSwitch() + ".tmp";
  writeFile(aside, mode == FtpDown::Silent ? "silent" : "close");
  std::filesystem::rename(aside, downSwitch());
}

std::vector<std::string> FtpTestServer::commands() const { return readLines(state_.file("commands.log")); }

void FtpTestServer::clearCommands() {
  std::error_code ec;
  std::filesystem::remove(state_.file("commands.log"), ec);
}

bool FtpTestServer::waitForCommand(const std::string& prefix, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (const std::string& line : commands())
      if (line.rfind(prefix, 0) == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

size_t FtpTestServer::loginCount() const {
  size_t n = 0;
  for (const std::string& line : commands())
    if (line.rfind("USER ", 0) == 0) ++n;
  return n;
}

}  // namespace testsupport
