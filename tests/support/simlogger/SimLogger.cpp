#include "simlogger/SimLogger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "messages/BigEndian.h"
#include "messages/RouterMessage.h"
#include "protocol/QDPMessageResponse.h"
#include "protocol/QDPNames.h"

namespace simlogger {

namespace {

constexpr uint16_t kSync = 0x55AA;
constexpr uint16_t kSystemMessage = 0x80;
constexpr uint16_t kRouterMessage = 0xFFFE;
constexpr uint16_t kProtocolRequest = 0xF000;
constexpr uint8_t kInfo = 0;
constexpr uint8_t kRegister = 26;
constexpr uint8_t kUnregister = 27;
constexpr size_t kHeader = 16;  // sync word, length word, ID, header word, time stamp

// Accepts every router message silently: the record line is all a test needs.
class QuietHandler : public DestinationHandler {
 public:
  void onRouted(SimLogger&, Connection&, const std::string&, const uint8_t*, size_t) override {}
};

}  // namespace

void ClientHandler::onRouted(SimLogger& logger, Connection& from, const std::string& source, const uint8_t* inner,
                             size_t innerSize) {
  // A protocol request: length word, ID 0xF000, header word, time stamp, protocol ID, payload.
  if (innerSize < 15 || readUInt16BE(inner + 2) != kProtocolRequest) {
    logger.emit("BAD " + std::to_string(from.id) + " not a protocol request");
    return;
  }
  const uint8_t protocolId = inner[14];
  if (const Rule* rule = script_.find(protocolId)) logger.runSteps(from.id, source, protocolId, *rule);
}

SimLogger::SimLogger() {
  addHandler("ClientHandler", std::make_unique<ClientHandler>(Script{}));
  addHandler("QDPBusServer", std::make_unique<QuietHandler>());
  addHandler("Broadcast", std::make_unique<QuietHandler>());
}

SimLogger::~SimLogger() {
  // The listener first: a client that sees its connection end and reconnects at once must
  // be refused, not accepted by a peer on its way out.
  if (listenFd_ >= 0) ::close(listenFd_);
  for (auto& [id, connection] : connections_) ::close(connection.fd);
}

void SimLogger::listen(uint16_t port) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  const int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 8) != 0)
    throw std::runtime_error(std::string("bind/listen: ") + std::strerror(errno));
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

void SimLogger::addHandler(const std::string& destination, std::unique_ptr<DestinationHandler> handler) {
  handlers_[destination] = std::move(handler);
}

