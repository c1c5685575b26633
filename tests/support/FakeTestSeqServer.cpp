/*
 * Plays the server of a binary request and reply protocol on a loopback port, with one background
 * thread that serves one connection at a time. For each request the thread reads a command, an
 * argument count and the arguments, records them, and sends the next scripted reply or a default
 * one. The mutex guards the recorded requests and the scripted replies, which test threads use as
 * well. Each poll also watches a pipe, through which stop() ends the thread wherever it waits for
 * input.
 */
#include "support/FakeTestSeqServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

namespace {

// Texts a request may carry are small in every test; more means a broken request.
constexpr uint32_t kMaxRequestText = 1u << 20;

bool sendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a connection closed
    // by the client an error here instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

enum class ArgumentKind { Number, Text };

// Argument layout per command, as the client must send it.
bool argumentKinds(uint32_t command, std::vector<ArgumentKind>& kinds) {
  using K = ArgumentKind;
  switch (command) {
    case 60: kinds = {K::Number}; return true;
    case 63: kinds = {K::Text, K::Text, K::Text, K::Text, K::Text}; return true;
    case 64: case 66: case 67: case 235: case 236: kinds = {}; return true;
    case 90: kinds = {K::Number, K::Number}; return true;
    case 91: kinds = {K::Number, K::Number, K::Number}; return true;
    case 92: kinds = {K::Number, K::Number, K::Text}; return true;
    case 94: kinds = {K::Text}; return true;  // then the typed value
  }
  // Without a layout the end of the request cannot be found, so the caller has to give up the
  // connection.
  return false;
}

}  // namespace

WireBytes& WireBytes::num(uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes_ += static_cast<char>((value >> shift) & 0xFF);
  return *this;
}

WireBytes& WireBytes::text(std::string_view bytes) {
  num(static_cast<uint32_t>(bytes.size()));
  bytes_.append(bytes);
  return *this;
}

WireBytes& WireBytes::raw(std::string_view bytes) {
  bytes_.append(bytes);
  return *this;
}

std::string FakeTestSeqServer::defaultReply(uint32_t command) {
  WireBytes w;
  // A reply starts with the command plus 256, so command 63 is answered with 319.
  w.num(command + 256);
  switch (command) {
    case 63: w.num(1).num(0); break;   // started, result 0
    case 64: w.num(1).num(0); break;   // state 0: finished
    case 66: w.num(0); break;          // no runtime errors
    case 90: w.num(1).num(0); break;   // no variables
    case 91: case 92: case 235: w.num(0); break;  // nothing to report
    default: w.num(0); break;          // acknowledgements and set-variable success
  }
  return w.str();
}

FakeTestSeqServer::FakeTestSeqServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int fds[2];
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 4) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(fds, O_CLOEXEC) != 0)
    throw std::runtime_error("fake test-sequence server: cannot listen on 127.0.0.1");
  port_ = ntohs(addr.sin_port);
  wakeRead_ = fds[0];
  wakeWrite_ = fds[1];
  // Started last, because run() uses the listening socket and the pipe at once.
  thread_ = std::thread([this] { run(); });
}

FakeTestSeqServer::~FakeTestSeqServer() { stop(); }

void FakeTestSeqServer::stop() {
  if (thread_.joinable()) {
    const char c = 'x';
    // This byte is never read, so the pipe stays readable and every later poll returns at once
    // too: readExact fails, serve returns and run ends.
    [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &c, 1);
    thread_.join();
  }
  // The descriptors are closed only after the join, as the thread polls them until then. Setting
  // them to -1 lets the destructor call stop() again after a test has done so.
  for (int* fd : {&listenFd_, &wakeRead_, &wakeWrite_})
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
}

void FakeTestSeqServer::script(uint32_t command, FakeReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripted_[command].push_back(std::move(reply));
}

std::vector<RecordedRequest> FakeTestSeqServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool FakeTestSeqServer::waitForRequest(uint32_t command, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The search covers all requests recorded so far, so one that arrived before the call counts as
  // well.
  return requestRead_.wait_for(lock, timeout, [&] {
    for (const RecordedRequest& r : requests_)
      if (r.command == command) return true;
    return false;
  });
}

