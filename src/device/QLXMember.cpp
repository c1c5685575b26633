// Construction, connection, folders and listener forwarding of a logger member.
#include "device/QLXMember.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>

#include "common/CommonFunc.h"
#include "common/TimeStampTexts.h"
#include "device/base/CommonLoggerDetector.h"
#include "device/IMemberEvents.h"
#include "device/base/UDPMessageThread.h"
#include "download/sfp/SFPClient.h"
#include "platform/Clock.h"

namespace {

// The running member number of the process, and how many connected members each mainboard
// number has. Members of several clients connect and disconnect in parallel tasks, so both are
// changed only under their own locks.
std::mutex& qlxMemberCounterMutex() {
  static std::mutex mutex;
  return mutex;
}
int32_t qlxMemberCounter = 0;

std::mutex& qlxMemberCountsMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<uint32_t, int32_t>& qlxMemberCounts() {
  static std::map<uint32_t, int32_t> counts;
  return counts;
}

QLXMember::DiscoveryLookup& qlxMemberDiscoveryLookup() {
  static QLXMember::DiscoveryLookup lookup;
  return lookup;
}

// The account the process runs under; else the "username" variable; else empty. At most 255
// characters, as the control unit's line takes no more anyway.
std::string qlxMemberUserName() {
  std::string name;
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[1024];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_name != nullptr) {
    name = found->pw_name;
  }
  if (name.empty()) {
    if (const char* env = std::getenv("username")) name = env;
  }
  if (name.size() > 255) name.resize(255);
  return name;
}

// Leading decimal digits as a number; 0 without any (an overflow keeps the low 32 bits).
uint32_t qlxMemberLeadingNumber(const std::string& text) {
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10U + static_cast<uint32_t>(c - '0');
  }
  return value;
}

std::string qlxMemberUtcText(uint64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return formatTime(tm, "[%Y-%m-%d]_%H.%M.%S");
}

}  // namespace

QLXMember::QLXMember(const LogInstance* creator, const LoggerConnectionInfo& info)
    : LogInstance(creator), loggerCommunication_(this), rdbWrapper_(this), loggerInfo_(info) {
  loggerCommunication_.addListener(this);
  {
    const std::lock_guard<std::mutex> lock(qlxMemberCounterMutex());
    memberNumber_ = ++qlxMemberCounter;
  }
  loggerCommunication_.setInstanceNumber(memberNumber_);
}

QLXMember::~QLXMember() {
  udpMessageThread_.reset();
  if (!tmpImageFolder_.empty()) {
    directoryLocks_.releaseLock(tmpImageFolder_);
    directoryLocks_.removeDirectory(tmpImageFolder_);
  }
  if (busConnectedByCopy_) loggerCommunication_.disconnectQDPBus();
  // The tasks may be waiting for the logger (up to a request's time-out each). Closing the
  // links ends those waits at once; the communication object would close them a moment later
  // anyway, when it is destroyed.
  ++disconnecting_;
  loggerCommunication_.disconnect();
  waitForTasks();
  loggerCommunication_.removeListener(this);
  // A member that ends connected leaves as one that disconnects: the last of its number takes
  // the password entry, and the logins made on it, along.
  releaseMainboardCount();
}

// ---- settings and accessors ------------------------------------------------------------------

void QLXMember::setClientListener(IMemberEvents* events) {
  events_ = events;
  if (events != nullptr) {
    const std::lock_guard<std::mutex> lock(tempDirectoryMutex_);
    if (tempDirectory_.empty()) tempDirectory_ = events->temporaryFolder();
  }
}

void QLXMember::setClusterMutex(Mutex* mutex) { clusterMutex_ = mutex; }

void QLXMember::setTempDirectory(const std::string& folder) {
  const MutexLocker lock(operationMutex_);
  const std::lock_guard<std::mutex> dirLock(tempDirectoryMutex_);
  tempDirectory_ = folder;
}

std::string QLXMember::getTempDirectory() {
  const std::lock_guard<std::mutex> lock(tempDirectoryMutex_);
  return tempDirectory_;
}

