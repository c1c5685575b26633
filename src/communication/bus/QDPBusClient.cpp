#include "communication/bus/QDPBusClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "common/ClientLogHandler.h"
#include "messages/system/RouterMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "platform/Clock.h"

namespace {

const char* const kStateTexts[] = {"unknown", "registered", "running", "terminated", "error", ""};

void logError(std::string_view method, const std::string& text) {
  ClientLogHandler::log(LogLevel::Error, method, text);
}

// Waits for the events on the socket for at most the time of the clock in force. Returns
// poll's result; EINTR is passed on to the caller.
int waitForSocket(int socket, short events, platform::Clock::Duration timeout) {
  pollfd fd{socket, events, 0};
  const auto real = platform::clock().toRealDuration(timeout);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(real).count();
  timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  return ::ppoll(&fd, 1, &ts, nullptr);
}

std::string errorText(int error) { return std::strerror(error); }

// Looks, without sleeping, until done() holds or 50 us have passed: about two send calls of
// other records on a loopback link, the usual wait for another thread's turn on the socket.
// Real time, not the clock in force: it bounds the processor time spent looking.
template <typename Done>
void spinBriefly(Done done) {
  if (done()) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
  while (!done() && std::chrono::steady_clock::now() < end) {
  }
}

// Waits until the connecting socket is writable (0), the time of the clock in force has passed
// (ETIMEDOUT) or the abort fired (ECANCELED); another errno on a failed wait.
int waitForConnect(int socket, ConnectAbort* abort, platform::Clock::Duration timeout) {
  platform::Clock& clock = platform::clock();
  const auto deadline = clock.now() + timeout;
  for (;;) {
    if (abort != nullptr && abort->aborted()) return ECANCELED;
    const auto now = clock.now();
    if (now >= deadline) return ETIMEDOUT;
    pollfd fds[2] = {{socket, POLLOUT, 0}, {abort != nullptr ? abort->fd() : -1, POLLIN, 0}};
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(clock.toRealDuration(deadline - now)).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    const int ready = ::ppoll(fds, 2, &ts, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (fds[0].revents != 0) return 0;
    // A wake-up that an allow made stale: emptied, and the wait goes on.
    if (fds[1].revents != 0 && abort != nullptr && !abort->aborted()) abort->drain();
  }
}

}  // namespace

ConnectAbort::ConnectAbort() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ConnectAbort::~ConnectAbort() {
  if (fd_ >= 0) ::close(fd_);
}

void ConnectAbort::abort() {
  aborted_ = true;
  if (fd_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

void ConnectAbort::allow() {
  aborted_ = false;
  drain();
}

void ConnectAbort::drain() {
  if (fd_ < 0) return;
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
}

std::string qdpBusStateText(int32_t state) {
  if (state < 0 || state > 5) return "error";
  return kStateTexts[state];
}

int32_t qdpBusStateOf(const std::string& text) {
  for (int32_t state = 0; state <= 5; ++state)
    if (text == kStateTexts[state]) return state;
  return 6;
}

std::ostream& operator<<(std::ostream& os, QDPBusState state) { return os << qdpBusStateText(state); }

QDPBusClient::QDPBusClient(const std::string& sourceName, const std::string& ip, uint16_t port, bool connectNow)
    : ip(ip), port(port), sourceName(sourceName), receiveBuffer(nullptr) {
  receiveBuffer.setName(sourceName);
  receiveBuffer.setBufferSize(kReceiveBufferSize);
  if (connectNow) connectToServer();
}

QDPBusClient::~QDPBusClient() { disconnectFromServer(); }

std::string QDPBusClient::lastConnectFailure() {
  MutexLocker connectGuard(connectLock);
  return connectFailure;
}

bool QDPBusClient::connectToServer() {
  MutexLocker connectGuard(connectLock);
  if (connected) return true;

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (ip.empty()) {
    address.sin_addr.s_addr = htonl(INADDR_ANY);
  } else if (::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) {
    logError("QDPBusClient::connectToServer", "connect error: invalid IPv4 address \"" + ip + "\"");
    connectFailure = "invalid IPv4 address \"" + ip + "\"";
    return false;
  }

  if (connectAbort && connectAbort->aborted()) {
    logError("QDPBusClient::connectToServer", "connect error: connection attempts are aborted");
    connectFailure = "connection attempts are aborted";
    return false;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    connectFailure = errorText(errno);
    std::ostringstream text;
    text << "QDPBusClient::" << "QDPBusClient::connectToServer" << "socket error: " << errno;
    logError("QDPBusClient::connectToServer", text.str());
    return false;
  }
  int error = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      error = waitForConnect(fd, connectAbort.get(), kConnectTimeout);
      if (error == 0) {
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      }
    }
  }
  if (error != 0) {
    ::close(fd);
    logError("QDPBusClient::connectToServer", "connect error: " + std::to_string(error));
    connectFailure = errorText(error);
    return false;
  }
  connectFailure.clear();
  // Requests are small and answered one by one: held back until the previous one is
  // acknowledged, requests of several callers would go out one round trip apart.
  const int noDelay = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  // Receives block (the proxy waits for readability first); sends pass MSG_DONTWAIT.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  {
    MutexLocker sendGuard(sendLock);
    MutexLocker lock(clientLock);
    receiveBuffer.reset();
    receiveBuffer.setSocket(fd);
    socket = fd;
    connected = true;
  }
  SystemMessage announcement(SYSMSG_INFO, sourceName, 0);
  sendMessage(announcement);
  return true;
}

