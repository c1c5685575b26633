// The member's logger operations: time, events, deletion, configuration, script packages.
//
// Each one runs the same frame: the member's lock, the rights guard where the operation changes
// the logger (only while the logger's password protection is active), the texts on the
// logger's control unit, the connection step, the call, and the member's last error.
#include "device/QLXMember.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "common/LoggerFolders.h"
#include "common/CommonFunc.h"
#include "common/FolderRemovalGuard.h"
#include "device/IMemberEvents.h"
#include "platform/Clock.h"

namespace {

// The logger's own data folder, where its reference database names the trace files.
constexpr const char* kQLXMemberOpsLoggerDataFolder = LoggerFolders::kData;
// The control unit shows two lines of 20 characters.
constexpr size_t kQLXMemberOpsLineWidth = 20;
// Trace files closed by the logger need this long before the logger takes further requests.
constexpr std::chrono::milliseconds kQLXMemberOpsCloseTraceFilesPause{2000};
// A logger of this type above this firmware (first two components) no longer takes the
// start and stop of logging from a client.
constexpr int32_t kQLXMemberOpsDeviceVeded = 7;
constexpr const char* kQLXMemberOpsLastLoggingVersion = "4.1";
// Client error "path missing": a local path that names no file to upload.
constexpr int32_t kQLXMemberOpsErrorPathMissing = 21;

// One text for the control unit's two lines: the first padded with blanks to a full line.
std::string qlxMemberOpsTwoLines(const std::string& first, const std::string& second) {
  std::string text = first;
  if (text.size() < kQLXMemberOpsLineWidth) text.append(kQLXMemberOpsLineWidth - text.size(), ' ');
  return text + second;
}

// The path on the logger where an upload places a local file: "/tmp/" and the file's own name
// (the local path may use either separator). Empty when the path names no file.
std::string qlxMemberOpsRemoteTmpPath(const std::string& localPath) {
  const size_t cut = localPath.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? localPath : localPath.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return {};
  return "/tmp/" + name;
}

// The id bounds of what a time span holds: the smallest and largest id among the trace blocks
// and events found for it, whatever order the database gave them in. Nothing when neither holds
// an entry.
std::optional<DataSpan> qlxMemberOpsIdSpan(const RdbTraceBlockTbl& blocks, const RdbEventTbl& events) {
  std::optional<DataSpan> span;
  const auto widen = [&span](uint64_t id) {
    if (!span) {
      span = DataSpan{DataSpan::kIdRange, id, id, 0};
      return;
    }
    span->start = std::min(span->start, id);
    span->end = std::max(span->end, id);
  };
  for (const RdbTraceBlock& block : blocks) widen(block.DataBaseEntryId);
  for (const RdbEvent& event : events) widen(event.DataBaseEntryId);
  return span;
}


}  // namespace

// ---- time and events ----------------------------------------------------------------------------

bool QLXMember::setTime(int64_t time) {
  static constexpr const char* kMethod = "QLXMember::setTime";
  const MutexLocker lock(operationMutex_);
  if (isOfflineOnly()) {
    setLastError(kErrorNotConnected, "");
    return false;
  }
  logInfo(kMethod, "set time");
  // Only the bus is needed: the time goes without any file transfer. It is connected before the
  // first text, which would otherwise be lost on a member that was not connected.
  // A name of its own, as every link: a late answer owed to a closed link's name must not reach
  // this one.
  if (!loggerCommunication_.isQDPBusConnected() &&
      !loggerCommunication_.connectQDPBus(loggerInfo_, loggerCommunication_.buildClientName())) {
    setLastError(kErrorNotConnected, "");
    return false;
  }
  sendRemoteControlText("Setting time...");
  if (loggerCommunication_.setTime(time)) {
    sendRemoteControlText("Set time!");
    return true;
  }
  sendRemoteControlText("Failed to set time!");
  copyCommunicationError();
  return false;
}

uint64_t QLXMember::getCurrentLoggerTime() {
  const MutexLocker lock(operationMutex_);
  if (!ensureConnected()) return 0;
  uint64_t time = 0;
  if (!loggerCommunication_.getTime(time)) {
    copyCommunicationError();
    return 0;
  }
  return time;
}

bool QLXMember::setMarker() {
  const MutexLocker lock(operationMutex_);
  logInfo("QLXMember::setMarker", "");
  if (!ensureConnected()) return false;
  if (loggerCommunication_.setEvent(3, "")) return true;
  copyCommunicationError();
  return false;
}