FakeReply FakeTestSeqServer::nextReply(uint32_t command) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& queue = scripted_[command];
  // Scripted replies for a command are used up in the order they were added; after the last one
  // the default applies again.
  if (queue.empty())
    return FakeReply{defaultReply(command), command == 236 ? FakeReply::Then::Close : FakeReply::Then::Stay};
  FakeReply reply = std::move(queue.front());
  queue.erase(queue.begin());
  return reply;
}

void FakeTestSeqServer::run() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    const int connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    ++accepted_;
    serve(connection);
    ::close(connection);
  }
}

bool FakeTestSeqServer::readExact(int connection, std::string& into, size_t size) {
  while (size > 0) {
    pollfd fds[2] = {{connection, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents != 0) return false;
    char buffer[4096];
    // Never asks for more than the current field needs, since bytes beyond it belong to the next
    // field or request.
    const ssize_t n = ::recv(connection, buffer, std::min(sizeof buffer, size), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into.append(buffer, static_cast<size_t>(n));
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool FakeTestSeqServer::readNumber(int connection, std::string& raw, uint32_t& value) {
  // raw collects the whole request, so the number starts where raw ended before. The bytes 00 00
  // 01 3F give 319.
  const size_t at = raw.size();
  if (!readExact(connection, raw, 4)) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(raw.data() + at);
  value = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  return true;
}

bool FakeTestSeqServer::readText(int connection, std::string& raw, std::string& text) {
  uint32_t length = 0;
  // The length is checked before any text is read: 1048576 bytes pass, one more ends the
  // connection.
  if (!readNumber(connection, raw, length) || length > kMaxRequestText) return false;
  const size_t at = raw.size();
  if (!readExact(connection, raw, length)) return false;
  text = raw.substr(at);
  return true;
}

void FakeTestSeqServer::waitForClientToGo(int connection) {
  for (;;) {
    pollfd fds[2] = {{connection, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    char buffer[4096];
    // Input is thrown away until the client closes the connection or it fails.
    if (::recv(connection, buffer, sizeof buffer, 0) <= 0) return;
  }
}

void FakeTestSeqServer::serve(int connection) {
  for (;;) {
    RecordedRequest request;
    if (!readNumber(connection, request.raw, request.command) ||
        !readNumber(connection, request.raw, request.argumentCount))
      return;
    std::vector<ArgumentKind> kinds;
    const bool known = argumentKinds(request.command, kinds);
    bool complete = known;
    // The layout of the command, not the argument count in the request, decides what is read.
    for (size_t i = 0; complete && i < kinds.size(); ++i) {
      RecordedRequest::Argument a;
      a.isText = kinds[i] == ArgumentKind::Text;
      complete = a.isText ? readText(connection, request.raw, a.text) : readNumber(connection, request.raw, a.number);
      if (complete) request.arguments.push_back(std::move(a));
    }
    if (complete && request.command == 94) {
      RecordedRequest::Argument tag, value;
      complete = readNumber(connection, request.raw, tag.number);
      if (complete) {
        request.arguments.push_back(tag);
        // The tag gives the type of the value that follows: 4 is a text, anything else a number.
        value.isText = tag.number == 4;
        complete = value.isText ? readText(connection, request.raw, value.text)
                                : readNumber(connection, request.raw, value.number);
        if (complete) request.arguments.push_back(std::move(value));
      }
    }
    {
      // Recorded before the reply goes out, so a client that has its answer can count on finding
      // the request here. Broken requests are recorded too, with the arguments read up to then.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    requestRead_.notify_all();
    if (!complete) return;  // an unknown command or a broken request ends the connection
    const FakeReply reply = nextReply(request.command);
    if (!sendAll(connection, reply.bytes)) return;
    if (reply.then == FakeReply::Then::Close) return;
    if (reply.then == FakeReply::Then::Stall) {
      waitForClientToGo(connection);
      return;
    }
  }
}

int countOpenDescriptors() {
  int count = 0;
  // The iterator's own descriptor is counted as well, so compare two results rather than rely on
  // one.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

}  // namespace testsupport
