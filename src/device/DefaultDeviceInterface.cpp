#include "device/DefaultDeviceInterface.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <vector>

#include "common/CommonFunc.h"
#include "common/LibraryVersion.h"
#include "common/TimeStampTexts.h"
#include "config/ConfigXMLParser.h"
#include "device/IImage.h"
#include "device/KRNXDeviceImage.h"
#include "device/base/PasswordHandler.h"
#include "device/QLXMember.h"
#include "messages/system/HostIdentity.h"
#include "platform/ArchiveReader.h"
#include "platform/ArchiveZipWriter.h"
#include "platform/Clock.h"
#include "platform/KnownFolders.h"
#include "tracefiles/OfflineDataBase.h"

namespace {

// Zip's default deflate level, as the configuration archive has always been written.
constexpr int kDefaultDeviceInterfaceZipLevel = 6;

std::string defaultDeviceInterfaceNowText() { return currentLocalTimeString() + "\n"; }

std::time_t defaultDeviceInterfaceNow() {
  return std::chrono::system_clock::to_time_t(platform::clock().systemNow());
}

// The name a configuration entry gets in the archive: its part after the last separator when
// something follows it, else the whole name; "" when that name would climb out of "etc/".
std::string defaultDeviceInterfaceEtcEntryName(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  std::string shortName = (cut != std::string::npos && cut + 1 < name.size()) ? name.substr(cut + 1) : name;
  for (const std::string& piece : CommonFunc::splitString(shortName, "/\\", false)) {
    if (piece == "..") return {};
  }
  if (shortName == "." || shortName.empty()) return {};
  return "etc/" + shortName;
}

}  // namespace

DefaultDeviceInterface::DefaultDeviceInterface(QLXMember* member) : LogInstance(member), member_(member) {}

const char* DefaultDeviceInterface::modelName(int32_t deviceType) {
  switch (deviceType) {
    case 0:
    case 2:
    case 3:
      return "FERROWYN 2";
    case 1:
      return "FERROWYN Lito";
    case 4:
      return "Remote Control Palmo";
    case 5:
      return "FERROWYN Fernel";
    case 7:
      return "FERROWYN Veded";
    case 8:
      return "Gathermate";
    case 128:
      return "QLX";
    default:
      return "UNKNOWN";
  }
}

// ---- helpers ---------------------------------------------------------------------------------

bool DefaultDeviceInterface::haveMember() {
  if (member_ != nullptr) return true;
  setLastError(kErrorNotConnected, "");
  return false;
}

bool DefaultDeviceInterface::connectedOrReconnected() {
  return member_->getLoggerCommunication().isConnected() || member_->reconnect();
}

std::string DefaultDeviceInterface::scratchFolder() {
  if (!tempDirectory_.empty()) return tempDirectory_;
  return platform::privateTempFolder("KRNXImages");
}

// ---- folders, identity and connection --------------------------------------------------------

void DefaultDeviceInterface::setTempDirectory(const std::string& path) {
  tempDirectory_ = path;
  if (member_ != nullptr) member_->setTempDirectory(tempDirectory_);
}

void DefaultDeviceInterface::updateDeviceInfos(const LoggerConnectionInfo& info) {
  if (member_ == nullptr) return;
  if (member_->copyLoggerInfo().mainboardNumber == info.mainboardNumber) member_->setLoggerInfo(info);
}

// The member keeps the reason of a failed connection.
bool DefaultDeviceInterface::connect(bool startUdpMessageThread) {
  return haveMember() && member_->connectToLogger(startUdpMessageThread);
}

void DefaultDeviceInterface::disconnect() {
  if (member_ != nullptr) member_->disconnect();
}

bool DefaultDeviceInterface::isConnected() {
  return member_ != nullptr && member_->getLoggerCommunication().isConnected();
}

bool DefaultDeviceInterface::initOnline(bool withDatabase) {
  if (!haveMember()) return false;
  const std::string folder = tempDirectory_;
  if (!member_->initOnline(folder, withDatabase, 0)) {
    takeMemberError(*member_);
    return false;
  }
  tmpImageFolder_ = member_->getTmpImageFolder();
  return true;
}

bool DefaultDeviceInterface::initOffline() {
  if (!haveMember()) return false;
  if (!member_->initOffline(offlineDataPath_, false)) {
    takeMemberError(*member_);
    return false;
  }
  const IImage* image = getDeviceImage();
  tmpImageFolder_ = image != nullptr ? image->getTempDir() : std::string();
  return true;
}

