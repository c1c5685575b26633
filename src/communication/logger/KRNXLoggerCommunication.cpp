#include "communication/logger/KRNXLoggerCommunication.h"

#include <unistd.h>

#include <chrono>
#include <sstream>

#include "client/base/ClientErrorTexts.h"
#include "client/base/KRNXClientException.h"
#include "common/Mutex.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "communication/logger/RSProgressRequest.h"
#include "messages/system/HostIdentity.h"
#include "messages/core/MessageIds.h"
#include "messages/system/SystemMessage.h"
#include "platform/Clock.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPMessageResponse.h"
#include "protocol/QDPNames.h"

namespace {

constexpr const char* kKRNXLoggerCommunicationClass = "KRNXLoggerCommunication::";
// Type of the system message that remote-control displays show.
constexpr uint8_t kKRNXLoggerCommunicationRcTextType = 33;
// Bus proxy status codes after which no answer can arrive any more: stopped, link gone,
// recovery given up, thread ended by an exception.
constexpr int kKRNXLoggerCommunicationProxyStopped = 4;
constexpr int kKRNXLoggerCommunicationLinkGone = 6;
constexpr int kKRNXLoggerCommunicationRecoveryFailed = 8;
constexpr int kKRNXLoggerCommunicationThreadFailed = 9;

std::string krnxLoggerCommunicationIdName(int32_t id) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << static_cast<QDPMessageBase::qdpMsgID_t>(id);
  return os.str();
}

// The process-wide lock registry: one mutex per lock key, kept until the library unloads.
struct KRNXLoggerCommunicationLocks {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<Mutex>> locks;
};

KRNXLoggerCommunicationLocks& krnxLoggerCommunicationLocks() {
  static KRNXLoggerCommunicationLocks registry;
  return registry;
}

}  // namespace

KRNXLoggerCommunication::KRNXLoggerCommunication(const LogInstance* owner) : CurlFTP(owner, false) {
  // A lost link ends the proxy thread; the next request reconnects before it sends.
  busProxy_.setAutoReconnect(false);
}

KRNXLoggerCommunication::~KRNXLoggerCommunication() {
  {
    std::lock_guard lock(activeMutex_);
    closing_ = true;
  }
  // Stopping the proxy ends every running wait at once; then no request touches this object.
  disconnect();
  {
    std::lock_guard lock(waitMutex_);
    busDown_ = true;
    wakeWaitersLocked(nullptr);
  }
  std::unique_lock lock(activeMutex_);
  activeCv_.wait(lock, [this] { return activeRequests_ == 0; });
  lock.unlock();
  // A request that reconnected meanwhile may have restarted the proxy.
  disconnectQDPBusLocked();
  std::lock_guard statesLock(requestStatesMutex_);
  requestStates_.clear();
}

bool KRNXLoggerCommunication::enterRequest() {
  std::lock_guard lock(activeMutex_);
  if (closing_) return false;
  ++activeRequests_;
  return true;
}

void KRNXLoggerCommunication::leaveRequest() {
  // Signalled under the lock: once it is released, destruction may see no request left and
  // free the condition variable.
  std::lock_guard lock(activeMutex_);
  --activeRequests_;
  activeCv_.notify_all();
}

void KRNXLoggerCommunication::notifyWaiters(const RequestState::IRequestState* state) {
  std::lock_guard lock(waitMutex_);
  wakeWaitersLocked(state);
}

void KRNXLoggerCommunication::wakeWaitersLocked(const RequestState::IRequestState* state) {
  // Only the waiter of the answered state wakes: with many callers, waking all of them on
  // every answer costs more than the answers themselves.
  for (Waiter* waiter : waiters_) {
    if (state != nullptr && waiter->state != state) continue;
    {
      std::lock_guard own(waiter->mutex);
      waiter->woken = true;
    }
    // After its lock is released, so that the waiter does not wake into a held lock; the list
    // lock keeps it from leaving meanwhile.
    waiter->cv.notify_one();
  }
}

// ---- connection -----------------------------------------------------------------------------

