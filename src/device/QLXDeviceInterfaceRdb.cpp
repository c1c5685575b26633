// The cluster's working folder and its merged reference database: choosing the folder,
// merging the members' databases into "rdb/rdb.sqlite" and loading it, and rebuilding it from
// the members' current databases.
#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "device/IMemberEvents.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "platform/KnownFolders.h"
#include "rdb/QLXRdbMerger.h"
#include "rdb/QLXRdbWrapper.h"
#include "rdb/QLXTbl.h"

namespace {

constexpr const char* kQLXDeviceInterfaceRdbCombine = "QLXDeviceInterface::combineRdbAndInitializeWrapper";
constexpr const char* kQLXDeviceInterfaceRdbBugreport = "QLXDeviceInterface::createMergedRdbOutOfQLXBugreport";
constexpr const char* kQLXDeviceInterfaceRdbSynchronize = "QLXDeviceInterface::synchronizeRdb";
constexpr const char* kQLXDeviceInterfaceRdbFolder = "QLX";
constexpr const char* kQLXDeviceInterfaceRdbRetryFolder = "QLX_try";
constexpr const char* kQLXDeviceInterfaceRdbFile = "rdb.sqlite";
// The client's text "Combine databases for QLX", sent to the listener as a status message.
constexpr int32_t kQLXDeviceInterfaceRdbCombineText = 65;
constexpr uint32_t kQLXDeviceInterfaceRdbStatusKind = 4;
constexpr int32_t kQLXDeviceInterfaceRdbInterrupted = 49;

// The folder itself (not a link's target) lies directly in base.
bool qlxDeviceInterfaceRdbLiesIn(const std::string& base, std::string folder) {
  removeTrailingSeparator(folder);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
  std::error_code error;
  const std::filesystem::path parent = std::filesystem::weakly_canonical(std::filesystem::path(folder), error).parent_path();
  if (error) return false;
  std::string baseText = base;
  removeTrailingSeparator(baseText);
  const std::filesystem::path canonicalBase = std::filesystem::weakly_canonical(std::filesystem::path(baseText), error);
  return !error && parent == canonicalBase;
}

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------

std::string QLXDeviceInterface::clusterBaseFolder() const {
  // Without a temporary directory the cluster folder would land in the process's current
  // folder; the library's private one takes its place.
  std::string base = tempDirectory_.empty() ? platform::privateTempFolder("KRNXImages") : tempDirectory_;
  appendPathSeparator(base);
  return base;
}

bool QLXDeviceInterface::isOwnClusterFolder(const std::string& folder) const {
  if (folder.empty() || folder != ownClusterFolder_) return false;
  std::string parent;
  return CommonFunc::getParentDirectory(folder, parent) && qlxDeviceInterfaceRdbLiesIn(parent, folder);
}

std::unique_ptr<QLXRdbMerger> QLXDeviceInterface::makeMerger(const std::string& path) {
  IMemberEvents* listener = clientListener_;
  if (listener == nullptr) return std::make_unique<QLXRdbMerger>(path);
  std::string text = listener->localizedText(kQLXDeviceInterfaceRdbCombineText);
  if (text.empty()) text = "Combine databases for QLX";
  return std::make_unique<QLXRdbMerger>(
      path, [listener](const std::string& status) { listener->onUserMessage(kQLXDeviceInterfaceRdbStatusKind, status); },
      text);
}

std::string QLXDeviceInterface::firstMemberFirmware() const {
  const QLXMember* first = members_ != nullptr ? members_->first() : nullptr;
  const KRNXDeviceImage* image = first != nullptr ? first->getDeviceImage() : nullptr;
  return image != nullptr ? image->getSystemSoftwareVersion() : std::string();
}

bool QLXDeviceInterface::loadClusterRdb(const std::string& path, const char* method) {
  if (!rdb_->initialiseFromRdbFile(path, true, getLoggerDataFolder(0), 0)) {
    logError(method, "Init RdbWrapper failed.");
    setLastError(kErrorRdbUnreadable, path);
    return false;
  }
  // An interrupted read still answers true, with whatever it had read by then.
  if (rdb_->isInitInterrupted()) {
    rdb_->setTables(RdbTraceBlockTbl{}, RdbEventTbl{}, RdbTraceSummaryTbl{}, QLXTbl{});
    logInfo(method, "Interrupt flag received");
    setLastError(kQLXDeviceInterfaceRdbInterrupted, "Interrupted while reading " + path);
    return false;
  }
  return true;
}

// ---- the working folder and the merged database ------------------------------------------------

void QLXDeviceInterface::createClusterFolder() {
  const std::string base = clusterBaseFolder();
  std::string folder = base + kQLXDeviceInterfaceRdbFolder + "/";
  for (int32_t attempt = 1;; ++attempt) {
    if (!CommonFunc::fileOrFolderExists(folder)) break;
    // Only a real folder in our base is emptied; anything else (a file, a link) keeps its name
    // taken and the next attempt's name is tried.
    bool isFolder = false;
    if (CommonFunc::pathExists(folder, &isFolder) && isFolder && qlxDeviceInterfaceRdbLiesIn(base, folder) &&
        CommonFunc::removeDirectoryRecursive(folder) && !CommonFunc::fileOrFolderExists(folder))
      break;
    folder = base + kQLXDeviceInterfaceRdbRetryFolder + std::to_string(attempt) + "/";
  }
  tmpImageFolder_ = folder;
  ownClusterFolder_ = folder;
}

std::string QLXDeviceInterface::getMergedRdbPath() {
  const std::string folder = tmpImageFolder_ + "rdb/";
  CommonFunc::createDirectories(folder);  // a failure shows when the merged file is written
  return folder + kQLXDeviceInterfaceRdbFile;
}

bool QLXDeviceInterface::combineRdbAndInitializeWrapper(QLXRdbMerger& merger, const std::string& path) {
  // A failed merge shows when the file is read back.
  merger.writeMergedRdb(firstMemberFirmware());
  return loadClusterRdb(path, kQLXDeviceInterfaceRdbCombine);
}

std::string QLXDeviceInterface::createMergedRdbOutOfQLXBugreport() {
  const std::string path = getMergedRdbPath();
  QLXTbl table;
  const std::unique_ptr<QLXRdbMerger> merger = makeMerger(path);
  if (members_ != nullptr) {
    for (const auto& member : *members_) addMemberToQLXTbl(*member, true, *merger, table);
  }
  logInfo(kQLXDeviceInterfaceRdbBugreport, "Combine rdb");
  return combineRdbAndInitializeWrapper(*merger, path) ? path : std::string();
}

// ---- synchronisation ---------------------------------------------------------------------------

bool QLXDeviceInterface::synchronizeRdb(bool closeTraceFilesFirst) {
  const std::string folder = tmpImageFolder_ + "rdb/";
  const std::string target = folder + kQLXDeviceInterfaceRdbFile;
  if (tmpImageFolder_.empty()) {
    // Never initialised: there is no cluster folder to write into.
    setLastError(kErrorFileNotWritable, target);
    return false;
  }

  // Every member reads its database again before anything is written, so that a member that
  // fails leaves the rdb/ folder as it was.
  std::vector<std::pair<QLXMember*, QLXTblEntry>> rows;
  if (members_ != nullptr) {
    for (const auto& member : *members_) {
      if (!member->updateRdb(closeTraceFilesFirst)) {
        takeMemberError(*member);
        return false;
      }
      // Unlike a new initialisation, the member's channel mapping is not shifted again.
      rows.emplace_back(member.get(), memberRow(*member));
    }
  }

  const std::string merged = CommonFunc::getUniqueFileName(folder, "rdb", ".sqlite");
  {
    const std::unique_ptr<QLXRdbMerger> merger = makeMerger(merged);
    for (auto& [member, row] : rows) merger->addMember(row, &member->getRdbWrapper());
    merger->writeMergedRdb(firstMemberFirmware());  // a failed merge shows when the file is read
  }

  // A cluster initialised without a database has no file to bring up to date; the merged file
  // stays beside it under its own name.
  if (!CommonFunc::fileOrFolderExists(target)) {
    setLastError(kErrorFileNotWritable, target);
    return false;
  }
  // Renamed over the old file, so that the cluster never lacks its database file.
  if (!RdbWrapper::replaceRdbFile(merged, target)) {
    setLastError(kErrorFileNotWritable, target);
    return false;
  }
  return loadClusterRdb(target, kQLXDeviceInterfaceRdbSynchronize);
}
