#include "communication/logger/KRNXLoggerCommunication.h"

#include <unistd.h>

#include <algorithm>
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

// A wait as a log line tells it: seconds to the millisecond, "1 s", "1.5 s".
std::string krnxLoggerCommunicationSeconds(platform::Clock::Duration wait) {
  const auto millis = std::chrono::round<std::chrono::milliseconds>(wait).count();
  std::string text = std::to_string(millis / 1000);
  if (const auto fraction = millis % 1000; fraction != 0) {
    std::string digits = std::to_string(1000 + fraction).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text + " s";
}

// The process-wide lock registry: one mutex per lock key. Never destroyed: it is first made
// inside a request, so at exit it would go before the exit handlers registered earlier had
// run, while a request on another thread (a connect waiting for its answer) still holds one
// of its mutexes.
struct KRNXLoggerCommunicationLocks {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<Mutex>> locks;
};

KRNXLoggerCommunicationLocks& krnxLoggerCommunicationLocks() {
  static KRNXLoggerCommunicationLocks* const registry = new KRNXLoggerCommunicationLocks;
  return *registry;
}

// Tells the bus proxy that an answer is awaited, from before its request goes out until its
// wait has ended, however it ends.
class KRNXLoggerCommunicationAwaitedAnswer {
 public:
  explicit KRNXLoggerCommunicationAwaitedAnswer(QDPBusProxy& proxy) : proxy_(proxy) { proxy_.addAwaitedAnswer(); }
  ~KRNXLoggerCommunicationAwaitedAnswer() { proxy_.removeAwaitedAnswer(); }
  KRNXLoggerCommunicationAwaitedAnswer(const KRNXLoggerCommunicationAwaitedAnswer&) = delete;
  KRNXLoggerCommunicationAwaitedAnswer& operator=(const KRNXLoggerCommunicationAwaitedAnswer&) = delete;

 private:
  QDPBusProxy& proxy_;
};

}  // namespace

KRNXLoggerCommunication::KRNXLoggerCommunication(const LogInstance* owner) : CurlFTP(owner, false) {
  // A lost link ends the proxy thread; the next request reconnects before it sends.
  busProxy_.setAutoReconnect(false);
}

KRNXLoggerCommunication::~KRNXLoggerCommunication() {
  {
    std::lock_guard lock(activeMutex_);
    activity_.fetch_or(kClosing);
  }
  // No transfer a running operation would still start may hold destruction up either.
  refuseTransfers();
  // Stopping the proxy ends every running wait at once, and a connection attempt in progress
  // ends too; then no request touches this object.
  disconnect();
  markBusDown();
  {
    std::unique_lock lock(linkMutex_);
    linkCv_.notify_all();
  }
  if (linkThread_.joinable()) linkThread_.join();
  std::unique_lock<std::mutex> lock(activeMutex_);
  activeCv_.wait(lock, [this] { return activity_.load() == kClosing; });
  lock.unlock();
  // A request that reconnected meanwhile may have restarted the proxy.
  disconnectQDPBusLocked();
  std::lock_guard statesLock(requestStatesMutex_);
  requestStates_.clear();
}

bool KRNXLoggerCommunication::enterRequest() {
  // No lock: every request enters and leaves twice, and eight callers queued for one lock
  // here. The count and the closing mark change together, so a request either entered before
  // destruction began (which then waits for it) or sees the mark.
  uint32_t activity = activity_.load();
  do {
    if ((activity & kClosing) != 0) return false;
  } while (!activity_.compare_exchange_weak(activity, activity + kOneRequest));
  return true;
}

void KRNXLoggerCommunication::leaveRequest() {
  // Before destruction began nobody waits for the count: it goes down without the lock.
  uint32_t activity = activity_.load();
  while ((activity & kClosing) == 0) {
    if (activity_.compare_exchange_weak(activity, activity - kOneRequest)) return;
  }
  // Destruction waits: counted down and signalled under the lock, since once it is released,
  // destruction may see no request left and free the condition variable.
  std::lock_guard lock(activeMutex_);
  activity_.fetch_sub(kOneRequest);
  activeCv_.notify_all();
}

KRNXLoggerCommunication::WaiterEntry::WaiterEntry(KRNXLoggerCommunication& owner,
                                                  const RequestState::IRequestState* state)
    : owner_(owner), waiter_(std::make_shared<Waiter>()) {
  waiter_->state = state;
  std::lock_guard listLock(owner_.waitMutex_);
  owner_.waiters_.push_back(waiter_);
}

KRNXLoggerCommunication::WaiterEntry::~WaiterEntry() {
  // A waker that took its share before this may still wake it: the waiter lives on with it.
  std::lock_guard listLock(owner_.waitMutex_);
  std::erase(owner_.waiters_, waiter_);
}

void KRNXLoggerCommunication::rearm(Waiter& waiter) {
  std::lock_guard own(waiter.mutex);
  waiter.woken = false;
}

