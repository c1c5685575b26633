#include "simlogger/SimLogger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "messages/core/BigEndian.h"
#include "messages/system/RouterMessage.h"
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

// Destinations that never answer (remote-control texts, system messages to all): one line
// per message, for the tests to assert on.
class RecordingHandler : public DestinationHandler {
 public:
  explicit RecordingHandler(std::string name) : name_(std::move(name)) {}
  void onRouted(SimLogger& logger, Connection& from, const std::string& source, const uint8_t* inner,
                size_t innerSize) override {
    logger.emit("ROUTED " + std::to_string(from.id) + " " + name_ + " " + (source.empty() ? "-" : source) + " " +
                toHex(inner, innerSize));
  }

 private:
  std::string name_;
};

void appendUInt16(std::vector<uint8_t>& bytes, size_t value) {
  bytes.push_back(static_cast<uint8_t>(value >> 8));
  bytes.push_back(static_cast<uint8_t>(value));
}

// A damaged answer, written byte by byte from the record layouts (the library writes only good
// ones). The answer: length word, ID 0xF001, header word, time stamp, own identifier, request
// identifier, status, payload. Around it the router record, framed on the bytes it really
// holds: sync word, length word, ID 0xFFFE, header word, time stamp, source and destination
// each behind a length byte, the answer, two zero bytes.
std::vector<uint8_t> damagedAnswer(const Exchange& exchange, uint8_t answerId, uint8_t status, const Step& step) {
  std::vector<uint8_t> answer;
  appendUInt16(answer, step.announcedLength.value_or(static_cast<uint16_t>(15 + step.bytes.size())));
  appendUInt16(answer, 0xF001);
  answer.insert(answer.end(), 10, 0);
  answer.push_back(step.ownId.value_or(0xFF));
  answer.push_back(answerId);
  answer.push_back(status);
  answer.insert(answer.end(), step.bytes.begin(), step.bytes.end());
  std::vector<uint8_t> body;
  for (const std::string* name : {&exchange.from, &exchange.to}) {
    body.push_back(static_cast<uint8_t>(name->size()));
    body.insert(body.end(), name->begin(), name->end());
  }
  body.insert(body.end(), answer.begin(), answer.end());
  body.insert(body.end(), 2, 0);
  std::vector<uint8_t> record;
  appendUInt16(record, kSync);
  appendUInt16(record, 12 + body.size());
  appendUInt16(record, kRouterMessage);
  record.insert(record.end(), 10, 0);
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

}  // namespace

void ScriptedHandler::onRouted(SimLogger& logger, Connection& from, const std::string& source, const uint8_t* inner,
                               size_t innerSize) {
  // A protocol request: length word, ID 0xF000, header word, time stamp, protocol ID, payload.
  if (innerSize < 15 || readUInt16BE(inner + 2) != kProtocolRequest) {
    logger.emit("BAD " + std::to_string(from.id) + " not a protocol request");
    return;
  }
  const uint8_t protocolId = inner[14];
  if (logger.answeredByService(Exchange{from.id, name_, source, protocolId}, inner, innerSize)) return;
  const RuleSet* rules = afterRestart_ ? restartedRules_.find(protocolId) : nullptr;
  if (!rules) rules = rules_.find(protocolId);
  if (!rules) return;
  const Rule& rule = rules->forOccurrence(occurrences_[protocolId]++);
  logger.runSteps(Exchange{from.id, name_, source, protocolId}, rule);
}

void ScriptedHandler::setRule(uint8_t protocolId, RuleSet rules) {
  restartedRules_.requests.erase(protocolId);
  rules_.requests[protocolId] = std::move(rules);
  occurrences_.erase(protocolId);
}

void ScriptedHandler::onRestarted() {
  afterRestart_ = true;
  occurrences_.clear();
}

SimLogger::SimLogger() {
  for (const char* scripted : {Script::kClientHandler, "RCPalmoServer"})
    addHandler(scripted, std::make_unique<ScriptedHandler>(scripted, Rules{}));
  addHandler("QDPBusServer", std::make_unique<QuietHandler>());
  for (const char* recorded : {"TAFHandler", "RemoteControl", "Broadcast"})
    addHandler(recorded, std::make_unique<RecordingHandler>(recorded));
}

