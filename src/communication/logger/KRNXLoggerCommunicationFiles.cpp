// Configuration, database and file transfers: the logger prepares a file and answers where it
// put it, the client fetches it by FTP; and the small texts of script packages, Wine DLLs and
// WLAN certificates.
#include <memory>
#include <string>
#include <vector>

#include "client/base/ClientErrorTexts.h"
#include "common/Mutex.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/RSCompileQRZPackage.h"
#include "communication/logger/RSSingleStringResponse.h"
#include "communication/logger/RSSingleValueResponse.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPRequestTemplates.h"

namespace {

constexpr const char* kFilesClass = "KRNXLoggerCommunication::";
// Where the logger puts a prepared database when its answer names no path.
constexpr const char* kFilesDefaultFolder = "/tmp/";
constexpr const char* kFilesRdbFile = "rdb.sqlite";

// The databases besides the reference database, by kind.
struct FilesDatabaseKind {
  QDPMessageBase::qdpMsgID_t id;
  const char* label;
  const char* defaultFile;
};

constexpr FilesDatabaseKind kFilesDatabaseKinds[] = {
    {QDPMessageBase::QDPID_COPY_FDB, "FDB", "fdb.zip"},
    {QDPMessageBase::QDPID_COPYADB, "ADB", "adb.sqlite"},
    {QDPMessageBase::QDPID_COPYSDB, "SDB", "sdb.sqlite"},
};

const FilesDatabaseKind* filesDatabaseKind(int32_t kind) {
  if (kind < 0 || kind >= static_cast<int32_t>(std::size(kFilesDatabaseKinds))) return nullptr;
  return &kFilesDatabaseKinds[kind];
}

// A request that takes no payload, answered by one text.
template <int32_t ID, unsigned N>
bool filesAskText(KRNXLoggerCommunication& comm, const char* lockName, const char* method, std::string& out) {
  std::string text;
  auto state = std::make_shared<RequestState::RSSingleStringResponse<ID, N>>(&text);
  const SimpleMessageRequest<static_cast<QDPMessageBase::qdpMsgID_t>(ID)> request;
  if (!comm.runRequest(lockName, request, KRNXLoggerCommunication::kClientHandler,
                       KRNXLoggerCommunication::kDefaultTimeoutSeconds, state, method)) {
    return false;
  }
  out = text;
  return true;
}

// What one download does beyond its own lock: where the path comes from, what replaces an empty
// one, how the file is moved and what is logged.
struct FilesDownload {
  const char* method;
  const char* lockName;
  const char* successText;
  // Fetched when the logger answers an empty path; empty: the answered path is fetched as it is.
  std::string defaultRemotePath;
  // Prepared files may still be being written when the answer comes: retry after time-outs.
  bool retries = true;
};

// The common course of a download once its guard is held: lock, obtain the remote path, fetch,
// log. `obtain` fills an empty string with the path on the logger.
template <class Obtain>
bool filesRunDownload(KRNXLoggerCommunication& comm, const FilesDownload& download, const std::string& localPath,
                      Obtain&& obtain) {
  MutexLocker lock(KRNXLoggerCommunication::getRequestMutex(comm.buildLockKey(download.lockName)));
  std::string remotePath;
  if (!obtain(remotePath)) return false;
  if (remotePath.empty() && !download.defaultRemotePath.empty()) remotePath = download.defaultRemotePath;
  const bool fetched = download.retries
                           ? comm.fetchPreparedFile(remotePath, localPath, IFileTransferClient::kNoSizeHint)
                           : comm.downloadFile(remotePath, localPath, IFileTransferClient::kNoSizeHint);
  if (!fetched) return false;
  comm.logInfo(std::string(kFilesClass) + download.method, download.successText + localPath);
  return true;
}

}  // namespace

// ---- preparation requests -------------------------------------------------------------------

bool KRNXLoggerCommunication::prepareRDBForDownload(std::string& remotePath, bool firstFlag, bool secondFlag) {
  const uint8_t mode = firstFlag ? 2 : (secondFlag ? 1 : 0);
  std::string text;
  auto state = std::make_shared<RequestState::RSSingleStringResponse<QDPMessageBase::QDPID_COPYRDB, 1>>(&text);
  const QDPMessageRequest request(QDPMessageBase::QDPID_COPYRDB, &mode, 1);
  if (!runRequest("prepareRDBForDownload", request, kClientHandler, kDefaultTimeoutSeconds, state,
                  "prepareRDBForDownload")) {
    return false;
  }
  remotePath = text;
  return true;
}