void KRNXLoggerCommunication::wakeEach(const std::vector<std::shared_ptr<Waiter>>& waiters) {
  for (const std::shared_ptr<Waiter>& waiter : waiters) {
    {
      std::lock_guard own(waiter->mutex);
      waiter->woken = true;
    }
    // After its lock is released, so that the waiter does not wake into a held lock; the
    // share keeps it alive should it leave meanwhile.
    waiter->cv.notify_one();
  }
}

void KRNXLoggerCommunication::sleepUntil(Waiter& waiter, platform::Clock::TimePoint deadline) {
  const auto now = platform::clock().now();
  if (now >= deadline) return;
  std::unique_lock<std::mutex> own(waiter.mutex);
  platform::waitFor(waiter.cv, own, deadline - now, [&] { return waiter.woken; });
}

void KRNXLoggerCommunication::pickWaiters(const RequestState::IRequestState* state,
                                          std::vector<std::shared_ptr<Waiter>>& picked) {
  // Only the waiter of the answered state wakes: with many callers, waking all of them on
  // every answer costs more than the answers themselves. The lock is held only to pick them:
  // callers joining or leaving the list never queue behind a wake-up.
  std::lock_guard lock(waitMutex_);
  for (const std::shared_ptr<Waiter>& waiter : waiters_) {
    if (state != nullptr && waiter->state != state) continue;
    if (std::find(picked.begin(), picked.end(), waiter) == picked.end()) picked.push_back(waiter);
  }
}

void KRNXLoggerCommunication::notifyWaiters(const RequestState::IRequestState* state) {
  std::vector<std::shared_ptr<Waiter>> woken;
  pickWaiters(state, woken);
  wakeEach(woken);
}

bool KRNXLoggerCommunication::pauseFor(platform::Clock::Duration duration) {
  const uint64_t interrupts = interrupts_.load();
  const auto deadline = platform::clock().now() + duration;
  const WaiterEntry entry(*this, nullptr);
  Waiter& self = entry.waiter();
  for (;;) {
    rearm(self);
    if (interrupts_.load() != interrupts) return false;
    if (closing()) return false;
    if (platform::clock().now() >= deadline) return true;
    sleepUntil(self, deadline);
  }
}

void KRNXLoggerCommunication::markBusDown() {
  {
    // Under the list lock: a waiter that joins after it sees the mark, and one listed before
    // is woken below.
    std::lock_guard lock(waitMutex_);
    busDown_ = true;
  }
  notifyWaiters(nullptr);
  // A request held for an owed answer: that answer cannot come any more.
  std::lock_guard answers(answerMutex_);
  holdChanged();
}

// ---- connection -----------------------------------------------------------------------------

bool KRNXLoggerCommunication::openConnection(const LoggerConnectionInfo& info) {
  uint64_t opens = 0;
  {
    if (!allowBusConnect()) {
      setClientError(ClientErrorTexts::CE_BUS_CONNECT_FAILED, "");
      return false;
    }
    std::lock_guard lock(connectionMutex_);
    const std::string name = buildClientName();
    if (!connectQDPBusLocked(info, name)) {
      disconnectFTP();
      return false;
    }
    if (!connectFTP(info)) {
      disconnectQDPBusLocked();
      // The FTP link took the new logger's settings for its check: they go back to the logger
      // the connection data still name, so that no transfer reaches the one that failed.
      LoggerConnectionInfo kept;
      {
        std::lock_guard data(dataMutex_);
        kept = connectionInfo_;
      }
      setConnection(FtpConnectionSettings(kept));
      if (kept.ipAddress.empty()) disconnectFTP();
      return false;
    }
    std::lock_guard data(dataMutex_);
    connectionInfo_ = info;
    opens = ++opens_;
  }
  // Outside the connection lock: the request itself may need to reconnect. Its failure leaves
  // the earlier number and its client error. An open that came meanwhile writes its own.
  std::string number;
  if (getDeviceMbnr(number)) {
    std::lock_guard lock(dataMutex_);
    if (opens_ == opens) mainboardNumber_ = number;
  }
  return true;
}

bool KRNXLoggerCommunication::allowBusConnect() {
  // Under the count's lock, so that destruction (which sets the closing mark under it and then
  // aborts) either comes first and is seen here, or comes after and aborts what this allowed.
  std::lock_guard lock(activeMutex_);
  if (closing()) return false;
  busProxy_.allowConnect();
  return true;
}

bool KRNXLoggerCommunication::connectQDPBus(const LoggerConnectionInfo& info, const std::string& clientName) {
  if (!allowBusConnect()) {
    setClientError(ClientErrorTexts::CE_BUS_CONNECT_FAILED, "");
    return false;
  }
  std::lock_guard lock(connectionMutex_);
  return connectQDPBusLocked(info, clientName);
}