bool QLXMember::resetMarkerCounter() {
  logInfo("QLXMember::resetMarkerCounter", "");
  if (!ensureConnected()) return false;
  if (loggerCommunication_.setEvent(4, "")) return true;
  copyCommunicationError();
  return false;
}

bool QLXMember::setInfoEvent(const std::string& text) {
  const MutexLocker lock(operationMutex_);
  logInfo("QLXMember::setInfoEvent", "");
  if (!ensureConnected()) return false;
  if (loggerCommunication_.setEvent(5, text.c_str())) return true;
  copyCommunicationError();
  return false;
}

bool QLXMember::clearFaultMem(int32_t selector) {
  logInfo("QLXMember::clearFaultMem", "");
  if (!ensureConnected()) return false;
  return loggerCommunication_.clearFaultMem(static_cast<uint8_t>(selector));
}

// ---- trace files and deletion ---------------------------------------------------------------

bool QLXMember::closeTraceFiles() {
  if (!loggerCommunication_.closeTraceFiles()) {
    logError("QLXMember::closeTraceFiles", "Failed closing trace files");
    copyCommunicationError();
    return false;
  }
  platform::sleepFor(kQLXMemberOpsCloseTraceFilesPause);
  return true;
}

bool QLXMember::deleteAllData() {
  static constexpr const char* kMethod = "QLXMember::deleteAllData";
  const MutexLocker lock(operationMutex_);
  logInfo(kMethod, "");
  if (!ensureConnected()) return false;
  // Never delete while the logger still writes.
  if (!closeTraceFiles()) return false;
  if (loggerCommunication_.deleteAllData()) return true;
  logError(kMethod, "Failed deleting data");
  copyCommunicationError();
  return false;
}

bool QLXMember::deleteData(uint16_t count, const std::vector<DataSpan>& spans, bool filterData) {
  static constexpr const char* kMethod = "QLXMember::deleteData";
  const MutexLocker lock(operationMutex_);
  sendRemoteControlText(filterData ? "Delete filter data..." : "Delete data...");
  logInfo(kMethod, "");
  const std::string failureText = filterData ? qlxMemberOpsTwoLines("Filter data deletion", "canceled (error)")
                                             : qlxMemberOpsTwoLines("Data deletion", "canceled (error)");
  const auto fail = [&] {
    sendRemoteControlText(failureText);
    return false;
  };
  if (!ensureConnected()) return fail();
  if (!closeTraceFiles()) return fail();

  // A count beyond the list the caller gave is cut to the list.
  const size_t used = std::min<size_t>(count, spans.size());
  const bool anyTimeSpan = std::any_of(spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(used),
                                       [](const DataSpan& s) { return s.type == DataSpan::kTimeSpan; });
  std::vector<DataSpan> request;
  {
    // Time spans need the logger's own database to find the ids they cover; it is fetched into
    // a work folder of this member that goes again once the ids are known.
    std::optional<RdbWrapper> database;
    const std::string workFolder = getTempDirectory() + "QV2Rdb_" + loggerInfo_.ipAddress + "_" +
                                   std::to_string(loggerInfo_.tcpPort) + "_" + std::to_string(memberNumber_) + "/";
    FolderRemovalGuard removeWorkFolder(anyTimeSpan ? workFolder : std::string());
    if (anyTimeSpan) {
      const std::string rdbPath = workFolder + "rdb.sqlite";
      CommonFunc::createDirectories(workFolder);
      if (!loggerCommunication_.downloadRdb(rdbPath, false, false)) {
        copyCommunicationError();
        return fail();
      }
      database.emplace(this);
      if (!database->initialiseFromRdbFile(rdbPath, true, kQLXMemberOpsLoggerDataFolder,
                                           static_cast<int32_t>(getMainboardNumber()))) {
        setLastError(kErrorNotConnected, rdbPath);
        return fail();
      }
    }
    for (size_t i = 0; i < used; ++i) {
      const DataSpan& span = spans[i];
      if (span.type != DataSpan::kTimeSpan) {
        request.push_back(span);
        continue;
      }
      const std::optional<DataSpan> ids =
          qlxMemberOpsIdSpan(database->getTraceBlockTblForTimeSpan(span.start, span.end, nullptr),
                             database->getEventTblForTimeSpan(span.start, span.end));
      if (!ids) {
        // Nothing recorded in it: nothing to delete, and no made-up bounds go to the logger.
        logInfo(kMethod, "No data in time span " + std::to_string(span.start) + " - " + std::to_string(span.end) +
                             ": span dropped");
        continue;
      }
      request.push_back(*ids);
    }
  }
  for (const DataSpan& span : request) {
    logInfo(kMethod, "Delete span (RDB-IDs): StartID = " + std::to_string(span.start) +
                         " - EndID = " + std::to_string(span.end));
  }
  const bool ok =
      filterData ? loggerCommunication_.deleteFilterData(request) : loggerCommunication_.deleteData(request);
  if (ok) {
    sendRemoteControlText(filterData ? qlxMemberOpsTwoLines("Filter data deletion", "finished")
                                     : qlxMemberOpsTwoLines("Data deletion", "finished"));
    return true;
  }
  logError(kMethod, filterData ? "Failed deleting filter data" : "Failed deleting data");
  copyCommunicationError();
  return fail();
}