bool KRNXLoggerCommunication::openConnection(const LoggerConnectionInfo& info) {
  {
    std::lock_guard lock(connectionMutex_);
    const std::string name = buildClientName();
    if (!connectQDPBusLocked(info, name)) {
      disconnectFTP();
      return false;
    }
    if (!connectFTP(info)) {
      disconnectQDPBusLocked();
      return false;
    }
    connectionInfo_ = info;
  }
  // Outside the connection lock: the request itself may need to reconnect. Its failure leaves
  // the earlier number and its client error.
  std::string number;
  if (getDeviceMbnr(number)) {
    std::lock_guard lock(connectionMutex_);
    mainboardNumber_ = number;
  }
  return true;
}

bool KRNXLoggerCommunication::connectQDPBus(const LoggerConnectionInfo& info, const std::string& clientName) {
  std::lock_guard lock(connectionMutex_);
  return connectQDPBusLocked(info, clientName);
}

bool KRNXLoggerCommunication::connectQDPBusLocked(const LoggerConnectionInfo& info, const std::string& clientName) {
  static constexpr char kMethod[] = "KRNXLoggerCommunication::connectQDPBus";
  QDPBusProxyConfig config;
  config.sourceName = clientName;
  config.ip = info.ipAddress;
  config.port = info.tcpPort;
  const int configResult = busProxy_.setConfig(config);
  const int runResult = busProxy_.run(true);
  if (busProxy_.isConnected()) {
    {
      std::lock_guard waitLock(waitMutex_);
      busDown_ = false;
    }
    busProxy_.addCallback(this);
    qdpBusConnected_ = true;
    return true;
  }
  setClientError(ClientErrorTexts::CE_BUS_CONNECT_FAILED, "");
  logError(kMethod, getPendingErrorText());
  logError(kMethod, "QDPBusProxy::setConfig() returned " + std::to_string(configResult));
  logError(kMethod, "QDPBusProxy::run() returned " + std::to_string(runResult));
  return false;
}

bool KRNXLoggerCommunication::connectFTP(const LoggerConnectionInfo& info) {
  std::lock_guard lock(connectionMutex_);
  if (connect(FtpConnectionSettings(info))) {
    ftpConnected_ = true;
    return true;
  }
  setClientError(ClientErrorTexts::CE_FTP_CONNECT_FAILED, "");
  logError("KRNXLoggerCommunication::connectFTP", getPendingErrorText());
  return false;
}

void KRNXLoggerCommunication::disconnectQDPBus() {
  std::lock_guard lock(connectionMutex_);
  disconnectQDPBusLocked();
}

void KRNXLoggerCommunication::disconnectQDPBusLocked() {
  busProxy_.removeCallback(this);
  busProxy_.stop();
  qdpBusConnected_ = false;
  // The callback is gone, so the proxy's own "stopped" report no longer reaches the waiters.
  {
    std::lock_guard waitLock(waitMutex_);
    busDown_ = true;
    wakeWaitersLocked(nullptr);
  }
}

void KRNXLoggerCommunication::disconnectFTP() {
  std::lock_guard lock(connectionMutex_);
  CurlFTP::disconnect();
  ftpConnected_ = false;
}

void KRNXLoggerCommunication::disconnect() {
  std::lock_guard lock(connectionMutex_);
  bool any = false;
  if (ftpConnected_) {
    disconnectFTP();
    any = true;
  }
  if (qdpBusConnected_) {
    disconnectQDPBusLocked();
    any = true;
  }
  if (any) logInfo("KRNXLoggerCommunication::disconnect", "Disconnected " + connectionInfo_.toString());
}

bool KRNXLoggerCommunication::isConnected() { return isQDPBusConnected() && isFTPConnected(); }

bool KRNXLoggerCommunication::isQDPBusConnected() {
  std::lock_guard lock(connectionMutex_);
  return qdpBusConnected_ && busProxy_.isConnected();
}

bool KRNXLoggerCommunication::isFTPConnected() {
  std::lock_guard lock(connectionMutex_);
  if (!ftpConnected_) return false;
  if (checkConnection()) return true;
  ftpConnected_ = false;
  return false;
}

LoggerConnectionInfo KRNXLoggerCommunication::getConnectionInfo() {
  std::lock_guard lock(connectionMutex_);
  return connectionInfo_;
}

