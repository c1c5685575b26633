// Bug reports of a logger and the recovery of its corrupt trace files.
//
// A full report is the logger's own diagnostic zip, fetched over FTP and copied entry by entry
// without recompression into a new archive, with the client's log and configuration files, the
// user's description, the LSS allocation table and, on request, the recorded trace files added.
// Trace files pass through a temporary file each, so memory stays bounded whatever size the
// logger's database claims; with them the report is split into parts once a part passes the
// split size.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/CommonFunc.h"
#include "common/LoggerFolders.h"
#include "common/DiskSpaceCheck.h"
#include "communication/ftp/CurlFTP.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "device/IMemberEvents.h"
#include "device/QLXMember.h"
#include "download/sfp/SFPClient.h"
#include "download/sfp/SFPControlMessage.h"
#include "messages/core/MemoryCache.h"
#include "platform/ArchiveZipWriter.h"
#include "platform/FileWriteBack.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/ReferenceDb.h"
#include "tracefiles/BlockRecoveryServiceDefault.h"

namespace {

constexpr int32_t kBugReportErrorFolder = 20;
constexpr int32_t kBugReportErrorRead = 10;
constexpr int32_t kBugReportErrorWrite = 23;
constexpr int32_t kBugReportErrorRename = 24;
constexpr int32_t kBugReportErrorDatabase = 31;
constexpr int32_t kBugReportErrorFtp = 53;
constexpr int32_t kBugReportTextTraceData = 102;
constexpr int32_t kBugReportTextRecoveryFailed = 83;
constexpr uint32_t kBugReportFatLimit = 8388608;
constexpr const char* kBugReportLoggerDataRoot = LoggerFolders::kData;

std::atomic<uint64_t> bugReportSplitBytes{0xF3333333ull};

// The SFP side of corrupt-file recovery is one logger link per process at a time.
std::mutex& bugReportRecoverySfpMutex() {
  static std::mutex mutex;
  return mutex;
}

const char* const kSavingStart = "Saving bugreport...";
const char* const kSavingError = "Saving bugreport    canceled (error)";
const char* const kSavingCanceled = "Saving bugreport    canceled by user";
const char* const kSavingFinished = "Saving bugreport    finished";
const char* const kInitStart = "Initializing bugreport...";
const char* const kInitError = "Initializing bugreport canceled (error)";
const char* const kInitCanceled = "Initializing bugreport canceled by user";
const char* const kInitFinished = "Initializing bugreport finished";

// The part after the last "/" or "\".
std::string bugReportFileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string bugReportParent(const std::string& path) {
  std::string parent;
  if (!CommonFunc::getParentDirectory(path, parent)) return ".";
  return parent.empty() ? std::string("/") : parent;
}

// A folder and file name of the logger's database, as the part of a name below its data
// root: relative, no "." or ".." component, no control characters. Anything else would place
// an archive entry (or a remote path) outside the data folder.
bool bugReportSafeDataName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  size_t begin = 0;
  while (begin <= name.size()) {
    size_t end = name.find_first_of("/\\", begin);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(begin, end - begin);
    if (part == "." || part == "..") return false;
    begin = end + 1;
  }
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == ':') return false;
  }
  return true;
}

std::time_t bugReportNow() { return std::time(nullptr); }

std::string bugReportSystemTempFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = env != nullptr && *env != '\0' ? env : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

void QLXMember::setBugReportSplitSize(uint64_t bytes) { bugReportSplitBytes = bytes; }
uint64_t QLXMember::bugReportSplitSize() { return bugReportSplitBytes; }

std::string QLXMember::bugReportPartName(const std::string& targetPath, int32_t number) {
  std::string base = targetPath;
  const size_t zip = base.rfind(".zip");
  if (zip != std::string::npos) base.erase(zip, 4);
  return base + "_#" + std::to_string(number) + ".zip";
}

void QLXMember::showBugReportText(const std::string& text) { loggerCommunication_.sendControlUnitText(text); }