void QDPBusClient::disconnectFromServer() {
  MutexLocker connectGuard(connectLock);
  MutexLocker sendGuard(sendLock);
  MutexLocker lock(clientLock);
  if (socket >= 0) {
    ::close(socket);
    socket = -1;
    connected = false;
    receiveBuffer.reset();
    receiveBuffer.setSocket(-1);
  }
}

void QDPBusClient::logSendFailure(const std::string& what, const MessageBase& message) {
  if (sendError) return;
  sendError = true;
  logError("QDPBusClient::sendMessage", what + message.toString());
}

void QDPBusClient::resetAfterPartialSend() {
  // The socket stays open (the reading thread may be waiting on it); shutting it down makes
  // that thread see the end of the link and close it.
  logError("QDPBusClient::sendMessage", "record sent only in part: link reset");
  ::shutdown(socket, SHUT_RDWR);
  connected = false;
}

bool QDPBusClient::sendMessage(MessageBase& message) {
  // Serialised before anything is locked: the message is the caller's own, and other senders
  // need not wait for its bytes to be built.
  if (message.getByteArray().empty() && message.updateByteArray(true, false) == 0) {
    MutexLocker lock(sendLock);
    logSendFailure("message cannot be written: ", message);
    return false;
  }
  QueuedRecord mine;
  mine.message = &message;
  bool writer = false;
  {
    std::lock_guard queue(queueMutex);
    sendQueue.push_back(&mine);
    // Without a writer this sender writes; otherwise the writer takes this record along with
    // its next call, or hands the writing on to this sender.
    if (!writing) writing = writer = true;
  }
  if (!writer && awaitTurn(mine) == kDone) return mine.sent;
  // The writer goes on with what was queued while it wrote, as it is awake already (a sender
  // woken to write would start later); after a few rounds it hands the writing on, so that
  // its own caller is not held up for long.
  constexpr int kRounds = 4;
  for (int round = 1;; ++round) {
    std::vector<QueuedRecord*> batch;
    {
      std::lock_guard queue(queueMutex);
      batch.swap(sendQueue);
    }
    {
      MutexLocker lock(sendLock);
      writeRecordsLocked(batch);
    }
    QueuedRecord* next = nullptr;
    bool again = false;
    {
      std::lock_guard queue(queueMutex);
      if (sendQueue.empty())
        writing = false;
      else if (round < kRounds)
        again = true;
      else
        next = sendQueue.front();
    }
    // Each record of the batch lives on its sender's stack: none is touched after its turn.
    for (QueuedRecord* record : batch) {
      if (record != &mine) giveTurn(*record, kDone);
    }
    if (again) continue;
    if (next != nullptr) giveTurn(*next, kWrite);
    return mine.sent;
  }
}

int QDPBusClient::awaitTurn(QueuedRecord& record) {
  spinBriefly([&] { return record.turn.load(std::memory_order_acquire) != kQueued; });
  int expected = kQueued;
  if (!record.turn.compare_exchange_strong(expected, kSleeping, std::memory_order_acq_rel)) return expected;
  record.wake.wait();
  return record.turn.load(std::memory_order_acquire);
}

void QDPBusClient::giveTurn(QueuedRecord& record, Turn turn) {
  // Released with the turn: sent, written before it. A sender that did not sleep may leave
  // (and free the record) as soon as it sees the turn.
  if (record.turn.exchange(turn, std::memory_order_acq_rel) == kSleeping) record.wake.post();
}

void QDPBusClient::waitForReceiveCall() const {
  spinBriefly([this] { return receiveCalls.load(std::memory_order_relaxed) == 0; });
}