void DefaultDeviceInterface::initFromInstance(DeviceInterface& other) {
  auto* source = dynamic_cast<DefaultDeviceInterface*>(&other);
  if (source == nullptr) {
    logError("DefaultDeviceInterface::initFromInstance", "The source is not a single-logger device");
    return;
  }
  tempDirectory_ = source->tempDirectory_;
  timeZone_ = source->timeZone_;
  tmpImageFolder_ = source->tmpImageFolder_;
  sharedImage_ = source->getDeviceImage();
  sharedRdb_ = source->getRdbWrapper();
}

// ---- configuration archive -------------------------------------------------------------------

bool DefaultDeviceInterface::getConfig(const std::string& targetPath) {
  if (!haveMember()) return false;
  if (!connectedOrReconnected()) {
    std::string ignored;
    int32_t code = member_->getLoggerCommunication().getLastError(ignored);
    if (code != 5 && code != 6) code = kErrorNotConnected;
    setLastErrorCode(code);
    return false;
  }
  return writeConfigArchive(targetPath);
}

bool DefaultDeviceInterface::writeConfigArchive(std::string target) {
  static constexpr const char* kMethod = "DefaultDeviceInterface::getConfig";
  if (!CommonFunc::endsWith(target, ".zip", false)) target += ".zip";
  std::string parent;
  if (CommonFunc::getParentDirectory(target, parent) && !parent.empty() && !CommonFunc::pathExists(parent))
    CommonFunc::createDirectories(parent);
  if (CommonFunc::fileOrFolderExists(target)) {
    setLastError(kErrorTargetExists, target);
    return false;
  }
  std::string downloaded;
  try {
    KRNXLoggerCommunication& communication = member_->getLoggerCommunication();
    const std::string folder = scratchFolder();
    downloaded = CommonFunc::getUniqueFileName(folder, "qv2Cfg", ".zip");
    if (!communication.downloadConfig(downloaded)) {
      takeCommunicationError(communication);
      std::remove(downloaded.c_str());
      return false;
    }

    // The XSD version of the firmware configuration; empty when it cannot be read.
    std::string& xsdVersion = configXsdVersion_;
    xsdVersion.clear();
    const std::string firmwareConfig = CommonFunc::getUniqueFileName(folder, "FirmwareConfiguration.xml", ".xml");
    if (CommonFunc::unzipFile(downloaded, "FirmwareConfiguration.xml", firmwareConfig, -1)) {
      ConfigXMLParser parser;
      if (parser.parseConfigFile(firmwareConfig)) xsdVersion = parser.getXSDVersion();
    }

    std::string versions;
    if (!communication.getVersions(versions)) versions.clear();

    const std::time_t now = defaultDeviceInterfaceNow();
    platform::ArchiveZipWriter zip(kDefaultDeviceInterfaceZipLevel);
    bool ok = zip.open(target, false) && zip.beginEntry("etc/", now) && zip.endEntry();

    platform::ArchiveReader reader;
    ok = ok && reader.openFile(downloaded, platform::ArchiveFormat::Zip);
    platform::ArchiveEntry entry;
    while (ok && reader.nextEntry(entry)) {
      const std::string name = defaultDeviceInterfaceEtcEntryName(entry.name);
      if (name.empty()) {
        logWarning(kMethod, "Configuration entry left out: " + entry.name);
        continue;
      }
      ok = zip.beginEntry(name, now) &&
           reader.readAll([&zip](const uint8_t* data, size_t size) { return zip.write(data, size); }) &&
           zip.endEntry();
    }
    if (reader.failed()) ok = false;
    std::remove(downloaded.c_str());
    downloaded.clear();

    const std::string abstract = "#" + defaultDeviceInterfaceNowText() + "clientVersion=" +
                                 libraryVersion() + "\ntype=config\nXSDVersion=" + xsdVersion +
                                 "\n";
    ok = ok && zip.beginEntry("abstract.txt", now) && zip.write(abstract.data(), abstract.size()) && zip.endEntry();
    for (char& c : versions) {
      if (c == ';') c = '\n';
    }
    ok = ok && zip.beginEntry("versions.txt", now) && zip.write(versions.data(), versions.size()) && zip.endEntry();
    if (!ok || !zip.close()) {
      const std::string text = !zip.error().empty() ? zip.error() : reader.error();
      zip.discard();
      logError(kMethod, "Cannot write the configuration archive " + target + ": " + text);
      setLastError(kErrorException, "exception occurred! - " + text);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    if (!downloaded.empty()) std::remove(downloaded.c_str());
    setLastError(kErrorException, std::string("exception occurred! - ") + e.what());
    return false;
  }
}

// ---- requests through the member -------------------------------------------------------------

const char* DefaultDeviceInterface::getRequiredVersions() {
  if (!haveMember()) return nullptr;
  // A stale member error must not make this answer look failed.
  std::string stale;
  member_->takeLastError(stale);
  requiredVersions_ = member_->getRequiredVersions();
  std::string text;
  const int32_t code = member_->takeLastError(text);
  if (code != 0 && requiredVersions_.empty()) {
    setLastError(code, text);
    return nullptr;
  }
  return requiredVersions_.c_str();
}

// Deletion asks for the user's right to delete, like every other deletion from the client.
bool DefaultDeviceInterface::deleteSectionsByStartUpIds(uint16_t count, const uint64_t* startUpIds) {
  if (count == 0) return true;
  if (!haveMember()) return false;
  RdbWrapper* rdb = getRdbWrapper();
  std::vector<DataSpan> spans;
  spans.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    DataSpan span;
    span.type = DataSpan::kIdRange;
    span.start = startUpIds[i];
    span.end = rdb != nullptr ? rdb->findShutDownEntryId(startUpIds[i]) : ~uint64_t{0};
    spans.push_back(span);
  }
  if (!member_->deleteDataWithRightCheck(count, spans, false)) {
    takeMemberError(*member_);
    return false;
  }
  return true;
}