int32_t QLXMember::downloadBugReport(std::string& targetPath, int32_t mode, int64_t start, int64_t end,
                                     bool clusterMode) {
  const MutexLocker lock(operationMutex_);
  logInfo("QLXMember::downloadBugReport", "");
  switch (mode) {
    case 1:
    case 2:
      return downloadBugReportPatial(targetPath, mode, clusterMode);
    case 3:
      return downloadBugReportClient(targetPath);
    case 0:
    case 4:
    case 5:
      return downloadBugReportFull(targetPath, mode, start, end, clusterMode);
    default:
      return 0;
  }
}

int32_t QLXMember::downloadBugReportFull(std::string& targetPath, int32_t mode, int64_t start, int64_t end,
                                         bool clusterMode) {
  static constexpr const char* kMethod = "QLXMember::downloadBugReportFull";
  clusterMode_ = clusterMode;
  showBugReportText(kSavingStart);
  if (!ensureConnected()) {
    showBugReportText(kSavingError);
    return 0;
  }
  std::string folder = bugReportParent(targetPath);
  if (clusterMode) folder = bugReportParent(folder);
  if (!CommonFunc::isDirectoryWritable(folder)) {
    setLastError(kBugReportErrorFolder, targetPath);
    showBugReportText(kSavingError);
    return 0;
  }
  if ((mode == 4 || mode == 5) && !closeTraceFiles()) return 0;

  std::string remote;
  if (!loggerCommunication_.getLogReport(remote, static_cast<uint8_t>(mode))) {
    logError(kMethod, "Failed to create bug report");
    copyCommunicationError();
    showBugReportText(kSavingError);
    return 0;
  }
  if (loggerCommunication_.isLogReportStopped()) {
    logInfo(kMethod, "Download bug report aborted.");
    return -1;
  }
  if (CommonFunc::pathExists(targetPath) && std::remove(targetPath.c_str()) != 0) {
    setLastError(kBugReportErrorRename, targetPath);
    showBugReportText(kSavingError);
    return 0;
  }
  uint32_t size = 0;
  if (loggerCommunication_.getFileSize(remote, size)) {
    // Twice the report: the downloaded archive and the one built from it. 64 bits wide, as
    // twice a 32-bit size does not fit 32 bits.
    bool enough = true;
    IMemberEvents* const events = getClientListener();
    const bool goOn = checkAvailableDiskSpace(folder, 2ull * size, enough, targetPath, true,
                                              events != nullptr ? events->diskSpaceListener() : nullptr);
    if (!goOn || !enough) {
      showBugReportText(kSavingCanceled);
      setLastError(kBugReportErrorWrite, "Not enough free disk space in " + folder);
      return 0;
    }
  }
  const std::string local = CommonFunc::getUniqueFileName(getTempDirectory(), "bugreport", "zip");
  if (!loggerCommunication_.fetchPreparedFile(remote, local, size)) {
    std::remove(local.c_str());
    copyCommunicationError();
    loadProgressInfoCodes();
    showBugReportText(kSavingFinished);
    return 0;
  }
  return finishBugReport(local, mode, start, end, targetPath);
}

void QLXMember::loadProgressInfoCodes() {
  IMemberEvents* const events = getClientListener();
  const int32_t language = events != nullptr ? events->languageId() : 0;
  const std::string remote = std::string("/tmp/progressInfoCodes_") + (language != 0 ? "EN" : "DE");
  const std::string local = CommonFunc::getUniqueFileName(getTempDirectory(), "progressInfoCode", "");
  if (loggerCommunication_.fetchPreparedFile(remote, local)) {
    const MutexLocker lock(bugReportMutex_);
    progressInfoCodes_.loadFile(local, true);
  }
}

