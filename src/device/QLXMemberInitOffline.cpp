// Offline initialisation of a member from a folder or zip data set.
#include <memory>
#include <vector>

#include "common/CommonFunc.h"
#include "common/DirectoryEntry.h"
#include "common/FileSystem.h"
#include "common/IniFile.h"
#include "common/LibraryVersion.h"
#include "device/IMemberEvents.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXMember.h"
#include "tracefiles/BlockRecoveryServiceOffline.h"

namespace {

constexpr const char* kQLXMemberInitOffline = "QLXMember::initOffline";
constexpr int32_t kQLXMemberInitOfflinePathMissing = 21;
constexpr int32_t kQLXMemberInitOfflineNoData = 46;
constexpr int32_t kQLXMemberInitOfflineRecoveryFailedText = 83;
constexpr int32_t kQLXMemberInitOfflineWriteDeniedText = 84;
constexpr int32_t kQLXMemberInitOfflineReadFailedText = 152;

// What the entry names of a data set show about it.
struct QLXMemberInitOfflineMarkers {
  bool rdb = false;
  bool etc = false;
  bool etcBackup = false;
  bool sysinfo = false;
  bool logSystem = false;

  // Once all five are found, no further entry can change the result, so the scan stops there.
  bool all() const { return rdb && etc && etcBackup && sysinfo && logSystem; }
  // These two together mark a bug report, for which initOffline() does not insist on a readable
  // database.
  bool bugReport() const { return sysinfo && logSystem; }
};

bool qlxMemberInitOfflineHas(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

// Looks for parts of names, so data/rdb.sqlite counts as well as rdb.sqlite, and folders are
// recognised with either slash. An entry etc_backup/a sets only etcBackup, because "etc/" does not
// occur in it.
QLXMemberInitOfflineMarkers qlxMemberInitOfflineScan(const std::vector<DirectoryEntry>& entries, bool prepared) {
  QLXMemberInitOfflineMarkers m;
  // A prepared set counts as having etc without a look at its entries, so it passes the no-data
  // test in initOffline().
  m.etc = prepared;
  for (const DirectoryEntry& entry : entries) {
    const std::string& name = entry.name;
    if (qlxMemberInitOfflineHas(name, "rdb.sqlite")) m.rdb = true;
    if (qlxMemberInitOfflineHas(name, "etc/") || qlxMemberInitOfflineHas(name, "etc\\")) m.etc = true;
    if (qlxMemberInitOfflineHas(name, "etc_backup/") || qlxMemberInitOfflineHas(name, "etc_backup\\")) {
      m.etcBackup = true;
    }
    if (qlxMemberInitOfflineHas(name, "sysinfo.txt")) m.sysinfo = true;
    if (qlxMemberInitOfflineHas(name, "log_system/") || qlxMemberInitOfflineHas(name, "log_system\\")) {
      m.logSystem = true;
    }
    if (m.all()) break;
  }
  return m;
}

}  // namespace

// Holds operationMutex_ throughout and goes from the marker scan over the version check to the
// image, the recovery and the database read. The image has to come before the last two, because it
// supplies the paths they work on.
bool QLXMember::initOffline(const std::string& path, bool prepared) {
  const MutexLocker lock(operationMutex_);
  logInfo(kQLXMemberInitOffline, "Init offline from: " + path);
  {
    // The interrupt flags are cleared before any work starts; a request left over from an earlier
    // run would otherwise end this one at the checks further down.
    const std::lock_guard<std::mutex> interruptLock(interruptMutex_);
    interrupted_ = false;
  }
  rdbWrapper_.setInitInterrupted(false);

  if (!CommonFunc::pathExists(path)) {
    setLastError(kQLXMemberInitOfflinePathMissing, path);
    return false;
  }

  std::vector<DirectoryEntry> entries;
  std::string requiredFile;
  // Zip and folder differ here only in where the entry list and requiredVersions.txt come from.
  // The zip's copy is unpacked under a unique name in the temp folder, while a folder's file is
  // read in place.
  if (CommonFunc::endsWith(path, ".zip", false)) {
    entries = CommonFunc::getArchiveFileList(path);
    requiredFile = CommonFunc::getUniqueFileName(getTempDirectory(), "reqVer", ".txt");
    // A set without the file demands nothing: the default below holds.
    CommonFunc::unzipFile(path, "requiredVersions.txt", requiredFile, -1);
  } else {
    std::string folder = path;
    appendPathSeparator(folder);
    entries = CommonFunc::getDirectoryEntries(folder, false, true);
    requiredFile = folder + "requiredVersions.txt";
  }

  const QLXMemberInitOfflineMarkers markers = qlxMemberInitOfflineScan(entries, prepared);
  // One of the two is enough: a set with only rdb.sqlite goes on, while an unprepared one with
  // only sysinfo.txt and log_system stops here.
  if (!markers.etc && !markers.rdb) {
    logError(kQLXMemberInitOffline, "Failed to init. Seems not to be qV2 data.");
    setLastError(kQLXMemberInitOfflineNoData, path);
    return false;
  }

  if (checkClientVersion_ && checkMinClientVersionSetting()) {
    IniFile required;
    // The default is the library's own version, which is not newer than itself, so a missing file
    // or key passes. Only a newer minimum is refused: a set that demands 3.2 fails with library
    // 3.1 and passes with 3.2.
    std::string minimum = libraryVersion();
    if (required.loadFile(requiredFile, true)) minimum = required.getString("", "SWClientMin", libraryVersion());
    // Over all parts, also outside the Java client: a data set says exactly what it needs.
    if (CommonFunc::compareVersions(minimum, libraryVersion()) == 1) {
      setLastError(kErrorVersionTooOld,
                   "Minimum Version: " + minimum + ". Current Version: " + std::string(libraryVersion()));
      logError(kQLXMemberInitOffline, std::string("Incompatible lib version ") + libraryVersion());
      logError(kQLXMemberInitOffline, "Required version " + minimum);
      return false;
    }
  }

  logInfo(kQLXMemberInitOffline, "Initialise device image");
  auto image = std::make_shared<KRNXDeviceImage>(this);
  // Set before init(), so the image has its temp folder when it starts to work.
  image->setTempBaseDir(getTempDirectory());
  const ImageResult status = image->init(path, 0);
  if (!status.ok()) {
    setLastError(status.code, status.text);
    return false;
  }
  // Taken over only after init() has succeeded, so a failed one leaves the member's earlier image
  // in place. copyConfigurationBackup() relies on this assignment, as it takes the target folder
  // from deviceImage_.
  deviceImage_ = image;
  takeVersionsFromImage();

  if (markers.etcBackup && !image->isZip()) copyConfigurationBackup(image->getSourcePath());

  const std::string rdbPath = image->getRdbFile();
  // Recovery is limited to unprepared folders that contain a database. It runs before the database
  // is read, so the read below sees the state it leaves behind.
  if (!prepared && !image->isZip() && markers.rdb) {
    runOfflineRecovery(rdbPath, image->getSourcePath());
    if (isInterrupted()) {
      setLastError(kErrorInterrupted, lastErrorTextCopy());
      return false;
    }
  }

  // A set for which the image names no database skips the read and still initialises successfully.
  if (!rdbPath.empty()) {
    if (markers.bugReport()) {
      // A bug report's database is a bonus: its trace files are not in the set.
      rdbWrapper_.initialiseFromRdbFile(rdbPath, false, "", static_cast<int32_t>(getMainboardNumber()));
    } else {
      logInfo(kQLXMemberInitOffline, "Read RDB at: " + rdbPath);
      const ImageResult rdbStatus = image->initRdb(rdbWrapper_);
      if (!rdbStatus.ok()) {
        logError(kQLXMemberInitOffline, "Init RdbWrapper failed.");
        setLastError(rdbStatus.code, rdbStatus.text);
        return false;
      }
    }
    // The reader stops early when interrupted and still answers true: its tables are partial.
    if (rdbWrapper_.isInitInterrupted() || isInterrupted()) return failInterruptedRdbRead(kQLXMemberInitOffline);
  }

  // Reached only after the checks above that can return false.
  initState_ = 2;
  // Data from disk names no logger that may be reached.
  offlineOnly_ = true;
  return true;
}

// sourceFolder must end with a separator, because the subfolder name is appended directly: /set/
// becomes /set/etc_backup/. With no entries or no image, nothing is copied and no target folder is
// created.
void QLXMember::copyConfigurationBackup(const std::string& sourceFolder) {
  const std::string source = sourceFolder + "etc_backup/";
  const std::vector<DirectoryEntry> entries = CommonFunc::getDirectoryEntries(source, false, true);
  if (entries.empty() || deviceImage_ == nullptr) return;
  const std::string target = deviceImage_->getTempDir() + "etc_backup/";
  CommonFunc::createDirectories(target);
  for (const DirectoryEntry& entry : entries) {
    // Names come from our own listing of the folder, so they stay inside it.
    if (entry.isDirectory) {
      CommonFunc::createDirectories(target + entry.name);
    } else {
      std::string parent;
      // A file may be listed before its folder, so its parent is created first: for sub/a.cfg that
      // is etc_backup/sub in the image's temp folder.
      if (CommonFunc::getParentDirectory(target + entry.name, parent)) CommonFunc::createDirectories(parent);
      CommonFunc::copyFile(source + entry.name, target + entry.name);
    }
  }
}

// Gives no result, because a failed recovery does not stop initOffline(), which afterwards asks
// only whether it was interrupted.
void QLXMember::runOfflineRecovery(const std::string& rdbPath, const std::string& dataSetFolder) {
  std::string keptText;
  int32_t keptCode = 0;
  {
    const std::lock_guard<std::mutex> lock(lastErrorMutex_);
    // Code and text are copied under one lock so that they belong together. They are put back at
    // the end, which hides any error set on the member in between.
    keptCode = lastErrorCode_;
    keptText = lastErrorText_;
  }
  {
    // The service gets the address of this object, so a stop request can reach it while it runs.
    // The flag is cleared before the service exists, or an old request would still stand.
    const std::lock_guard<std::mutex> lock(recoveryInterrupt_.mutex);
    recoveryInterrupt_.interrupted = false;
  }
  // Without a client listener the recovery runs all the same, with a null recovery listener and
  // without a user message.
  IMemberEvents* const events = getClientListener();
  BlockRecoveryListener* listener = events != nullptr ? events->recoveryListener() : nullptr;
  auto service = std::make_unique<BlockRecoveryServiceOffline>(getTempDirectory(), rdbPath, dataSetFolder, listener,
                                                               &recoveryInterrupt_);
  if (!service->checkCorruptFiles()) {
    std::string text;
    const int32_t code = service->getLastError(text);
    // Only these two failures are shown to the client; others pass without a message. The text
    // joins the general failure, the reason for the code and the service's own detail, each
    // starting on a new line.
    if ((code == BlockRecoveryServiceBase::kErrorFolderNotWritable || code == BlockRecoveryServiceBase::kErrorDatabase) &&
        events != nullptr) {
      const int32_t reason = code == BlockRecoveryServiceBase::kErrorFolderNotWritable
                                 ? kQLXMemberInitOfflineWriteDeniedText
                                 : kQLXMemberInitOfflineReadFailedText;
      events->onUserMessage(5, clientText(kQLXMemberInitOfflineRecoveryFailedText) + "\n" + clientText(reason) +
                                   "\n" + text);
    }
  }
  // A failed recovery leaves the data readable as they are: the caller's error stays.
  setLastError(keptCode, keptText);
}
