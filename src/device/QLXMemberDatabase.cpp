// Database downloads and the logger's version requirements.
#include <cstdio>
#include <memory>
#include <vector>

#include "common/CommonFunc.h"
#include "common/LoggerFolders.h"
#include "device/IMemberEvents.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXMember.h"
#include "download/DownloadFileTask.h"
#include "messages/core/MemoryCache.h"
#include "tracefiles/LSSFileFunctions.h"
#include "download/sfp/SFPClient.h"
#include "rdb/RdbTraceBlock.h"

namespace {

// The logger's own folders that trace blocks point to.
constexpr const char* kQLXMemberDatabaseInternalData = LoggerFolders::kData;
constexpr const char* kQLXMemberDatabaseUsbMount = "/var/opt/ostrelin/mnt/usb/";
constexpr const char* kQLXMemberDatabaseCfMount = "/var/opt/ostrelin/mnt/cf/";
// From this firmware on the logger hands out each database on its own; before it, one zip.
constexpr const char* kQLXMemberDatabaseSeparateDbs = "4.2.0.901";
// From this firmware on the logger also keeps the ADB and the SDB.
constexpr const char* kQLXMemberDatabaseAdbSdb = "4.2.0.730";
// The database kinds of the logger's database requests.
constexpr int32_t kQLXMemberDatabaseFdb = 0;
constexpr int32_t kQLXMemberDatabaseAdb = 1;
constexpr int32_t kQLXMemberDatabaseSdb = 2;
// Log-report mode whose answer is the zip of the reference database and the FDB.
constexpr uint8_t kQLXMemberDatabaseRdbReport = 2;
constexpr int32_t kQLXMemberDatabaseLssRejected = 2;
constexpr int32_t kQLXMemberDatabaseFileRejected = 9;
// This code is used in two ways: updateRdb() reports it itself, and downloadTraceBlockFile()
// compares the task's result with it to choose the error detail.
constexpr int32_t kQLXMemberDatabaseLocalWrite = 23;
constexpr int32_t kQLXMemberDatabaseRdbUnreadable = 31;
constexpr int32_t kQLXMemberDatabaseClosingText = 11;

}  // namespace

std::string QLXMember::getRequiredVersions() {
  if (!requestRequiredVersions()) return {};
  return requiredVersionsText_;
}

// The answer is kept in requiredVersionsText_ only on success. A failed request leaves the earlier
// text there, while getRequiredVersions() returns an empty string.
bool QLXMember::requestRequiredVersions() {
  std::string text;
  if (!loggerCommunication_.getRequiredVersions(text)) {
    copyCommunicationError();
    logError("QLXMember::getRequiredVersions", "Get required version failed");
    return false;
  }
  // "key=value;key=value" becomes the lines of a section-less INI text.
  for (char& c : text) {
    if (c == ';') c = '\n';
  }
  requiredVersionsText_ = text;
  return true;
}

// The flag steers two methods: downloadRdb() passes it on with its request, and
// evaluateCurrentDataDirectory() searches the USB and CF mounts only while it is set.
void QLXMember::setCopyRdbFlag(bool flag) { copyRdb_ = flag; }

bool QLXMember::downloadRdb(const std::string& localPath) {
  if (loggerCommunication_.downloadRdb(localPath, copyRdb_, false)) return true;
  copyCommunicationError();
  return false;
}

void QLXMember::extractFdbFiles(const std::string& zip) {
  // A missing entry leaves its file missing; the databases are extras, not a failure.
  CommonFunc::unzipFile(zip, "fdb.sqlite", tmpImageFolder_ + "fdb/fdb.sqlite", -1);
  CommonFunc::unzipFile(zip, "KRNX_Firmware_faultCode.sqlite", tmpImageFolder_ + "fdb/KRNX_Firmware_faultCode.sqlite",
                        -1);
}

