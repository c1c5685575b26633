// The client's operations on its loggers: time, markers and info events, fault memory, LEDs,
// restart and shutdown, fill levels, the loggers' displays, cluster time offsets; and what the
// loggers tell about themselves: channels, user rights, password files, required versions.
#include "client/ClientLoggerOperations.h"

#include <algorithm>
#include <future>
#include <limits>
#include <utility>
#include <vector>

#include "communication/logger/KRNXLoggerCommunication.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "device/base/ChannelList.h"
#include "device/base/PasswordHandler.h"
#include "device/base/TesttoolsChannelList.h"
#include "messages/system/NgEventTypes.h"
#include "rdb/RdbWrapper.h"

namespace {

constexpr int32_t kClientOpsInvalidParameter = 47;
// The logger's request carries the value in one byte: what fits a byte, read signed or not.
constexpr int32_t kClientOpsByteMin = -128;
constexpr int32_t kClientOpsByteMax = 255;
// The privileges of the loggers' password files run from "rm_data" to "update_fw".
constexpr int32_t kClientOpsFirstPrivilege = PWD_RM_DATA;
constexpr int32_t kClientOpsLastPrivilege = PWD_UPDATE_FW;
// Both display texts fill a line of the logger's display before the percentage.
constexpr const char* kClientOpsConversionText = "Converting data,    ";
constexpr const char* kClientOpsDownloadText = "Downloading data,   ";

// The number that leads the text, after an optional sign; nothing without a digit. Values
// beyond 64 bits stay at the nearest end.
std::optional<int64_t> clientOpsLeadingSigned(const std::string& text) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return std::nullopt;
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    magnitude = std::min(limit, magnitude * 10 + static_cast<uint64_t>(text[at] - '0'));
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  return magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
}

// The unsigned number that leads the text; nothing without a digit or beyond 32 bits.
std::optional<uint32_t> clientOpsLeadingUnsigned(const std::string& text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// The offset of a cluster event text "number|offset": 0 without "|", and 0 when no number
// follows it.
int64_t clientOpsEventOffset(const std::string& text) {
  const size_t bar = text.find('|');
  if (bar == std::string::npos) return 0;
  return clientOpsLeadingSigned(text.substr(bar + 1)).value_or(0);
}

// A member's failure as the client's last error: the member's own error, or, where the member
// left none (some requests leave theirs in the communication object), the communication's.
void clientOpsTakeMemberFailure(ClientSession& session, QLXMember& member) {
  if (session.takeLastErrorFromMember(member) == 0) {
    session.takeLastErrorFromCommunication(member.getLoggerCommunication());
  }
}

bool clientOpsProtectionActive(QLXMember& member) {
  return PasswordHandler::isPasswordProtectionActive(QLXMember::getPasswordFiles(), member.getMainboardNumber());
}

}  // namespace

ClientLoggerOperations::ClientLoggerOperations(ClientSession& session) : session_(session) {}
ClientLoggerOperations::~ClientLoggerOperations() = default;

void ClientLoggerOperations::recordNoLoggers() {
  session_.setLastError(ClientSession::kErrorInvalidCall, "No logger given");
}

// ---- time ----------------------------------------------------------------------------------

int32_t ClientLoggerOperations::setTime(uint32_t seconds) {
  std::optional<Lock> lock(std::in_place, session_, Lock::Mode::Try);
  if (!*lock) return -1;
  if (!session_.checkConnection()) return 0;
  const std::shared_ptr<Device> snapshot = session_.device();
  const QLXMemberList& list = *snapshot->members;

  // Rights pass. A member that still lacks the right asks the listeners for a login: that
  // dialog runs outside the client lock. Its failure stays at the member for getLastError.
  const bool dialog = std::any_of(list.begin(), list.end(), [](const auto& member) {
    return clientOpsProtectionActive(*member) && member->isPrivilegeMissing(PWD_SET_TIME);
  });
  if (dialog) lock.reset();
  for (const auto& member : list) {
    if (clientOpsProtectionActive(*member) && !member->checkUserRight(PWD_SET_TIME)) return 0;
  }
  if (dialog && !session_.relock(lock, Lock::Mode::Try, snapshot)) return *lock ? 0 : -1;

  // Time pass: the master takes the time after every other member.
  QLXMember* master = nullptr;
  for (const auto& member : list) {
    if (member->isMaster()) {
      master = member.get();
      continue;
    }
    if (!member->setTime(seconds)) {
      clientOpsTakeMemberFailure(session_, *member);
      return 0;
    }
  }
  if (master != nullptr && !master->setTime(seconds)) {
    clientOpsTakeMemberFailure(session_, *master);
    return 0;
  }
  return 1;
}

