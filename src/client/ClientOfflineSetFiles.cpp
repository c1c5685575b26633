// The files a new offline data set receives besides its trace data: the configuration backups
// its blocks were recorded with, the logger image's configuration, auxiliary databases and
// reference-database backup, and the version files of the image's source.

#include <limits>
#include <set>

#include "client/ClientConversionSide.h"
#include "client/KRNXClient.h"
#include "clientops/ConfigBackups.h"
#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/QLXImage.h"
#include "device/QLXMember.h"
#include "rdb/RdbTraceBlockTbl.h"

namespace ClientOfflineSetFiles {

constexpr const char* kMethod = "KRNXClient::collectOfflineSetFiles";
constexpr const char* kBackupFolder = "etc_backup/";
constexpr const char* kMemberFolderStart = "DU2Zuz_MBNR_";

// A backup name from a block's row names one file inside the backup folder, nothing else: the
// name ends up in a local path and in the set, so it may not lead out of either.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// The parent of a folder (a trailing separator ignored), with a trailing "/"; empty when the
// folder has no parent.
std::string parentFolder(std::string folder) {
  removeTrailingSeparator(folder);
  std::string parent;
  if (!CommonFunc::getParentDirectory(folder, parent)) return {};
  appendPathSeparator(parent);
  return parent;
}

// Every file below the folder, each as (path on disk, destination prefix + its path inside the
// folder).
void addFolderFiles(std::string folder, const std::string& prefix, std::vector<OfflineSetFile>& files) {
  if (folder.empty()) return;
  appendPathSeparator(folder);
  for (const DirectoryEntry& entry : CommonFunc::getDirectoryEntries(folder, false, true)) {
    files.push_back({folder + entry.name, prefix + entry.name});
  }
}

// The member's folder in the set: "DU2Zuz_MBNR_" and its mainboard number, the one name under
// which an offline initialisation finds a cluster member again. The member's own image folder
// is no such name online (it is made of the logger's address, port and this process's id).
std::string memberFolderName(const std::string& mainboardNumber) { return kMemberFolderStart + mainboardNumber + "/"; }

void addSingleLoggerImage(const IImage& image, std::vector<OfflineSetFile>& files) {
  const std::string etc = image.getEtcDir();
  addFolderFiles(etc, "etc/", files);
  const std::string root = parentFolder(etc);
  if (root.empty()) return;
  files.push_back({root + "fdb/fdb.sqlite", "fdb/fdb.sqlite"});
  files.push_back({root + "adb/adb.sqlite", "adb/adb.sqlite"});
  files.push_back({root + "sdb/sdb.sqlite", "sdb/sdb.sqlite"});
  files.push_back({root + "fdb/KRNX_Firmware_faultCode.sqlite", "fdb/KRNX_Firmware_faultCode.sqlite"});
  files.push_back({root + "rdb/rdb.sqlite", "rdb_backup/rdb.sqlite"});
}

void addClusterImage(const QLXImage& image, std::vector<OfflineSetFile>& files) {
  bool first = true;
  for (const std::string& entry : image.getConfigurationEntries()) {
    // "configuration folder|mainboard number", both made by the image itself.
    const size_t bar = entry.rfind('|');
    const std::string folder = entry.substr(0, bar);
    const std::string number = bar == std::string::npos ? std::string() : entry.substr(bar + 1);
    const std::string destination = "etc/" + memberFolderName(number);
    addFolderFiles(folder, destination, files);
    const std::string root = parentFolder(folder);
    if (root.empty()) continue;
    files.push_back({root + "versions.txt", destination + "versions.txt"});
    files.push_back({root + "requiredVersions.txt", destination + "requiredVersions.txt"});
    for (const char* kind : {"fdb", "adb", "sdb"}) {
      files.push_back({root + kind + "/" + kind + ".sqlite", std::string(kind) + "/" + number + "/" + kind + ".sqlite"});
    }
    files.push_back({root + "rdb/rdb.sqlite", "rdb_backup/rdb" + number + ".sqlite"});
    if (first) files.push_back({root + "fdb/KRNX_Firmware_faultCode.sqlite", "fdb/KRNX_Firmware_faultCode.sqlite"});
    first = false;
  }
}

bool isVersionFile(const std::string& name) { return name == "versions.txt" || name == "requiredVersions.txt"; }

}  // namespace ClientOfflineSetFiles