bool KRNXLoggerCommunication::prepareSQLiteDBForDownload(int32_t kind, std::string& remotePath) {
  const FilesDatabaseKind* database = filesDatabaseKind(kind);
  if (database == nullptr) {
    // Nothing is sent, but the caller still learns why it failed.
    setClientError(ClientErrorTexts::CE_REQUEST_NOT_SENT, "unknown database kind " + std::to_string(kind));
    return false;
  }
  const std::string lockName = "prepareSQLiteDBForDownload" + std::to_string(kind);
  const char* method = "prepareSQliteDBForDownload";
  std::string text;
  bool ok = false;
  // The three kinds have three IDs; each answer is one text behind a one-byte length.
  switch (database->id) {
    case QDPMessageBase::QDPID_COPY_FDB:
      ok = runRequest(lockName, QDPMessageRequest(database->id), kClientHandler, kDefaultTimeoutSeconds,
                      std::make_shared<RequestState::RSSingleStringResponse<QDPMessageBase::QDPID_COPY_FDB, 1>>(&text),
                      method);
      break;
    case QDPMessageBase::QDPID_COPYADB:
      ok = runRequest(lockName, QDPMessageRequest(database->id), kClientHandler, kDefaultTimeoutSeconds,
                      std::make_shared<RequestState::RSSingleStringResponse<QDPMessageBase::QDPID_COPYADB, 1>>(&text),
                      method);
      break;
    default:
      ok = runRequest(lockName, QDPMessageRequest(database->id), kClientHandler, kDefaultTimeoutSeconds,
                      std::make_shared<RequestState::RSSingleStringResponse<QDPMessageBase::QDPID_COPYSDB, 1>>(&text),
                      method);
      break;
  }
  if (!ok) return false;
  remotePath = text;
  return true;
}

// ---- downloads ------------------------------------------------------------------------------

bool KRNXLoggerCommunication::downloadConfig(const std::string& localPath) {
  RequestGuard guard(*this);
  if (!guard.entered()) return refuseRequest("downloadConfig", "the communication is closing");
  return filesRunDownload(*this, {"downloadConfig", "downloadConfig", "Downloaded configuration to ", {}}, localPath,
                          [this](std::string& remotePath) {
                            logInfo("KRNXLoggerCommunication::downloadConfig", "QDP-Request QDPID_ZIPCONFIG");
                            return zipConfig(remotePath, false);
                          });
}

bool KRNXLoggerCommunication::downloadDefaultConfig(const std::string& localPath) {
  RequestGuard guard(*this);
  if (!guard.entered()) return refuseRequest("downloadDefaultConfig", "the communication is closing");
  return filesRunDownload(
      *this, {"downloadDefaultConfig", "downloadDefaultConfig", "Downloaded default configuration to ", {}}, localPath,
      [this](std::string& remotePath) {
        logInfo("KRNXLoggerCommunication::downloadDefaultConfig", "QDP-Request QDPID_ZIP_DEFAULTCONFIG");
        return zipConfig(remotePath, true);
      });
}

bool KRNXLoggerCommunication::downloadXsltsConfig(const std::string& localPath) {
  RequestGuard guard(*this);
  if (!guard.entered()) return refuseRequest("downloadXsltsConfig", "the communication is closing");
  return filesRunDownload(*this, {"downloadXsltsConfig", "downloadXsltConfig", "Downloaded xslt files to ", {}},
                          localPath, [this](std::string& remotePath) { return zipXsltsConfig(remotePath); });
}

bool KRNXLoggerCommunication::downloadRdb(const std::string& localPath, bool firstFlag, bool secondFlag) {
  RequestGuard guard(*this);
  if (!guard.entered()) return refuseRequest("downloadRdb", "the communication is closing");
  return filesRunDownload(
      *this, {"downloadRdb", "downloadRdb", "Downloaded RDB to ", std::string(kFilesDefaultFolder) + kFilesRdbFile},
      localPath, [&](std::string& remotePath) { return prepareRDBForDownload(remotePath, firstFlag, secondFlag); });
}