int32_t QLXMember::finishBugReport(const std::string& localArchive, int32_t mode, int64_t start, int64_t end,
                                   std::string& targetPath) {
  platform::ArchiveZipWriter zip(kBugReportZipLevel);
  // Zip64 from the start: a part may pass 4 GiB by its last trace file.
  if (!zip.open(localArchive, true) || !zip.copyEntriesFrom(localArchive)) {
    logError("QLXMember::finishBugReport", zip.error());
    zip.discard();
    std::remove(localArchive.c_str());
    setLastError(kBugReportErrorWrite, localArchive);
    showBugReportText(kSavingError);
    return 0;
  }
  // Everything of the download has been read but its database: it goes as soon as that is
  // out, so that the new archive takes its name as a new file (replacing a file by rename
  // makes the file system write it out at once).
  const bool withTraces = mode == 4 || mode == 5;
  if (!withTraces) std::remove(localArchive.c_str());
  addClientFilesToBugreport(zip);
  addFATToBugreport(zip);
  int32_t traces = 1;
  if (withTraces) traces = addTraceFilesToBugreport(localArchive, mode, start, end, zip, targetPath);
  showBugReportText(traces == -1 ? kSavingCanceled : traces == 0 ? kSavingError : kSavingFinished);
  if (!zip.close()) {
    logError("QLXMember::finishBugReport", zip.error());
    setLastError(kBugReportErrorWrite, localArchive);
    std::remove(localArchive.c_str());
    return 0;
  }
  if (std::rename(localArchive.c_str(), targetPath.c_str()) != 0) {
    setLastError(kBugReportErrorRename, targetPath);
    return 0;
  }
  // The archive was synced when it closed; its new name lives in the target folder, which is
  // synced too, so that the report is still there under its name after a crash.
  if (!platform::syncFolderOf(targetPath)) {
    logError("QLXMember::finishBugReport", "the folder of " + targetPath + " could not be synced");
    setLastError(kBugReportErrorWrite, targetPath);
    return 0;
  }
  // What was collected stays under the target name, but a trace phase that failed is a
  // failure of the report (its error is in the member).
  return traces;
}

void QLXMember::addClientFilesToBugreport(platform::ArchiveZipWriter& zip) {
  static constexpr const char* kMethod = "QLXMember::addClientFilesToBugreport";
  IMemberEvents* const events = getClientListener();
  const std::string logFolder = events != nullptr ? events->clientLogFolder() : std::string();
  const std::string configFolder = events != nullptr ? events->clientConfigFolder() : std::string();
  const std::string crashFolder = events != nullptr ? events->clientCrashLogFolder() : std::string();
  bool isDirectory = false;
  const bool haveLogs = !logFolder.empty() && CommonFunc::pathExists(logFolder, &isDirectory) && isDirectory;
  isDirectory = false;
  const bool haveConfig = !configFolder.empty() && CommonFunc::pathExists(configFolder, &isDirectory) && isDirectory;
  if (!haveLogs && !haveConfig) {
    logWarning(kMethod, "No Client logs found, will not be included in bugreport.");
  } else {
    std::vector<DirectoryEntry> logs = CommonFunc::getDirectoryEntries(logFolder, true, false);
    for (const DirectoryEntry& entry : CommonFunc::getDirectoryEntries(crashFolder, true, false)) {
      if (entry.name.find("qv2_client_jvm_crash") != std::string::npos) logs.push_back(entry);
    }
    for (const DirectoryEntry& entry : logs) {
      if (entry.isDirectory) continue;
      if (entry.name.find(".log") == std::string::npos && entry.name.find("tdb.sqlite") == std::string::npos) continue;
      if (!zip.addFile("/client/javalog/" + bugReportFileName(entry.name), entry.name, bugReportNow())) {
        logWarning(kMethod, zip.error());
      }
    }
    for (const DirectoryEntry& entry : CommonFunc::getDirectoryEntries(configFolder, true, false)) {
      if (entry.isDirectory) continue;
      if (!zip.addFile("/client/config/" + bugReportFileName(entry.name), entry.name, bugReportNow())) {
        logWarning(kMethod, zip.error());
      }
    }
  }
  std::string description = getTempDirectory() + "BrDescFile" + loggerInfo_.ipAddress;
  if (!CommonFunc::pathExists(description)) {
    description = bugReportSystemTempFolder() + "FERROWYN/BrDescFile" + loggerInfo_.ipAddress;
  }
  isDirectory = false;
  if (CommonFunc::pathExists(description, &isDirectory) && !isDirectory) {
    if (!zip.addFile("description.txt", description, bugReportNow())) logWarning(kMethod, zip.error());
  }
}