void QDPBusClient::writeRecordsLocked(const std::vector<QueuedRecord*>& records) {
  if (records.empty()) return;
  if (socket < 0) {
    logSendFailure("not connected: cannot send Message: ", *records.front()->message);
    return;
  }
  // Up to this many records per call; the queue rarely holds more than one per caller.
  constexpr size_t kMaxParts = 64;
  size_t first = 0;   // the first record not yet out completely
  size_t offset = 0;  // the bytes of it that are out
  while (first < records.size()) {
    iovec parts[kMaxParts];
    size_t count = 0;
    for (size_t i = first; i < records.size() && count < kMaxParts; ++i, ++count) {
      const std::vector<uint8_t>& bytes = records[i]->message->getByteArray();
      const size_t skip = i == first ? offset : 0;
      parts[count].iov_base = const_cast<uint8_t*>(bytes.data() + skip);
      parts[count].iov_len = bytes.size() - skip;
    }
    msghdr header{};
    header.msg_iov = parts;
    header.msg_iovlen = count;
    waitForReceiveCall();
    // Tried first, waited for only when the socket is full: the usual send is one call, and
    // the lock it holds is not kept across a poll that would return at once.
    sendCalls.fetch_add(1, std::memory_order_relaxed);
    const ssize_t sent = ::sendmsg(socket, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
    sendCalls.fetch_sub(1, std::memory_order_relaxed);
    if (sent >= 0) {
      size_t left = static_cast<size_t>(sent);
      while (first < records.size()) {
        const size_t rest = records[first]->message->getByteArray().size() - offset;
        if (left < rest) {
          offset += left;
          break;
        }
        left -= rest;
        records[first]->sent = true;
        ++first;
        offset = 0;
      }
      continue;
    }
    const int sendErrno = errno;
    if (sendErrno == EINTR) continue;
    const MessageBase& failed = *records[first]->message;
    if (sendErrno != EAGAIN && sendErrno != EWOULDBLOCK) {
      logSendFailure("write error: " + errorText(sendErrno) + " - ", failed);
      if (offset > 0) resetAfterPartialSend();
      return;
    }
    const int ready = waitForSocket(socket, POLLOUT, kSendWait);
    if (ready == 0) {
      logSendFailure("select timeout: cannot send Message: ", failed);
      if (offset > 0) resetAfterPartialSend();
      return;
    }
    if (ready < 0) {
      const int error = errno;
      if (error != EINTR) logSendFailure("select error: " + errorText(error) + " - ", failed);
      if (offset > 0) resetAfterPartialSend();
      return;
    }
  }
  if (sendError) {
    logError("QDPBusClient::sendMessage", "exit state sendError");
    sendError = false;
  }
}

bool QDPBusClient::sendTo(const std::string& source, const std::string& destination,
                          std::unique_ptr<MessageBase> message) {
  if (!connected) return false;
  std::unique_ptr<RouterMessage> router;
  try {
    router = std::make_unique<RouterMessage>(source, destination, std::move(message), 0);
  } catch (const std::length_error& e) {
    logError("QDPBusClient::sendTo", std::string("cannot address message: ") + e.what());
    return false;
  }
  return sendMessage(*router);
}

bool QDPBusClient::sendTo(const std::string& destination, std::unique_ptr<MessageBase> message) {
  return sendTo(sourceName, destination, std::move(message));
}

bool QDPBusClient::sendTo(const std::string& destination, const MessageBase& message) {
  return sendTo(sourceName, destination, message.clone());
}

bool QDPBusClient::broadcast(std::unique_ptr<MessageBase> message) {
  if (!connected && !connectToServer()) return false;
  return sendTo(sourceName, "Broadcast", std::move(message));
}

bool QDPBusClient::registerBus(const std::string& name) {
  if (sourceName.empty()) {
    sourceName = name;
    receiveBuffer.setName(name);
  }
  if (connected) {
    SystemMessage registration(SYSMSG_REGISTER_QDPBUS, name, 0);
    sendMessage(registration);
    return true;
  }
  return connectToServer();
}

bool QDPBusClient::unRegisterBus(const std::string& name) {
  if (name.empty() || sourceName.empty() || sourceName == name) {
    logError("QDPBusClient::unRegisterBus", "Cannot unregister source name: " + name);
    return false;
  }
  if (!connected) return false;
  SystemMessage withdrawal(SYSMSG_UNREGISTER_QDPBUS, name, 0);
  sendMessage(withdrawal);
  return true;
}

bool QDPBusClient::read() {
  spinBriefly([this] { return sendCalls.load(std::memory_order_relaxed) == 0; });
  int result;
  int error;
  {
    MutexLocker lock(clientLock);
    receiveCalls.fetch_add(1, std::memory_order_relaxed);
    result = receiveBuffer.read();
    receiveCalls.fetch_sub(1, std::memory_order_relaxed);
    error = errno;
    if (result == 0) {
      connected = false;
      receiveBuffer.reset();
    }
  }
  if (result < 0) {
    logError("QDPBusClient::read", receiveBuffer.getName() + " WSAGetLastError: " + std::to_string(error));
    return false;
  }
  return result > 0;
}

size_t QDPBusClient::takeReceived(const uint8_t* bytes, size_t count) {
  MutexLocker lock(clientLock);
  return receiveBuffer.append(bytes, count);
}

std::unique_ptr<MessageBase> QDPBusClient::getMessage() {
  MutexLocker lock(clientLock);
  for (;;) {
    try {
      return receiveBuffer.getNextMessage();
    } catch (const std::exception& e) {
      // The record is consumed; the ones behind it are still good.
      logError("QDPBusClient::getMessage", std::string("read exception: ") + e.what());
    }
  }
}