bool KRNXLoggerCommunication::reconnectBus() {
  if (!allowBusConnect()) {
    setClientError(ClientErrorTexts::CE_BUS_CONNECT_FAILED, "");
    return false;
  }
  // What to renew is read only once the lock is held: an open that ran while this waited for
  // it may have named another logger, and its link, if up, is the one to keep. Data read before
  // would have this close that link and open the old logger's.
  std::lock_guard lock(connectionMutex_);
  if (isQDPBusConnected()) return true;
  // The connection data, or, when none were kept (the bus was connected alone), the data of
  // the last link.
  LoggerConnectionInfo info;
  {
    std::lock_guard data(dataMutex_);
    info = connectionInfo_.ipAddress.empty() ? busLinkInfo_ : connectionInfo_;
  }
  return connectQDPBusLocked(info, buildClientName());
}

bool KRNXLoggerCommunication::connectQDPBusLocked(const LoggerConnectionInfo& info, const std::string& clientName) {
  static constexpr char kMethod[] = "KRNXLoggerCommunication::connectQDPBus";
  {
    std::lock_guard data(dataMutex_);
    busLinkInfo_ = info;
  }
  QDPBusProxyConfig running;
  if (busProxy_.runningConfig(running)) {
    // An open that finds the link to this logger up keeps it, under the name it announced and
    // with what is owed on it: those who open again while it is up (a member whose FTP check
    // failed, a host that connects twice) want a usable link, other threads' requests may wait
    // on it for their answers, and the answers owed to requests that gave up still come on it.
    // Only closing the link forgets them.
    if (qdpBusConnected_ && busProxy_.isConnected() && running.ip == info.ipAddress && running.port == info.tcpPort) {
      logInfo(kMethod, "Bus link to " + info.ipAddress + ":" + std::to_string(info.tcpPort) + " is up: kept as " +
                           running.sourceName);
      return true;
    }
    // A link to another logger, or one going down, is closed: the link opened below is then a
    // new one, and its name the new one.
    disconnectQDPBusLocked();
  }
  QDPBusProxyConfig config;
  config.sourceName = clientName;
  config.ip = info.ipAddress;
  config.port = info.tcpPort;
  const int configResult = busProxy_.setConfig(config);
  const int runResult = busProxy_.run(true);
  if (configResult == 0 && runResult == 0 && busProxy_.isConnected()) {
    {
      // A new link under a name of its own: nothing owed on the old one can come here.
      std::lock_guard answers(answerMutex_);
      unansweredRequests_.clear();
      sentStates_.clear();
      ++linkSerial_;
      holdChanged();
    }
    {
      std::lock_guard waitLock(waitMutex_);
      busDown_ = false;
    }
    busProxy_.addCallback(this);
    qdpBusConnected_ = true;
    return true;
  }
  // The logger's address and the system's reason: what a host needs to tell a wrong address
  // from a logger that is off.
  const std::string failure = busProxy_.lastConnectFailure();
  setClientError(ClientErrorTexts::CE_BUS_CONNECT_FAILED, "QDP-Bus " + info.ipAddress + ":" +
                                                              std::to_string(info.tcpPort) +
                                                              (failure.empty() ? std::string() : ": " + failure));
  logError(kMethod, getPendingErrorText());
  logError(kMethod, "QDPBusProxy::setConfig() returned " + std::to_string(configResult));
  logError(kMethod, "QDPBusProxy::run() returned " + std::to_string(runResult));
  return false;
}

bool KRNXLoggerCommunication::connectFTP(const LoggerConnectionInfo& info) {
  std::lock_guard lock(connectionMutex_);
  if (connect(FtpConnectionSettings(info))) {
    std::lock_guard data(dataMutex_);
    ++ftpLinkSerial_;
    ftpConnected_ = true;
    return true;
  }
  setClientError(ClientErrorTexts::CE_FTP_CONNECT_FAILED, "");
  logError("KRNXLoggerCommunication::connectFTP", getPendingErrorText());
  return false;
}

void KRNXLoggerCommunication::disconnectQDPBus() {
  // A connection attempt in progress ends at once instead of holding the lock.
  busProxy_.abortConnect();
  std::lock_guard lock(connectionMutex_);
  disconnectQDPBusLocked();
}

void KRNXLoggerCommunication::disconnectQDPBusLocked() {
  busProxy_.removeCallback(this);
  // Marked down before the requests still going out are waited for: each of them either looked
  // at the link before and goes out on it, or sees the mark and waits for the next link. The
  // mark also ends the waits for answers, which the proxy's own "stopped" report no longer
  // reaches with the callback gone.
  markBusDown();
  waitForSendsOut();
  busProxy_.stop();
  qdpBusConnected_ = false;
}

