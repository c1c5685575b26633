#include "communication/bus/QDPBusProxy.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "common/ClientLogHandler.h"
#include "messages/system/RouterMessage.h"
#include "messages/system/SystemSetStateQdpBusMessage.h"
#include "platform/Clock.h"
#include "platform/StructuredExceptionWrapper.h"

namespace {

constexpr auto kReceiveWait = std::chrono::milliseconds(100);
// How long the thread looks at the link without sleeping while an answer is awaited. Real
// time, not the clock in force: it bounds the processor time spent looking, it is no wait for
// the peer.
constexpr auto kAwaitSpin = std::chrono::microseconds(50);

void log(LogLevel level, std::string_view method, const std::string& text) {
  ClientLogHandler::log(level, method, text);
}

}  // namespace

QDPBusProxy::QDPBusProxy() = default;

QDPBusProxy::~QDPBusProxy() {
  stop();
  {
    MutexLocker control(controlMutex);
    joinEndedThread();
  }
  client.reset();
}

int QDPBusProxy::setConfig(const QDPBusProxyConfig& newConfig) {
  MutexLocker lock(stateMutex);
  if (running) {
    log(LogLevel::Error, "QDPBusProxy::setConfig", "proxy is running. Can not set cfg!");
    return -2;
  }
  config = newConfig;
  configured = true;
  return 0;
}

std::unique_ptr<QDPBusClient> QDPBusProxy::makeClient() const {
  // Not connected here: the caller connects without holding the state mutex.
  auto made = std::make_unique<QDPBusClient>(config.sourceName, config.ip, config.port, false);
  made->setConnectAbort(connectAbort);
  return made;
}

void QDPBusProxy::joinEndedThread() {
  // A thread that ended by itself has cleared running; it is joined here before its client
  // is touched again. Never with the state mutex held: the ending thread may still be in a
  // status callback that takes it.
  if (isStarted() && !running) join();
}

int QDPBusProxy::run(bool announceState) {
  MutexLocker control(controlMutex);
  for (;;) {
    joinEndedThread();
    std::shared_ptr<QDPBusClient> connecting;
    QDPBusProxyConfig connectingConfig;
    {
      MutexLocker lock(stateMutex);
      if (running) return 0;
      if (!configured) {
        log(LogLevel::Error, "QDPBusProxy::run", "Proxy is not configured. Can't start!");
        return -4;
      }
      // The thread ended between the look above and taking the lock: join it outside the lock
      // and look again.
      if (isStarted()) continue;
      stopRequested = false;
      if (!client) {
        client = makeClient();
      } else if (client->getIp() != config.ip || client->getSourceName() != config.sourceName ||
                 client->getPort() != config.port) {
        log(LogLevel::Warning, "QDPBusProxy::run", "Cfg changed. Create new client");
        client->disconnectFromServer();
        client = makeClient();
      }
      connecting = client;
      connectingConfig = config;
    }
    // Outside the state lock: a connect may take its whole time-out, and senders and state
    // queries must not wait for it. No thread runs, so nobody else uses the client meanwhile.
    if (!connecting->isConnected() && !connecting->connectToServer()) {
      log(LogLevel::Warning, "QDPBusProxy::run", "Failed to connect to server ip:" + connectingConfig.ip);
      return -5;
    }
    MutexLocker lock(stateMutex);
    exceptionOccurred = false;
    exceptionTextValue.clear();
    threadConfig = connectingConfig;
    running = true;
    threadAlive = true;
    if (const int rc = start(); rc != 0) {
      running = false;
      threadAlive = false;
      log(LogLevel::Error, "QDPBusProxy::run", std::string("thread start failed: ") + std::strerror(rc));
      return -5;
    }
    if (announceState) {
      auto state = std::make_unique<SystemSetStateQdpBusMessage>(qdpBusStateText(QDPBUS_STATE_RUNNING), "", 0);
      client->sendTo(connectingConfig.sourceName, "QDPBusServer", std::move(state));
    }
    return 0;
  }
}

int QDPBusProxy::stop() {
  MutexLocker control(controlMutex);
  if (!running) return 0;
  {
    MutexLocker lock(stateMutex);
    stopRequested = true;
  }
  if (const int rc = join(); rc != 0) {
    log(LogLevel::Error, "QDPBusProxy::stop", std::string("thread join failed: ") + std::strerror(rc));
    return -7;
  }
  return 0;
}