void SimLogger::loadScript(const Script& script) {
  std::set<std::string> names;
  for (const auto& [name, rules] : script.destinations) names.insert(name);
  for (const auto& [name, rules] : script.restarted) names.insert(name);
  for (const std::string& name : names) {
    const auto rules = script.destinations.find(name);
    const auto restarted = script.restarted.find(name);
    addHandler(name, std::make_unique<ScriptedHandler>(
                         name, rules == script.destinations.end() ? Rules{} : rules->second,
                         restarted == script.restarted.end() ? Rules{} : restarted->second));
  }
}

void SimLogger::setFtp(const std::string& root, const std::string& downSwitch) {
  ftpRoot_ = root;
  ftpDownSwitch_ = downSwitch;
}

void SimLogger::addRestartObserver(std::function<void(bool)> observer) {
  restartObservers_.push_back(std::move(observer));
}

SimLogger::~SimLogger() {
  // The listener first: a client that sees its connection end and reconnects at once must
  // be refused, not accepted by a peer on its way out.
  if (listenFd_ >= 0) ::close(listenFd_);
  for (auto& [id, connection] : connections_) ::close(connection.fd);
}

void SimLogger::listen(uint16_t port, const std::string& text) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // Loopback only: nothing a test starts may be reached from outside the machine.
  if (::inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1 || (ntohl(address.sin_addr.s_addr) >> 24) != 127)
    throw std::runtime_error("not a loopback address: " + text);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  const int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 8) != 0) {
    const std::string reason = std::strerror(errno);
    ::close(listenFd_);
    listenFd_ = -1;
    throw std::runtime_error("bind/listen " + text + ": " + reason);
  }
  address_ = text;
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

void SimLogger::addHandler(const std::string& destination, std::unique_ptr<DestinationHandler> handler) {
  handlers_[destination] = std::move(handler);
}

void SimLogger::emit(const std::string& line) {
  // Flushed before each poll (and on the way out), not per line: one write for all the lines
  // of a round of events.
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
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
  if (connection->holding) {
    connection->outbox.insert(connection->outbox.end(), bytes.begin(), bytes.end());
    return true;
  }
  return writeAll(*connection, bytes);
}

bool SimLogger::writeAll(Connection& connection, const std::vector<uint8_t>& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::send(connection.fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    written += static_cast<size_t>(count);
  }
  return true;
}

void SimLogger::releaseHeld(Connection& connection) {
  connection.holding = false;
  if (connection.outbox.empty()) return;
  std::vector<uint8_t> held;
  held.swap(connection.outbox);
  writeAll(connection, held);
}

bool SimLogger::sendAnswer(const Exchange& exchange, const Step& step) {
  const uint8_t answerId = step.answerId.value_or(exchange.requestId);
  const uint8_t status = step.kind == Step::Kind::Status ? step.code : static_cast<uint8_t>(QDPSTATUS_OK);
  if (step.ownId || step.announcedLength)
    return sendBytes(exchange.connection, damagedAnswer(exchange, answerId, status, step));
  auto response = std::make_unique<QDPMessageResponse>(static_cast<QDPMessageBase::qdpMsgID_t>(answerId), status,
                                                       step.bytes.data(), step.bytes.size());
  if (step.kind == Step::Kind::Error) response->setError(step.code, step.text);
  if (step.kind == Step::Kind::Progress) response->setProgress(step.code, step.text);
  RouterMessage router(exchange.from, exchange.to, std::move(response), 0);
  std::vector<uint8_t> bytes;
  if (router.serialize(bytes, true, false) == 0) return false;
  return sendBytes(exchange.connection, bytes);
}

bool SimLogger::writeFile(const Step& step) {
  if (ftpRoot_.empty()) {
    emit("ERROR no FTP tree for " + step.path + " (start with --ftp-root)");
    return false;
  }
  std::vector<uint8_t> content = step.bytes;
  if (!step.sourceFile.empty()) {
    std::ifstream in(step.sourceFile, std::ios::binary);
    if (!in) {
      emit("ERROR cannot read " + step.sourceFile);
      return false;
    }
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The script checked the path: absolute and without "..".
  const std::filesystem::path target = std::filesystem::path(ftpRoot_) / step.path.substr(1);
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) {
    emit("ERROR cannot write " + target.string());
    return false;
  }
  emit("WROTE " + step.path);
  return true;
}

bool SimLogger::answeredByService(const Exchange& exchange, const uint8_t* request, size_t size) {
  return std::any_of(services_.begin(), services_.end(),
                     [&](auto& service) { return service->answer(*this, exchange, request, size); });
}