bool QLXMember::downloadSqliteDBs(bool skipRdb) {
  static constexpr const char* kMethod = "QLXMember::downloadSqliteDBs";
  const std::string& folder = tmpImageFolder_;
  if (CommonFunc::compareVersions(loggerInfo_.firmwareVersion, kQLXMemberDatabaseSeparateDbs) != 2) {
    if (!skipRdb && !downloadRdb(folder + "rdb/rdb.sqlite")) {
      logError(kMethod, "Download RDB failed.");
      return false;
    }
    const std::string fdbZip = folder + "fdb.zip";
    // The chain stops at the first failed download, so the last error read below belongs to that
    // request. The FDB zip is unpacked only when all three have arrived.
    const bool all = loggerCommunication_.downloadSQliteDB(kQLXMemberDatabaseFdb, fdbZip) &&
                     loggerCommunication_.downloadSQliteDB(kQLXMemberDatabaseAdb, folder + "adb/adb.sqlite") &&
                     loggerCommunication_.downloadSQliteDB(kQLXMemberDatabaseSdb, folder + "sdb/sdb.sqlite");
    if (all) {
      extractFdbFiles(fdbZip);
    } else {
      // These databases only add detail: the code stays, the text tells what went wrong.
      std::string text;
      const int32_t code = loggerCommunication_.getLastError(text);
      {
        const std::lock_guard<std::mutex> lock(lastErrorMutex_);
        lastErrorText_ = text;
      }
      logWarning(kMethod, "Download SQLite DB failed. Error from KRNXLoggerCommunication: " + text +
                              ", ErrCode: " + std::to_string(code));
    }
    return true;
  }

  std::string remoteZip;
  const std::string localZip = folder + "rdbfdb.zip";
  // The report call fills remoteZip with the path that downloadFile() then fetches, so the order
  // is fixed. skipRdb does not spare this download, because the FDB files come out of the same
  // zip.
  if (!loggerCommunication_.getLogReport(remoteZip, kQLXMemberDatabaseRdbReport) ||
      !loggerCommunication_.downloadFile(remoteZip, localZip, IFileTransferClient::kNoSizeHint)) {
    copyCommunicationError();
    logError(kMethod, "Download RDB failed.");
    return false;
  }
  if (!skipRdb) CommonFunc::unzipFile(localZip, "rdb.sqlite", folder + "rdb/rdb.sqlite", -1);
  extractFdbFiles(localZip);
  // Unlike in the branch for separate databases, a failed ADB or SDB download here makes the whole
  // method return false.
  if (CommonFunc::compareVersions(loggerInfo_.firmwareVersion, kQLXMemberDatabaseAdbSdb) != 2) {
    if (!loggerCommunication_.downloadSQliteDB(kQLXMemberDatabaseAdb, folder + "adb/adb.sqlite") ||
        !loggerCommunication_.downloadSQliteDB(kQLXMemberDatabaseSdb, folder + "sdb/sdb.sqlite")) {
      copyCommunicationError();
      logError(kMethod, "Download SQLite DB failed.");
      return false;
    }
  }
  return true;
}

// Works in the order download, replace, read. A failure in the first two steps removes the
// incoming file and returns before rdbWrapper_ is initialised again. Once the file has been
// replaced, a failed read returns false with the new file already in place.
bool QLXMember::updateRdb(bool closeTraceFilesFirst) {
  static constexpr const char* kMethod = "QLXMember::updateRdb";
  const std::string rdbPath = tmpImageFolder_ + "rdb/rdb.sqlite";
  // Trace files that cannot be closed only raise a message to the client; the update goes on.
  if (closeTraceFilesFirst && !closeTraceFiles()) {
    if (IMemberEvents* const events = getClientListener())
      events->onUserMessage(1, clientText(kQLXMemberDatabaseClosingText));
  }
  // The new database arrives beside the current one and replaces it only when complete, so a
  // failed download leaves the member with the database it had (file and memory alike).
  const std::string incoming = tmpImageFolder_ + "rdb.sqlite.download";
  // Clears what a broken earlier run may have left under this name before the download starts.
  RdbWrapper::removeRdbFile(incoming);
  if (!downloadRdb(incoming)) {
    RdbWrapper::removeRdbFile(incoming);
    return false;
  }
  if (!CommonFunc::createDirectories(tmpImageFolder_ + "rdb/") || !RdbWrapper::replaceRdbFile(incoming, rdbPath)) {
    RdbWrapper::removeRdbFile(incoming);
    setLastError(kQLXMemberDatabaseLocalWrite, rdbPath);
    return false;
  }
  // Without a device image the mainboard number is handed over as 0.
  const uint32_t mainboard = deviceImage_ != nullptr ? deviceImage_->getMainboardNumber() : 0;
  if (rdbWrapper_.initialiseFromRdbFile(rdbPath, true, kQLXMemberDatabaseInternalData,
                                        static_cast<int32_t>(mainboard))) {
    return true;
  }
  logError(kMethod, "Init RdbWrapper failed.");
  setLastError(kQLXMemberDatabaseRdbUnreadable, rdbPath);
  return false;
}