std::shared_ptr<QDPBusClient> QDPBusProxy::runningClient(std::string* sourceName) {
  MutexLocker lock(stateMutex);
  if (!running || !threadAlive) return nullptr;
  if (sourceName != nullptr) *sourceName = config.sourceName;
  return client;
}

bool QDPBusProxy::sendTo(const std::string& destination, std::unique_ptr<MessageBase> message, bool /*trace*/) {
  std::string source;
  const std::shared_ptr<QDPBusClient> sender = runningClient(&source);
  if (!sender) {
    log(LogLevel::Warning, "QDPBusProxy::sendTo", "proxy is not running: message to " + destination + " not sent");
    return false;
  }
  return sender->sendTo(source, destination, std::move(message));
}

bool QDPBusProxy::sendTo(const std::string& source, const std::string& destination,
                         std::unique_ptr<MessageBase> message, bool /*trace*/) {
  // The state lock is held only to look: callers on other threads send side by side, and the
  // client keeps their records apart on the wire.
  const std::shared_ptr<QDPBusClient> sender = runningClient(nullptr);
  if (!sender) {
    // Keeping it to send later would deliver it after its sender was told it failed.
    log(LogLevel::Warning, "QDPBusProxy::sendTo", "proxy is not running: message to " + destination + " not sent");
    return false;
  }
  return sender->sendTo(source, destination, std::move(message));
}

bool QDPBusProxy::sendTo(const std::string& destination, const MessageBase& message, bool trace) {
  return sendTo(destination, message.clone(), trace);
}

bool QDPBusProxy::broadcast(std::unique_ptr<MessageBase> message) {
  const std::shared_ptr<QDPBusClient> sender = runningClient(nullptr);
  if (!sender) {
    log(LogLevel::Warning, "QDPBusProxy::broadcast", "proxy is not running: broadcast not sent");
    return false;
  }
  return sender->broadcast(std::move(message));
}

bool QDPBusProxy::broadcast(const MessageBase& message) { return broadcast(message.clone()); }

bool QDPBusProxy::registerBus(const std::string& name) {
  MutexLocker lock(stateMutex);
  return running && client && client->registerBus(name);
}

bool QDPBusProxy::unRegisterBus(const std::string& name) {
  MutexLocker lock(stateMutex);
  return running && client && client->unRegisterBus(name);
}

bool QDPBusProxy::addCallback(QDPBusProxyCallback* callback) {
  MutexLocker lock(callbackMutex);
  return callbacks.insert(callback).second;
}

size_t QDPBusProxy::removeCallback(QDPBusProxyCallback* callback) {
  MutexLocker lock(callbackMutex);
  return callbacks.erase(callback);
}

bool QDPBusProxy::registerCallback(QDPBusProxyCallback* callback, const std::set<msgid_t>& ids) {
  MutexLocker lock(callbackMutex);
  callbackIds[callback] = ids;
  return true;
}

bool QDPBusProxy::registerCallback(QDPBusProxyCallback* callback, const std::vector<msgid_t>& ids) {
  return registerCallback(callback, std::set<msgid_t>(ids.begin(), ids.end()));
}

bool QDPBusProxy::clearCallbackIds(QDPBusProxyCallback* callback) {
  MutexLocker lock(callbackMutex);
  if (auto it = callbackIds.find(callback); it != callbackIds.end()) it->second.clear();
  return true;
}

bool QDPBusProxy::isConnected() {
  const std::shared_ptr<QDPBusClient> current = runningClient(nullptr);
  return current && current->isConnected();
}

bool QDPBusProxy::runningConfig(QDPBusProxyConfig& runningWith) {
  MutexLocker lock(stateMutex);
  if (!running) return false;
  runningWith = threadConfig;
  return true;
}

bool QDPBusProxy::ensureConnected() {
  std::shared_ptr<QDPBusClient> current;
  {
    MutexLocker lock(stateMutex);
    current = client;
  }
  if (!current) return false;
  // The client serialises its own connects; the state lock is not held across one.
  return current->isConnected() || current->connectToServer();
}

bool QDPBusProxy::hasException() {
  MutexLocker lock(stateMutex);
  return exceptionOccurred;
}

