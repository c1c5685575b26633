// Online initialisation and copying of a member.
#include <cstdio>
#include <exception>
#include <map>
#include <memory>

#include "client/base/KRNXClientException.h"
#include "common/CommonFunc.h"
#include "common/HiddenSettings.h"
#include "common/FileSystem.h"
#include "common/IniFile.h"
#include "common/LibraryVersion.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "device/IMemberEvents.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXMember.h"
#include "platform/StructuredExceptionWrapper.h"

namespace {

constexpr const char* kQLXMemberInitOnline = "QLXMember::initOnline";
constexpr int32_t kQLXMemberInitOnlineExternalStorage = 29;
constexpr int32_t kQLXMemberInitOnlineRdbUnreadable = 31;
constexpr int32_t kQLXMemberInitOnlineException = 51;
constexpr int32_t kQLXMemberInitOnlineStructured = 101;
constexpr int32_t kQLXMemberInitOnlineClosingText = 11;
// From this firmware on the logger takes the text that comes with a new configuration.
constexpr const char* kQLXMemberInitOnlineReconfigText = "3.6.0.1";

// The value of a key of the unnamed section of a text file; the default when either is missing.
std::string qlxMemberInitOnlineIniValue(const std::string& file, const std::string& key, const std::string& def) {
  IniFile ini;
  if (!ini.loadFile(file, true)) return def;
  return ini.getString("", key, def);
}

bool qlxMemberInitOnlineHiddenBool(const std::string& key) {
  bool value = true;
  readHiddenSettings([&](const IniFile& settings) { value = settings.getBool("", key, true); });
  return value;
}

}  // namespace

bool QLXMember::initOnline(const std::string& baseFolder, bool full, int32_t position) {
  {
    const std::lock_guard<std::mutex> lock(interruptMutex_);
    interrupted_ = false;
  }
  rdbWrapper_.setInitInterrupted(false);
  logInfo(kQLXMemberInitOnline, "Init online at IP: " + loggerInfo_.toString());

  if (!ensureConnected()) {
    std::string ignored;
    const int32_t code = loggerCommunication_.getLastError(ignored);
    {
      const std::lock_guard<std::mutex> lock(lastErrorMutex_);
      lastErrorCode_ = (code == 5 || code == 6) ? code : kErrorNotConnected;
    }
    logError(kQLXMemberInitOnline, "Logger not connected");
    return false;
  }

  installStructuredExceptionTranslator();
  try {
    return initOnlineSteps(baseFolder, full, position);
  } catch (const StructuredExceptionWrapper& e) {
    logError(kQLXMemberInitOnline, "Unhandled Exception occurred - create mini dump");
    const std::string dump = writeMiniDump(e.getExceptionPointers());
    setLastError(kQLXMemberInitOnlineStructured, dump);
    logError(kQLXMemberInitOnline, dump);
  } catch (const KRNXClientException& e) {
    setLastError(e.getErrorCode(), e.what());
  } catch (const std::exception& e) {
    setLastError(kQLXMemberInitOnlineException, e.what());
  } catch (...) {
    logError(kQLXMemberInitOnline, "Unknown exception occurred! ");
    setLastError(kQLXMemberInitOnlineException, "");
  }
  return false;
}