uint32_t ClientLoggerOperations::getCurrentLoggerTime() {
  const Lock lock(session_);
  if (!lock) return 0;
  session_.logInfo("KRNXClient::getCurrentLoggerTime", "");
  QLXMemberList* list = session_.members();
  QLXMember* first = list != nullptr ? list->first() : nullptr;
  if (first == nullptr) {
    recordNoLoggers();
    return 0;
  }
  const uint64_t time = first->getCurrentLoggerTime();
  if (time == 0) clientOpsTakeMemberFailure(session_, *first);
  return static_cast<uint32_t>(time);
}

const char* ClientLoggerOperations::getCurrentLoggerTimeString() {
  const Lock lock(session_, Lock::Mode::Try);
  // The text handed out before stays as it was.
  if (!lock) return "BUSY";
  timeString_.clear();
  QLXMemberList* list = session_.members();
  if (list == nullptr || list->empty()) {
    recordNoLoggers();
    return timeString_.c_str();
  }

  // The master names itself in the cluster's events: the latest event that carries master
  // information wins.
  std::optional<uint32_t> master;
  if (list->size() > 1) {
    DeviceInterface* device = session_.deviceInterface();
    RdbWrapper* rdb = device != nullptr ? device->getRdbWrapper() : nullptr;
    const RdbEventTbl events = rdb != nullptr ? rdb->getEventTbl() : RdbEventTbl();
    for (auto it = events.rbegin(); it != events.rend() && !master; ++it) {
      if (it->Type != EVENT_QLX_SLAVE_OFFSET) continue;
      const size_t bar = it->Comment.find('|');
      if (bar == std::string::npos) continue;
      const int64_t offset = clientOpsLeadingSigned(it->Comment.substr(bar + 1)).value_or(0);
      if (offset < -kMasterOffsetLimit || offset > kMasterOffsetLimit) continue;
      master = clientOpsLeadingUnsigned(it->Comment.substr(0, bar));
    }
  }
  if (!master) master = list->first()->getMainboardNumber();

  for (const auto& member : *list) {
    const uint64_t time = member->getCurrentLoggerTime();
    if (time == 0) {
      // A logger whose time cannot be read gets no made-up time: the text is empty and the
      // last error says which logger failed and why.
      clientOpsTakeMemberFailure(session_, *member);
      timeString_.clear();
      return timeString_.c_str();
    }
    const uint32_t number = member->getMainboardNumber();
    timeString_ += std::to_string(number) + "|" + std::to_string(static_cast<uint32_t>(time));
    if (number == *master) timeString_ += "|MASTER";
    timeString_ += '\n';
  }
  return timeString_.c_str();
}

int64_t ClientLoggerOperations::startOnlineMonitorSession() {
  const int64_t start = static_cast<int64_t>(getCurrentLoggerTime()) * 1000000;
  onlineMonitorStart_.store(start);
  return start;
}

int64_t ClientLoggerOperations::getQLXOffsetForMbnr(int32_t mainboardNumber) {
  const Lock lock(session_);
  if (!lock) return 0;
  QLXMemberList* list = session_.members();
  if (list == nullptr) return 0;
  if (QLXMember* member = list->findByMainboardNumber(mainboardNumber)) {
    int64_t offset = 0;
    if (member->getQLXOffset(offset)) return offset;
    // A logger that does not answer leaves nothing to report: its offset comes from the events.
    std::string ignored;
    member->getLoggerCommunication().getLastError(ignored);
  }
  if (memberOffsets_.empty() && list->size() > 1) rebuildQLXOffsets();
  const auto it = memberOffsets_.find(static_cast<uint32_t>(mainboardNumber));
  return it != memberOffsets_.end() ? it->second : 0;
}

void ClientLoggerOperations::rebuildQLXOffsets() {
  QLXMemberList* list = session_.members();
  if (list == nullptr) return;
  for (const auto& member : *list) {
    const RdbEventTbl events = member->getRdbWrapper().getEventTbl();
    const auto found = std::find_if(events.rbegin(), events.rend(),
                                    [](const RdbEvent& e) { return e.Type == EVENT_QLX_SLAVE_OFFSET; });
    if (found == events.rend()) continue;
    memberOffsets_[member->getMainboardNumber()] = clientOpsEventOffset(found->Comment);
  }
}