std::string KRNXLoggerCommunication::getMainboardNumber() {
  std::lock_guard lock(connectionMutex_);
  return mainboardNumber_;
}

void KRNXLoggerCommunication::setRestartTimeOut(int32_t seconds) {
  std::lock_guard lock(connectionMutex_);
  restartTimeout_ = seconds;
}

int32_t KRNXLoggerCommunication::getRestartTimeOut() {
  std::lock_guard lock(connectionMutex_);
  return restartTimeout_;
}

void KRNXLoggerCommunication::setInstanceNumber(int32_t number) {
  std::lock_guard lock(connectionMutex_);
  instanceNumber_ = number;
}

// ---- errors ---------------------------------------------------------------------------------

void KRNXLoggerCommunication::setClientError(int32_t code, const std::string& text) {
  std::lock_guard lock(errorMutex_);
  clientErrorCode_ = code;
  clientErrorText_ = text;
}

int32_t KRNXLoggerCommunication::mapFtpError(FileTransferError error) {
  switch (error) {
    case FTP_NOERROR:
      return 0;
    case FTP_NOT_CONNECTED:
      return 6;
    case FTP_SERVER_NOT_FOUND:
      return 7;
    case FTP_LOGIN_FAILED:
      return 8;
    case FTP_REMOTE_PATH_NOT_FOUND:
      return 9;
    case FTP_READ_REMOTE_FILE_ERROR:
      return 10;
    case FTP_WRITE_REMOTE_FILE_ERROR:
      return 11;
    case FTP_LOCAL_PATH_NOT_FOUND:
      return 21;
    case FTP_READ_LOCAL_FILE_ERROR:
      return 22;
    case FTP_WRITE_LOCAL_FILE_ERROR:
      return 23;
    case FTP_FILE_EXISTS_ERROR:
      return 24;
    case FTP_TRANSFER_USER_CANCELED:
      return 12;
    case FTP_PARAMETER_MISMATCH:
      return 47;
    case FTP_CREATE_LOCAL_DIR_ERROR:
      return 20;
    case FTP_CREATE_REMOTE_DIR_ERROR:
      return 13;
    case FTP_REMOVE_REMOTE_DIR_ERROR:
      return 14;
    case FTP_REMOVE_REMOTE_FILE_ERROR:
      return 15;
    case FTP_CHANGE_CWD_ERROR:
      return 16;
    default:
      return ClientErrorTexts::CE_FTP_OTHER;
  }
}

int32_t KRNXLoggerCommunication::getLastError(std::string& text) {
  std::lock_guard lock(errorMutex_);
  if (clientErrorCode_ == 0) {
    clientErrorCode_ = mapFtpError(getLastErrorCode());
    if (clientErrorCode_ != 0) clientErrorText_ = getLastErrorText();
  }
  if (clientErrorText_.empty()) clientErrorText_ = getLastErrorText();
  text = clientErrorText_;
  clientErrorText_.clear();
  const int32_t code = clientErrorCode_;
  clientErrorCode_ = 0;
  return code;
}

// ---- broadcasts and names -------------------------------------------------------------------

bool KRNXLoggerCommunication::broadcast(const SystemMessage& message) {
  if (!busProxy_.isConnected()) {
    const LoggerConnectionInfo info = getConnectionInfo();
    connectQDPBus(info, buildClientName());
  }
  if (busProxy_.broadcast(message)) return true;
  logError("KRNXLoggerCommunication::broadcast", "Failed to broadcast");
  std::ostringstream os;
  os.imbue(std::locale::classic());
  printMessageId(os, message.getMessageId());
  setClientError(ClientErrorTexts::CE_REQUEST_NOT_SENT, os.str());
  return false;
}

bool KRNXLoggerCommunication::broadcastRCText(const std::string& text) {
  // Texts are UTF-8 inside the library already; converting them again would garble them.
  return broadcast(SystemMessage(kKRNXLoggerCommunicationRcTextType, text, 0));
}