void QLXMember::addFATToBugreport(platform::ArchiveZipWriter& zip) {
  if (getDeviceType() != 7 || CommonFunc::compareVersions(getFirmwareVersion(), "4.1", 2) != 1) return;
  const std::string file = CommonFunc::getUniqueFileName(getTempDirectory(), "FAT", "dat");
  if (getFATFromVeded(file) && !zip.addFile("./lss/fat.dat", file, bugReportNow())) {
    logWarning("QLXMember::addFATToBugreport", zip.error());
  }
  std::remove(file.c_str());
}

int32_t QLXMember::addTraceFilesToBugreport(const std::string& localArchive, int32_t mode, int64_t start,
                                            int64_t end, platform::ArchiveZipWriter& zip, std::string& targetPath) {
  static constexpr const char* kMethod = "QLXMember::addTraceFilesToBugreport";
  const std::string rdbCopy = CommonFunc::getUniqueFileName(getTempDirectory(), "rdb", "sqlite");
  CommonFunc::unzipFile(localArchive, "rdb.sqlite", rdbCopy, -1);
  std::remove(localArchive.c_str());
  RdbTraceBlockTbl blocks;
  {
    const MutexLocker lock(bugReportMutex_);
    ReferenceDb db(0);
    if (db.openDb(rdbCopy, true, false, ReferenceDb::kFormatVersion) != 0) {
      setLastError(kBugReportErrorDatabase, rdbCopy);
      std::remove(rdbCopy.c_str());
      return 0;
    }
    if (mode == 4) {
      db.getTraceBlockTbl(blocks);
    } else {
      db.getTraceBlockTbl(static_cast<uint64_t>(start), static_cast<uint64_t>(end), blocks);
    }
    db.closeDb();
  }
  std::remove(rdbCopy.c_str());

  uint64_t total = 0;
  for (const RdbTraceBlock& block : blocks) total += block.DataFileSize;
  uint64_t done = 0;
  int32_t part = 0;

  checkAndSetJumboFrameSupport();
  CurlFTP ftp(this, false);
  ftp.connect(FtpConnectionSettings(loggerInfo_));
  SFPClient sfp(true, this);
  const bool sfpConnected = loggerInfo_.supportsSfp() && sfp.connect(loggerInfo_.sfpAddress, loggerInfo_.sfpPort);

  const std::string work = CommonFunc::getUniqueFileName(getTempDirectory(), "trace", "dat");
  int32_t result = 1;
  for (RdbTraceBlock& block : blocks) {
    block.setLssFlag(true);
    const std::string path = block.FilePath;
    const std::string name = path + block.FileName;
    if (!bugReportSafeDataName(name)) {
      logWarning(kMethod, "Trace file name refused: " + name);
      continue;
    }
    const bool lss = path.rfind("lss", 0) == 0;
    IFileTransferClient* source = &ftp;
    std::string remote = kBugReportLoggerDataRoot + name;
    if (lss) {
      source = &sfp;
      remote = block.getLssFileId();
    }
    // A 32-bit size hint: larger files go without one.
    const uint32_t hint = block.DataFileSize <= UINT32_MAX ? static_cast<uint32_t>(block.DataFileSize) : 0;
    const bool fetched = (!lss || sfpConnected) && source->downloadFile(remote, work, hint);
    if (!fetched) {
      std::remove(work.c_str());
      logError(kMethod, "Download " + remote + " failed");
      if (!source->checkConnection()) {
        logError(kMethod, "No FTP Connection");
        setLastError(kBugReportErrorFtp, "No FTP Connection");
        result = 0;
        break;
      }
      continue;
    }
    const bool added = zip.addFile("./data/" + name, work, bugReportNow());
    std::remove(work.c_str());
    if (!added) {
      logError(kMethod, zip.error());
      setLastError(kBugReportErrorWrite, localArchive);
      result = 0;
      break;
    }
    done += block.DataFileSize;
    int32_t percent = 99;
    if (total > 0) {
      percent = static_cast<int32_t>(50.0 + (static_cast<double>(done) / static_cast<double>(total) * 100.0) / 2.0);
      if (percent > 99) percent = 99;
    }
    if (!onLogReportProgress(static_cast<uint8_t>(percent), clientText(kBugReportTextTraceData), -1)) {
      logError(kMethod, "Download Bugreport aborted");
      result = -1;
      break;
    }
    if (zip.position() > bugReportSplitBytes.load()) {
      const std::string partName = bugReportPartName(targetPath, part + 1);
      if (!zip.close()) {
        logError(kMethod, zip.error());
        setLastError(kBugReportErrorWrite, localArchive);
        result = 0;
        break;
      }
      if (std::rename(localArchive.c_str(), partName.c_str()) != 0) {
        setLastError(kBugReportErrorRename, partName);
        // Nothing is left to finish: the caller's close fails on the closed writer.
        return 0;
      }
      ++part;
      if (!zip.open(localArchive, true)) {
        logError(kMethod, zip.error());
        setLastError(kBugReportErrorWrite, localArchive);
        return 0;
      }
    }
  }
  sfp.disconnect();
  if (part != 0) targetPath = bugReportPartName(targetPath, part + 1);
  return result;
}