bool QLXMember::initOnlineSteps(const std::string& baseFolder, bool full, int32_t position) {
  if (!tmpImageFolder_.empty()) directoryLocks_.releaseLock(tmpImageFolder_);
  std::string base = baseFolder;
  appendPathSeparator(base);
  // The new folder comes locked.
  if (!createTmpImageFolder(base)) return false;
  const std::string folder = tmpImageFolder_;

  if (!requestRequiredVersions()) {
    logError(kQLXMemberInitOnline, "getRequiredVersions() returned NULL");
    return false;
  }
  const std::string requiredFile = folder + "requiredVersions.txt";
  CommonFunc::writeTextFile(requiredVersionsText_, requiredFile, true);
  const std::string minimum = qlxMemberInitOnlineIniValue(requiredFile, "SWClientMin", libraryVersion());
  if (checkClientVersion_ && checkMinClientVersionSetting() && !isRequiredVersion(minimum)) return false;

  if (isInterrupted()) {
    setLastError(kErrorInterrupted, lastErrorTextCopy());
    logInfo(kQLXMemberInitOnline, "Interrupt flag received 1");
    return false;
  }

  std::string versionsText;
  if (!loggerCommunication_.downloadConfig(folder + "config.zip") || getVersions(versionsText).empty() ||
      !loggerCommunication_.downloadDefaultConfig(folder + "defaultConfig.zip")) {
    copyCommunicationError();
    logError(kQLXMemberInitOnline, "Request failed.");
    return false;
  }

  if (isInterrupted()) {
    setLastError(kErrorInterrupted, lastErrorTextCopy());
    logInfo(kQLXMemberInitOnline, "Interrupt flag received 2");
    return false;
  }

  const bool java = javaClientMode();
  if (java && !loggerCommunication_.downloadXsltsConfig(folder + "xsltsConfig.zip")) {
    copyCommunicationError();
    logError(kQLXMemberInitOnline, "Failed to download XSLT config");
    return false;
  }

  const std::string versionsFile = folder + "versions.txt";
  CommonFunc::writeTextFile(versionsText, versionsFile, false);
  const std::string firmware = qlxMemberInitOnlineIniValue(versionsFile, "System SW", "");

  if (full) {
    if (copyRdb_ && !isExternalStorageSupported(firmware)) {
      const std::string text = "Download from external storage not supported by FW " + firmware;
      logError(kQLXMemberInitOnline, text);
      setLastError(kQLXMemberInitOnlineExternalStorage, text);
      return false;
    }
    if (!closeTraceFiles()) {
      if (IMemberEvents* const events = getClientListener())
        events->onUserMessage(1, clientText(kQLXMemberInitOnlineClosingText));
    }
    if (!downloadSqliteDBs(false)) return false;
  }

  CommonFunc::unzipAll(folder + "config.zip", folder + "etc/");
  CommonFunc::unzipAll(folder + "defaultConfig.zip", folder + "etc/default/");
  std::remove((folder + "config.zip").c_str());
  std::remove((folder + "defaultConfig.zip").c_str());
  if (java) {
    bool aborted = false;
    CommonFunc::extractArchive(folder + "xsltsConfig.zip", folder + "etc/xslts/", aborted, 0);
    std::remove((folder + "xsltsConfig.zip").c_str());
  }
  logInfo(kQLXMemberInitOnline, "Created temporary online image: " + folder);

  logInfo(kQLXMemberInitOnline, "Initialise device image");
  if (deviceImage_ == nullptr) deviceImage_ = std::make_shared<KRNXDeviceImage>(this);
  deviceImage_->setTempBaseDir(getTempDirectory());
  deviceImage_->init(folder, position);
  logInfo(kQLXMemberInitOnline, "Initialise device image done");
  takeVersionsFromImage();

  if (isInterrupted()) {
    logInfo(kQLXMemberInitOnline, "Interrupt flag received 3");
    setLastError(kErrorInterrupted, lastErrorTextCopy());
    return false;
  }

  if (full) {
    const std::string rdbPath = folder + "rdb/rdb.sqlite";
    if (recoverCorruptFilesSetting() && !recoverCorruptFiles(firmware, rdbPath)) return false;
    const std::string dataFolder = evaluateCurrentDataDirectory();
    if (dataFolder.empty()) {
      const std::string text = "Evaluate current data directory on external memory failed.";
      logError(kQLXMemberInitOnline, text);
      setLastError(kQLXMemberInitOnlineExternalStorage, text);
      return false;
    }
    logInfo(kQLXMemberInitOnline, "Read RDB at: " + rdbPath);
    if (!rdbWrapper_.initialiseFromRdbFile(rdbPath, true, dataFolder,
                                           static_cast<int32_t>(deviceImage_->getMainboardNumber()))) {
      logError(kQLXMemberInitOnline, "Init RdbWrapper failed.");
      setLastError(kQLXMemberInitOnlineRdbUnreadable, rdbPath);
      return false;
    }
    // The reader stops early when interrupted and still answers true: its tables are partial.
    if (rdbWrapper_.isInitInterrupted() || isInterrupted()) return failInterruptedRdbRead(kQLXMemberInitOnline);
  }

  initState_ = 1;
  logInfo(kQLXMemberInitOnline, "Init online done");
  return true;
}

bool QLXMember::failInterruptedRdbRead(const char* method) {
  logInfo(method, "Interrupt flag received while reading the RDB");
  rdbWrapper_.setTables({}, {}, {});
  setLastError(kErrorInterrupted, lastErrorTextCopy());
  return false;
}

std::string QLXMember::lastErrorTextCopy() {
  const std::lock_guard<std::mutex> lock(lastErrorMutex_);
  return lastErrorText_;
}

bool QLXMember::javaClientMode() {
  IMemberEvents* const events = getClientListener();
  return events != nullptr && events->javaClientMode();
}

bool QLXMember::isRequiredVersion(const std::string& minimumVersion) {
  const int32_t parts = javaClientMode() ? -1 : 2;
  if (CommonFunc::compareVersions(minimumVersion, libraryVersion(), parts) != 1) return true;
  setLastError(kErrorVersionTooOld,
               "Minimum Version: " + minimumVersion + ". Current Version: " + std::string(libraryVersion()));
  logError("QLXMember::isRequiredVersion", std::string("Incompatible lib version ") + libraryVersion());
  logError("QLXMember::isRequiredVersion", "Required version " + minimumVersion);
  return false;
}