bool QLXMember::deleteDataWithRightCheck(uint16_t count, const std::vector<DataSpan>& spans, bool rightsDone) {
  if (!rightsDone && !isUserAuthentificated(PWD_RM_DATA)) return false;
  return deleteData(count, spans, false);
}

bool QLXMember::deleteFilterData(uint16_t count, const std::vector<DataSpan>& spans) {
  return deleteData(count, spans, true);
}

// ---- configuration --------------------------------------------------------------------------

bool QLXMember::setDefaultConfig() {
  static constexpr const char* kMethod = "QLXMember::setDefaultConfig";
  const MutexLocker lock(operationMutex_);
  if (!isUserAuthentificated(PWD_RECONFIG)) return false;
  sendRemoteControlText(qlxMemberOpsTwoLines("Set default", "configuration..."));
  logInfo(kMethod, "set default configuration...");
  if (!ensureConnected()) return false;
  if (loggerCommunication_.setDefaultConfig()) {
    sendRemoteControlText(qlxMemberOpsTwoLines("Device set to", "default configuration"));
    return true;
  }
  copyCommunicationError();
  sendRemoteControlText(qlxMemberOpsTwoLines("Failed to restore", "default configuration"));
  return false;
}

std::string QLXMember::tmpUploadPath(const std::string& localPath) {
  std::string remotePath = qlxMemberOpsRemoteTmpPath(localPath);
  if (remotePath.empty()) setLastError(kQLXMemberOpsErrorPathMissing, "no file name in " + localPath);
  return remotePath;
}

bool QLXMember::uploadTo(const std::string& localPath, const std::string& remotePath) {
  if (loggerCommunication_.uploadFile(localPath, remotePath)) return true;
  copyCommunicationError();
  return false;
}

bool QLXMember::uploadConfigFile(const std::string& localPath) {
  const MutexLocker lock(operationMutex_);
  const std::string remotePath = tmpUploadPath(localPath);
  if (remotePath.empty()) return false;
  if (PasswordHandler::isPasswordProtectionActive(PasswordHandler::passwordFiles(), getMainboardNumber())) {
    // A configuration that changes only the complex filter needs that right alone: exactly the
    // three XML files under etc, one of them the filter file.
    size_t xmlFiles = 0;
    bool complexFilter = false;
    for (const DirectoryEntry& entry : CommonFunc::getArchiveFileList(localPath)) {
      const std::string& name = entry.name;
      const bool xml = name.size() >= 4 && name.compare(name.size() - 4, 4, ".xml") == 0;
      if (name.find("etc") == std::string::npos || !xml) continue;
      ++xmlFiles;
      if (name.find("ComplexFilter.xml") != std::string::npos) complexFilter = true;
    }
    const PwdPrivilegesFuncId right = xmlFiles == 3 && complexFilter ? PWD_RECONFIG_COMPLEX_FILTER : PWD_RECONFIG;
    if (!checkUserRight(right)) return false;
  }
  if (!uploadTo(localPath, remotePath)) return false;
  pendingUploadPath_ = remotePath;
  return true;
}

// ---- logging, texts, versions --------------------------------------------------------------

bool QLXMember::isLoggingSwitchable() {
  return getDeviceType() != kQLXMemberOpsDeviceVeded ||
         CommonFunc::compareVersions(getFirmwareVersion(), kQLXMemberOpsLastLoggingVersion, 2) != 1;
}

bool QLXMember::startDataLogging() { return isLoggingSwitchable() && loggerCommunication_.startDataLogging(); }

bool QLXMember::stopDataLogging() { return isLoggingSwitchable() && loggerCommunication_.stopDataLogging(); }

bool QLXMember::broadcastRCText(const std::string& text) { return loggerCommunication_.broadcastRCText(text); }