bool QLXMember::getFATFromVeded(const std::string& localPath) {
  static constexpr const char* kMethod = "QLXMember::getFATFromVeded";
  if (!ensureConnected()) {
    setLastError(kErrorNotConnected, "");
    logError(kMethod, "Failed to get FAT. Device not connected.");
    return false;
  }
  if (!loggerCommunication_.isConnected()) loggerCommunication_.openConnection(loggerInfo_);
  loggerCommunication_.lssSetCommandValue(false);
  SFPClient client(true, this);
  MemoryCache cache;
  bool fetched = false;
  if (client.connect(loggerInfo_.sfpAddress, loggerInfo_.sfpPort)) {
    client.sendControlMessage(SFPControlMessage::createSetPacketDelay(100));
    fetched = client.downloadFileContent("-1", cache, kBugReportFatLimit);
    client.disconnect();
  }
  if (!fetched) {
    logError(kMethod, "Failed to get FAT");
    // The caller reports this failure with the member's error: the transfer's reason (9 for
    // a table the logger refuses), a read failure when the client recorded none.
    int32_t code = KRNXLoggerCommunication::mapFtpError(client.getLastErrorCode());
    if (code == 0) code = kBugReportErrorRead;
    const std::string& reason = client.getLastErrorText();
    setLastError(code, reason.empty() ? std::string("Failed to get FAT") : reason);
    return false;
  }
  // The table arrives in 16-byte groups with their bytes reversed; a last incomplete group
  // carries nothing and stays zero.
  const uint64_t size = cache.getSize();
  std::vector<uint8_t> bytes(size, 0);
  uint8_t group[16];
  for (uint64_t offset = 0; offset + 16 <= size; offset += 16) {
    cache.read(offset, group, 16);
    for (int i = 0; i < 16; ++i) bytes[offset + static_cast<uint64_t>(i)] = group[15 - i];
  }
  std::ofstream out(localPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    logError(kMethod, "Failed to write file " + localPath);
    setLastError(kBugReportErrorWrite, localPath);
    return false;
  }
  return true;
}