std::string KRNXLoggerCommunication::buildClientName() {
  std::string user = getUserName();
  for (char& c : user) {
    if (c == ' ') c = '_';
  }
  // Seconds alone repeat within a second and across processes: the process id goes in too.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           platform::clock().systemNow().time_since_epoch())
                           .count();
  uint64_t hash = 0xCBF29CE484222325ULL;
  auto mix = [&hash](uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash ^= (value >> (8 * i)) & 0xFF;
      hash *= 0x100000001B3ULL;
    }
  };
  mix(static_cast<uint64_t>(seconds));
  int32_t instance = 0;
  {
    std::lock_guard lock(connectionMutex_);
    instance = instanceNumber_;
  }
  return "KRNXClient_" + user + "_" + std::to_string(hash) + "_" + std::to_string(::getpid()) + "_" +
         std::to_string(instance);
}

// ---- progress -------------------------------------------------------------------------------

int32_t KRNXLoggerCommunication::getProgressValue(RequestState::RSProgressRequest& state) {
  return state.getProgressValue().value_or(0);
}

void KRNXLoggerCommunication::onProgress(RequestState::RSProgressRequest& state) {
  const uint8_t percent = state.getProgress();
  const std::string text = state.getProgressDescription();
  switch (state.getMessageId()) {
    case QDPMessageBase::QDPID_RMDATA:
      listenerContainer_.onDeleteDataProgress(percent);
      break;
    case QDPMessageBase::QDPID_FWUPDATE:
    case QDPMessageBase::QDPID_PBU_UPDATE:
      listenerContainer_.onFirmwareUpdateProgress(percent, text);
      break;
    case QDPMessageBase::QDPID_GETLOGREPORT:
      if (!listenerContainer_.onLogReportProgress(percent, text, getProgressValue(state))) logReportStopped_ = true;
      break;
    case QDPMessageBase::QDPID_XCP_DEVICE_ANALYSIS:
      listenerContainer_.onXcpDeviceAnalysisProgress(percent, text);
      break;
    default:
      break;
  }
}

// ---- bus proxy callbacks --------------------------------------------------------------------

void KRNXLoggerCommunication::qdpBusProxyMessageCb(const MessageBase* message, const std::string& /*source*/,
                                                   const std::string& /*destination*/) {
  const auto* response = dynamic_cast<const QDPMessageResponse*>(message);
  if (response == nullptr) return;
  // A shared copy: the registry may replace the state while it reads the answer.
  const std::shared_ptr<RequestState::IRequestState> state = findRequestState(response->getRequestId());
  if (!state) return;
  if (state->getState() != RequestState::RS_UNUSED) state->readResponseMessage(*response);
  notifyWaiters(state.get());
}

void KRNXLoggerCommunication::qdpBusProxyStatusCb(int level, int code, const std::string& text) {
  static constexpr char kMethod[] = "KRNXLoggerCommunication::qdpBusProxyStatusCb";
  if (level >= 2) {
    logError(kMethod, text);
  } else if (level == 1) {
    logWarning(kMethod, text);
  } else {
    logInfo(kMethod, text);
  }
  if (code == kKRNXLoggerCommunicationProxyStopped || code == kKRNXLoggerCommunicationLinkGone ||
      code == kKRNXLoggerCommunicationRecoveryFailed || code == kKRNXLoggerCommunicationThreadFailed) {
    {
      std::lock_guard lock(waitMutex_);
      busDown_ = true;
      wakeWaitersLocked(nullptr);
    }
  }
}

// ---- the request sequence -------------------------------------------------------------------

std::string KRNXLoggerCommunication::buildLockKey(const std::string& lockName) {
  std::lock_guard lock(connectionMutex_);
  return lockName + connectionInfo_.ipAddress + ":" + std::to_string(connectionInfo_.tcpPort);
}

Mutex& KRNXLoggerCommunication::getRequestMutex(const std::string& key) {
  KRNXLoggerCommunicationLocks& registry = krnxLoggerCommunicationLocks();
  std::lock_guard lock(registry.mutex);
  std::unique_ptr<Mutex>& entry = registry.locks[key];
  if (!entry) entry = std::make_unique<Mutex>();
  return *entry;
}

std::shared_ptr<RequestState::IRequestState> KRNXLoggerCommunication::registerRequestState(
    int32_t messageId, std::shared_ptr<RequestState::IRequestState> state) {
  std::lock_guard lock(requestStatesMutex_);
  state->setLogParent(this);
  requestStates_[messageId] = state;
  return state;
}