void SimLogger::runSteps(const Exchange& exchange, const Rule& steps, size_t first) {
  for (size_t i = first; i < steps.size(); ++i) {
    const Step& step = steps[i];
    switch (step.kind) {
      case Step::Kind::Ok:
      case Step::Kind::Error:
      case Step::Kind::Progress:
      case Step::Kind::Status:
        sendAnswer(exchange, step);
        break;
      case Step::Kind::Raw:
        sendBytes(exchange.connection, step.bytes);
        break;
      case Step::Kind::Silent:
        break;
      case Step::Kind::Write:
        // A file that cannot be written is no answer: the test sees the ERROR line and the
        // request's silence rather than a path to nothing.
        if (!writeFile(step)) return;
        break;
      case Step::Kind::Close:
        closeConnection(exchange.connection);
        return;
      case Step::Kind::Restart:
        restart(step.delayMs, step.path, step.silentFtp, step.keepFtp);
        return;
      case Step::Kind::After: {
        const Rule rest = steps;
        schedule(std::chrono::milliseconds(step.delayMs), [this, exchange, rest, i] { runSteps(exchange, rest, i + 1); });
        return;
      }
    }
  }
}

void SimLogger::setFtpDown(const char* mode) {
  if (ftpDownSwitch_.empty()) return;
  std::error_code ec;
  if (mode == nullptr) {
    std::filesystem::remove(ftpDownSwitch_, ec);
    return;
  }
  // Written aside and renamed, so the server never reads half a switch.
  const std::string aside = ftpDownSwitch_ + ".tmp";
  {
    std::ofstream out(aside, std::ios::trunc);
    out << mode;
  }
  std::filesystem::rename(aside, ftpDownSwitch_, ec);
}

void SimLogger::restart(int delayMs, const std::string& address, bool silentFtp, bool keepFtp) {
  // What the clients sent before the drop is still recorded, and unread bytes do not turn
  // the close into a reset that could swallow the last answer.
  std::vector<int> ids;
  for (const auto& [id, connection] : connections_) ids.push_back(id);
  for (int id : ids) {
    drainPending(id);
    closeConnection(id);
  }
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  down_ = true;
  if (!keepFtp) setFtpDown(silentFtp ? "silent" : "close");
  for (const auto& observer : restartObservers_) observer(true);
  emit("DOWN");
  const uint64_t generation = ++restartGeneration_;
  if (delayMs < 0) return;
  const std::string back = address.empty() ? address_ : address;
  schedule(std::chrono::milliseconds(delayMs), [this, generation, back] {
    // A second restart while down replaces the first one's return.
    if (generation == restartGeneration_) comeBack(back);
  });
}

void SimLogger::comeBack(const std::string& address) {
  try {
    listen(port_, address);
  } catch (const std::exception& e) {
    emit(std::string("ERROR cannot come back: ") + e.what());
    return;
  }
  down_ = false;
  setFtpDown(nullptr);
  for (auto& [name, handler] : handlers_) handler->onRestarted();
  for (const auto& observer : restartObservers_) observer(false);
  emit("UP " + address_ + " " + std::to_string(port_));
}

void SimLogger::closeConnection(int id) {
  Connection* connection = findConnection(id);
  if (!connection) return;
  // What was answered before the close still goes out first.
  releaseHeld(*connection);
  ::close(connection->fd);
  connections_.erase(id);
  emit("CLOSED " + std::to_string(id));
}