int32_t QLXMember::downloadBugReportPatial(std::string& targetPath, int32_t mode, bool clusterMode) {
  static constexpr const char* kMethod = "QLXMember::downloadBugReportPatial";
  clusterMode_ = clusterMode;
  showBugReportText(kInitStart);
  if (!ensureConnected()) {
    showBugReportText(kInitError);
    return 0;
  }
  std::string remote;
  if (!getLogReport(remote, static_cast<uint8_t>(mode), false)) {
    logError(kMethod, "Failed to initialize bugreport");
    copyCommunicationError();
    showBugReportText(kInitError);
    return 0;
  }
  if (loggerCommunication_.isLogReportStopped()) {
    logInfo(kMethod, "Initializing bugreport aborted.");
    return -1;
  }
  if (CommonFunc::pathExists(targetPath)) {
    setLastError(kBugReportErrorRename, targetPath);
    showBugReportText(kInitError);
    return 0;
  }
  uint32_t size = 0;
  if (loggerCommunication_.getFileSize(remote, size)) {
    std::string folder = bugReportParent(targetPath);
    if (clusterMode) folder = bugReportParent(folder);
    bool enough = true;
    IMemberEvents* const events = getClientListener();
    const bool goOn = checkAvailableDiskSpace(folder, 2ull * size, enough, targetPath, true,
                                              events != nullptr ? events->diskSpaceListener() : nullptr);
    if (!goOn || !enough) {
      showBugReportText(kInitCanceled);
      setLastError(kBugReportErrorWrite, "Not enough free disk space in " + folder);
      return 0;
    }
  }
  if (!loggerCommunication_.fetchPreparedFile(remote, targetPath, size)) {
    logError(kMethod, "Failed to download db bugreport");
    copyCommunicationError();
    showBugReportText(kInitError);
    return 0;
  }
  loadProgressInfoCodes();
  showBugReportText(kInitFinished);
  return 1;
}

int32_t QLXMember::downloadBugReportClient(std::string& targetPath) {
  platform::ArchiveZipWriter zip(kBugReportZipLevel);
  if (!zip.open(targetPath, false)) {
    setLastError(kBugReportErrorWrite, targetPath);
    return 0;
  }
  addClientFilesToBugreport(zip);
  if (!zip.close()) {
    logError("QLXMember::downloadBugReportClient", zip.error());
    setLastError(kBugReportErrorWrite, targetPath);
    return 0;
  }
  return 1;
}

bool QLXMember::getLogReport(std::string& remotePath, uint8_t reportType, bool showProgress) {
  const bool previous = reportProgress_.exchange(showProgress);
  const bool ok = loggerCommunication_.getLogReport(remotePath, reportType);
  reportProgress_ = previous;
  return ok;
}

bool QLXMember::onLogReportProgress(uint8_t percent, std::string text, int32_t code) {
  {
    const MutexLocker lock(bugReportMutex_);
    const std::string known = progressInfoCodes_.getString("", std::to_string(code), "");
    if (!known.empty()) text = known;
  }
  if (reportProgress_) showBugReportText("Saving bugreport,   " + std::to_string(percent) + "%");
  IMemberEvents* const events = getClientListener();
  if (events == nullptr) return true;
  if (clusterMode_) return events->onBugReportProgress(percent, text, versionsMainboardNumber());
  return events->onBugReportProgress(percent, text, std::nullopt);
}

bool QLXMember::recoverCorruptFiles(const std::string& firmwareVersion, const std::string& rdbPath) {
  static constexpr const char* kMethod = "QLXMember::recoverCorruptFiles";
  if (CommonFunc::compareVersions(firmwareVersion, "1.8") == 2) return true;
  {
    const std::lock_guard<std::mutex> lock(recoveryInterrupt_.mutex);
    recoveryInterrupt_.interrupted = false;
  }
  IMemberEvents* const events = getClientListener();
  BlockRecoveryServiceDefault service(getTempDirectory(), rdbPath,
                                      events != nullptr ? events->recoveryListener() : nullptr,
                                      &loggerCommunication_, &recoveryInterrupt_, loggerInfo_,
                                      &bugReportRecoverySfpMutex());
  if (!service.checkCorruptFiles()) {
    std::string text;
    const int32_t code = service.getLastError(text);
    setLastError(code, text);
    if (code == 6 || code == 7 || code == 8) {
      logWarning(kMethod, clientText(kBugReportTextRecoveryFailed));
      return false;
    }
  }
  if (isInterrupted()) {
    logInfo(kMethod, "Interrupt flag received 4");
    setLastError(kErrorInterrupted, "");
    return false;
  }
  return true;
}