std::shared_ptr<RequestState::IRequestState> KRNXLoggerCommunication::findRequestState(int32_t messageId) {
  std::lock_guard lock(requestStatesMutex_);
  const auto it = requestStates_.find(messageId);
  return it == requestStates_.end() ? nullptr : it->second;
}

bool KRNXLoggerCommunication::sendRequest(const QDPMessageRequest& request, const std::string& destination) {
  // Looked at without the connection lock first: requests on other threads must not queue
  // behind it for every send. Only a link that looks down is looked at again under the lock,
  // so that a connect in progress is waited for rather than started twice.
  bool reconnect = !busProxy_.isConnected();
  if (reconnect) {
    std::lock_guard lock(connectionMutex_);
    reconnect = !busProxy_.isConnected();
  }
  if (reconnect) {
    bool closing = false;
    {
      std::lock_guard lock(activeMutex_);
      closing = closing_;
    }
    if (!closing) connectQDPBus(getConnectionInfo(), buildClientName());
  }
  if (busProxy_.sendTo(destination, request)) return true;
  setClientError(ClientErrorTexts::CE_REQUEST_NOT_SENT, krnxLoggerCommunicationIdName(request.getId()));
  return false;
}

bool KRNXLoggerCommunication::waitForResponse(int32_t timeoutSeconds,
                                              const std::shared_ptr<RequestState::IRequestState>& state,
                                              bool* timedOut, bool* connectionLost) {
  static constexpr char kMethod[] = "KRNXLoggerCommunication::waitForResponse";
  if (timedOut != nullptr) *timedOut = false;
  if (connectionLost != nullptr) *connectionLost = false;
  const std::string idName = krnxLoggerCommunicationIdName(state->getMessageId());
  const platform::Clock::Duration timeout = std::chrono::seconds(timeoutSeconds);
  platform::Clock& clock = platform::clock();
  auto deadline = clock.now() + timeout;
  bool linkDown = false;
  {
    // The list lock is taken only to join and to leave: each waiter sleeps on its own lock, so
    // that callers woken one after the other do not queue for one lock shared by all.
    Waiter self;
    self.state = state.get();
    {
      std::lock_guard listLock(waitMutex_);
      waiters_.push_back(&self);
    }
    // Leaves the list on every way out; a waker holds the list lock while it touches a waiter.
    struct Leave {
      std::mutex& mutex;
      std::vector<Waiter*>& waiters;
      Waiter* self;
      ~Leave() {
        std::lock_guard listLock(mutex);
        std::erase(waiters, self);
      }
    } leave{waitMutex_, waiters_, &self};
    for (;;) {
      // Cleared before the state is read: an answer that lands in between sets it again, so the
      // wait below cannot miss it.
      {
        std::lock_guard own(self.mutex);
        self.woken = false;
      }
      const int32_t current = state->getState();
      if (current == RequestState::RS_FINISHED) {
        state->setStateID(RequestState::RS_UNUSED);
        return true;
      }
      if (current == RequestState::RS_FAILED) {
        const std::string info = state->getErrorInfo();
        setClientError(ClientErrorTexts::CE_REQUEST_FAILED, info);
        logError(kMethod, "Request " + idName + " failed: error code " + std::to_string(state->getErrorCode()) +
                              (info.empty() ? std::string() : ", " + info));
        state->setStateID(RequestState::RS_UNUSED);
        state->setProgressFlag(false);
        return false;
      }
      if (state->getProgressFlag()) {
        deadline = clock.now() + timeout;
        state->setProgressFlag(false);
      }
      // Looked at on every wake, not only with a fresh progress mark: the listener sets the stop
      // after the mark, and a waiter that took the mark in between must still see the stop.
      if (state->getMessageId() == QDPMessageBase::QDPID_GETLOGREPORT && logReportStopped_) {
        state->setStateID(RequestState::RS_UNUSED);
        return true;
      }
      if (busDown_) {
        linkDown = true;
        break;
      }
      const auto now = clock.now();
      if (now >= deadline) break;
      std::unique_lock own(self.mutex);
      platform::waitFor(self.cv, own, deadline - now, [&] { return self.woken; });
    }
  }
  state->setStateID(RequestState::RS_UNUSED);
  if (busProxy_.hasException()) {
    // The proxy's thread died: nothing will ever answer on this link.
    const std::string text = busProxy_.exceptionText();
    const int32_t code = text.empty() ? ClientErrorTexts::CE_PROXY_THREAD_ENDED : ClientErrorTexts::CE_PROXY_THREAD_ENDED_WITH_TEXT;
    std::string errorText = text;
    if (text.empty()) errorText = ClientErrorTexts::clientText(linkDown ? ClientErrorTexts::TEXT_BUS_CONNECTION_LOST : ClientErrorTexts::TEXT_TIMEOUT_REACHED);
    setClientError(code, errorText);
    logError(kMethod, "QDP bus proxy thread ended by an exception while waiting for " + idName);
    throw KRNXClientException(code, errorText);
  }
  if (!linkDown && isFTPConnected()) {
    if (timedOut != nullptr) *timedOut = true;
    setClientError(ClientErrorTexts::CE_REQUEST_FAILED, ClientErrorTexts::clientText(ClientErrorTexts::TEXT_TIMEOUT_REACHED) + " " + idName);
  } else {
    if (connectionLost != nullptr) *connectionLost = true;
    setClientError(ClientErrorTexts::CE_REQUEST_FAILED, ClientErrorTexts::clientText(ClientErrorTexts::TEXT_BUS_CONNECTION_LOST));
  }
  logError(kMethod, (linkDown ? "Link lost while waiting for " : "Timeout reached for request ") + idName);
  return false;
}

