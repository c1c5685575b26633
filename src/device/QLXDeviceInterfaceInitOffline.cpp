// A cluster opened from an offline data set (folder or zip: a downloaded set, a configuration
// set or a cluster bug report), the take-over of another cluster interface, and the time zones
// of the members.
//
// Member image names come from the data set and end up in paths, so only the names that
// cluster sets really use are accepted ("DU2Zuz_" or "DU2Zuz_MBNR_" followed by the mainboard
// number, or the name of a connected member's image folder, which downloaded sets carry). What an initialisation extracts or copies goes into a folder of its own below the
// temporary directory, so nothing from an earlier run can be picked up instead.

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "common/CommonFunc.h"
#include "common/DirectoryEntry.h"
#include "common/FileSystem.h"
#include "device/IMemberEvents.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "platform/ArchivePath.h"
#include "platform/KnownFolders.h"
#include "rdb/QLXRdbWrapper.h"

namespace {

constexpr const char* kQLXDeviceInterfaceInitOffline = "QLXDeviceInterface::initOffline";
constexpr int32_t kQLXDeviceInterfaceInitOfflineExtractFailed = 22;
constexpr int32_t kQLXDeviceInterfaceInitOfflineNoLoggerData = 46;
// Client text: the members' loggers run in different time zones.
constexpr int32_t kQLXDeviceInterfaceInitOfflineZonesDiffer = 82;
constexpr uint32_t kQLXDeviceInterfaceInitOfflineWarningKind = 4;
// Offline members get placeholder addresses that reach nothing: 1.2.3.4, 1.2.3.5, ...
constexpr int32_t kQLXDeviceInterfaceInitOfflineFirstFakeHost = 4;
constexpr uint64_t kQLXDeviceInterfaceInitOfflineRenameAttempts = 3;
constexpr uint64_t kQLXDeviceInterfaceInitOfflineRenamePauseMs = 300;
constexpr const char* kQLXDeviceInterfaceInitOfflineImageTag = "DU2Zuz";
constexpr const char* kQLXDeviceInterfaceInitOfflineConfigPrefix = "etc/DU2Zuz_";

bool qlxDeviceInterfaceInitOfflineDigits(const std::string& text, size_t from) {
  if (from >= text.size()) return false;
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Whether the text from `from` on is the rest of a member's image folder name as a connected
// cluster names it (and a download stores it): address "_" port "_" member number "_PID"
// process id, with "try" and a count when the name was taken. The address is a host name or
// an IPv4 address: letters, digits, "-" and "." (never two dots in a row).
bool qlxDeviceInterfaceInitOfflineOnlineName(const std::string& text, size_t from) {
  std::vector<std::string> parts;
  for (size_t at = from;;) {
    const size_t bar = text.find('_', at);
    parts.push_back(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  if (parts.size() != 4 || parts[0].empty() || parts[0].find("..") != std::string::npos) return false;
  for (const char c : parts[0]) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!plain) return false;
  }
  if (!qlxDeviceInterfaceInitOfflineDigits(parts[1], 0) || !qlxDeviceInterfaceInitOfflineDigits(parts[2], 0)) return false;
  const std::string& process = parts[3];
  if (process.rfind("PID", 0) != 0) return false;
  const size_t retry = process.find("try");
  if (retry == std::string::npos) return qlxDeviceInterfaceInitOfflineDigits(process, 3);
  return qlxDeviceInterfaceInitOfflineDigits(process.substr(0, retry), 3) &&
         qlxDeviceInterfaceInitOfflineDigits(process, retry + 3);
}

// The member image name of an entry: its last path part, which must be "DU2Zuz_" or
// "DU2Zuz_MBNR_" followed by digits only, or "DU2Zuz_" followed by the rest of the name a
// connected cluster gives a member's image (qlxDeviceInterfaceInitOfflineOnlineName), which
// the sets it downloads carry.
bool qlxDeviceInterfaceInitOfflineImageName(const std::string& entry, std::string& name) {
  const size_t cut = entry.find_last_of("/\\");
  name = cut == std::string::npos ? entry : entry.substr(cut + 1);
  static const std::string kPlain = "DU2Zuz_";
  static const std::string kNumbered = "DU2Zuz_MBNR_";
  if (name.rfind(kNumbered, 0) == 0) return qlxDeviceInterfaceInitOfflineDigits(name, kNumbered.size());
  if (name.rfind(kPlain, 0) == 0) {
    return qlxDeviceInterfaceInitOfflineDigits(name, kPlain.size()) ||
           qlxDeviceInterfaceInitOfflineOnlineName(name, kPlain.size());
  }
  return false;
}

std::string qlxDeviceInterfaceInitOfflineWithSeparator(std::string folder) {
  appendPathSeparator(folder);
  return folder;
}

}  // namespace

// ---- offline initialisation --------------------------------------------------------------------

bool QLXDeviceInterface::initOffline() {
  rdb_->setInitInterrupted(false);
  const std::string path = offlineDataPath_;
  if (!CommonFunc::pathExists(path)) {
    setLastError(kErrorPathMissing, path);
    return false;
  }
  const bool isZip = CommonFunc::endsWith(path, ".zip", true);
  logDebug(kQLXDeviceInterfaceInitOffline, std::string("isZip: ") + (isZip ? "true" : "false"));

  std::vector<std::string> entries;
  if (isZip) {
    for (const DirectoryEntry& e : CommonFunc::getArchiveFileList(path)) entries.push_back(e.name);
  } else {
    for (const DirectoryEntry& e : CommonFunc::getDirectoryEntries(path, false, false)) entries.push_back(e.name);
    // In name order, as a zip lists them, so that members take their images in a fixed order.
    std::sort(entries.begin(), entries.end());
  }
  bool bugReport = false;
  const std::vector<std::string> listing = entries;
  for (const std::string& entry : listing) {
    if (checkOfflineEntry(entry, isZip, entries, bugReport)) break;
  }
  selectMemberImages(bugReport, entries);

  const size_t memberCount = members_ != nullptr ? members_->size() : 0;
  if (members_ == nullptr || entries.size() != memberCount) {
    logError(kQLXDeviceInterfaceInitOffline, "QLXClient was created for " + std::to_string(memberCount) +
                                                 " members. This data set contains " + std::to_string(entries.size()) +
                                                 " members");
    setLastError(kErrorMemberCountMismatch, "Number of IPs mismatch");
    return false;
  }
  // Names become paths: one that is not a member image name stops the set before any member
  // is touched.
  if (!bugReport) {
    for (const std::string& entry : entries) {
      std::string name;
      if (!qlxDeviceInterfaceInitOfflineImageName(entry, name)) {
        logError(kQLXDeviceInterfaceInitOffline, "Not a member image: " + entry);
        setLastError(kQLXDeviceInterfaceInitOfflineNoLoggerData, entry);
        return false;
      }
    }
  }

  // A fresh folder for what this initialisation extracts and copies.
  offlineRunFolder_.clear();
  int32_t counter = kQLXDeviceInterfaceInitOfflineFirstFakeHost;
  size_t index = 0;
  for (const auto& member : *members_) {
    if (!initMemberFromImage(bugReport, entries[index++], counter, *member, isZip)) return false;
  }
  configInit_ = false;

  QLXImage& image = ownImage();
  const ImageResult status = image.init(path, *members_);
  if (!status.ok()) {
    setLastError(status.code, status.text);
    return false;
  }
  tmpImageFolder_ = image.getSourcePath();
  std::string rdbFile = image.getRdbFile();

  // A folder image always names rdb/rdb.sqlite, which a bug report does not hold: the
  // members' databases are merged whenever the named file is not there.
  if (bugReport && (rdbFile.empty() || !CommonFunc::pathExists(rdbFile))) {
    // A failed merge leaves the set without a cluster database; the members still open.
    rdbFile = createMergedRdbOutOfQLXBugreport();
    image.setRdbFile(rdbFile);
  }
  if (!rdbFile.empty() && !bugReport) {
    if (CommonFunc::pathExists(rdbFile)) {
      const ImageResult rdbStatus = image.initRdb(*rdb_);
      if (!rdbStatus.ok()) {
        setLastError(rdbStatus.code, rdbStatus.text);
        return false;
      }
    }
    calculateChannelOffsets(rdb_->copyQLXTbl());
    logInfo(kQLXDeviceInterfaceInitOffline, "validate channel offsets");
    std::string text;
    // Unlike online, a collision is always an error here: the hidden switch does not apply.
    if (!validateChannelOffsets(text)) {
      logError(kQLXDeviceInterfaceInitOffline, "Invalid QLX casdading on " + text);
      setLastError(kErrorChannelCollision, text);
      return false;
    }
  }
  return true;
}

void QLXDeviceInterface::selectMemberImages(bool bugReport, std::vector<std::string>& entries) {
  std::vector<std::string> selected;
  if (bugReport) {
    std::vector<DirectoryEntry> files;
    for (const std::string& entry : entries) {
      DirectoryEntry e;
      e.name = entry;
      files.push_back(e);
    }
    for (const DirectoryEntry& zip : CommonFunc::getZipFilesOfSplitArchive(files)) selected.push_back(zip.name);
  } else {
    for (const std::string& entry : entries) {
      if (entry.find(kQLXDeviceInterfaceInitOfflineImageTag) != std::string::npos) selected.push_back(entry);
    }
  }
  entries.swap(selected);
}

bool QLXDeviceInterface::makeOfflineRunFolder() {
  if (!offlineRunFolder_.empty()) return true;
  std::string base = tempDirectory_;
  if (base.empty()) {
    try {
      base = platform::privateTempFolder("KRNXImages");
    } catch (const std::exception& e) {
      setLastError(kErrorFolderNotCreatable, e.what());
      return false;
    }
  }
  base = qlxDeviceInterfaceInitOfflineWithSeparator(base) + "config/";
  const std::string made =
      CommonFunc::createDirectories(base) ? platform::createUniqueFolder(base, "QLXOffline_") : std::string();
  if (made.empty()) {
    const std::string pattern = base + "QLXOffline_XXXXXX";
    logError(kQLXDeviceInterfaceInitOffline, "Cannot create the folder " + pattern);
    setLastError(kErrorFolderNotCreatable, pattern);
    return false;
  }
  offlineRunFolder_ = made + "/";
  return true;
}

bool QLXDeviceInterface::prepareZipMemberFolder(const std::string& entry, const std::string& name,
                                                std::string& imagePath) {
  std::string relative;
  std::string reason;
  if (!platform::makeSafeEntryPath(entry, relative, reason) || relative.empty()) {
    logError(kQLXDeviceInterfaceInitOffline, "Not a member image: " + entry);
    setLastError(kQLXDeviceInterfaceInitOfflineNoLoggerData, entry);
    return false;
  }
  // The entries of this member only: "etc/DU2Zuz_1" must not take "etc/DU2Zuz_10" along.
  const std::string pattern = entry + "/";
  if (entry.rfind(kQLXDeviceInterfaceInitOfflineConfigPrefix, 0) != 0) {
    if (!CommonFunc::unzipMatchingEntries(offlineDataPath_, pattern, offlineRunFolder_)) {
      setLastError(kQLXDeviceInterfaceInitOfflineExtractFailed, entry);
      return false;
    }
    imagePath = offlineRunFolder_ + relative;
    return true;
  }

  // A configuration member folder becomes <name>/ with the configuration in etc/ and its
  // versions.txt beside it, as a member's own data set is laid out.
  const std::string scratch = offlineRunFolder_ + "extract_" + name + "/";
  const std::string memberFolder = offlineRunFolder_ + name + "/";
  if (!CommonFunc::unzipMatchingEntries(offlineDataPath_, pattern, scratch)) {
    CommonFunc::removeDirectoryRecursive(scratch);
    setLastError(kQLXDeviceInterfaceInitOfflineExtractFailed, entry);
    return false;
  }
  const bool moved = CommonFunc::createDirectories(memberFolder) &&
                     CommonFunc::renameFileWithRetries(scratch + relative, memberFolder + "etc",
                                                       kQLXDeviceInterfaceInitOfflineRenameAttempts,
                                                       kQLXDeviceInterfaceInitOfflineRenamePauseMs);
  CommonFunc::removeDirectoryRecursive(scratch);
  if (!moved) {
    setLastError(kErrorFolderNotCreatable, memberFolder + "etc");
    return false;
  }
  imagePath = memberFolder;
  return copyVersionsBesideConfiguration(memberFolder);
}

bool QLXDeviceInterface::copyVersionsBesideConfiguration(const std::string& memberFolder) {
  const std::string source = memberFolder + "etc/versions.txt";
  if (!CommonFunc::pathExists(source)) return true;  // the member's own initialisation judges the set
  if (!CommonFunc::copyFile(source, memberFolder + "versions.txt")) {
    setLastError(kErrorFileNotWritable, memberFolder + "versions.txt");
    return false;
  }
  return true;
}

bool QLXDeviceInterface::initMemberFromImage(bool bugReport, const std::string& entry, int32_t& counter,
                                             QLXMember& member, bool isZip) {
  if (!bugReport && entry.find(kQLXDeviceInterfaceInitOfflineImageTag) == std::string::npos) return true;
  std::string name;
  if (!bugReport && !qlxDeviceInterfaceInitOfflineImageName(entry, name)) {
    logError(kQLXDeviceInterfaceInitOffline, "Not a member image: " + entry);
    setLastError(kQLXDeviceInterfaceInitOfflineNoLoggerData, entry);
    return false;
  }

  // Data from disk names no logger that may be reached.
  member.setOfflineOnly(true);
  const std::string address = "1.2.3." + std::to_string(counter);
  ++counter;
  member.setLoggerIp(address);

  std::string imagePath = entry;
  if (isZip) {
    if (!makeOfflineRunFolder()) return false;
    if (entry.find(".zip") == std::string::npos) {
      if (!prepareZipMemberFolder(entry, name, imagePath)) return false;
    } else {
      imagePath = CommonFunc::getUniqueFileName(offlineRunFolder_, address, ".zip");
      if (!CommonFunc::unzipFile(offlineDataPath_, entry, imagePath, -1)) {
        setLastError(kQLXDeviceInterfaceInitOfflineExtractFailed, entry);
        return false;
      }
    }
  } else if (bugReport) {
    imagePath = qlxDeviceInterfaceInitOfflineWithSeparator(offlineDataPath_) + entry;
  } else if (configInit_) {
    if (!makeOfflineRunFolder()) return false;
    const std::string memberFolder = offlineRunFolder_ + name + "/";
    if (!CommonFunc::createDirectories(memberFolder + "etc")) {
      setLastError(kErrorFolderNotCreatable, memberFolder + "etc");
      return false;
    }
    // A copy that fails leaves the member reading its folder in the data set.
    if (copyFolderContents(entry, memberFolder + "etc")) {
      imagePath = memberFolder;
      if (!copyVersionsBesideConfiguration(memberFolder)) return false;
    }
  }

  if (!member.initOffline(imagePath, !bugReport)) {
    takeMemberError(member);
    return false;
  }
  if (KRNXDeviceImage* image = member.getDeviceImage()) image->applyStartOffsetsToChannelMapping();
  return true;
}

// ---- take-over and time zones ------------------------------------------------------------------

void QLXDeviceInterface::initFromInstance(DeviceInterface& other) {
  auto* source = dynamic_cast<QLXDeviceInterface*>(&other);
  if (source == nullptr) {
    logError("QLXDeviceInterface::initFromInstance", "The source is not a cluster device");
    return;
  }
  if (source == this) return;
  tempDirectory_ = source->tempDirectory_;
  tmpImageFolder_ = source->tmpImageFolder_;
  timeZone_ = source->timeZone_;

  auto rdb = std::make_unique<QLXRdbWrapper>(this);
  QLXRdbWrapper& from = *source->rdb_;
  rdb->setTables(from.getTraceBlockTbl(), from.getEventTbl(), from.getTraceSummaryTbl(), from.copyQLXTbl());
  rdb->setInitInterrupted(false);
  rdb_ = std::move(rdb);
  // Images cannot be copied: both interfaces read the one image, and whichever initialises
  // again makes itself a new one.
  image_ = source->image_;
}

const char* QLXDeviceInterface::readCurrentTimeZone() {
  timeZone_.clear();
  if (members_ == nullptr || !members_->ensureAllConnected()) {
    setLastError(kErrorNotConnected, "");
    return timeZone_.c_str();
  }
  std::string reference;
  // The read's own outcome is the last error: a silent member is left out of the text and
  // names its reason.
  setLastError(0, "");
  for (const auto& member : *members_) {
    std::string zone;
    if (!member->getLoggerCommunication().getCurrentTimeZone(zone)) {
      takeCommunicationError(member->getLoggerCommunication());
      continue;
    }
    if (reference.empty()) {
      reference = zone;
    } else if (zone != reference && clientListener_ != nullptr) {
      clientListener_->onUserMessage(kQLXDeviceInterfaceInitOfflineWarningKind,
                                     clientListener_->localizedText(kQLXDeviceInterfaceInitOfflineZonesDiffer));
    }
    timeZone_ += ";" + zone;
  }
  if (!timeZone_.empty()) timeZone_.erase(0, 1);
  return timeZone_.c_str();
}