std::vector<ConfigBackupReference> KRNXClient::getConfigBackupsForTraceBlocks(const RdbTraceBlockTbl& blocks) {
  std::set<ConfigBackupReference> found;
  for (const RdbTraceBlock& block : blocks) {
    const std::string& name = block.CfgBackupFile.str();
    if (!ConfigBackups::namesBackup(name)) continue;
    // The block's folder on the logger: its data root with its own folder below it.
    const std::string path = block.getDataRootPath() + block.FilePath.str();
    const size_t data = path.rfind("/data");
    const std::string folder = (data == std::string::npos ? path : path.substr(0, data)) + "/etc_backup/";
    found.insert({block.getMemberIndex(), folder, name});
  }
  return {found.begin(), found.end()};
}

std::vector<OfflineSetFile> KRNXClient::collectOfflineSetFiles(const std::vector<ConfigBackupReference>& backups) {
  using namespace ClientOfflineSetFiles;
  std::vector<OfflineSetFile> files;
  DeviceInterface* device = session_.deviceInterface();
  if (device == nullptr) return files;
  const bool offline = session_.initState() == 2;
  IImage* image = device->getDeviceImage();
  const bool zipImage = offline && image != nullptr && image->isZip();

  // 1. Configuration backups. An online client has no image folder of its own to keep them in:
  // they go to its private working folder, never to the process's current folder.
  std::string localBackups = offline ? session_.deviceImagePath() : std::string();
  if (localBackups.empty()) localBackups = session_.workingFolder();
  appendPathSeparator(localBackups);
  localBackups += kBackupFolder;
  CommonFunc::createDirectories(localBackups);
  for (const ConfigBackupReference& backup : backups) {
    if (!isPlainFileName(backup.fileName)) {
      session_.logWarning(kMethod, "Configuration backup name refused: " + backup.fileName);
      continue;
    }
    const std::string destination = kBackupFolder + backup.fileName;
    if (!offline) {
      QLXMember* member = device->getMember(static_cast<uint32_t>(backup.memberIndex));
      const std::string local = localBackups + backup.fileName;
      if (member != nullptr && member->getLoggerCommunication().downloadFile(backup.folder + backup.fileName, local,
                                                                              std::numeric_limits<uint32_t>::max())) {
        files.push_back({local, destination});
      }
    } else if (zipImage) {
      const std::string folder = image->getTempDir() + kBackupFolder;
      CommonFunc::createDirectories(folder);
      // A failed extraction shows when the download copies the file.
      CommonFunc::unzipFile(image->getSourcePath(), destination, folder + backup.fileName, -1);
      files.push_back({folder + backup.fileName, destination});
    } else {
      files.push_back({localBackups + backup.fileName, destination});
    }
  }
  if (image == nullptr) return files;

  // 2. The image's configuration and databases.
  if (device->getInterfaceType() == DeviceInterface::kCluster) {
    if (const auto* cluster = dynamic_cast<const QLXImage*>(image)) addClusterImage(*cluster, files);
  } else {
    addSingleLoggerImage(*image, files);
  }

  // 3. The version files at the top of the image's source.
  const std::string source = image->getSourcePath();
  if (source.empty()) return files;
  if (zipImage) {
    for (const DirectoryEntry& entry : CommonFunc::getArchiveFileList(source)) {
      if (!isVersionFile(entry.name)) continue;
      const std::string extracted = image->getTempDir() + entry.name;
      CommonFunc::unzipFile(source, entry.name, extracted, -1);
      files.push_back({extracted, entry.name});
    }
  } else {
    std::string folder = source;
    appendPathSeparator(folder);
    for (const DirectoryEntry& entry : CommonFunc::getDirectoryEntries(folder, false, false)) {
      if (!entry.isDirectory && isVersionFile(entry.name)) files.push_back({folder + entry.name, entry.name});
    }
  }
  return files;
}