std::string QDPBusProxy::exceptionText() {
  MutexLocker lock(stateMutex);
  return exceptionTextValue;
}

std::string QDPBusProxy::lastConnectFailure() {
  std::shared_ptr<QDPBusClient> current;
  {
    MutexLocker lock(stateMutex);
    current = client;
  }
  return current ? current->lastConnectFailure() : std::string();
}

QDPBusProxy* QDPBusProxy::getInstance() {
  static QDPBusProxy instance;
  return &instance;
}

std::string QDPBusProxy::address() const { return threadConfig.ip + ":" + std::to_string(threadConfig.port); }

void QDPBusProxy::notifyStatus(int level, int code, const std::string& text) {
  MutexLocker lock(callbackMutex);
  for (QDPBusProxyCallback* callback : callbacks) callback->qdpBusProxyStatusCb(level, code, text);
}

void QDPBusProxy::threadCode() {
  installStructuredExceptionTranslator();
  bool failed = false;
  std::string text;
  try {
    proxyThreadCode();
  } catch (const StructuredExceptionWrapper& e) {
    log(LogLevel::Error, "QDPBusProxy::threadCode", "Unhandled Exception occurred - create mini dump");
    failed = true;
    text = writeMiniDump(e.getExceptionPointers());
    log(LogLevel::Error, "QDPBusProxy::threadCode", text);
  } catch (const std::exception& e) {
    log(LogLevel::Error, "QDPBusProxy::threadCode", std::string("Unknown exception occurred! ") + e.what());
    failed = true;
  } catch (...) {
    log(LogLevel::Error, "QDPBusProxy::threadCode", "Unknown exception occurred! ");
    failed = true;
  }
  if (failed) {
    {
      MutexLocker lock(stateMutex);
      exceptionOccurred = true;
      exceptionTextValue = text;
      running = false;
    }
    // Nobody reads the link any more: close it, so that the logger sees it go and a new run
    // starts from a clean stream. A run meanwhile joins this thread before it touches the
    // client.
    client->disconnectFromServer();
  }
  threadAlive = false;
  if (failed) {
    // Whoever waits for an answer on this link learns at once that none will come.
    try {
      notifyStatus(2, 9, "QDPBusProxy thread ended by an exception.");
    } catch (...) {
      log(LogLevel::Error, "QDPBusProxy::threadCode", "Status callback failed after the thread's exception");
    }
  }
}

void QDPBusProxy::proxyThreadCode() {
  const std::string where = address();
  while (running) {
    linkLost = false;
    int attempt = 0;
    while (running && !client->isConnected() && !stopRequested && autoReconnect) {
      ++attempt;
      notifyStatus(0, 3,
                   "Try to reconnect to QDP Bus server " + where + ". TryCnt:" + std::to_string(attempt) +
                       " of Max:" + std::to_string(kMaxReconnectAttempts));
      if (client->connectToServer()) continue;
      notifyStatus(1, 5,
                   "Connect to server " + where + " failed. Wait for " + std::to_string(kReconnectWaitSeconds) +
                       "sec and try to connect again.");
      for (int second = 0; second < kReconnectWaitSeconds && !stopRequested; ++second)
        platform::sleepFor(std::chrono::seconds(1));
      if (attempt >= kMaxReconnectAttempts && !stopRequested) {
        running = false;
        notifyStatus(2, 8,
                     "Recovery to QDP bus server " + where + " failed. Max retry nr:" +
                         std::to_string(kMaxReconnectAttempts) + " reached. Proxy will stop and exit.");
      }
    }
    if (client->isConnected()) {
      notifyStatus(0, 2, "Connected to QDPBus server ip:" + where + " as \"" + threadConfig.sourceName + "\"");
    } else if (running) {
      notifyStatus(2, 6, "Not connected to server " + where + " before running thread. Exit");
      running = false;
    }
    receiveLoop();
  }
  client->disconnectFromServer();
  notifyStatus(0, 4, "QDPBusProxy disconnected and stopped.");
  running = false;
}