// ---- markers, events and device control ----------------------------------------------------

int32_t ClientLoggerOperations::setMarker() {
  const Lock lock(session_);
  if (!lock) return 0;
  session_.logInfo("KRNXClient::setMarker", "");
  if (!session_.checkConnection()) return 0;
  QLXMember* first = session_.members()->first();
  if (first->setMarker()) return 1;
  clientOpsTakeMemberFailure(session_, *first);
  return 0;
}

int32_t ClientLoggerOperations::setInfoEvent(const char* text) {
  const Lock lock(session_);
  if (!lock) return 0;
  session_.logInfo("KRNXClient::setInfoEvent", "");
  if (text == nullptr) {
    session_.setLastError(kClientOpsInvalidParameter, "No event text given");
    return 0;
  }
  if (!session_.checkConnection()) return 0;
  // Every member gets the event, also after one failed.
  int32_t result = 1;
  for (const auto& member : *session_.members()) {
    if (!member->setInfoEvent(text)) {
      clientOpsTakeMemberFailure(session_, *member);
      result = 0;
    }
  }
  return result;
}

int32_t ClientLoggerOperations::clearFaultMem(int32_t value) {
  const Lock lock(session_);
  if (!lock) return 0;
  if (value < kClientOpsByteMin || value > kClientOpsByteMax) {
    session_.setLastError(kClientOpsInvalidParameter, "Fault memory selector " + std::to_string(value) +
                                                      " does not fit the request's one byte");
    return 0;
  }
  QLXMemberList* list = session_.members();
  if (list == nullptr || list->empty()) {
    recordNoLoggers();
    return 0;
  }
  for (const auto& member : *list) {
    if (!member->clearFaultMem(value)) {
      clientOpsTakeMemberFailure(session_, *member);
      return 0;
    }
  }
  return 1;
}

void ClientLoggerOperations::flashDeviceLED() {
  const Lock lock(session_);
  if (!lock) return;
  session_.logInfo("KRNXClient::flashDeviceLED", "flashDeviceLED");
  if (!session_.checkConnection()) return;
  // Every logger flashes, also after one refused; the last refusal is the last error.
  for (const auto& member : *session_.members()) {
    if (!member->getLoggerCommunication().flashLEDs()) session_.takeLastErrorFromCommunication(member->getLoggerCommunication());
  }
}

int32_t ClientLoggerOperations::restartDevice(int32_t wait) {
  const std::shared_ptr<Device> snapshot = session_.device();
  if (!snapshot || !snapshot->members || snapshot->members->empty()) {
    recordNoLoggers();
    return 0;
  }
  const bool waitForRestart = wait != 0;
  const auto restart = [waitForRestart](QLXMember* member) {
    return member->getLoggerCommunication().restartLogger(waitForRestart);
  };
  // Every member restarts on a task of its own; the master's starts after all the others.
  std::vector<std::pair<QLXMember*, std::future<bool>>> tasks;
  QLXMember* master = nullptr;
  for (const auto& member : *snapshot->members) {
    if (member->isMaster()) {
      master = member.get();
      continue;
    }
    member->getLoggerCommunication().setRestartTimeOut(kMemberRestartWaitSeconds);
    tasks.emplace_back(member.get(), std::async(std::launch::async, restart, member.get()));
  }
  if (master != nullptr) tasks.emplace_back(master, std::async(std::launch::async, restart, master));

  int32_t result = 1;
  for (auto& [member, task] : tasks) {
    if (task.get()) continue;
    // The request leaves its reason in the member's communication object.
    session_.takeLastErrorFromCommunication(member->getLoggerCommunication());
    result = 0;
  }
  return result;
}

int32_t ClientLoggerOperations::shutdownDevice() {
  const std::shared_ptr<Device> snapshot = session_.device();
  if (!snapshot || !snapshot->device) {
    recordNoLoggers();
    return 0;
  }
  return snapshot->device->shutdownDevice() ? 1 : 0;
}