bool DefaultDeviceInterface::deleteData(uint16_t count, const DataSpan* spans) {
  if (!haveMember()) return false;
  std::vector<DataSpan> list;
  if (count > 0 && spans != nullptr) list.assign(spans, spans + count);
  if (!member_->deleteDataWithRightCheck(static_cast<uint16_t>(list.size()), list, false)) {
    takeMemberError(*member_);
    return false;
  }
  return true;
}

bool DefaultDeviceInterface::deleteAllData() {
  if (!haveMember()) return false;
  if (!connectedOrReconnected()) {
    setLastError(kErrorNotConnected, "");
    return false;
  }
  const PasswordHandler::Table passwords = QLXMember::getPasswordFiles();
  if (PasswordHandler::isPasswordProtectionActive(passwords, member_->getMainboardNumber()) &&
      !member_->checkUserRight(PWD_RM_DATA)) {
    return false;  // the member holds the reason
  }
  member_->sendRemoteControlText("Delete data...");
  if (member_->deleteAllData()) {
    member_->sendRemoteControlText("Data deletion       finished");
    return true;
  }
  takeMemberError(*member_);
  member_->sendRemoteControlText("Data deletion       failed");
  return false;
}

const char* DefaultDeviceInterface::getDiagSignal(const std::string& signalName) {
  if (!haveMember()) return nullptr;
  KRNXLoggerCommunication& communication = member_->getLoggerCommunication();
  if (!communication.getDiagSignal(signalName, diagSignalReply_)) {
    takeCommunicationError(communication);
    return nullptr;
  }
  return diagSignalReply_.c_str();
}

const char* DefaultDeviceInterface::getAllDiagSignals() {
  if (!haveMember()) return nullptr;
  KRNXLoggerCommunication& communication = member_->getLoggerCommunication();
  if (!communication.getAllDiagSignals(allDiagSignalsReply_)) {
    takeCommunicationError(communication);
    return nullptr;
  }
  return allDiagSignalsReply_.c_str();
}

uint32_t DefaultDeviceInterface::getLoggerStatus() {
  if (!haveMember()) return ~uint32_t{0};
  KRNXLoggerCommunication& communication = member_->getLoggerCommunication();
  const uint32_t status = static_cast<uint32_t>(communication.getLoggerStatus());
  if (status == ~uint32_t{0}) takeCommunicationError(communication);
  return status;
}

bool DefaultDeviceInterface::stopDataLogging() { return member_ != nullptr && member_->stopDataLogging(); }
bool DefaultDeviceInterface::startDataLogging() { return member_ != nullptr && member_->startDataLogging(); }