bool QLXMember::createTmpImageFolder(const std::string& baseFolder) {
  static constexpr const char* kMethod = "QLXMember::createTmpImageFolder";
  int nameCounter = 0;
  int failures = 0;
  for (;;) {
    const std::string suffix = nameCounter == 0 ? std::string() : "try" + std::to_string(nameCounter + 1);
    ++nameCounter;
    tmpImageFolder_ = baseFolder + "DU2Zuz_" + loggerInfo_.ipAddress + "_" + std::to_string(loggerInfo_.tcpPort) +
                      "_" + std::to_string(memberNumber_) + "_PID" + std::to_string(getpid()) + suffix + "/";
    bool isDirectory = false;
    if (CommonFunc::pathExists(tmpImageFolder_, &isDirectory) && !CommonFunc::removeDirectoryRecursive(tmpImageFolder_)) {
      continue;  // another name at once: this one is held by something we cannot remove
    }
    if (CommonFunc::createDirectories(tmpImageFolder_)) {
      directoryLocks_.lockDirectory(tmpImageFolder_);
      return true;
    }
    platform::sleepFor(std::chrono::milliseconds(50));
    if (failures >= 3) {
      logError(kMethod, "Failed to create temp image path " + tmpImageFolder_);
      return false;
    }
    logWarning(kMethod, "Failed to create temp image path " + tmpImageFolder_ + ". We try again.");
    ++failures;
  }
}

void QLXMember::setDeviceImage(std::shared_ptr<KRNXDeviceImage> image) { deviceImage_ = std::move(image); }

void QLXMember::setLoggerInfo(const LoggerConnectionInfo& info) { loggerInfo_ = info; }
void QLXMember::setLoggerIp(const std::string& address) { loggerInfo_.ipAddress = address; }

bool QLXMember::isMaster() const {
  const std::lock_guard<std::mutex> lock(wlanMutex_);
  return wlanMaster_;
}

int32_t QLXMember::takeLastError(std::string& text) {
  const std::lock_guard<std::mutex> lock(lastErrorMutex_);
  text = std::move(lastErrorText_);
  lastErrorText_.clear();
  const int32_t code = lastErrorCode_;
  lastErrorCode_ = 0;
  return code;
}

void QLXMember::setLastError(int32_t code, const std::string& text) {
  const std::lock_guard<std::mutex> lock(lastErrorMutex_);
  lastErrorCode_ = code;
  lastErrorText_ = text;
}

void QLXMember::copyCommunicationError() {
  std::string text;
  const int32_t code = loggerCommunication_.getLastError(text);
  setLastError(code, text);
}

void QLXMember::discardCommunicationError() {
  std::string ignored;
  loggerCommunication_.getLastError(ignored);
}

std::string QLXMember::clientText(int32_t number) {
  IMemberEvents* const events = getClientListener();
  return events != nullptr ? events->localizedText(number) : "";
}

bool QLXMember::notAvailable(const char* operation) {
  const std::string text = std::string(operation) + " is not available";
  logError(operation, text);
  setLastError(kErrorNotAvailable, text);
  return false;
}

void QLXMember::setOfflineOnly(bool offline) { offlineOnly_ = offline; }
bool QLXMember::isOfflineOnly() const { return offlineOnly_ || initState_ == 2; }

void QLXMember::setDiscoveryLookup(DiscoveryLookup lookup) { qlxMemberDiscoveryLookup() = std::move(lookup); }

std::optional<LoggerConnectionInfo> QLXMember::discoverLogger(const std::string& address, uint16_t port) {
  if (isOfflineOnly()) return std::nullopt;
  const DiscoveryLookup& lookup = qlxMemberDiscoveryLookup();
  if (lookup) return lookup(address, port);
  std::optional<LoggerConnectionInfo> found = CommonLoggerDetector::getInstance()->findLogger(address);
  if (found && found->ipAddress != address) return std::nullopt;
  return found;
}

int32_t QLXMember::connectedMemberCount(uint32_t mainboardNumber) {
  const std::lock_guard<std::mutex> lock(qlxMemberCountsMutex());
  const auto it = qlxMemberCounts().find(mainboardNumber);
  return it == qlxMemberCounts().end() ? 0 : it->second;
}

// ---- connection ------------------------------------------------------------------------------