int32_t ClientLoggerOperations::getMemoryFillLevel(MemoryFillLevelInfo* records) {
  if (records == nullptr) {
    session_.setLastError(kClientOpsInvalidParameter, "No fill-level records given");
    return 0;
  }
  const std::shared_ptr<Device> snapshot = session_.device();
  if (!snapshot || !snapshot->members || snapshot->members->empty()) {
    recordNoLoggers();
    return 0;
  }
  MemoryFillLevelInfo* record = records;
  for (const auto& member : *snapshot->members) {
    record->mainboardNumber = member->getMainboardNumber();
    if (!member->getLoggerCommunication().getMemFillLevel(*record)) {
      session_.takeLastErrorFromCommunication(member->getLoggerCommunication());
      return 0;
    }
    ++record;
  }
  return 1;
}

// ---- the loggers' displays -----------------------------------------------------------------

void ClientLoggerOperations::reportConversionProgress(uint32_t percent) {
  reportProgress(kClientOpsConversionText, percent);
}

void ClientLoggerOperations::reportDownloadProgress(uint32_t percent) {
  reportProgress(kClientOpsDownloadText, percent);
}

void ClientLoggerOperations::reportProgress(const char* text, uint32_t percent) {
  if (session_.initState() != 1) return;
  const std::shared_ptr<Device> snapshot = session_.device();
  if (!snapshot || !snapshot->members) return;
  QLXMemberList& list = *snapshot->members;
  const std::string shown = text + std::to_string(percent) + "%";
  if (list.sendRemoteControlText(shown)) return;
  // A logger that dropped its connection gets the text once more after a reconnection.
  if (list.allConnected()) return;
  const auto now = platform::clock().now().time_since_epoch().count();
  if (now < displayReconnectAfter_.load()) return;
  if (list.connect(true)) {
    displayReconnectAfter_.store(0);
    list.sendRemoteControlText(shown);
  } else {
    displayReconnectAfter_.store(
        now + std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::milliseconds(kDisplayReconnectPauseMs))
                  .count());
  }
}

// ---- the test automation handler ------------------------------------------------------------

bool ClientLoggerOperations::sendCanMessageToTAF(const CANExtTraceMessage& message, int32_t mainboardNumber) {
  const Lock lock(session_);
  if (!lock) return false;
  QLXMemberList* list = session_.members();
  if (list == nullptr || list->empty()) return false;
  QLXMember* member = list->size() == 1 ? list->first() : list->findByMainboardNumber(mainboardNumber);
  return member != nullptr && member->sendCanMessageToTAF(message);
}

bool ClientLoggerOperations::sendCanMessageToTAF(const CANExtTraceMessage& message) {
  const Lock lock(session_);
  if (!lock) return false;
  QLXMemberList* list = session_.members();
  if (list == nullptr) return false;
  for (const auto& member : *list) {
    if (!member->sendCanMessageToTAF(message)) return false;
  }
  return true;
}

// ---- channels --------------------------------------------------------------------------------

template <class List, class Pick>
List* ClientLoggerOperations::channelsOfImage(Pick pick) {
  const Lock lock(session_);
  if (!lock) return nullptr;
  QLXMemberList* list = session_.members();
  DeviceInterface* device = session_.deviceInterface();
  if (list != nullptr && list->size() == 1) {
    if (list->first()->getInitState() == 0) return nullptr;
  } else if (session_.initState() == 0) {
    return nullptr;
  }
  IImage* image = device != nullptr ? device->getDeviceImage() : nullptr;
  return image != nullptr ? &pick(*image) : nullptr;
}

IChannelList* ClientLoggerOperations::getLoggerChannels() {
  return channelsOfImage<IChannelList>([](IImage& image) -> ChannelList& { return image.getChannelList(); });
}

ITesttoolsChannelList* ClientLoggerOperations::getTesttoolsChannels() {
  return channelsOfImage<ITesttoolsChannelList>(
      [](IImage& image) -> TesttoolsChannelList& { return image.getTesttoolsChannelList(); });
}

// ---- rights and password files ----------------------------------------------------------------