// A failed read keeps the last known time zone and leaves the read's reason as the last error;
// a read that succeeds clears it, so that the caller can tell the two apart.
const char* DefaultDeviceInterface::readCurrentTimeZone() {
  if (member_ == nullptr || !connectedOrReconnected()) {
    setLastError(kErrorNotConnected, "");
    return timeZone_.c_str();
  }
  std::string zone;
  KRNXLoggerCommunication& communication = member_->getLoggerCommunication();
  if (communication.getCurrentTimeZone(zone)) {
    timeZone_ = zone;
    setLastError(0, "");
  } else {
    takeCommunicationError(communication);
  }
  return timeZone_.c_str();
}

// ---- abstract texts --------------------------------------------------------------------------

std::string DefaultDeviceInterface::abstractHeadLines() {
  const IImage* image = getDeviceImage();
  const int32_t type = image != nullptr ? image->getDeviceType() : 255;
  const uint32_t mainboard = image != nullptr ? image->getMainboardNumber() : 0;
  // The time text ends in a line break of its own, which leaves an empty line behind it.
  return std::string("#Offline data set of ") + modelName(type) + "-MB.Nr. " + std::to_string(mainboard) + "\n" +
         "#Downloaded at " + defaultDeviceInterfaceNowText() + "\n";
}

std::string DefaultDeviceInterface::abstractDeviceLines() {
  const IImage* image = getDeviceImage();
  const std::string address = member_ != nullptr ? member_->getLoggerCommunication().getHost() : std::string();
  std::string lines = "device_ip=" + address + "\n";
  lines += "device_name=" + (image != nullptr ? image->getLoggerName() : std::string()) + "\n";
  lines += "device_mbnr=" + std::to_string(image != nullptr ? image->getMainboardNumber() : 0) + "\n";
  lines += "device_snr=" + (image != nullptr ? image->getDeviceSerialNumber() : std::string()) + "\n";
  return lines;
}

std::string DefaultDeviceInterface::getAbstractHeader() {
  return abstractHeadLines() + "Created with Client " + libraryVersion() + "\n" +
         abstractDeviceLines();
}

std::string DefaultDeviceInterface::getAbstractContent() {
  const IImage* image = getDeviceImage();
  return abstractHeadLines() + "Created with Client " + libraryVersion() + " by " +
         getUserName() + "@" + getComputerName() + "\n" + "type=data\n" + abstractDeviceLines() + "\n" +
         "fw_version=" + (image != nullptr ? image->getSystemSoftwareVersion() : std::string()) + "\n";
}

// ---- the rest, forwarded ---------------------------------------------------------------------

const LoggerConnectionInfo& DefaultDeviceInterface::getLoggerInfo() {
  static const LoggerConnectionInfo kNoLogger;
  return member_ != nullptr ? member_->getLoggerInfo() : kNoLogger;
}

void DefaultDeviceInterface::setCopyRdbFlag(bool flag) {
  if (member_ != nullptr) member_->setCopyRdbFlag(flag);
}

bool DefaultDeviceInterface::checkAndSetJumboFrameSupport() {
  return member_ != nullptr && member_->checkAndSetJumboFrameSupport();
}

bool DefaultDeviceInterface::enableLinkSpeed10G() {
  return member_ != nullptr && member_->getLoggerCommunication().lssSetCommandOn();
}

bool DefaultDeviceInterface::disableLinkSpeed10G() {
  return member_ != nullptr && member_->getLoggerCommunication().lssSetCommandOff();
}

bool DefaultDeviceInterface::synchronizeRdb(bool flag) {
  if (!haveMember()) return false;
  if (!member_->updateRdb(flag)) {
    takeMemberError(*member_);
    return false;
  }
  return true;
}

bool DefaultDeviceInterface::refreshRdb(bool flag) {
  if (!haveMember()) return false;
  member_->downloadSqliteDBs(true);  // a failure here shows in the database update that follows
  return synchronizeRdb(flag);
}

IImage* DefaultDeviceInterface::getDeviceImage() {
  if (sharedImage_ != nullptr) return sharedImage_;
  return member_ != nullptr ? member_->getDeviceImage() : nullptr;
}

RdbWrapper* DefaultDeviceInterface::getRdbWrapper() {
  if (sharedRdb_ != nullptr) return sharedRdb_;
  return member_ != nullptr ? &member_->getRdbWrapper() : nullptr;
}

bool DefaultDeviceInterface::getFAT(const std::string& path) {
  return member_ != nullptr && member_->getFATFromVeded(path);
}

bool DefaultDeviceInterface::shutdownDevice() { return member_ != nullptr && member_->shutdownDevice(); }