bool KRNXLoggerCommunication::sendOnLink(uint64_t linkSerial, const std::string& destination,
                                         const QDPMessageRequest& request, bool& replaced) {
  // Counted before the link is looked at, and a close marks the link down before it looks at
  // the count: either the close waits for this send, or this send sees the mark.
  sendsOut_.fetch_add(1);
  replaced = busDown_ || linkSerial_ != linkSerial;
  // Always under the name announced on the link: the logger knows no other.
  const bool sent = !replaced && busProxy_.sendTo(destination, request.clone());
  if (sendsOut_.fetch_sub(1) == 1 && closeWaits_) {
    std::lock_guard lock(sendsOutMutex_);
    sendsOutCv_.notify_all();
  }
  return sent;
}

void KRNXLoggerCommunication::waitForSendsOut() {
  closeWaits_ = true;
  std::unique_lock<std::mutex> lock(sendsOutMutex_);
  sendsOutCv_.wait(lock, [this] { return sendsOut_.load() == 0; });
  closeWaits_ = false;
}

void KRNXLoggerCommunication::disconnectFTP() {
  std::lock_guard lock(connectionMutex_);
  CurlFTP::disconnect();
  ftpConnected_ = false;
}

void KRNXLoggerCommunication::disconnect() {
  // Whatever runs on the links ends at once: a connection attempt, the transfers (also those
  // the running operations would still start), the pauses between tries, and (below, by the
  // proxy's stop) the waits for answers.
  busProxy_.abortConnect();
  abortTransfers();
  ++interrupts_;
  notifyWaiters(nullptr);
  {
    // Requests held back before their send end too.
    std::lock_guard answers(answerMutex_);
    holdChanged();
  }
  closeLinks();
}

void KRNXLoggerCommunication::closeLinks() {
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
  if (any) logInfo("KRNXLoggerCommunication::disconnect", "Disconnected " + getConnectionInfo().toString());
}

bool KRNXLoggerCommunication::isConnected() { return isQDPBusConnected() && isFTPConnected(); }

bool KRNXLoggerCommunication::isQDPBusConnected() { return qdpBusConnected_ && busProxy_.isConnected(); }

bool KRNXLoggerCommunication::isFTPConnected() {
  uint64_t serial = 0;
  {
    std::lock_guard lock(dataMutex_);
    if (!ftpConnected_) return false;
    serial = ftpLinkSerial_;
  }
  // No lock across the check: it takes up to the FTP connect time-out.
  if (checkConnection()) return true;
  std::lock_guard lock(dataMutex_);
  if (serial == ftpLinkSerial_) ftpConnected_ = false;
  return false;
}

LoggerConnectionInfo KRNXLoggerCommunication::getConnectionInfo() {
  std::lock_guard lock(dataMutex_);
  return connectionInfo_;
}

std::string KRNXLoggerCommunication::getMainboardNumber() {
  std::lock_guard lock(dataMutex_);
  return mainboardNumber_;
}

void KRNXLoggerCommunication::setRestartTimeOut(int32_t seconds) {
  std::lock_guard lock(dataMutex_);
  restartTimeout_ = seconds;
}

int32_t KRNXLoggerCommunication::getRestartTimeOut() {
  std::lock_guard lock(dataMutex_);
  return restartTimeout_;
}

void KRNXLoggerCommunication::setInstanceNumber(int32_t number) {
  std::lock_guard lock(dataMutex_);
  instanceNumber_ = number;
}

// ---- errors ---------------------------------------------------------------------------------

void KRNXLoggerCommunication::setClientError(int32_t code, const std::string& text) {
  clientErrors_.set(ClientError{code, text});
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
  // A thread with an error of its own (client or FTP) gets only its own; only one without
  // either falls back to the last error of any thread.
  const bool ownOnly = clientErrors_.hasOwn() || hasOwnError();
  // Of a client error and an FTP error, the one written later is the error of the operation
  // that failed last; the other, older and never fetched, goes with it.
  const bool ftpIsLater = errorSerial(ownOnly) > clientErrors_.serial(ownOnly);
  ClientError error = clientErrors_.take(ownOnly);
  const int32_t ftpCode = mapFtpError(takeErrorCode(ownOnly));
  const std::string ftpText = takeErrorText(ownOnly);
  if (ftpCode != 0 && (ftpIsLater || error.code == 0)) {
    error.code = ftpCode;
    error.text = ftpText;
  } else if (error.text.empty()) {
    // A client error without a text of its own names the FTP failure behind it (a failed FTP
    // connect), when there is one.
    error.text = ftpText;
  }
  text = error.text;
  return error.code;
}

// ---- broadcasts and names -------------------------------------------------------------------

