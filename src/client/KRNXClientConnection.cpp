// The client's loggers: set-up of one logger, a cluster or an offline data set, connection,
// keep-alive pings, discovery and the file-transfer connection states.

#include <algorithm>
#include <atomic>
#include <utility>

#include "client/KRNXClient.h"
#include "client/OfflineDataSetMembers.h"
#include "client/base/ClientErrorTexts.h"
#include "clientops/DownloadProgress.h"
#include "common/ClientLogHandler.h"
#include "common/CommonFunc.h"
#include "device/DefaultDeviceInterface.h"
#include "device/IImage.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "device/base/LoggerDetector.h"
#include "device/base/UDPMessageThread.h"
#include "platform/Clock.h"

namespace {

// Appended to the log name while a cluster is set up and taken off again for a single logger, so
// lines of the two kinds of set-up can be told apart.
constexpr const char* kClusterSuffix = "_QLX";
constexpr int32_t kTextDisconnected = 49;
constexpr int32_t kTextReconnected = 114;
// Firmware before this version has no SFP address to ask for.
constexpr const char* kFirstSfpFirmware = "4.2.0.901";

// Atomics, because the two setters change them without taking the client lock. Both hold for every
// client in the process, not for one instance.
std::atomic<uint16_t> keepAlivePort{KRNXClient::kKeepAlivePort};
std::atomic<int32_t> replyWindowMs{KRNXClient::kReplyWindowMs};

// The size test comes first: without it the subtraction would wrap around for a text shorter than
// the suffix.
bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The key by which discovery reports are matched: the mainboard number, else the address.
std::string discoveryKey(const LoggerConnectionInfo& info) {
  // A number of "0" counts as unknown. Otherwise every logger without a number would share one key
  // and be taken for the same device.
  return !info.mainboardNumber.empty() && info.mainboardNumber != "0" ? info.mainboardNumber : info.ipAddress;
}

// The leading decimal digits as a number; 0 without any.
uint32_t leadingNumber(const std::string& text) {
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value can never overflow however long the text is.
    // "12a" gives 12, while "4294967296" is one above the 32-bit range and gives 0, the same as a
    // text without digits.
    if (value > UINT32_MAX) return 0;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

// Port 0 restores the default. The value is read when a keep-alive sender is created, so senders
// already running keep their port.
void KRNXClient::setKeepAlivePort(uint16_t port) { keepAlivePort.store(port == 0 ? kKeepAlivePort : port); }
void KRNXClient::setDiscoveryReplyWindow(int32_t milliseconds) {
  // Zero or a negative time restores the default. The window is handed over once, when detector()
  // creates its detector, so it has to be set before the first scan or gateway detection to have
  // an effect.
  replyWindowMs.store(milliseconds <= 0 ? kReplyWindowMs : milliseconds);
}

// ---- set-up ------------------------------------------------------------------------------

std::unique_ptr<DeviceInterface> KRNXClient::makeDeviceInterface(QLXMemberList& members, bool cluster) {
  if (cluster) return std::make_unique<QLXDeviceInterface>(&members);
  return std::make_unique<DefaultDeviceInterface>(members.first());
}

// Builds a complete new device from the connection data and swaps it in as the last step, so until
// then the session still has the old one. The callers hold the client lock. An empty list is
// allowed: the session then gets a member list without members and no device interface.
void KRNXClient::installLoggers(const std::vector<LoggerConnectionInfo>& infos, bool cluster, bool offline) {
  const LogInstance client = session_.logIdentity();
  std::string logName = client.getLogInstanceName();
  if (cluster) {
    // The suffix is added once only, so setting up a cluster twice does not turn "A_QLX" into
    // "A_QLX_QLX".
    if (!endsWith(logName, kClusterSuffix)) logName += kClusterSuffix;
  } else if (endsWith(logName, kClusterSuffix)) {
    logName.erase(logName.rfind(kClusterSuffix));
  }
  session_.setLogIdentity(logName, client.getLogSubName());
  // Read again after the change, so that the member list and the members log under the new name.
  const LogInstance identity = session_.logIdentity();

  auto device = std::make_shared<ClientSession::Device>();
  device->members = std::make_unique<QLXMemberList>(&identity);
  for (const LoggerConnectionInfo& info : infos) {
    // Cluster members share the log name and differ in the sub name, which gets the member's
    // address and port appended. A single logger keeps the sub name as it is.
    const LogInstance memberIdentity(
        identity.getLogInstanceName(),
        cluster ? identity.getLogSubName() + " " + info.ipAddress + ":" + std::to_string(info.tcpPort)
                : identity.getLogSubName());
    auto member = std::make_unique<QLXMember>(&memberIdentity, info);
    member->setClientListener(&session_.listeners());
    // Members of an offline data set never open a connection.
    if (offline) member->setOfflineOnly(true);
    device->members->addMember(member.release());
  }
  if (!device->members->empty()) {
    // The number of members decides here, not the cluster flag: a cluster of one gets the default
    // interface, although its log name carries the suffix.
    device->device = makeDeviceInterface(*device->members, device->members->size() >= 2);
    const std::string folder = session_.workingFolder();
    device->device->setTempDirectory(folder);
    device->device->setClientListener(&session_.listeners());
    if (IImage* image = device->device->getDeviceImage()) image->setTempBaseDir(folder);
  }
  // Downloads and deletions walk the member list under this mutex.
  const MutexLocker listLock(session_.memberListMutex());
  session_.replaceDevice(std::move(device));
  // The new device has not been initialised, whatever state the former one had reached.
  session_.setInitState(0);
}

void KRNXClient::setDevice(const OnlineLoggerInfo* info) {
  const ClientSession::Lock lock(session_);
  if (!lock) return;
  if (info == nullptr) {
    session_.logWarning("KRNXClient::setDevice", "No logger given: nothing changed");
    return;
  }
  installLoggers({LoggerConnectionInfo(*info)}, false, false);
}

void KRNXClient::setQLXCluster(const QLXClusterList* cluster) {
  const ClientSession::Lock lock(session_);
  if (!lock) return;
  // A missing member array is accepted when the count is 0. Such an empty cluster is not an error:
  // it replaces the current loggers with none.
  if (cluster == nullptr || (cluster->count > 0 && cluster->members == nullptr)) {
    session_.logWarning("KRNXClient::setQLXCluster", "No cluster given: nothing changed");
    return;
  }
  std::vector<LoggerConnectionInfo> infos;
  for (uint8_t i = 0; i < cluster->count; ++i) infos.emplace_back(cluster->members[i]);
  installLoggers(infos, true, false);
}

// Sets up and connects in one call. A count of 1 or less, 0 included, uses the first entry as a
// single logger, so the array must hold at least one.
int32_t KRNXClient::connectLoggers(int32_t count, const OnlineLoggerInfo* infos) {
  {
    const ClientSession::Lock lock(session_);
    if (!lock) return 0;
    if (infos == nullptr) {
      session_.setLastError(kErrorInvalidParameter, "No loggers given");
      return 0;
    }
    std::vector<LoggerConnectionInfo> loggers;
    if (count <= 1) {
      loggers.emplace_back(infos[0]);
    } else {
      // A cluster list counts its members in one byte.
      const auto members = static_cast<uint8_t>(count & 0xFF);
      for (uint8_t i = 0; i < members; ++i) loggers.emplace_back(infos[i]);
    }
    installLoggers(loggers, count > 1, false);
  }
  // Called after the block above has given up the client lock, since connecting takes that lock
  // itself and reports progress without it.
  return connectLogger();
}

// Works out from the file names how many loggers the data set holds, then installs that many
// offline members. The files are read before the client lock is taken, so a large archive does not
// hold up other calls.
int32_t KRNXClient::setOfflineData(const char* path) {
  const std::string source = path != nullptr ? path : "";
  if (source.empty()) {
    // Nothing to work on: taking it would make the client an online one without a logger.
    const ClientSession::Lock lock(session_);
    if (lock) session_.setLastError(ClientSession::kErrorInvalidParameter, "setOfflineData: no offline data set given");
    return 0;
  }
  const bool zip = CommonFunc::endsWith(source, ".zip", false);
  const std::vector<DirectoryEntry> entries =
      zip ? CommonFunc::getArchiveFileList(source) : CommonFunc::getDirectoryEntries(source, false, true);
  int32_t count = 1;
  bool databaseFound = false;
  bool bugReport = false;
  for (const DirectoryEntry& entry : entries) {
    if (CommonFunc::endsWith(entry.name, "rdb.sqlite", false)) {
      // Starts from the default, and count takes over the result only when the call returns 0. A
      // database that cannot be read thus leaves the count at 1.
      int32_t members = count;
      if (offlineDataSetMemberCount(source, members) == 0) count = members;
      databaseFound = true;
      // A database settles the count, so the remaining entries do not matter, nor does a bug
      // report marker found before it.
      break;
    }
    if (CommonFunc::endsWith(entry.name, "QLXConfig.txt", false) || entry.name.find("bugReportQLX") != std::string::npos)
      bugReport = true;
  }
  // Without a database, a bug report counts one logger for each archive: three archives give three
  // members and so the cluster interface.
  if (!databaseFound && bugReport) count = static_cast<int32_t>(CommonFunc::getZipFilesOfSplitArchive(entries).size());
  // A set whose member table cannot be read, or a bug report without archives, is read as one
  // logger, which then fails its initialisation with the reason.
  if (count < 1) count = 1;

  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  // The members start with default connection data, as only their number is known here.
  installLoggers(std::vector<LoggerConnectionInfo>(static_cast<size_t>(count)), count >= 2, true);
  // Must follow the installation, which replaces the device interface: a path set earlier would go
  // to the old one.
  if (DeviceInterface* device = session_.deviceInterface()) device->setOfflineDataPath(source);
  return 1;
}

void KRNXClient::updateDeviceInfos(OnlineLoggerInfo info) {
  const ClientSession::Lock lock(session_);
  if (!lock) return;
  // Passes the data to the current device interface instead of building a new one, so the members
  // and their state stay. Without a logger set up nothing happens.
  if (DeviceInterface* device = session_.deviceInterface()) device->updateDeviceInfos(LoggerConnectionInfo(info));
}

// ---- connection --------------------------------------------------------------------------

int32_t KRNXClient::connectLogger() { return connectLoggerKA(1); }

// Returns 1 only after the device has connected. A failed connect copies the device's error into
// the session while the lock is still held, so it belongs to this attempt.
int32_t KRNXClient::connectLoggerKA(int32_t keepAlive) {
  std::vector<int> mainboardNumbers;
  {
    const ClientSession::Lock lock(session_);
    if (!lock) return 0;
    DeviceInterface* device = session_.requireDeviceInterface();
    if (device == nullptr) return 0;
    if (!device->connect(keepAlive != 0)) {
      session_.takeLastErrorFromDevice(*device);
      return 0;
    }
    // Collected under the lock, because the member list may be replaced once it is released. The
    // listeners get this copy afterwards.
    for (const auto& member : *session_.members()) mainboardNumbers.push_back(static_cast<int>(member->getMainboardNumber()));
  }
  session_.listeners().initMemberProgress(mainboardNumbers);
  return 1;
}

void KRNXClient::disconnectLogger() {
  const ClientSession::Lock lock(session_);
  if (!lock) return;
  if (DeviceInterface* device = session_.deviceInterface()) device->disconnect();
}

int32_t KRNXClient::isConnected() {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  QLXMemberList* members = session_.members();
  // No member list counts as not connected.
  return members != nullptr && members->allConnected() ? 1 : 0;
}

void KRNXClient::keepLoggerAlive(const char* ipAddress) {
  const std::string address = ipAddress != nullptr ? ipAddress : "";
  const ClientSession::Lock lock(session_);
  if (!lock) return;
  if (address.empty()) {
    session_.logWarning("KRNXClient::keepLoggerAlive", "No address given: nothing kept alive");
    return;
  }
  // One sender for each address text: a repeated call keeps the running sender, and a single stop
  // ends it however often it was started.
  if (keepAliveSenders_.count(address) != 0) return;
  const LogInstance identity = session_.logIdentity();
  keepAliveSenders_.emplace(address, std::make_unique<UDPMessageThread>(address, keepAlivePort.load(), &identity));
}

void KRNXClient::stopKeepLoggerAlive(const char* ipAddress) {
  const std::string address = ipAddress != nullptr ? ipAddress : "";
  std::unique_ptr<UDPMessageThread> sender;
  {
    const ClientSession::Lock lock(session_);
    if (!lock) return;
    const auto it = keepAliveSenders_.find(address);
    if (it == keepAliveSenders_.end()) return;
    // Moved out before the erase, which would otherwise destroy the sender, and wait for its
    // thread, while the client lock is held.
    sender = std::move(it->second);
    keepAliveSenders_.erase(it);
  }
  // Waits for its thread, outside the client lock.
  sender.reset();
}

size_t KRNXClient::keepAliveSenderCount() {
  const ClientSession::Lock lock(session_);
  return keepAliveSenders_.size();
}

void KRNXClient::interruptInit() {
  // Without the client lock: the initialisation that holds it runs on another thread.
  const std::shared_ptr<ClientSession::Device> device = session_.device();
  if (!device || !device->members) return;
  if (device->device) {
    if (RdbWrapper* rdb = device->device->getRdbWrapper()) rdb->interruptInit();
  }
  for (const auto& member : *device->members) member->interruptInit();
}

// ---- discovery ---------------------------------------------------------------------------

LoggerDetector& KRNXClient::detector() {
  if (!detector_) {
    const LogInstance identity = session_.logIdentity();
    detector_ = LoggerDetector::create(&identity, true);
    detector_->setReceiveTime(replyWindowMs.load());
    detector_->addListener(this);
  }
  return *detector_;
}

void KRNXClient::scanNetworkForLogger() {
  // One cycle at a time: a second caller (a host polling, or a listener of this cycle) returns.
  const std::unique_lock<std::mutex> lock(detectorMutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  detector().detectionCycle();
}

void KRNXClient::scanTerminalNetwork() {
  const std::unique_lock<std::mutex> lock(detectorMutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  LoggerDetector& found = detector();
  // The detector is shared with the ordinary scan, so terminal mode is switched on for this one
  // cycle and off again before the mutex is released.
  found.setTerminalMode(true);
  found.detectionCycle();
  found.setTerminalMode(false);
}

void KRNXClient::activateGatewayLoggerDetection() {
  std::unique_lock<std::mutex> lock(detectorMutex_, std::defer_lock);
  // A listener of a running cycle must not wait for that cycle.
  if (ListenerDeliveries::insideDelivery()) {
    if (!lock.try_lock()) return;
  } else {
    // Outside a delivery the call waits for a running cycle to end, so the request is not lost.
    // Inside one it returns without starting anything if the mutex is taken.
    lock.lock();
  }
  // Starting a running listener again changes nothing; start returns once it runs.
  detector().startThread();
}

bool KRNXClient::gatewayDetectionRuns() {
  const std::lock_guard<std::mutex> lock(detectorMutex_);
  // Asking does not create a detector: before the first scan or activation the answer is simply
  // false.
  return detector_ && detector_->gatewayDetector().isRunning();
}

void KRNXClient::onLoggerDetected(LoggerConnectionInfo& logger) {
  {
    const std::lock_guard<std::mutex> lock(knownLoggersMutex_);
    // Remembered before the listeners hear of it, so that a change reported right afterwards is
    // already accepted by onLoggerStateChanged. The mutex is released before the listeners are
    // called, which leaves them free to take their time.
    knownLoggers_.insert(discoveryKey(logger));
  }
  const OnlineLoggerInfo plain = logger.toOnlineLoggerInfo();
  session_.listeners().onLoggerDetected(&plain);
}

bool KRNXClient::onLoggerDisappeared(LoggerConnectionInfo& logger) {
  {
    const std::lock_guard<std::mutex> lock(knownLoggersMutex_);
    // Forgetting the key means later changes are dropped until the logger is detected again. The
    // loss is passed on even if the key was not known.
    knownLoggers_.erase(discoveryKey(logger));
  }
  const OnlineLoggerInfo plain = logger.toOnlineLoggerInfo();
  session_.listeners().onLoggerLost(&plain);
  return true;
}

void KRNXClient::onLoggerStateChanged(LoggerConnectionInfo& logger) {
  {
    const std::lock_guard<std::mutex> lock(knownLoggersMutex_);
    // Listeners hear of changes only for loggers announced to them before. As the key prefers the
    // mainboard number, a logger that merely changed its address is still recognised.
    if (knownLoggers_.count(discoveryKey(logger)) == 0) return;
  }
  const OnlineLoggerInfo plain = logger.toOnlineLoggerInfo();
  session_.listeners().onLoggerChanged(&plain);
}

const OnlineLoggerInfo* KRNXClient::getOnlineLoggerInfo(const char* ipAddress) {
  const std::string address = ipAddress != nullptr ? ipAddress : "";
  // The query runs before the mutex is taken, so a slow answer does not block other callers.
  LoggerConnectionInfo found = LoggerDetector::getDeviceInfoFromIp(address, kBusPort);
  const std::lock_guard<std::mutex> lock(onlineLoggerInfoMutex_);
  onlineLoggerInfo_ = std::move(found);
  onlineLoggerInfoPlain_ = onlineLoggerInfo_.toOnlineLoggerInfo();
  // Points into this client, which keeps ownership. The next call overwrites the contents, so a
  // caller who needs them longer has to copy them.
  return &onlineLoggerInfoPlain_;
}

// ---- SFP addresses -----------------------------------------------------------------------

bool KRNXClient::requestMissingSFPIps(const std::vector<uint32_t>& mainboardNumbers) {
  DeviceInterface* device = session_.deviceInterface();
  // Without a device the request can succeed only if nothing was asked for.
  if (device == nullptr) return mainboardNumbers.empty();
  bool result = true;
  for (const uint32_t number : mainboardNumbers) {
    QLXMember* member = device->getMember(number);
    // A number that belongs to no member is skipped and does not count as a failure.
    if (member == nullptr) continue;
    LoggerConnectionInfo info = member->copyLoggerInfo();
    if (!info.sfpAddress.empty()) continue;
    // completeConnectionInfo finds the member by this number, so it has to be set before the call.
    info.mainboardNumber = std::to_string(number);
    completeConnectionInfo(info);
    if (info.sfpAddress.empty()) {
      session_.logError("KRNXClient::requestMissingSFPIps", "Failed to get missing SFP IP address");
      session_.setLastError(kErrorMissingSfpAddress, "SFP-IP missed for device with standard IP " + info.ipAddress);
      result = false;
    } else {
      member->setLoggerInfo(info);
    }
  }
  return result;
}

// Asks the logger over the network first and falls back on what the member already knows. If
// neither is available, info stays unchanged.
void KRNXClient::completeConnectionInfo(LoggerConnectionInfo& info) {
  DeviceInterface* device = session_.deviceInterface();
  QLXMember* member = device != nullptr ? device->getMember(leadingNumber(info.mainboardNumber)) : nullptr;
  // Through the member, so that members of offline data ask nobody.
  const std::optional<LoggerConnectionInfo> answer =
      member != nullptr ? member->discoverLogger(info.ipAddress, kBusPort) : std::nullopt;
  // An answer without a name is treated like none. A named one replaces info as a whole, not field
  // by field.
  if (answer && !answer->name.empty()) {
    info = *answer;
    return;
  }
  if (member == nullptr) return;
  info.deviceType = static_cast<uint8_t>(member->getDeviceType());
  info.mainboardNumber = std::to_string(member->getMainboardNumber());
  info.firmwareVersion = member->getFirmwareVersion();
  info.name = member->getLoggerName();
  // The result 2 marks firmware older than kFirstSfpFirmware, which is not asked. If the request
  // fails, the address in info stays as it was, and requestMissingSFPIps sees an empty one as the
  // failure.
  if (CommonFunc::compareVersions(info.firmwareVersion, kFirstSfpFirmware) != 2) {
    std::string address;
    if (member->getLoggerCommunication().getSFPIp(address)) info.sfpAddress = address;
  }
}

// ---- file-transfer connection states -----------------------------------------------------

std::pair<std::string, std::string> KRNXClient::transferMember(const std::string& address) const {
  const size_t colon = address.find(':');
  // Without a colon the position is npos, and substr then returns the whole text as the host.
  const std::string host = address.substr(0, colon);
  uint16_t port = 0;
  if (colon != std::string::npos) {
    uint32_t value = 0;
    // Reads digits up to the first other character, so "host:2121/x" gives 2121. The mask keeps
    // the value within 16 bits at each step: 65557 becomes 21 instead of overflowing.
    for (size_t i = colon + 1; i < address.size() && address[i] >= '0' && address[i] <= '9'; ++i)
      value = (value * 10 + static_cast<uint32_t>(address[i] - '0')) & 0xFFFF;
    port = static_cast<uint16_t>(value);
  }
  const std::shared_ptr<ClientSession::Device> device = session_.device();
  if (!device || !device->members) return {};
  QLXMember* member = device->members->findByFileTransferAddress(host, port);
  if (member == nullptr) return {};
  const LoggerConnectionInfo info = member->copyLoggerInfo();
  // Keyed by what names the logger, not by the object: a new set-up makes new members.
  return {info.ipAddress + ":" + std::to_string(info.ftpPort) + "|" + info.mainboardNumber, info.name + ": "};
}

// Records a break and tells the transfer whether to go on trying: true means wait, false means
// give up. Decisions are made under transferStateMutex_, while messages and the final question
// follow after its release, because keepWaiting locks the same mutex.
bool KRNXClient::onFileTransferConnectionBroken(const std::string& address) {
  const auto [key, prefix] = transferMember(address);
  bool announce = false;
  bool collapse = false;
  bool newlyGivenUp = false;
  bool givenUp = false;
  std::chrono::seconds limit{0};
  {
    const std::lock_guard<std::mutex> lock(transferStateMutex_);
    const auto it = transferStable_.find(key);
    // A logger not seen before counts as stable until now, so its first break is announced.
    // Retries find false here and stay silent.
    announce = it == transferStable_.end() || it->second;
    transferStable_[key] = false;
    allStable_ = false;
    // The wait for the logger is bounded: from its first break on it has the reconnect
    // time-out to come back, then its transfers are given up, and stay given up for this
    // download (a resume fetches what they missed).
    const auto now = platform::clock().now();
    // try_emplace keeps the time of the first break. With a time-out of 60 s and breaks at 0, 30
    // and 60 s, the start remains 0 and the third call gives up. A stable connection erases the
    // entry, so the next break starts afresh.
    const auto since = brokenSince_.try_emplace(key, now).first->second;
    givenUp = givenUp_.count(key) != 0;
    if (!givenUp && now - since >= reconnectTimeOut_) {
      // Calls for no member's address (a pool's own look at its connections) name nobody.
      const std::string name = prefix.size() > 2 ? prefix.substr(0, prefix.size() - 2) : std::string();
      const std::string host = address.substr(0, address.find(':'));
      givenUp_[key] = name.empty() || host.empty() ? name : name + " at " + host;
      givenUp = newlyGivenUp = true;
    }
    limit = reconnectTimeOut_;
    collapse = !collapsingRepeats_;
    // One flag for all loggers: only the first break starts the collapsing, and further broken
    // loggers join it.
    collapsingRepeats_ = true;
  }
  // The transfers retry twice a second while the logger is away: their lines are counted.
  if (collapse) ClientLogHandler::beginCollapsingRepeats(session_.logIdentity().getLogInstanceName());
  if (announce) {
    const std::string text = prefix + ClientErrorTexts::clientText(kTextDisconnected);
    session_.listeners().onStatusText(text.c_str());
    session_.logWarning("KRNXClient::onFileTransferConnectionBroken", text);
  }
  if (newlyGivenUp) {
    session_.logError("KRNXClient::onFileTransferConnectionBroken",
                      prefix + "did not come back within " + std::to_string(limit.count()) +
                          " s: its transfers are given up");
  }
  // Once given up, the result is false without asking the progress or the listeners again.
  return !givenUp && keepWaiting();
}

void KRNXClient::onFileTransferConnectionStable(const std::string& address) {
  const auto [key, prefix] = transferMember(address);
  bool announce = false;
  bool collapsed = false;
  {
    const std::lock_guard<std::mutex> lock(transferStateMutex_);
    const auto it = transferStable_.find(key);
    // Only a logger recorded as broken is announced as back; its first stable connection passes in
    // silence.
    announce = it != transferStable_.end() && !it->second;
    transferStable_[key] = true;
    brokenSince_.erase(key);
    allStable_ = std::all_of(transferStable_.begin(), transferStable_.end(),
                             [](const auto& entry) { return entry.second; });
    // Collapsing ends only when the last broken logger is back: with two away, the return of the
    // first leaves allStable_ false and the repeats stay collapsed.
    collapsed = allStable_ && collapsingRepeats_;
    if (collapsed) collapsingRepeats_ = false;
  }
  if (collapsed) ClientLogHandler::endCollapsingRepeats(session_.logIdentity().getLogInstanceName());
  if (announce) {
    const std::string text = prefix + ClientErrorTexts::clientText(kTextReconnected);
    session_.listeners().onStatusText(text.c_str());
    session_.logWarning("KRNXClient::onFileTransferConnectionStable", text);
  }
}

bool KRNXClient::isDownloadCancelled() {
  DownloadProgress* progress = nullptr;
  {
    const std::lock_guard<std::mutex> lock(transferStateMutex_);
    // Only the pointer is read under the mutex. The question is asked after its release, since a
    // listener may take time or call back into this client.
    progress = downloadProgress_;
  }
  // Without a running download the listeners are asked with -1 as the progress value, and an
  // answer of 0 means cancel.
  return progress != nullptr ? progress->cancelRequested() : session_.listeners().onDownloadProgress(-1, 0, 0) == 0;
}

bool KRNXClient::keepWaiting() {
  DownloadProgress* progress = nullptr;
  {
    const std::lock_guard<std::mutex> lock(transferStateMutex_);
    progress = downloadProgress_;
  }
  // The opposite sense of isDownloadCancelled: any value other than 0 means go on. With a download
  // running it asks waiting() rather than cancelRequested().
  return (progress != nullptr ? progress->waiting() : session_.listeners().onDownloadProgress(-1, 0, 0)) != 0;
}

bool KRNXClient::allTransfersStable() const {
  const std::lock_guard<std::mutex> lock(transferStateMutex_);
  // Kept up to date by the two connection callbacks: any break clears it, and it returns to true
  // only when every logger recorded so far is stable.
  return allStable_;
}