bool QLXMember::connectToLogger(bool startUdpMessageThread) {
  static constexpr const char* kMethod = "QLXMember::connectToLogger";
  const MutexLocker lock(operationMutex_);
  logInfo(kMethod, "Connect logger ip: " + loggerInfo_.ipAddress + ":" + std::to_string(loggerInfo_.tcpPort) +
                       "(qdpbus-port):" + std::to_string(loggerInfo_.ftpPort) + "(ftp-port)");
  if (loggerInfo_.ipAddress.empty()) {
    setLastError(kErrorNoIp, clientText(kTextIpNotSet));
    logError(kMethod, "Connect ip failed (empty ip): " + clientText(kTextIpNotSet));
    return false;
  }
  if (isOfflineOnly()) {
    // Data read from disk names no reachable logger: nothing is opened.
    setLastError(kErrorNotConnected, "");
    logError(kMethod, "Connect refused: the member was made from offline data");
    return false;
  }
  if (!loggerCommunication_.openConnection(loggerInfo_)) {
    copyCommunicationError();
    loggerCommunication_.sendControlUnitText("Connection failed");
    std::string text;
    {
      const std::lock_guard<std::mutex> errLock(lastErrorMutex_);
      text = lastErrorText_;
    }
    logError(kMethod, "Connect ip failed: " + text);
    return false;
  }
  // The link is up: what its own requests left behind (a refused mainboard-number query) is
  // no error of this connection.
  discardCommunicationError();
  if (loggerInfo_.name.empty()) updateLoggerInfo();

  udpMessageThread_.reset();
  if (startUdpMessageThread) {
    udpMessageThread_ = std::make_unique<UDPMessageThread>(loggerInfo_.ipAddress, loggerInfo_.udpPort, this);
  }
  // A previous connection's tasks end first, so that at most one of each runs.
  waitForTasks();
  timeLogTask_ = std::async(std::launch::async, [this] { writeTimeToLog(); });

  if (!busConnectedByCopy_) sendRemoteControlText("Client connected!   " + qlxMemberUserName());

  const std::optional<LoggerConnectionInfo> discovered = discoverLogger(loggerInfo_.ipAddress, loggerInfo_.tcpPort);
  std::string numberText = discovered ? discovered->mainboardNumber : std::string();
  if (numberText.empty() && !loggerCommunication_.getDeviceMbnr(numberText)) discardCommunicationError();
  const uint32_t number = qlxMemberLeadingNumber(numberText);
  {
    const std::lock_guard<std::mutex> versionsLock(versionsMutex_);
    if (number != versions_.mainboardNumber) versions_.reset();
    versions_.mainboardNumber = number;
  }
  {
    // Counted once per member: a second connect without disconnect moves the count.
    releaseMainboardCount();
    const std::lock_guard<std::mutex> countLock(qlxMemberCountsMutex());
    ++qlxMemberCounts()[number];
    counted_ = true;
    countedNumber_ = number;
  }

  if (!initPassword()) {
    loggerCommunication_.disconnect();
    stopUDPMessageThread();
    std::string text;
    {
      const std::lock_guard<std::mutex> errLock(lastErrorMutex_);
      lastErrorCode_ = kErrorPasswordInit;
      text = lastErrorText_;
    }
    logError(kMethod, "initPassword failed: " + text);
    return false;
  }
  if (discovered && discovered->isWlan) {
    wlanTask_ = std::async(std::launch::async, [this] { initQLXWLANPortsAndMaster(); });
  }
  return true;
}

void QLXMember::disconnect() {
  // An operation of another thread may hold the operation lock while it waits for the logger,
  // up to its request's time-out. Closing the links first ends that wait (and the tasks')
  // at once; until this disconnect is through, nothing of this member reconnects.
  ++disconnecting_;
  loggerCommunication_.disconnect();
  {
    const MutexLocker lock(operationMutex_);
    logInfo("QLXMember::disconnect", "Disconnect logger: " + loggerInfo_.toString());
    // Again under the lock: the operation that held it may have reopened a link meanwhile.
    loggerCommunication_.disconnect();
    releaseMainboardCount();
    stopUDPMessageThread();
    waitForTasks();
    const std::lock_guard<std::mutex> versionsLock(versionsMutex_);
    versions_.reset();
  }
  --disconnecting_;
}

void QLXMember::releaseMainboardCount() {
  if (!counted_) return;
  counted_ = false;
  bool last = false;
  {
    const std::lock_guard<std::mutex> lock(qlxMemberCountsMutex());
    auto it = qlxMemberCounts().find(countedNumber_);
    if (it != qlxMemberCounts().end()) {
      if (it->second > 0) --it->second;
      if (it->second == 0) {
        qlxMemberCounts().erase(it);
        last = true;
      }
    }
  }
  if (last) {
    const std::lock_guard<std::mutex> tableLock(PasswordHandler::tableMutex());
    PasswordHandler::passwordFiles().erase(countedNumber_);
  }
}

bool QLXMember::reconnect() {
  static constexpr const char* kMethod = "QLXMember::reconnect";
  if (loggerInfo_.ipAddress.empty()) {
    std::string text;
    {
      const std::lock_guard<std::mutex> errLock(lastErrorMutex_);
      text = lastErrorText_;
    }
    logError(kMethod, "Reconnect ip failed (empty ip): " + text);
    return false;
  }
  if (isOfflineOnly()) return false;
  // A disconnect in progress ends the member's links; an operation it cut short must not
  // reopen them behind its back.
  if (disconnecting_ > 0) return false;
  logInfo(kMethod, "");
  const bool ok = loggerCommunication_.openConnection(loggerInfo_);
  if (ok) {
    discardCommunicationError();
    initPassword();
  }
  return ok;
}

bool QLXMember::ensureConnected() {
  if (!isOfflineOnly() && (isConnected() || reconnect())) return true;
  setLastError(kErrorNotConnected, "");
  return false;
}