int32_t ClientLoggerOperations::isUserAuthentificated(int32_t privilege) {
  std::shared_ptr<Device> snapshot;
  {
    const Lock lock(session_);
    if (!lock) return 0;
    if (privilege < kClientOpsFirstPrivilege || privilege > kClientOpsLastPrivilege) {
      session_.setLastError(kClientOpsInvalidParameter, "No privilege " + std::to_string(privilege));
      return 0;
    }
    if (!session_.checkConnection()) return 0;
    snapshot = session_.device();
  }
  // The checks may ask the listeners for a login: outside the client lock.
  const auto right = static_cast<PwdPrivilegesFuncId>(privilege);
  for (const auto& member : *snapshot->members) {
    if (!clientOpsProtectionActive(*member)) continue;
    if (!member->checkUserRight(right)) {
      session_.takeLastErrorFromMember(*member);
      return 0;
    }
  }
  return 1;
}

const char* ClientLoggerOperations::getPwdFile(int32_t mainboardNumber) {
  std::optional<Lock> lock(std::in_place, session_);
  // The text handed out before stays as it was.
  if (!*lock) return "";
  session_.logInfo("KRNXClient::getPwdFile", "Get Password file");
  // The buffer's own lock is held only while it is written: never across a request or a dialog.
  const auto answer = [this](std::string text) {
    const std::lock_guard<std::mutex> buffer(passwordFileMutex_);
    passwordFile_ = std::move(text);
    return passwordFile_.c_str();
  };
  if (!session_.checkConnection()) return answer({});
  QLXMember* member = session_.members()->findByMainboardNumber(mainboardNumber);
  if (member == nullptr) return answer({});

  // The file needs the right to change passwords where protection is active; the login dialog
  // runs outside the client lock.
  if (clientOpsProtectionActive(*member) && member->isPrivilegeMissing(PWD_RECONFIG_PW) &&
      !session_.checkUserRightOutsideLock(lock, *member, PWD_RECONFIG_PW)) {
    return answer({});
  }
  std::string path;
  if (member->getPasswordFile(path)) return answer(std::move(path));
  clientOpsTakeMemberFailure(session_, *member);
  return answer({});
}

int32_t ClientLoggerOperations::isPasswordProtectionSupported(int32_t mainboardNumber) {
  const Lock lock(session_);
  if (!lock) return 0;
  session_.logInfo("KRNXClient::isPasswordProtectionSupported", "Is password protection supported");
  QLXMemberList* list = session_.members();
  QLXMember* member = list != nullptr ? list->findByMainboardNumber(mainboardNumber) : nullptr;
  return member != nullptr && member->isPasswordProtectionSupported() ? 1 : 0;
}

// ---- versions and identity ---------------------------------------------------------------------

int32_t ClientLoggerOperations::isNewClientAvailableOnDevice() {
  // No logger has ever announced a newer client to this one.
  const Lock lock(session_);
  return 0;
}

void ClientLoggerOperations::checkMinClientVersion(bool check) {
  const Lock lock(session_);
  if (!lock) return;
  if (QLXMemberList* list = session_.members()) {
    for (const auto& member : *list) member->setCheckClientVersion(check);
  }
}

const char* ClientLoggerOperations::getQLXTmpDir() {
  const Lock lock(session_);
  if (!lock) return "";
  DeviceInterface* device = session_.deviceInterface();
  IImage* image = device != nullptr ? device->getDeviceImage() : nullptr;
  imageFolder_ = image != nullptr ? image->getSourcePath() : std::string();
  return imageFolder_.c_str();
}

const char* ClientLoggerOperations::getRequiredVersions() {
  const Lock lock(session_);
  if (!lock) return nullptr;
  DeviceInterface* device = session_.deviceInterface();
  if (device == nullptr) {
    recordNoLoggers();
    return nullptr;
  }
  const char* text = device->getRequiredVersions();
  if (text == nullptr) return nullptr;
  requiredVersions_ = text;
  return requiredVersions_.c_str();
}

void ClientLoggerOperations::setLogClassifier(const char* instanceName, const char* subName) {
  session_.setLogIdentity(instanceName != nullptr ? instanceName : "", subName != nullptr ? subName : "");
}

std::map<uint8_t, bool> ClientLoggerOperations::gatherEcuByteOrders() {
  std::map<uint8_t, bool> orders;
  const std::shared_ptr<Device> snapshot = session_.device();
  if (!snapshot || !snapshot->members) return orders;
  for (const auto& member : *snapshot->members) {
    const KRNXDeviceImage* image = member->getDeviceImage();
    if (image == nullptr) continue;
    // An earlier member's entry for a channel stays.
    orders.insert(image->getEcuByteOrders().begin(), image->getEcuByteOrders().end());
  }
  return orders;
}