bool KRNXLoggerCommunication::broadcast(const SystemMessage& message) {
  if (!busProxy_.isConnected()) reconnectBus();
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
  // Every name of this object differs, also within one second: a late answer to a request of
  // an earlier link is addressed to that link's name and never reaches a later link.
  mix(nameSerial_++);
  int32_t instance = 0;
  {
    std::lock_guard lock(dataMutex_);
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
  const int32_t id = response->getRequestId();
  const uint8_t status = response->getStatus();
  const bool final = status == QDPSTATUS_OK || status == QDPSTATUS_ERROR;
  // A shared copy: the registry may replace the state while it reads the answer.
  std::shared_ptr<RequestState::IRequestState> state;
  bool late = false;
  {
    // Held while the answer is taken for its state: a waiter that gives the state up after this
    // finds the answer taken, before it the answer is counted as still to come. The reading
    // itself runs outside the lock, which every request takes twice.
    std::lock_guard answers(answerMutex_);
    const bool owed = final && countAnswered(id);
    const auto sent = sentStates_.find(id);
    std::shared_ptr<RequestState::IRequestState> registered = findRequestState(id);
    if (sent != sentStates_.end() && registered && registered.get() == sent->second) {
      // Sent only when nothing else was owed on the ID (clearToSend): the answer is its own.
      state = std::move(registered);
      if (final) sentStates_.erase(sent);
    } else {
      // No request of the ID is out: the answer is one a request that gave up was owed (or,
      // when none is owed one, no request's).
      late = owed;
    }
    // An owed answer came, or a request has its answer: a held request may go on.
    if (final) holdChanged();
  }
  if (late) {
    logWarning("KRNXLoggerCommunication::qdpBusProxyMessageCb",
               "Late answer to an earlier " + krnxLoggerCommunicationIdName(id) + " request dropped");
    return;
  }
  if (!state) return;
  // A state given up meanwhile is unused and ignores the answer.
  state->readResponseMessage(*response);
  // Woken when the proxy has handed over all it read at once (qdpBusProxyBatchEndCb).
  pickWaiters(state.get(), batchWaiters_);
}

void KRNXLoggerCommunication::qdpBusProxyBatchEndCb() {
  // Each by the proxy's thread itself, one wake-up each with no list lock held: a waiter woken
  // to wake the others would hold every one of them up by its own wake-up.
  wakeEach(batchWaiters_);
  batchWaiters_.clear();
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
    markBusDown();
  }
}

// ---- the request sequence -------------------------------------------------------------------

std::string KRNXLoggerCommunication::buildLockKey(const std::string& lockName) {
  std::lock_guard lock(dataMutex_);
  return lockName + connectionInfo_.ipAddress + ":" + std::to_string(connectionInfo_.tcpPort);
}

Mutex& KRNXLoggerCommunication::getRequestMutex(const std::string& key) {
  KRNXLoggerCommunicationLocks& registry = krnxLoggerCommunicationLocks();
  std::lock_guard lock(registry.mutex);
  std::unique_ptr<Mutex>& entry = registry.locks[key];
  if (!entry) entry = std::make_unique<Mutex>();
  return *entry;
}