bool QLXMember::isConnected() { return loggerCommunication_.isConnected(); }

void QLXMember::stopUDPMessageThread() { udpMessageThread_.reset(); }

bool QLXMember::sendRemoteControlText(const std::string& text) { return loggerCommunication_.sendControlUnitText(text); }

bool QLXMember::getQLXOffset(int64_t& offset) { return loggerCommunication_.getQLXOffset(offset); }

bool QLXMember::sendCanMessageToTAF(const CANExtTraceMessage& message) {
  return loggerCommunication_.sendCanMessageToTAF(message);
}

bool QLXMember::checkAndSetJumboFrameSupport() {
  static constexpr const char* kMethod = "QLXMember::checkAndSetJumboFrameSupport";
  if (!loggerInfo_.supportsSfp()) return false;
  if (loggerInfo_.sfpAddress.empty()) {
    // No address to probe: every datagram of the probe would fail to go out. The logger is
    // left without jumbo frames, as a failed probe leaves it.
    loggerCommunication_.lssSetCommandValue(false);
    logInfo(kMethod, "Check Jumboframe support: not supported (no SFP address)");
    return false;
  }
  loggerCommunication_.lssSetCommandValue(true);
  SFPClient client(true, this);
  client.setLogNames(getLogInstanceName(), "Jumboframecheck");
  if (!client.connect(loggerInfo_.sfpAddress, loggerInfo_.sfpPort)) return false;
  bool supported = false;
  client.checkJumboFrames(supported);
  loggerCommunication_.lssSetCommandValue(supported);
  client.disconnect();
  logInfo(kMethod, std::string("Check Jumboframe support: ") + (supported ? "supported" : "not supported"));
  return supported;
}

// ---- interruption ----------------------------------------------------------------------------

void QLXMember::interruptInit() {
  const std::lock_guard<std::mutex> lock(interruptMutex_);
  rdbWrapper_.interruptInit();
  {
    const std::lock_guard<std::mutex> flagLock(recoveryInterrupt_.mutex);
    recoveryInterrupt_.interrupted = true;
  }
  interrupted_ = true;
}

bool QLXMember::isInterrupted() {
  const std::lock_guard<std::mutex> lock(interruptMutex_);
  return interrupted_;
}

// ---- tasks started at connection -------------------------------------------------------------

void QLXMember::writeTimeToLog() {
  uint64_t loggerSeconds = 0;
  // Not asked once the member is being disconnected or destroyed: the request would reopen
  // the link that is being closed.
  const bool ok = disconnecting_ == 0 && loggerCommunication_.getTime(loggerSeconds);
  const auto systemSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 platform::clock().systemNow().time_since_epoch())
                                 .count();
  const std::string loggerText = ok ? qlxMemberUtcText(loggerSeconds) : std::string("n/a");
  logInfo("QLXMember::writeTimeToLog", "Logger time: " + loggerText + ", System time: " +
                                           qlxMemberUtcText(static_cast<uint64_t>(systemSeconds)) + " (UTC)");
}

void QLXMember::initQLXWLANPortsAndMaster() {
  std::map<int32_t, RequestState::SimpleQLXCluster> ports;
  bool master = false;
  const bool ok = disconnecting_ == 0 && loggerCommunication_.getLoggerForwardedPortsForOnlineMonitor(ports, master);
  {
    const std::lock_guard<std::mutex> lock(wlanMutex_);
    if (ok) {
      forwardedPorts_ = std::move(ports);
      wlanMaster_ = master;
    }
    master = wlanMaster_;
  }
  logInfo("QLXMember::initQLXWLANPortsAndMaster", std::string("WLAN MASTER: ") + (master ? "true" : "false"));
}

void QLXMember::waitForTasks() {
  if (timeLogTask_.valid()) timeLogTask_.get();
  if (wlanTask_.valid()) wlanTask_.get();
}

// ---- listener forwarding ---------------------------------------------------------------------

void QLXMember::onFirmwareUpdateReconnected() {
  IMemberEvents* const events = getClientListener();
  if (events == nullptr) return;
  if (clusterMode_) {
    events->onUpdateReconnected(true, versionsMainboardNumber());
  } else {
    events->onUpdateReconnected(true, std::nullopt);
  }
}

void QLXMember::onDeleteDataProgress(uint8_t percent) {
  if (IMemberEvents* const events = getClientListener()) events->onMemberProgress(percent, versionsMainboardNumber());
}

void QLXMember::onXcpDeviceAnalysisProgress(int32_t percent, const std::string& text) {
  if (IMemberEvents* const events = getClientListener()) events->onXCPDeviceAnalysisProgress(percent, text);
}