bool KRNXLoggerCommunication::downloadSQliteDB(int32_t kind, const std::string& localPath) {
  const FilesDatabaseKind* database = filesDatabaseKind(kind);
  if (database == nullptr) {
    setClientError(ClientErrorTexts::CE_REQUEST_NOT_SENT, "unknown database kind " + std::to_string(kind));
    return false;
  }
  RequestGuard guard(*this);
  if (!guard.entered()) return refuseRequest("downloadSQliteDB", "the communication is closing");
  const std::string lockName = "downloadSQliteDB" + std::to_string(kind);
  const std::string successText = std::string("Downloaded ") + database->label + " to ";
  return filesRunDownload(*this,
                          {"downloadSQliteDB", lockName.c_str(), successText.c_str(),
                           std::string(kFilesDefaultFolder) + database->defaultFile},
                          localPath,
                          [&](std::string& remotePath) { return prepareSQLiteDBForDownload(kind, remotePath); });
}

bool KRNXLoggerCommunication::downloadQRZPackage(const std::string& localPath) {
  RequestGuard guard(*this);
  if (!guard.entered()) return refuseRequest("downloadQRZPackage", "the communication is closing");
  // The package file is complete before the logger names it: one attempt.
  return filesRunDownload(*this, {"downloadQRZPackage", "downloadQRZPackage", "Downloaded qrz package to ", {}, false},
                          localPath, [this](std::string& remotePath) { return getQRZPackage(remotePath); });
}

// ---- small requests -------------------------------------------------------------------------

bool KRNXLoggerCommunication::getFileSize(const std::string& remotePath, uint32_t& size) {
  auto state = std::make_shared<RequestState::RSGetFileSize>();
  const auto build = [&] {
    std::vector<uint8_t> payload;
    appendString(payload, remotePath);
    return QDPMessageRequest(QDPMessageBase::QDPID_GET_FILESIZE, payload.data(), payload.size());
  };
  if (!runRequest("getFileSize", build, kClientHandler, kDefaultTimeoutSeconds, state, "getFileSize")) return false;
  // The state fails an answer without the four size bytes, so a finished one has its value.
  size = state->getFileSize().value_or(0);
  logInfo("KRNXLoggerCommunication::getFileSize", "sendRequest() QDPID_GET_FILESIZE returned: " + std::to_string(size));
  return true;
}

bool KRNXLoggerCommunication::cpyDLLsToWine(uint8_t value, const std::string& text) {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_CPY_DLLS_TO_WINE>>();
  const auto build = [&] {
    std::vector<uint8_t> payload;
    appendUInt8(payload, value);
    appendString(payload, text);
    return QDPMessageRequest(QDPMessageBase::QDPID_CPY_DLLS_TO_WINE, payload.data(), payload.size());
  };
  return runRequest("cpyDLLsToWine", build, kClientHandler, kDefaultTimeoutSeconds, state, "cpyDLLsToWine");
}

bool KRNXLoggerCommunication::compileQRZPackage(const std::string& packagePathOnLogger, std::string& compileLog,
                                                std::string& packagePath) {
  // Compiling takes the logger a while.
  static constexpr int32_t kCompileTimeoutSeconds = 90;
  auto state = std::make_shared<RequestState::RSCompileQRZPackage>(compileLog, packagePath);
  return runRequest(
      "compileQRZPackage",
      [&] { return StringMessageRequest<QDPMessageBase::QDPID_COMPILE_QRZ_PACKAGE, 1>(packagePathOnLogger); },
      kClientHandler, kCompileTimeoutSeconds, state, "compileQRZPackage");
}

bool KRNXLoggerCommunication::getQRZPackage(std::string& remotePath) {
  return filesAskText<QDPMessageBase::QDPID_GET_QRZ_PACKAGE, 2>(*this, "getQRZPackage", "getQRZPackage", remotePath);
}

bool KRNXLoggerCommunication::getQRZRunLog(std::string& runLog) {
  return filesAskText<QDPMessageBase::QDPID_GET_QRZ_RUN_LOG, 2>(*this, "getQRZRunLog", "getQRZRunLog", runLog);
}

bool KRNXLoggerCommunication::getWLANEAPFiles(std::string& fileList) {
  return filesAskText<QDPMessageBase::QDPID_GET_WLAN_CERTIFICATE, 2>(*this, "getWLANEAPFiles", "getWLANEAPFiles",
                                                                     fileList);
}

bool KRNXLoggerCommunication::getWineDLLList(std::string& dllList) {
  return filesAskText<QDPMessageBase::QDPID_GET_WINE_DLL_LIST, 2>(*this, "getWineDLLList", "getWineDLLList", dllList);
}