void QLXMember::setCheckClientVersion(bool enabled) { checkClientVersion_ = enabled; }

bool QLXMember::checkMinClientVersionSetting() { return qlxMemberInitOnlineHiddenBool("checkMinClientVersion"); }

bool QLXMember::recoverCorruptFilesSetting() { return qlxMemberInitOnlineHiddenBool("recoverCorruptFiles"); }

bool QLXMember::isExternalStorageSupported(const std::string& firmwareVersion) {
  if (CommonFunc::compareVersions(firmwareVersion, "3.4.1.21") == 2) return false;
  if (CommonFunc::compareVersions(firmwareVersion, "3.5.0.10") == 0) return false;
  if (CommonFunc::compareVersions(firmwareVersion, "4.0", 2) == 0) return false;
  if (CommonFunc::compareVersions(firmwareVersion, "4.1.0.0") == 1 &&
      CommonFunc::compareVersions(firmwareVersion, "4.1.0.232") == 2) {
    return false;
  }
  return true;
}

void QLXMember::takeVersionsFromImage() {
  if (deviceImage_ == nullptr) return;
  const std::lock_guard<std::mutex> lock(versionsMutex_);
  versions_.firmwareVersion = deviceImage_->getSystemSoftwareVersion();
  versions_.loggerName = deviceImage_->getLoggerName();
  versions_.deviceSerialNumber = deviceImage_->getDeviceSerialNumber();
  versions_.versionsText = deviceImage_->getVersionsText();
  versions_.deviceType = deviceImage_->getDeviceType();
  versions_.mainboardNumber = deviceImage_->getMainboardNumber();
}

bool QLXMember::initFromInstance(QLXMember& source) {
  directoryLocks_.assign(source.directoryLocks_);
  deviceImage_ = source.deviceImage_;
  tmpImageFolder_ = source.tmpImageFolder_;
  {
    const std::lock_guard<std::mutex> lock(tempDirectoryMutex_);
    tempDirectory_ = source.getTempDirectory();
  }
  setDeviceInfos(source.getDeviceInfos());
  loggerInfo_ = source.loggerInfo_;
  rdbWrapper_.setTables(source.rdbWrapper_.getTraceBlockTbl(), source.rdbWrapper_.getEventTbl(),
                        source.rdbWrapper_.getTraceSummaryTbl());
  rdbWrapper_.setInitInterrupted(false);
  {
    const std::lock_guard<std::mutex> lock(interruptMutex_);
    interrupted_ = false;
  }
  initState_ = source.initState_;
  // The FTP data follow from the connection data just copied (address, port, the account setting).
  loggerCommunication_.setConnection(FtpConnectionSettings(loggerInfo_));
  {
    std::map<int32_t, RequestState::SimpleQLXCluster> ports;
    bool master = false;
    {
      const std::lock_guard<std::mutex> lock(source.wlanMutex_);
      ports = source.forwardedPorts_;
      master = source.wlanMaster_;
    }
    const std::lock_guard<std::mutex> lock(wlanMutex_);
    forwardedPorts_ = std::move(ports);
    wlanMaster_ = master;
  }
  events_ = source.getClientListener();
  offlineOnly_ = source.offlineOnly_.load();
  if (source.loggerCommunication_.isConnected() && !isOfflineOnly()) {
    // A name of its own, as every link: a late answer owed to a closed link's name must not
    // reach this one.
    loggerCommunication_.connectQDPBus(loggerInfo_, loggerCommunication_.buildClientName());
    busConnectedByCopy_ = true;
  }
  return true;
}

bool QLXMember::reconfigLogger(const std::string& argument) {
  const MutexLocker lock(operationMutex_);
  if (pendingUploadPath_.empty()) return false;
  const std::string firmware = deviceImage_ != nullptr ? deviceImage_->getSystemSoftwareVersion() : std::string();
  const std::string text =
      CommonFunc::compareVersions(firmware, kQLXMemberInitOnlineReconfigText) == 2 ? std::string() : argument;
  const bool ok = loggerCommunication_.reconfigLogger(pendingUploadPath_.c_str(), text);
  if (!ok) copyCommunicationError();
  pendingUploadPath_.clear();
  if (!ok) return false;
  sendRemoteControlText("New configuration!");
  const std::string name = getLoggerName();
  const std::lock_guard<std::mutex> versionsLock(versionsMutex_);
  versions_.loggerName = name;
  return true;
}