bool KRNXLoggerCommunication::executeRequest(const std::string& lockName, const QDPMessageRequest& request,
                                             const std::string& destination, int32_t timeoutSeconds,
                                             const std::shared_ptr<RequestState::IRequestState>& state,
                                             const char* method, int32_t registerId) {
  // Counted before it queues for its lock, so that destruction waits for it too.
  RequestGuard guard(*this);
  if (!guard.entered()) {
    setClientError(ClientErrorTexts::CE_REQUEST_NOT_SENT, krnxLoggerCommunicationIdName(request.getId()));
    return false;
  }
  MutexLocker lock(getRequestMutex(buildLockKey(lockName)));
  return executeRequestLocked(request, destination, timeoutSeconds, state, method, registerId);
}

bool KRNXLoggerCommunication::executeRequestLocked(const QDPMessageRequest& request, const std::string& destination,
                                                   int32_t timeoutSeconds,
                                                   const std::shared_ptr<RequestState::IRequestState>& state,
                                                   const char* method, int32_t registerId) {
  RequestGuard guard(*this);
  const std::string methodName = std::string(kKRNXLoggerCommunicationClass) + method;
  if (!guard.entered()) {
    setClientError(ClientErrorTexts::CE_REQUEST_NOT_SENT, krnxLoggerCommunicationIdName(request.getId()));
    return false;
  }
  const int32_t id = registerId >= 0 ? registerId : static_cast<int32_t>(request.getId());
  registerRequestState(id, state);
  state->setStateID(RequestState::RS_WAITING);
  if (!sendRequest(request, destination)) {
    state->setStateID(RequestState::RS_UNUSED);
    logInfo(methodName, "sendRequest() " + krnxLoggerCommunicationIdName(request.getId()) + " failed");
    return false;
  }
  return waitForResponse(timeoutSeconds, state);
}

bool KRNXLoggerCommunication::refuseRequest(const char* method, const std::string& reason) {
  logError(std::string(kKRNXLoggerCommunicationClass) + method, "Request not sent: " + reason);
  setClientError(ClientErrorTexts::CE_REQUEST_NOT_SENT, reason);
  return false;
}

bool KRNXLoggerCommunication::fetchPreparedFile(const std::string& remotePath, const std::string& localPath,
                                                uint32_t sizeHint) {
  // The logger may still be writing the file when it answers: time-outs are worth a retry,
  // every other failure would repeat itself.
  return downloadFileWithRetries(remotePath, localPath, 4, 200, sizeHint);
}