StdMutex& KRNXLoggerCommunication::idMutex(int32_t id) {
  std::lock_guard lock(idMutexesMutex_);
  std::unique_ptr<StdMutex>& entry = idMutexes_[id];
  if (!entry) entry = std::make_unique<StdMutex>();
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

int32_t KRNXLoggerCommunication::registeredIdOf(const RequestState::IRequestState& state) {
  std::lock_guard lock(requestStatesMutex_);
  for (const auto& [id, registered] : requestStates_)
    if (registered.get() == &state) return id;
  return state.getMessageId();
}

int KRNXLoggerCommunication::owedAnswers(int32_t messageId) {
  std::lock_guard answers(answerMutex_);
  return owedLocked(messageId);
}

int KRNXLoggerCommunication::owedLocked(int32_t messageId) const {
  const auto unanswered = unansweredRequests_.find(messageId);
  const int count = unanswered == unansweredRequests_.end() ? 0 : unanswered->second;
  return std::max(0, count - static_cast<int>(sentStates_.count(messageId)));
}

void KRNXLoggerCommunication::holdChanged() {
  ++holdChanges_;
  holdCv_.notify_all();
}

void KRNXLoggerCommunication::abandonRequest(int32_t registeredId, RequestState::IRequestState& state) {
  std::lock_guard answers(answerMutex_);
  state.setStateID(RequestState::RS_UNUSED);
  // Its final answer, unless taken already, stays counted as still to come.
  forgetSent(registeredId, &state);
}

void KRNXLoggerCommunication::endRequest(int32_t registeredId, const RequestState::IRequestState& state) {
  std::lock_guard answers(answerMutex_);
  forgetSent(registeredId, &state);
}

bool KRNXLoggerCommunication::countAnswered(int32_t messageId) {
  const auto unanswered = unansweredRequests_.find(messageId);
  if (unanswered == unansweredRequests_.end()) return false;
  if (--unanswered->second <= 0) unansweredRequests_.erase(unanswered);
  return true;
}

void KRNXLoggerCommunication::forgetSent(int32_t messageId, const RequestState::IRequestState* state) {
  const auto sent = sentStates_.find(messageId);
  if (sent == sentStates_.end() || sent->second != state) return;
  sentStates_.erase(sent);
  holdChanged();
}

bool KRNXLoggerCommunication::ensureBusLink(platform::Clock::TimePoint deadline) {
  // A link marked down is closing: the request waits for the link that follows.
  if (busProxy_.isConnected() && !busDown_) return true;
  std::unique_lock<std::mutex> lock(linkMutex_);
  if (closing()) return false;
  if (!linkAttemptRunning_) {
    // Looked at again under the lock: an attempt that ended just now may have made the link.
    if (busProxy_.isConnected() && !busDown_) return true;
    if (linkThread_.joinable()) linkThread_.join();  // the last attempt, which has ended
    linkAttemptRunning_ = true;
    linkThread_ = std::thread([this] { renewBusLink(); });
  }
  // The attempt in progress serves every request that needs the link; each waits for it only
  // as long as its own time-out allows.
  const uint64_t attempt = linkAttemptsDone_;
  platform::Clock& clock = platform::clock();
  while (linkAttemptsDone_ == attempt) {
    const auto now = clock.now();
    if (now >= deadline) break;
    if (closing()) break;
    platform::waitFor(linkCv_, lock, deadline - now, [&] { return linkAttemptsDone_ != attempt; });
  }
  return busProxy_.isConnected();
}

void KRNXLoggerCommunication::renewBusLink() {
  reconnectBus();
  std::lock_guard lock(linkMutex_);
  linkAttemptRunning_ = false;
  ++linkAttemptsDone_;
  linkCv_.notify_all();
}

bool KRNXLoggerCommunication::sendRequest(const QDPMessageRequest& request, const std::string& destination) {
  return sendRequest(request, destination, platform::clock().now() + std::chrono::seconds(kDefaultTimeoutSeconds));
}

bool KRNXLoggerCommunication::sendRequest(const QDPMessageRequest& request, const std::string& destination,
                                          platform::Clock::TimePoint deadline) {
  return sendRequestAs(request.getId(), request, destination, deadline, true, nullptr);
}

bool KRNXLoggerCommunication::sendRequestAs(int32_t registeredId, const QDPMessageRequest& request,
                                            const std::string& destination, platform::Clock::TimePoint deadline,
                                            bool renewLink, uint64_t* sentLink) {
  static constexpr char kMethod[] = "KRNXLoggerCommunication::sendRequest";
  const std::string idName = krnxLoggerCommunicationIdName(request.getId());
  const std::shared_ptr<RequestState::IRequestState> state = findRequestState(registeredId);
  SendHold hold(deadline, interrupts_.load());
  for (;;) {
    if (renewLink && !ensureBusLink(deadline)) break;
    uint64_t linkSerial = 0;
    const Clearance clearance = clearToSend(registeredId, state.get(), hold, linkSerial);
    if (clearance == Clearance::Send) {
      bool replaced = false;
      if (sendOnLink(linkSerial, destination, request, replaced)) {
        if (sentLink != nullptr) *sentLink = linkSerial;
        return true;
      }
      {
        // Nothing went out: no answer is to come for it.
        std::lock_guard answers(answerMutex_);
        countAnswered(registeredId);
        forgetSent(registeredId, state.get());
      }
      // The link closed after the look (an open for another logger): the request goes out on
      // the next one, within its time-out. A disconnect ends it, as it ends a held request.
      if (replaced && renewLink && interrupts_.load() == hold.interrupts && platform::clock().now() < deadline)
        continue;
      break;
    }
    if (clearance == Clearance::Held) {
      logInfo(kMethod, "Request " + idName + " held back until the answer to an earlier one that gave up has come");
      continue;
    }
    if (clearance == Clearance::Again) continue;
    if (clearance == Clearance::Renew) {
      if (!renewLink) break;
      if (hold.wantsRenewal)
        logWarning(kMethod, "The answer to an earlier " + idName + " request did not come within " +
                                krnxLoggerCommunicationSeconds(hold.answerWait) + ": bus link renewed");
      if (!renewOwingLink(linkSerial, deadline)) break;
      continue;
    }
    endHold(hold);
    std::string text = idName + " not sent: ";
    if (clearance == Clearance::Untellable) {
      text += "the answer to an earlier " + idName + " request that gave up has not come, and requests still " +
              "waiting on the bus link kept it from being renewed; an answer could not be told from that one";
    } else if (clearance == Clearance::RenewalTimedOut) {
      text += "its time-out passed while the bus link was held for a renewal";
    } else {
      text += "the connection was closed while it waited for an earlier request's answer";
    }
    setClientError(ClientErrorTexts::CE_REQUEST_NOT_SENT, text);
    logError(kMethod, text);
    return false;
  }
  endHold(hold);
  setClientError(ClientErrorTexts::CE_REQUEST_NOT_SENT, idName);
  return false;
}

KRNXLoggerCommunication::SendHold::SendHold(platform::Clock::TimePoint requestDeadline, uint64_t interruptCount)
    : deadline(requestDeadline), interrupts(interruptCount) {
  const auto now = platform::clock().now();
  answerWait =
      std::max(platform::Clock::Duration::zero(),
               std::min<platform::Clock::Duration>(std::chrono::seconds(kOwedAnswerWaitSeconds), (deadline - now) / 4));
  answerDeadline = now + answerWait;
  renewDeadline = answerDeadline + answerWait;
}

KRNXLoggerCommunication::Clearance KRNXLoggerCommunication::clearToSend(int32_t messageId,
                                                                        const RequestState::IRequestState* state,
                                                                        SendHold& hold, uint64_t& linkSerial) {
  platform::Clock& clock = platform::clock();
  std::unique_lock<std::mutex> answers(answerMutex_);
  bool gated = false;
  for (;;) {
    // A disconnect ends what waits on the link, held requests too.
    if ((hold.held || gated) && interrupts_.load() != hold.interrupts) return Clearance::Interrupted;
    const auto now = clock.now();
    platform::Clock::TimePoint until;
    if (owedLocked(messageId) == 0) {
      if (hold.wantsRenewal) {
        hold.wantsRenewal = false;
        --renewalsWanted_;
        holdChanged();
      }
      if (renewalsWanted_ == 0) {
        // The link may have been renewed meanwhile: the caller looks at it first.
        if (gated) return Clearance::Again;
        // Before the request goes out: its answer may come at once.
        ++unansweredRequests_[messageId];
        if (state != nullptr) sentStates_[messageId] = state;
        linkSerial = linkSerial_;
        sentLinks_[messageId] = linkSerial;
        return Clearance::Send;
      }
      // Held back so that the link falls quiet for another request's renewal.
      if (now >= hold.deadline) return Clearance::RenewalTimedOut;
      gated = true;
      until = hold.deadline;
    } else {
      if (!hold.held) {
        hold.held = true;
        return Clearance::Held;
      }
      linkSerial = linkSerial_;
      // A link that is down carries no answer any more, and the new one owes none.
      if (busDown_) return Clearance::Renew;
      if (!hold.wantsRenewal && now >= hold.answerDeadline) {
        hold.wantsRenewal = true;
        ++renewalsWanted_;
        holdChanged();
      }
      if (hold.wantsRenewal) {
        // Closing the link now would take the answers of the requests on it along.
        if (sentStates_.empty()) return Clearance::Renew;
        if (now >= hold.renewDeadline) return Clearance::Untellable;
        until = hold.renewDeadline;
      } else {
        until = hold.answerDeadline;
      }
    }
    if (interrupts_.load() != hold.interrupts) return Clearance::Interrupted;
    const uint64_t seen = holdChanges_;
    platform::waitFor(holdCv_, answers, until - now, [&] { return holdChanges_ != seen; });
  }
}

void KRNXLoggerCommunication::endHold(SendHold& hold) {
  if (!hold.wantsRenewal) return;
  std::lock_guard answers(answerMutex_);
  hold.wantsRenewal = false;
  --renewalsWanted_;
  holdChanged();
}

bool KRNXLoggerCommunication::renewOwingLink(uint64_t linkSerial, platform::Clock::TimePoint deadline) {
  {
    std::lock_guard lock(connectionMutex_);
    bool same = false;
    {
      std::lock_guard answers(answerMutex_);
      same = linkSerial_ == linkSerial;
    }
    // Unless another request renewed it already. What is still owed on it goes to a name that
    // no link of the logger's has any more.
    if (same) disconnectQDPBusLocked();
  }
  return ensureBusLink(deadline);
}

bool KRNXLoggerCommunication::waitForResponse(int32_t timeoutSeconds,
                                              const std::shared_ptr<RequestState::IRequestState>& state,
                                              bool* timedOut, bool* connectionLost) {
  const int32_t registeredId = registeredIdOf(*state);
  uint64_t sentLink = 0;
  {
    std::lock_guard answers(answerMutex_);
    const auto sent = sentLinks_.find(registeredId);
    sentLink = sent == sentLinks_.end() ? linkSerial_.load() : sent->second;
  }
  return waitForResponseUntil(timeoutSeconds, state, registeredId, sentLink,
                              platform::clock().now() + std::chrono::seconds(timeoutSeconds), timedOut,
                              connectionLost);
}

bool KRNXLoggerCommunication::waitForResponseUntil(int32_t timeoutSeconds,
                                                   const std::shared_ptr<RequestState::IRequestState>& state,
                                                   int32_t registeredId, uint64_t sentLink,
                                                   platform::Clock::TimePoint deadline, bool* timedOut,
                                                   bool* connectionLost) {
  static constexpr char kMethod[] = "KRNXLoggerCommunication::waitForResponse";
  if (timedOut != nullptr) *timedOut = false;
  if (connectionLost != nullptr) *connectionLost = false;
  const std::string idName = krnxLoggerCommunicationIdName(state->getMessageId());
  const platform::Clock::Duration timeout = std::chrono::seconds(timeoutSeconds);
  platform::Clock& clock = platform::clock();
  bool linkDown = false;
  {
    // The list lock is taken only to join and to leave: each waiter sleeps on its own lock, so
    // that callers woken one after the other do not queue for one lock shared by all.
    const WaiterEntry entry(*this, state.get());
    Waiter& self = entry.waiter();
    for (;;) {
      // Cleared before the state is read: an answer that lands in between sets it again, so the
      // wait below cannot miss it.
      rearm(self);
      const int32_t current = state->getState();
      if (current == RequestState::RS_FINISHED) {
        state->setStateID(RequestState::RS_UNUSED);
        endRequest(registeredId, *state);
        return true;
      }
      if (current == RequestState::RS_FAILED) {
        const std::string info = state->getErrorInfo();
        setClientError(ClientErrorTexts::CE_REQUEST_FAILED, info);
        const std::string line = "Request " + idName + " failed: error code " + std::to_string(state->getErrorCode()) +
                                 (info.empty() ? std::string() : ", " + info);
        if (state->isExpectedRefusal()) {
          logInfo(kMethod, line);
        } else {
          logError(kMethod, line);
        }
        state->setStateID(RequestState::RS_UNUSED);
        state->setProgressFlag(false);
        endRequest(registeredId, *state);
        return false;
      }
      if (state->getProgressFlag()) {
        deadline = clock.now() + timeout;
        state->setProgressFlag(false);
      }
      // Looked at on every wake, not only with a fresh progress mark: the listener sets the stop
      // after the mark, and a waiter that took the mark in between must still see the stop.
      if (state->getMessageId() == QDPMessageBase::QDPID_GETLOGREPORT && logReportStopped_) {
        // The report's final answer is still to come.
        abandonRequest(registeredId, *state);
        return true;
      }
      // The link the request went out on is gone, also when another is up already (an open for
      // another logger): nothing can answer it any more.
      if (busDown_ || linkSerial_ != sentLink) {
        linkDown = true;
        break;
      }
      if (clock.now() >= deadline) break;
      sleepUntil(self, deadline);
    }
  }
  // A link that is gone took whatever it still carried with it: the next link starts with
  // nothing owed.
  abandonRequest(registeredId, *state);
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
  // Before queueing for the operation's lock: a link that is down is renewed by one attempt
  // for every request that needs it, and no request waits for it beyond its time-out. When it
  // fails, the request fails at once behind the lock instead of trying again.
  const bool linkUp = ensureBusLink(platform::clock().now() + std::chrono::seconds(timeoutSeconds));
  MutexLocker lock(getRequestMutex(buildLockKey(lockName)));
  return executeRequestLocked(request, destination, timeoutSeconds, state, method, registerId, linkUp);
}

bool KRNXLoggerCommunication::executeRequestLocked(const QDPMessageRequest& request, const std::string& destination,
                                                   int32_t timeoutSeconds,
                                                   const std::shared_ptr<RequestState::IRequestState>& state,
                                                   const char* method, int32_t registerId, bool renewLink) {
  RequestGuard guard(*this);
  const std::string methodName = std::string(kKRNXLoggerCommunicationClass) + method;
  const std::string idName = krnxLoggerCommunicationIdName(request.getId());
  if (!guard.entered()) {
    setClientError(ClientErrorTexts::CE_REQUEST_NOT_SENT, idName);
    return false;
  }
  const int32_t id = registerId >= 0 ? registerId : static_cast<int32_t>(request.getId());
  // Answers name only the ID, so the requests of one ID on this object run one at a time. The
  // operation locks do not see to it alone: their keys name the logger of the connection data,
  // and an open for another logger changes them while a request of the old key still runs.
  std::lock_guard sameId(idMutex(id));
  // The whole request, renewing the link and waiting for an answer owed to an earlier request
  // of the ID included, is bounded by its time-out.
  const auto deadline = platform::clock().now() + std::chrono::seconds(timeoutSeconds);
  registerRequestState(id, state);
  state->setStateID(RequestState::RS_WAITING);
  const KRNXLoggerCommunicationAwaitedAnswer awaited(busProxy_);
  uint64_t sentLink = 0;
  if (!sendRequestAs(id, request, destination, deadline, renewLink, &sentLink)) {
    state->setStateID(RequestState::RS_UNUSED);
    logInfo(methodName, "sendRequest() " + idName + " failed");
    return false;
  }
  return waitForResponseUntil(timeoutSeconds, state, id, sentLink, deadline, nullptr, nullptr);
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
