// The client's file transfers, archives, key libraries and seed-and-key requests, and its
// questions about the device: versions, firmware, names and paths of the image, the reference
// database's lists, time zone, diagnosis signals, status; and the switch of data logging.
#include "client/ClientLoggerQueries.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "client/base/ClientErrorTexts.h"
#include "common/IniFile.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "device/base/PasswordHandler.h"
#include "rdb/RdbWrapper.h"

namespace {

constexpr int32_t kClientQueriesInvalidParameter = 47;
constexpr int32_t kClientQueriesNotAvailable = 94;
// The logger's request carries the selector in one byte: what fits a byte, read signed or not.
constexpr int32_t kClientQueriesByteMin = -128;
constexpr int32_t kClientQueriesByteMax = 255;

// The number that leads the text (0 without a digit, or beyond 32 bits).
uint32_t clientQueriesLeadingNumber(const char* text) {
  uint64_t value = 0;
  for (const char* c = text; c != nullptr && *c >= '0' && *c <= '9'; ++c) {
    value = value * 10 + static_cast<uint64_t>(*c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return 0;
  }
  return static_cast<uint32_t>(value);
}

// An integer item of the loggers' version texts ("key=value" items separated by ";", one line
// per member), read as the INI reader reads it; 0 when it is missing.
int32_t clientQueriesVersionInt(const std::string& versions, const std::string& key) {
  std::string lines = versions;
  std::replace(lines.begin(), lines.end(), ';', '\n');
  IniFile ini;
  ini.loadFromString(lines, true);
  return ini.getInt("", key, 0);
}

// Overwrites a secret before its memory is given back.
void clientQueriesWipe(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}

}  // namespace

ClientLoggerQueries::ClientLoggerQueries(ClientSession& session) : session_(session) {}

ClientLoggerQueries::~ClientLoggerQueries() { clientQueriesWipe(key_); }

QLXMember* ClientLoggerQueries::transferMember(uint32_t mainboardNumber) {
  DeviceInterface* device = session_.deviceInterface();
  return device != nullptr ? device->getMember(mainboardNumber) : nullptr;
}

// ---- single files --------------------------------------------------------------------------

int32_t ClientLoggerQueries::downloadFile(const char* remotePath, const char* localPath, uint32_t mainboardNumber) {
  const Lock lock(session_);
  if (!lock) return 0;
  if (remotePath == nullptr || localPath == nullptr) {
    session_.setLastError(kClientQueriesInvalidParameter, "No path given");
    return 0;
  }
  QLXMember* member = transferMember(mainboardNumber);
  if (member == nullptr) return 0;
  // The transfer writes a temporary name and renames it when complete.
  return member->getLoggerCommunication().downloadFile(remotePath, localPath, std::numeric_limits<uint32_t>::max())
             ? 1
             : 0;
}

int32_t ClientLoggerQueries::uploadFile(const char* localPath, const char* remotePath, uint32_t mainboardNumber) {
  const Lock lock(session_);
  if (!lock) return 0;
  if (remotePath == nullptr || localPath == nullptr) {
    session_.setLastError(kClientQueriesInvalidParameter, "No path given");
    return 0;
  }
  QLXMember* member = transferMember(mainboardNumber);
  if (member == nullptr) return 0;
  return member->getLoggerCommunication().uploadFile(localPath, remotePath) ? 1 : 0;
}

int32_t ClientLoggerQueries::fileExists(const char* remotePath, uint32_t mainboardNumber) {
  const Lock lock(session_);
  if (!lock) return -1;
  if (remotePath == nullptr) {
    session_.setLastError(kClientQueriesInvalidParameter, "No path given");
    return -1;
  }
  QLXMember* member = transferMember(mainboardNumber);
  if (member == nullptr) return -1;
  bool exists = false;
  if (!member->getLoggerCommunication().fileExists(remotePath, exists)) return -1;
  return exists ? 1 : 0;
}

// ---- key libraries, seed and key, password files ----------------------------------------------

int32_t ClientLoggerQueries::cpyDLLsToWine(int32_t selector, const char* text, int32_t mainboardNumber) {
  std::optional<Lock> lock(std::in_place, session_);
  if (!*lock) return 0;
  if (selector < kClientQueriesByteMin || selector > kClientQueriesByteMax || text == nullptr) {
    session_.setLastError(kClientQueriesInvalidParameter, text == nullptr ? "No text given"
                                                                  : "Selector " + std::to_string(selector) +
                                                                        " does not fit the request's one byte");
    return 0;
  }
  QLXMemberList* list = session_.members();
  QLXMember* member = list != nullptr ? list->findByMainboardNumber(mainboardNumber) : nullptr;
  if (member == nullptr) return 0;
  // A login the right still needs is asked for outside the client lock.
  const PasswordHandler::Table passwords = QLXMember::getPasswordFiles();
  if (PasswordHandler::isPasswordProtectionActive(passwords, member->getMainboardNumber()) &&
      member->isPrivilegeMissing(PWD_UPLOAD_WINE_DLLS) &&
      !session_.checkUserRightOutsideLock(lock, *member, PWD_UPLOAD_WINE_DLLS)) {
    return 0;
  }
  if (member->cpyDLLsToWine(selector, text)) return 1;
  session_.takeLastErrorFromMember(*member);
  return 0;
}

const char* ClientLoggerQueries::getWineDLLList(int32_t mainboardNumber) {
  const Lock lock(session_);
  if (!lock) return nullptr;
  QLXMemberList* list = session_.members();
  QLXMember* member = list != nullptr ? list->findByMainboardNumber(mainboardNumber) : nullptr;
  if (member == nullptr) return nullptr;
  std::string text;
  if (!member->getLoggerCommunication().getWineDLLList(text)) return nullptr;
  wineDllList_ = std::move(text);
  return wineDllList_.c_str();
}

const char* ClientLoggerQueries::getKeyForSeed(const char* name, uint8_t identifier, uint8_t privilege,
                                               const char* seed, int32_t mainboardNumber) {
  const Lock lock(session_);
  if (!lock) return nullptr;
  if (name == nullptr || seed == nullptr) {
    session_.setLastError(kClientQueriesInvalidParameter, "No name or seed given");
    return nullptr;
  }
  QLXMemberList* list = session_.members();
  QLXMember* member = list != nullptr ? list->findByMainboardNumber(mainboardNumber) : nullptr;
  if (member == nullptr) return nullptr;
  std::string key;
  uint8_t errorType = seedKeyErrorType_.load();
  const bool ok = member->getLoggerCommunication().getKeyForSeed(name, identifier, privilege, seed, key, errorType);
  seedKeyErrorType_.store(errorType);
  if (!ok) return nullptr;
  clientQueriesWipe(key_);
  key_ = std::move(key);
  return key_.c_str();
}

uint8_t ClientLoggerQueries::getSeedKeyErrorType() { return seedKeyErrorType_.load(); }

int32_t ClientLoggerQueries::setPwdFile(const char* localPath, int32_t mainboardNumber) {
  std::optional<Lock> lock(std::in_place, session_);
  if (!*lock) return 0;
  session_.logInfo("KRNXClient::setPwdFile", "set Password file");
  if (localPath == nullptr) {
    session_.setLastError(kClientQueriesInvalidParameter, "No password file given");
    return 0;
  }
  if (!session_.checkConnection()) return 0;
  QLXMember* member = session_.members()->findByMainboardNumber(mainboardNumber);
  if (member == nullptr) return 0;
  // The member always checks the right to change passwords; a login it still needs is asked
  // for outside the client lock.
  if (member->isPrivilegeMissing(PWD_RECONFIG_PW) &&
      !session_.checkUserRightOutsideLock(lock, *member, PWD_RECONFIG_PW)) {
    return 0;
  }
  if (member->setPwdFile(localPath)) return 1;
  session_.takeLastErrorFromMember(*member);
  return 0;
}

// ---- the reference database ---------------------------------------------------------------------

const IRdbEventList* ClientLoggerQueries::getEventList() {
  const std::shared_ptr<Device> snapshot = session_.device();
  RdbWrapper* rdb = snapshot && snapshot->device ? snapshot->device->getRdbWrapper() : nullptr;
  std::shared_ptr<const IRdbEventList> list = rdb != nullptr ? rdb->getEventTblRef() : nullptr;
  const std::lock_guard<std::mutex> keep(listsMutex_);
  eventList_ = std::move(list);
  return eventList_.get();
}

std::shared_ptr<const IRdbEventList> ClientLoggerQueries::handedOutEventList() {
  const std::lock_guard<std::mutex> keep(listsMutex_);
  return eventList_;
}

const IRdbTraceBlockList* ClientLoggerQueries::getTraceBlockList() {
  const std::shared_ptr<Device> snapshot = session_.device();
  RdbWrapper* rdb = snapshot && snapshot->device ? snapshot->device->getRdbWrapper() : nullptr;
  std::shared_ptr<const IRdbTraceBlockList> list = rdb != nullptr ? rdb->getTraceBlockTblRef() : nullptr;
  const std::lock_guard<std::mutex> keep(listsMutex_);
  traceBlockList_ = std::move(list);
  return traceBlockList_.get();
}

int32_t ClientLoggerQueries::synchronizeRdb() {
  const Lock lock(session_);
  if (!lock) return 0;
  switch (session_.initState()) {
    case 0:
      session_.setLastError(ClientSession::kErrorInvalidCall,
                            ClientErrorTexts::getClientMessageIndex(ClientSession::kErrorInvalidCall));
      return 0;
    case 2:
      return 1;
    default:
      break;
  }
  DeviceInterface* device = session_.deviceInterface();
  return device != nullptr && device->synchronizeRdb(true) ? 1 : 0;
}

// ---- the device image ---------------------------------------------------------------------------

template <class Read>
const char* ClientLoggerQueries::imageText(std::string& buffer, Read read) {
  const Lock lock(session_);
  // The text handed out before stays as it was.
  if (!lock) return "";
  DeviceInterface* device = session_.deviceInterface();
  IImage* image = device != nullptr ? device->getDeviceImage() : nullptr;
  buffer = image != nullptr ? read(*image) : std::string();
  return buffer.c_str();
}

const char* ClientLoggerQueries::getReferenceDataBasePath() {
  return imageText(referenceDataBasePath_, [](IImage& image) { return image.getRdbFile(); });
}

const char* ClientLoggerQueries::getConfigPath() {
  return imageText(configPath_, [](IImage& image) { return image.getEtcDir(); });
}

const char* ClientLoggerQueries::getQLXName() {
  return imageText(deviceName_, [](IImage& image) { return image.getLoggerName(); });
}

const char* ClientLoggerQueries::getDeviceName() {
  const Lock lock(session_);
  if (!lock) return "";
  std::string names;
  if (QLXMemberList* list = session_.members()) {
    for (const auto& member : *list) {
      const KRNXDeviceImage* image = member->getDeviceImage();
      names += ";" + (image != nullptr ? image->getLoggerName() : std::string());
    }
  }
  deviceName_ = names.empty() ? names : names.substr(1);
  return deviceName_.c_str();
}

const char* ClientLoggerQueries::getFWVersion() {
  std::string firmware;
  if (session_.initState() != 0) {
    const std::shared_ptr<Device> snapshot = session_.device();
    IImage* image = snapshot && snapshot->device ? snapshot->device->getDeviceImage() : nullptr;
    if (image != nullptr) firmware = image->getSystemSoftwareVersion();
  } else {
    // The loggers are asked without the client lock.
    std::string lines = session_.versionsText();
    std::replace(lines.begin(), lines.end(), ';', '\n');
    IniFile ini;
    ini.loadFromString(lines, true);
    firmware = ini.getString("", "System SW", "");
  }
  const std::lock_guard<std::mutex> buffer(firmwareMutex_);
  firmware_ = std::move(firmware);
  return firmware_.c_str();
}

int32_t ClientLoggerQueries::getExtHWVariant() {
  // The loggers are asked without the client lock: readers must not wait for a logger.
  const std::string versions = session_.versionsText();
  const Lock lock(session_);
  if (!lock) return 0;
  return clientQueriesVersionInt(versions, "ext HWVariant");
}

int32_t ClientLoggerQueries::getConfigPaths(MemberValueRecord* records, uint32_t count) {
  const Lock lock(session_);
  if (!lock) return 0;
  if (records == nullptr && count > 0) {
    session_.setLastError(kClientQueriesInvalidParameter, "No records given");
    return 0;
  }
  static const std::string kNoImage;
  for (uint32_t i = 0; i < count; ++i) {
    QLXMember* member = transferMember(clientQueriesLeadingNumber(records[i].mainboardNumber));
    if (member == nullptr) return 0;
    const KRNXDeviceImage* image = member->getDeviceImage();
    // The text belongs to the member's image.
    records[i].value = (image != nullptr ? image->getEtcDir() : kNoImage).c_str();
  }
  return 1;
}

// ---- versions ------------------------------------------------------------------------------------

int32_t ClientLoggerQueries::getVersions(MemberValueRecord* records) {
  const Lock lock(session_);
  if (!lock) return 0;
  versions_.clear();
  QLXMemberList* list = session_.members();
  if (list == nullptr || list->empty()) return 1;
  if (records == nullptr) {
    session_.setLastError(kClientQueriesInvalidParameter, "No records given");
    return 0;
  }
  MemberValueRecord* record = records;
  for (const auto& member : *list) {
    std::string text;
    member->getVersions(text);
    // A number met twice keeps its first text.
    const auto entry = versions_.emplace(std::to_string(member->getMainboardNumber()), std::move(text)).first;
    record->mainboardNumber = entry->first.c_str();
    record->value = entry->second.c_str();
    ++record;
  }
  return 1;
}

const char* ClientLoggerQueries::getVersionString() {
  const Lock lock(session_);
  if (!lock) return "";
  versions_.clear();
  return versions_.emplace("old", session_.versionsText()).first->second.c_str();
}

const char* ClientLoggerQueries::getQDTVersion() {
  const Lock lock(session_);
  if (!lock) return "";
  qdtVersion_.clear();
  QLXMemberList* list = session_.members();
  if (list == nullptr || list->empty()) {
    session_.setLastError(ClientSession::kErrorInvalidCall, "No logger given");
    return qdtVersion_.c_str();
  }
  for (const auto& member : *list) {
    qdtVersion_ = member->getQDTVersion();
    if (qdtVersion_.empty()) continue;
    // Answered: the refusals of the members asked before are no failure of the call.
    std::string ignored;
    for (const auto& asked : *list) {
      if (asked == member) break;
      asked->takeLastError(ignored);
    }
    return qdtVersion_.c_str();
  }
  // No logger told its version: the first one's reason is the answer.
  QLXMember& first = *list->first();
  if (!first.isConnected()) {
    session_.setLastError(ClientSession::kErrorNotConnected, std::string());
  } else if (session_.takeLastErrorFromMember(first) == 0) {
    session_.setLastError(ClientErrorTexts::CE_REQUEST_FAILED, "getQDTVersion: " + first.getLoggerName() +
                                                                    " told no version of its trace format");
  }
  return qdtVersion_.c_str();
}

IFalseMeasureSignalList* ClientLoggerQueries::getFalseMeasureSignals() { return &session_.falseMeasureSignals(); }

// ---- data logging, status, log texts ---------------------------------------------------------------

bool ClientLoggerQueries::stopDataLogging() {
  const Lock lock(session_);
  if (!lock) return false;
  DeviceInterface* device = session_.deviceInterface();
  return device != nullptr && device->stopDataLogging();
}

bool ClientLoggerQueries::startDataLogging() {
  const Lock lock(session_);
  if (!lock) return false;
  DeviceInterface* device = session_.deviceInterface();
  return device != nullptr && device->startDataLogging();
}

int32_t ClientLoggerQueries::getLoggerStatus() {
  const Lock lock(session_);
  if (!lock) return -1;
  DeviceInterface* device = session_.requireDeviceInterface();
  if (device == nullptr) return -1;
  try {
    const uint32_t status = device->getLoggerStatus();
    return status == std::numeric_limits<uint32_t>::max() ? -1 : static_cast<int32_t>(status);
  } catch (const std::logic_error& e) {
    // A cluster has no status of its own.
    session_.setLastError(kClientQueriesNotAvailable, e.what());
    return -1;
  }
}

int32_t ClientLoggerQueries::writeLogText(const char* text) {
  const Lock lock(session_);
  if (!lock) return 0;
  if (text == nullptr) {
    session_.setLastError(kClientQueriesInvalidParameter, "No text given");
    return 0;
  }
  QLXMemberList* list = session_.members();
  if (list == nullptr || list->empty()) return 0;
  // Every logger gets the text, also after one failed.
  int32_t result = 1;
  for (const auto& member : *list) {
    if (!member->getLoggerCommunication().writeLogText(text)) result = 0;
  }
  return result;
}

// ---- diagnosis signals -------------------------------------------------------------------------------

template <class Query>
const char* ClientLoggerQueries::diagnosis(std::string& buffer, Query query) {
  const std::shared_ptr<Device> snapshot = session_.device();
  if (!snapshot || !snapshot->device) {
    session_.setLastError(ClientSession::kErrorInvalidCall, "No logger given");
    return nullptr;
  }
  // Not the client lock: the diagnosis is polled while long operations run.
  const std::lock_guard<std::mutex> serial(diagnosisMutex_);
  const char* answer = query(*snapshot->device);
  if (answer == nullptr) return nullptr;
  buffer = answer;
  return buffer.c_str();
}

const char* ClientLoggerQueries::getDiagSignal(const char* signalName) {
  if (signalName == nullptr) {
    session_.setLastError(kClientQueriesInvalidParameter, "No signal name given");
    return nullptr;
  }
  const std::string name = signalName;
  return diagnosis(diagSignal_, [&name](DeviceInterface& device) { return device.getDiagSignal(name); });
}

const char* ClientLoggerQueries::getAllDiagSignals() {
  return diagnosis(allDiagSignals_, [](DeviceInterface& device) { return device.getAllDiagSignals(); });
}

// ---- time zone ------------------------------------------------------------------------------------------

const char* ClientLoggerQueries::readCurrentTimeZone() {
  const Lock lock(session_);
  if (!lock) return "";
  DeviceInterface* device = session_.requireDeviceInterface();
  readTimeZone_ = device != nullptr ? device->readCurrentTimeZone() : "";
  // The read names its failure (the zone known before stays the answer).
  std::string ignored;
  if (device != nullptr && device->getLastError(ignored) != 0) session_.takeLastErrorFromDevice(*device);
  const std::lock_guard<std::mutex> known(timeZoneMutex_);
  knownTimeZone_ = readTimeZone_;
  return readTimeZone_.c_str();
}

const char* ClientLoggerQueries::getCurrentLoggerTimeZone() {
  // Without waiting: while another operation holds the client lock (and may be storing a new
  // zone) the zone the client saw last is the answer.
  const Lock lock(session_, Lock::Mode::Try);
  std::unique_lock<std::mutex> known(timeZoneMutex_);
  if (lock) {
    DeviceInterface* device = session_.requireDeviceInterface();
    knownTimeZone_ = device != nullptr ? device->getCurrentTimeZone() : "";
    if (device != nullptr && knownTimeZone_.empty()) {
      // Not known yet (the read at the connection failed): read now, so that the answer is
      // the logger's zone or the reason there is none.
      known.unlock();
      std::string ignored;
      const std::string zone = device->readCurrentTimeZone();
      if (device->getLastError(ignored) != 0) session_.takeLastErrorFromDevice(*device);
      known.lock();
      knownTimeZone_ = zone;
    }
  }
  storedTimeZone_ = knownTimeZone_;
  return storedTimeZone_.c_str();
}

// ---- results of other operations ----------------------------------------------------------------------

const char* ClientLoggerQueries::getLastDownloadedOfflinePath() {
  // The downloads write the path under the client lock: while one runs, the path as it was
  // before is the answer.
  const Lock lock(session_, Lock::Mode::Try);
  const std::lock_guard<std::mutex> buffer(offlinePathMutex_);
  if (lock) offlinePath_ = session_.lastDownloadedOfflinePath();
  return offlinePath_.c_str();
}

const ccp_xcp::XCPEventChannelList* ClientLoggerQueries::getXCPEventChannelsFromLogger() {
  return &session_.xcpEventChannels();
}

uint64_t ClientLoggerQueries::getLiveDownloadMaxBlockId() { return session_.liveDownloadMaxBlockId().load(); }

uint64_t ClientLoggerQueries::getLiveDownloadMaxBlockEndTime() {
  return session_.liveDownloadMaxBlockEndTime().load();
}