void QDPBusProxy::receiveLoop() {
  const std::string where = address();
  while (running && !linkLost) {
    if (stopRequested) {
      running = false;
      break;
    }
    const int socket = client->getSocket();
    if (socket < 0) {
      // Closed under us (a send reset the link): the same as the server going away.
      notifyStatus(2, 6, "QDP bus server connection to " + where + " is gone.");
      client->disconnectFromServer();
      linkLost = true;
      break;
    }
    pollfd fd{socket, POLLIN, 0};
    int ready = 0;
    if (awaitedAnswers.load(std::memory_order_relaxed) > 0 && spinForBytes(socket)) {
      ready = 1;
      fd.revents = POLLIN;
    } else {
      const auto real = platform::clock().toRealDuration(kReceiveWait);
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(real).count();
      timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      ready = ::ppoll(&fd, 1, &ts, nullptr);
    }
    if (ready < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      log(LogLevel::Error, "QDPBusProxy::proxyThreadCode", "select() WSAGetLastError:" + std::to_string(error));
      notifyStatus(2, 7, "Select returned an error WSAGetLastError()=" + std::to_string(error));
      notifyStatus(2, 6, "Disconnect from QDP Bus Server " + threadConfig.ip + " and try to recover");
      client->disconnectFromServer();
      linkLost = true;
      break;
    }
    if (ready == 0) continue;
    if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
      log(LogLevel::Warning, "QDPBusProxy::proxyThreadCode", "clientFd ignored");
      continue;
    }
    if (!client->read()) {
      log(LogLevel::Error, "QDPBusProxy::proxyThreadCode", "oops, qdpbus server is gone");
      notifyStatus(2, 6, "QDP bus server connection to " + where + " is gone.");
      client->disconnectFromServer();
      linkLost = true;
      break;
    }
    dispatchBuffered();
  }
}

void QDPBusProxy::dispatchBuffered() {
  std::vector<std::unique_ptr<MessageBase>> messages;
  while (auto message = client->getMessage()) messages.push_back(std::move(message));
  if (!messages.empty()) dispatch(messages);
}

size_t QDPBusProxy::dispatchReceived(const uint8_t* bytes, size_t count) {
  MutexLocker control(controlMutex);
  joinEndedThread();
  if (isStarted()) return 0;
  {
    MutexLocker lock(stateMutex);
    // Not connected: run connects it later, or replaces it when the configuration differs.
    if (!client) client = makeClient();
  }
  const size_t taken = client->takeReceived(bytes, count);
  dispatchBuffered();
  return taken;
}

void QDPBusProxy::dispatch(std::vector<std::unique_ptr<MessageBase>>& messages) {
  static const std::string kNoName;
  MutexLocker lock(callbackMutex);
  for (std::unique_ptr<MessageBase>& received : messages) {
    const MessageBase* delivered = received.get();
    const std::string* source = &kNoName;
    const std::string* destination = &kNoName;
    if (const auto* router = dynamic_cast<const RouterMessage*>(received.get())) {
      source = &router->getSource();
      destination = &router->getDestination();
      if (router->getInnerMessage()) {
        delivered = router->getInnerMessage();
      } else {
        log(LogLevel::Warning, "QDPBusProxy::proxyThreadCode", "RouterMessage contains no valid message");
      }
    } else {
      log(LogLevel::Error, "QDPBusProxy::proxyThreadCode", "oops, no router Message!");
    }
    const auto id = static_cast<msgid_t>(delivered->getMessageId());
    for (QDPBusProxyCallback* callback : callbacks) {
      const auto filter = callbackIds.find(callback);
      if (filter != callbackIds.end() && filter->second.count(id) == 0) continue;
      callback->qdpBusProxyMessageCb(delivered, *source, *destination);
    }
    received.reset();
  }
  for (QDPBusProxyCallback* callback : callbacks) callback->qdpBusProxyBatchEndCb();
}

bool QDPBusProxy::spinForBytes(int socket) {
  // Zero-time polls, not receives nor FIONREAD: both take the socket's lock, which a sender on
  // a loopback link holds through the peer's whole receive path.
  const auto end = std::chrono::steady_clock::now() + kAwaitSpin;
  const timespec now{0, 0};
  do {
    pollfd fd{socket, POLLIN, 0};
    const int ready = ::ppoll(&fd, 1, &now, nullptr);
    // An error is left to the sleeping poll, which reports it.
    if (ready != 0) return ready > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  } while (awaitedAnswers.load(std::memory_order_relaxed) > 0 && !stopRequested &&
           std::chrono::steady_clock::now() < end);
  return false;
}