void QLXMember::setProgressParticipation(bool participates) {
  if (IMemberEvents* const events = getClientListener())
    events->setProgressParticipation(getMainboardNumber(), participates);
}

std::string QLXMember::getQDTVersion() {
  if (getDeviceInfos().qdtVersion.empty() && isConnected()) {
    std::string version;
    if (loggerCommunication_.getQDTVersion(version)) {
      const std::lock_guard<std::mutex> lock(versionsMutex_);
      versions_.qdtVersion = version;
    } else {
      copyCommunicationError();
    }
  }
  return getDeviceInfos().qdtVersion;
}

bool QLXMember::getForwardedPortForOnlineMonitor(uint32_t key, RequestState::SimpleQLXCluster& out) {
  const std::lock_guard<std::mutex> lock(wlanMutex_);
  const auto it = forwardedPorts_.find(static_cast<int32_t>(key));
  if (it == forwardedPorts_.end()) return false;
  out = it->second;
  return true;
}

// ---- script packages and Wine ----------------------------------------------------------------

bool QLXMember::uploadQRZPackage(const std::string& localPath) {
  const MutexLocker lock(operationMutex_);
  const std::string remotePath = tmpUploadPath(localPath);
  if (remotePath.empty()) return false;
  if (!uploadTo(localPath, remotePath)) return false;
  pendingUploadPath_ = remotePath;
  return true;
}

bool QLXMember::compileQRZPackage() {
  const MutexLocker lock(operationMutex_);
  if (pendingUploadPath_.empty()) return false;
  qrzCompileOutput_.clear();
  qrzPackagePath_.clear();
  if (!loggerCommunication_.compileQRZPackage(pendingUploadPath_, qrzCompileOutput_, qrzPackagePath_)) {
    copyCommunicationError();
    pendingUploadPath_.clear();
    return false;
  }
  if (!qrzPackagePath_.empty()) {
    const std::string localPath = CommonFunc::getUniqueFileName(getTempDirectory(), "qrz", "zip");
    // The failed download keeps the upload and the package's path on the logger, so the
    // caller can fetch it again.
    if (!loggerCommunication_.downloadFile(qrzPackagePath_, localPath, 0)) {
      copyCommunicationError();
      return false;
    }
    qrzPackagePath_ = localPath;
  }
  pendingUploadPath_.clear();
  return true;
}

std::string QLXMember::getQRZPackage() { return qrzPackagePath_; }

bool QLXMember::getQRZRunLog() {
  const MutexLocker lock(packageMutex_);
  qrzCompileOutput_.clear();
  if (loggerCommunication_.getQRZRunLog(qrzCompileOutput_)) return true;
  copyCommunicationError();
  return false;
}

bool QLXMember::startStopQRZPackage(bool start) {
  const MutexLocker lock(packageMutex_);
  if (start ? loggerCommunication_.startQRZPackage() : loggerCommunication_.stopQRZPackage()) return true;
  copyCommunicationError();
  return false;
}

bool QLXMember::cpyDLLsToWine(int32_t selector, const std::string& text) {
  const MutexLocker lock(packageMutex_);
  if (!isUserAuthentificated(PWD_UPLOAD_WINE_DLLS)) return false;
  if (loggerCommunication_.cpyDLLsToWine(static_cast<uint8_t>(selector), text)) return true;
  copyCommunicationError();
  return false;
}

// ---- WLAN EAP certificate files --------------------------------------------------------------

bool QLXMember::getEAPFileList(std::vector<std::string>& files) {
  const MutexLocker lock(operationMutex_);
  std::string text;
  if (!loggerCommunication_.getWLANEAPFiles(text)) return false;
  // One name per line.
  files.clear();
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(begin, end - begin);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) files.push_back(std::move(name));
    begin = end + 1;
  }
  return true;
}

bool QLXMember::uploadEAPFile(const std::string& localPath) {
  const MutexLocker lock(operationMutex_);
  if (!isUserAuthentificated(PWD_RECONFIG)) return false;
  const std::string remotePath = tmpUploadPath(localPath);
  if (remotePath.empty()) return false;
  if (!uploadTo(localPath, remotePath)) return false;
  return loggerCommunication_.setWLANEAPFile(remotePath);
}

bool QLXMember::deleteEAPFile(const std::string& name) {
  const MutexLocker lock(operationMutex_);
  if (!isUserAuthentificated(PWD_RECONFIG)) return false;
  return loggerCommunication_.removeWLANEAPFile(name);
}