void SimLogger::accept() {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  // Answers go out as soon as they are made, as a logger's do, not one round trip apart.
  const int noDelay = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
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
  // Every record of this receive is answered before the answers go out, in one send: a logger
  // with many requests waiting answers them all before it looks for more.
  const bool outer = !connection.holding;
  connection.holding = true;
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
  if (outer) releaseHeld(connection);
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
  // The server knows a participant only by the names it announced (INFO, then REGISTER).
  if (names[0] != connection.sourceName && connection.names.count(names[0]) == 0)
    emit("BAD " + conn + " source " + names[0] + " was never announced");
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
    } else if (command == "sync") {
      // Nothing to do: its DONE follows every line of what came in before it.
    } else if (command == "drop") {
      std::vector<int> ids;
      for (const auto& [id, connection] : connections_) ids.push_back(id);
      for (int id : ids) {
        // What the client sent before the drop is still recorded.
        drainPending(id);
        closeConnection(id);
      }
    } else if (command == "send") {
      std::string steps = rest;
      const bool named = steps.rfind("on ", 0) == 0;
      int target = newestConnection_;
      if (named) {
        std::istringstream words(steps.substr(3));
        if (!(words >> target)) throw ScriptError("send on: no connection number");
        std::getline(words, steps);
      }
      const Rule parsed = parseSteps(steps);
      const Connection* connection = findConnection(target);
      if (connection) {
        runSteps(Exchange{connection->id, Script::kClientHandler, connection->sourceName, 0}, parsed);
      } else if (named) {
        // A logger answers on the link its request came by: once that link has gone, the
        // answer reaches nobody.
        emit("UNDELIVERED " + std::to_string(target));
      } else {
        throw ScriptError("no connection");
      }
    } else if (command == "restart") {
      const Rule steps = parseSteps(line);
      if (steps.size() != 1 || steps[0].kind != Step::Kind::Restart) throw ScriptError("restart takes one delay");
      restart(steps[0].delayMs, steps[0].path, steps[0].silentFtp, steps[0].keepFtp);
    } else if (command == "up") {
      if (!down_) throw ScriptError("not down");
      ++restartGeneration_;
      comeBack(rest.empty() ? address_ : rest);
      if (down_) throw ScriptError("still down");
    } else if (command == "rule") {
      std::istringstream words(rest);
      std::string destination, id, rules;
      words >> destination >> id;
      std::getline(words, rules);
      size_t used = 0;
      const unsigned long value = id.empty() ? 256 : std::stoul(id, &used, 0);
      if (used != id.size() || value > 255) throw ScriptError("bad protocol ID: " + id);
      const auto protocolId = static_cast<uint8_t>(value);
      RuleSet parsed = parseRuleSet(rules);
      auto* scripted = dynamic_cast<ScriptedHandler*>(handlers_[destination].get());
      if (!scripted) {
        auto created = std::make_unique<ScriptedHandler>(destination, Rules{});
        scripted = created.get();
        handlers_[destination] = std::move(created);
      }
      scripted->setRule(protocolId, std::move(parsed));
    } else if (std::none_of(services_.begin(), services_.end(),
                            [&](auto& service) { return service->runCommand(*this, command, rest); })) {
      throw ScriptError("unknown command \"" + command + "\"");
    }
  } catch (const std::exception& e) {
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
  // Services with work of their own (a datagram stream) get a slice before every poll.
  std::optional<std::chrono::steady_clock::time_point> serviceWake;
  while (!quit_) {
    serviceWake.reset();
    for (const auto& service : services_) {
      const auto wake = service->serve(*this);
      if (wake && (!serviceWake || *wake < *serviceWake)) serviceWake = wake;
    }
    std::vector<pollfd> fds;
    fds.push_back({STDIN_FILENO, POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    std::vector<int> ids;
    for (const auto& [id, connection] : connections_) {
      fds.push_back({connection.fd, POLLIN, 0});
      ids.push_back(id);
    }
    const size_t firstServiceFd = fds.size();
    std::vector<std::pair<SimService*, int>> serviceFds;
    for (const auto& service : services_)
      for (int fd : service->fds()) {
        fds.push_back({fd, service->pollEvents(fd), 0});
        serviceFds.emplace_back(service.get(), fd);
      }
    std::optional<std::chrono::steady_clock::time_point> wake = serviceWake;
    if (!timers_.empty() && (!wake || timers_.begin()->first < *wake)) wake = timers_.begin()->first;
    // Nanosecond waits: a paced datagram stream wants its next turn well inside a millisecond.
    timespec timeout{};
    timespec* timeoutPointer = nullptr;
    if (wake) {
      const int64_t wait = std::max<int64_t>(
          0, std::chrono::duration_cast<std::chrono::nanoseconds>(*wake - std::chrono::steady_clock::now()).count());
      timeout.tv_sec = static_cast<time_t>(wait / 1000000000);
      timeout.tv_nsec = static_cast<long>(wait % 1000000000);
      timeoutPointer = &timeout;
    }
    std::fflush(stdout);
    if (::ppoll(fds.data(), fds.size(), timeoutPointer, nullptr) < 0 && errno != EINTR) return 1;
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
    for (size_t i = 0; i < serviceFds.size(); ++i) {
      const short revents = fds[firstServiceFd + i].revents;
      auto [service, fd] = serviceFds[i];
      if (revents & POLLOUT) service->onWritable(*this, fd);
      if (revents & ~POLLOUT) service->onReadable(*this, fd);
    }
    if (fds[0].revents != 0 && !readControl()) break;
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace simlogger