void SimLogger::emit(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

Connection* SimLogger::findConnection(int id) {
  const auto it = connections_.find(id);
  return it == connections_.end() ? nullptr : &it->second;
}

void SimLogger::schedule(std::chrono::milliseconds delay, std::function<void()> action) {
  timers_.emplace(std::chrono::steady_clock::now() + delay, std::move(action));
}

bool SimLogger::sendBytes(int id, const std::vector<uint8_t>& bytes) {
  Connection* connection = findConnection(id);
  if (!connection) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::send(connection->fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    written += static_cast<size_t>(count);
  }
  return true;
}

bool SimLogger::sendAnswer(int id, const std::string& to, uint8_t requestId, const Step& step) {
  const uint8_t answerId = step.answerId.value_or(requestId);
  auto response = std::make_unique<QDPMessageResponse>(static_cast<QDPMessageBase::qdpMsgID_t>(answerId),
                                                       QDPSTATUS_OK, step.bytes.data(), step.bytes.size());
  if (step.kind == Step::Kind::Error) response->setError(step.code, step.text);
  if (step.kind == Step::Kind::Progress) response->setProgress(step.code, step.text);
  RouterMessage router("ClientHandler", to, std::move(response), 0);
  std::vector<uint8_t> bytes;
  if (router.serialize(bytes, true, false) == 0) return false;
  return sendBytes(id, bytes);
}

void SimLogger::runSteps(int id, const std::string& to, uint8_t requestId, const Rule& steps, size_t first) {
  for (size_t i = first; i < steps.size(); ++i) {
    const Step& step = steps[i];
    switch (step.kind) {
      case Step::Kind::Ok:
      case Step::Kind::Error:
      case Step::Kind::Progress:
        sendAnswer(id, to, requestId, step);
        break;
      case Step::Kind::Raw:
        sendBytes(id, step.bytes);
        break;
      case Step::Kind::Silent:
        break;
      case Step::Kind::Close:
        closeConnection(id);
        return;
      case Step::Kind::After: {
        const Rule rest = steps;
        schedule(std::chrono::milliseconds(step.delayMs),
                 [this, id, to, requestId, rest, i] { runSteps(id, to, requestId, rest, i + 1); });
        return;
      }
    }
  }
}

void SimLogger::closeConnection(int id) {
  Connection* connection = findConnection(id);
  if (!connection) return;
  ::close(connection->fd);
  connections_.erase(id);
  emit("CLOSED " + std::to_string(id));
}

void SimLogger::accept() {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  Connection connection;
  connection.id = nextConnectionId_++;
  connection.fd = fd;
  newestConnection_ = connection.id;
  connections_.emplace(connection.id, std::move(connection));
  emit("CONNECTED " + std::to_string(newestConnection_));
}

void SimLogger::receive(Connection& connection) {
  uint8_t chunk[65536];
  const ssize_t count = ::recv(connection.fd, chunk, sizeof chunk, 0);
  if (count < 0 && errno == EINTR) return;
  if (count <= 0) {
    closeConnection(connection.id);
    return;
  }
  connection.inbox.insert(connection.inbox.end(), chunk, chunk + count);
  cutRecords(connection);
}

void SimLogger::drainPending(int id) {
  uint8_t chunk[65536];
  while (Connection* connection = findConnection(id)) {
    const ssize_t count = ::recv(connection->fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (count <= 0) return;
    connection->inbox.insert(connection->inbox.end(), chunk, chunk + count);
    cutRecords(*connection);
  }
}

void SimLogger::cutRecords(Connection& connection) {
  const int id = connection.id;
  std::vector<uint8_t>& inbox = connection.inbox;
  size_t at = 0;
  size_t skipped = 0;
  for (;;) {
    while (at + 1 < inbox.size() && readUInt16BE(&inbox[at]) != kSync) {
      ++at;
      ++skipped;
    }
    if (skipped > 0) {
      emit("SKIPPED " + std::to_string(id) + " " + std::to_string(skipped));
      skipped = 0;
    }
    if (at + 4 > inbox.size()) break;
    const size_t size = 4 + static_cast<size_t>(readUInt16BE(&inbox[at + 2]));
    if (at + size > inbox.size()) break;
    const std::vector<uint8_t> record(inbox.begin() + static_cast<ptrdiff_t>(at),
                                      inbox.begin() + static_cast<ptrdiff_t>(at + size));
    at += size;
    handleRecord(connection, record.data(), record.size());
    if (!findConnection(id)) return;  // a step closed it
  }
  inbox.erase(inbox.begin(), inbox.begin() + static_cast<ptrdiff_t>(at));
}

void SimLogger::handleRecord(Connection& connection, const uint8_t* record, size_t size) {
  const std::string conn = std::to_string(connection.id);
  emit("RECORD " + conn + " " + toHex(record, size));
  if (size < kHeader) {
    emit("BAD " + conn + " record shorter than its header");
    return;
  }
  const uint16_t messageId = readUInt16BE(record + 4);
  if (messageId == kSystemMessage) {
    if (size < kHeader + 1) return;
    const uint8_t subtype = record[kHeader];
    const std::string text(reinterpret_cast<const char*>(record + kHeader + 1), size - kHeader - 1);
    if (subtype == kInfo && connection.sourceName.empty()) connection.sourceName = text;
    if (subtype == kRegister) connection.names.insert(text);
    if (subtype == kUnregister) connection.names.erase(text);
    return;
  }
  if (messageId != kRouterMessage) return;
  // Router payload: source (length byte, text), destination (the same), inner record.
  size_t at = kHeader;
  std::string names[2];
  for (std::string& name : names) {
    if (at >= size || at + 1 + record[at] > size) {
      emit("BAD " + conn + " router names run past the record");
      return;
    }
    name.assign(reinterpret_cast<const char*>(record + at + 1), record[at]);
    at += 1 + record[at];
  }
  if (at + 2 > size || at + 2 + readUInt16BE(record + at) > size) {
    emit("BAD " + conn + " router without a complete inner record");
    return;
  }
  const size_t innerSize = 2 + static_cast<size_t>(readUInt16BE(record + at));
  const auto handler = handlers_.find(names[1]);
  if (handler == handlers_.end()) {
    emit("UNROUTED " + conn + " " + names[1]);
    return;
  }
  handler->second->onRouted(*this, connection, names[0], record + at, innerSize);
}

void SimLogger::runCommand(const std::string& line) {
  const size_t blank = line.find(' ');
  const std::string command = line.substr(0, blank);
  const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  try {
    if (command == "quit") {
      quit_ = true;
    } else if (command == "drop") {
      std::vector<int> ids;
      for (const auto& [id, connection] : connections_) ids.push_back(id);
      for (int id : ids) {
        // What the client sent before the drop is still recorded.
        drainPending(id);
        closeConnection(id);
      }
    } else if (command == "send") {
      const Connection* connection = findConnection(newestConnection_);
      if (!connection) throw ScriptError("no connection");
      runSteps(connection->id, connection->sourceName, 0, parseSteps(rest));
    } else {
      throw ScriptError("unknown command \"" + command + "\"");
    }
  } catch (const ScriptError& e) {
    emit(std::string("ERROR ") + e.what());
    return;
  }
  emit("DONE " + command);
}

bool SimLogger::readControl() {
  char chunk[4096];
  const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
  if (count < 0 && errno == EINTR) return true;
  if (count <= 0) return false;
  controlInput_.append(chunk, static_cast<size_t>(count));
  size_t end;
  while ((end = controlInput_.find('\n')) != std::string::npos) {
    std::string line = controlInput_.substr(0, end);
    controlInput_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) runCommand(line);
  }
  return true;
}

int SimLogger::run() {
  emit("PORT " + std::to_string(port_));
  while (!quit_) {
    std::vector<pollfd> fds;
    fds.push_back({STDIN_FILENO, POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    std::vector<int> ids;
    for (const auto& [id, connection] : connections_) {
      fds.push_back({connection.fd, POLLIN, 0});
      ids.push_back(id);
    }
    int timeout = -1;
    if (!timers_.empty()) {
      const auto wait = timers_.begin()->first - std::chrono::steady_clock::now();
      timeout = static_cast<int>(std::max<int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(wait).count() + 1));
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return 1;
    while (!timers_.empty() && timers_.begin()->first <= std::chrono::steady_clock::now()) {
      auto action = std::move(timers_.begin()->second);
      timers_.erase(timers_.begin());
      action();
    }
    // Connections before commands: a command for "the newest connection" must find the
    // one that a test has just opened.
    if (fds[1].revents & POLLIN) accept();
    for (size_t i = 0; i < ids.size(); ++i) {
      if (fds[i + 2].revents == 0) continue;
      if (Connection* connection = findConnection(ids[i])) receive(*connection);
    }
    if (fds[0].revents != 0 && !readControl()) break;
  }
  return 0;
}

}  // namespace simlogger