// Returns the folder that holds the trace data: the internal one unless the copy flag is set, else
// a folder on the USB mount, or on the CF mount when USB lists nothing. An empty string means that
// no folder matched, the listing failed or there is no device image to match against.
std::string QLXMember::evaluateCurrentDataDirectory() {
  if (!copyRdb_) return kQLXMemberDatabaseInternalData;
  std::string mount = kQLXMemberDatabaseUsbMount;
  uint64_t count = loggerCommunication_.getNumDirItems(mount);
  if (count == 0) {
    mount = kQLXMemberDatabaseCfMount;
    count = loggerCommunication_.getNumDirItems(mount);
  }
  if (count == 0 || deviceImage_ == nullptr) return {};
  // The buffer is sized from the count asked for just before, and readDirectory() gets the same
  // count. The loop below is bounded by both the count and the vector's size.
  std::vector<DirItem> items(count);
  if (!loggerCommunication_.readDirectory(mount, items.data(), count)) return {};
  const std::string suffix =
      "FW-" + deviceImage_->getSystemSoftwareVersion() + "_SN" + deviceImage_->getDeviceSerialNumber();
  for (uint64_t i = 0; i < count && i < items.size(); ++i) {
    const DirItem& item = items[i];
    if (!item.isDir) continue;
    const std::string name = item.name;
    // Only a plain folder name: the answer becomes a path on the logger.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;
    if (CommonFunc::endsWith(name, suffix, false)) return mount + name + "/data/";
  }
  return {};
}

bool QLXMember::downloadTraceBlockFile(const RdbTraceBlock& block, const std::string& localPath,
                                       FileTransferConnectionStateListener* listener) {
  SFPClient sfp(true, this);
  sfp.connect(loggerInfo_.sfpAddress, loggerInfo_.sfpPort);
  // LSS blocks come through the SFP client, other blocks through the logger communication. Both
  // share one interface, so the task below works the same for either. sfp is declared before the
  // task that holds its address and therefore outlives it.
  const bool lss = block.isLssBlock();
  IFileTransferClient& client = lss ? static_cast<IFileTransferClient&>(sfp)
                                    : static_cast<IFileTransferClient&>(loggerCommunication_);
  const std::string fileName = block.getLssFileId();
  DownloadFileTask task(fileName, &client, block, this);
  task.addListener(listener);
  const int32_t code = task.downloadFile(localPath);
  if (code != 0) {
    // A local write error names the local path and other codes name the requested file, so the
    // message points to the side concerned.
    setLastError(code, code == kQLXMemberDatabaseLocalWrite ? localPath : fileName);
    return false;
  }
  // LSS files are read back from disk and checked against their block; only the result 2 rejects
  // them. A rejected file stays at localPath, so the caller has to go by the return value.
  if (lss) {
    MemoryCache bytes;
    CommonFunc::readFileToByteBuffer(localPath, bytes);
    if (LSSFileFunctions::checkDownloadedFile(block, bytes) == kQLXMemberDatabaseLssRejected) {
      setLastError(kQLXMemberDatabaseFileRejected, fileName);
      return false;
    }
  }
  return true;
}

// qrzPackagePath_ names first the zip and, after unpacking, the qrz folder; the next call uses it
// to remove the earlier package. packageMutex_ covers the whole sequence. shutdownDevice() takes
// the same mutex, so a shutdown waits for a running package download.
bool QLXMember::downloadQRZPackage() {
  const MutexLocker lock(packageMutex_);
  if (!qrzPackagePath_.empty()) CommonFunc::removeDirectoryRecursive(qrzPackagePath_);
  qrzPackagePath_ = tmpImageFolder_ + "qrz.zip";
  if (!loggerCommunication_.downloadQRZPackage(qrzPackagePath_)) {
    copyCommunicationError();
    return false;
  }
  CommonFunc::unzipAll(qrzPackagePath_, tmpImageFolder_ + "qrz/");
  qrzPackagePath_ = tmpImageFolder_ + "qrz/";
  return true;
}
