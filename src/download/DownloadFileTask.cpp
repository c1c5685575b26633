#include "download/DownloadFileTask.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <new>
#include <sstream>
#include <system_error>
#include <utility>

#include "communication/ftp/FileTransferError.h"
#include "communication/ftp/IFileTransferClient.h"
#include "download/FileTransferConnectionStateListener.h"
#include "download/sfp/TransferProgressSource.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/QdSimpleException.h"
#include "platform/Clock.h"
#include "platform/SystemMemory.h"

namespace {

constexpr char kDownloadFileTaskDownload[] = "DownloadFileTask::downloadFile";
constexpr char kDownloadFileTaskTry[] = "DownloadFileTask::tryToDownload";
constexpr char kDownloadFileTaskBroken[] = "DownloadFileTask::onFileTransferConnectionBroken";

// The memory the system can still give, in MiB.
uint64_t downloadFileTaskAvailableMiB() { return platform::availableMemoryBytes() / 1048576; }

std::string downloadFileTaskCodeText(uint32_t code) {
  std::ostringstream os;
  if (fileTransferErrorName(static_cast<FileTransferError>(code)) != nullptr)
    os << static_cast<FileTransferError>(code);
  else
    os << code;
  return os.str();
}

}  // namespace

DownloadFileTask::DownloadFileTask(std::string remoteName, IFileTransferClient* client, const RdbTraceBlock& block,
                                   const LogInstance* parent)
    : LogInstance(parent),
      client_(client),
      remoteName_(std::move(remoteName)),
      expectedSize_(block.getDataFileSize()),
      block_(block) {}

DownloadFileTask::~DownloadFileTask() = default;

void DownloadFileTask::addListener(FileTransferConnectionStateListener* listener) {
  if (listener != nullptr) listeners_.push_back(listener);
}

void DownloadFileTask::removeListener(FileTransferConnectionStateListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

std::string DownloadFileTask::address() const { return client_->getHost() + ":" + std::to_string(client_->getPort()); }

void DownloadFileTask::tellStable(const std::string& address) {
  for (FileTransferConnectionStateListener* l : listeners_) l->onFileTransferConnectionStable(address);
}

int DownloadFileTask::downloadFile(MemoryCache& cache, std::mutex* sfpMutex) { return runAttempts(cache, sfpMutex); }

int DownloadFileTask::runAttempts(MemoryCache& cache, std::mutex* sfpMutex) {
  int result = kResultCancelled;
  bool outOfMemory = false;
  bool failed = false;
  try {
    if (block_.isLssBlock())
      logInfo(kDownloadFileTaskDownload,
              "Download LSS file, ID=" + remoteName_ + ", FN=" + block_.getEffectiveFileName());
    else
      logInfo(kDownloadFileTaskDownload, "Download file: " + remoteName_);

    const bool sfp = client_->isSFPClient();
    // The SFP client sizes its buffer from the hint and cuts the file to it, so a size it
    // cannot carry would lose data: such a file is refused instead.
    if (sfp && expectedSize_ > std::numeric_limits<uint32_t>::max()) {
      logError(kDownloadFileTaskDownload, "File too large for SFP: " + remoteName_);
      return kResultReadFailed;
    }

    Attempts attempts;
    bool firstPass = true;
    while (attempts.keepGoing) {
      // A cancelled download tries no more, whatever the last attempt left to try again.
      if (!firstPass && isCancelled()) {
        logInfo(kDownloadFileTaskDownload, "Download cancelled: " + remoteName_);
        result = kResultCancelled;
        break;
      }
      if (!firstPass && !client_->checkConnection()) {
        onFileTransferConnectionBroken(result, attempts.keepGoing);
      } else if (sfp && sfpMutex != nullptr) {
        std::lock_guard<std::mutex> lock(*sfpMutex);
        result = tryToDownload(cache, attempts);
      } else {
        result = tryToDownload(cache, attempts);
      }
      if (attempts.keepGoing) {
        platform::sleepFor(kRetryPause);
        firstPass = false;
      }
    }
  } catch (const QdSimpleException& e) {
    logError(kDownloadFileTaskDownload, "QdSimpleException in DownloadTask");
    outOfMemory = std::string(e.what()) == "BadAllocInMemoryCache";
    failed = true;
  } catch (const std::bad_alloc& e) {
    logError(kDownloadFileTaskDownload, std::string("Bad alloc exception in DownloadTask ") + e.what());
    outOfMemory = true;
    failed = true;
  } catch (const std::exception& e) {
    logError(kDownloadFileTaskDownload, std::string("Exception: ") + e.what());
    failed = true;
  }
  if (failed) {
    logError(kDownloadFileTaskDownload, "Available RAM: " + std::to_string(downloadFileTaskAvailableMiB()) + "MB");
    result = outOfMemory ? kResultOutOfMemory : kResultReadFailed;
  }
  return result;
}

int DownloadFileTask::tryToDownload(MemoryCache& cache, Attempts& attempts) {
  int result = kResultCancelled;
  cache.clear();
  // Read only to clear it: the FTP client resets its stored code on every read.
  (void)client_->getLastErrorCode();
  const std::string addr = address();
  const uint32_t sizeHint =
      static_cast<uint32_t>(std::min<uint64_t>(expectedSize_, std::numeric_limits<uint32_t>::max()));

  if (client_->downloadFileContent(remoteName_, cache, sizeHint)) {
    if (cache.getSize() >= expectedSize_ || attempts.sizeMismatches >= kMaxSizeMismatches) {
      tellStable(addr);
      result = kResultOk;
      if (attempts.sizeMismatches >= kMaxSizeMismatches)
        logWarning(kDownloadFileTaskTry, "File size in RDB doesn't match real file size: " + remoteName_);
      attempts.keepGoing = false;
    } else {
      ++attempts.sizeMismatches;
    }
    return result;
  }

  const uint32_t code = client_->getLastErrorCode();
  if (code == FTP_TRANSFER_USER_CANCELED) {
    // The owner ended the transfer (a cancelled download): no failure of the file or the link.
    logInfo(kDownloadFileTaskTry, "Transfer cancelled: " + remoteName_);
    attempts.keepGoing = false;
    return kResultCancelled;
  }
  const uint64_t received = receivedBytes(cache);
  const bool progressed = received > attempts.mostReceived;
  if (progressed) {
    attempts.mostReceived = received;
    attempts.stableFailures = 0;
  }
  if ((code == FTP_REMOTE_PATH_NOT_FOUND || attempts.readErrors >= kMaxReadErrors ||
       attempts.stableFailures >= kMaxStableFailures) &&
      client_->checkConnection()) {
    result = code == FTP_REMOTE_PATH_NOT_FOUND ? kResultRemoteMissing : kResultReadFailed;
    tellStable(addr);
    logError(kDownloadFileTaskTry, "Failed to download " + remoteName_);
    attempts.keepGoing = false;
  } else if (code == FTP_READ_REMOTE_FILE_ERROR && client_->checkConnection()) {
    ++attempts.readErrors;
    logWarning(kDownloadFileTaskTry, "Read remote file error on stable connection (" + remoteName_ + "), count " +
                                         std::to_string(attempts.readErrors));
    tellStable(addr);
  } else if (code == kClientThreadFailedCode) {
    result = kResultClientThreadFailed;
    errorText_ = client_->getLastErrorText();
    attempts.keepGoing = false;
  } else if (client_->checkConnection()) {
    if (!progressed) ++attempts.stableFailures;
    logWarning(kDownloadFileTaskTry,
               "Failed to download file, checkConnection succeeded. We try again." + downloadFileTaskCodeText(code));
  } else {
    logWarning(kDownloadFileTaskTry, "Download file error, error code: " + downloadFileTaskCodeText(code));
    onFileTransferConnectionBroken(result, attempts.keepGoing);
  }
  return result;
}

bool DownloadFileTask::isCancelled() {
  for (FileTransferConnectionStateListener* l : listeners_)
    if (l->isDownloadCancelled()) return true;
  return false;
}

uint64_t DownloadFileTask::receivedBytes(const MemoryCache& cache) const {
  if (const auto* progress = dynamic_cast<const TransferProgressSource*>(client_))
    return progress->getLastReceivedBytes();
  return cache.getSize();
}

void DownloadFileTask::onFileTransferConnectionBroken(int& result, bool& keepGoing) {
  const std::string addr = address();
  bool refused = false;
  for (FileTransferConnectionStateListener* l : listeners_) {
    if (!l->onFileTransferConnectionBroken(addr)) {
      logError(kDownloadFileTaskBroken, "Failed to download  - no more retries: " + remoteName_);
      refused = true;
    }
  }
  if (!refused) return;
  keepGoing = false;
  // A cancelled download also refuses to wait for the connection: it ends as cancelled, as it
  // does wherever else the cancel is seen.
  result = isCancelled() ? kResultCancelled : kResultNoMoreRetries;
}

int DownloadFileTask::downloadFile(const std::string& localPath, std::mutex* sfpMutex) {
  int result = kResultOutOfMemory;
  try {
    MemoryCache cache;
    result = runAttempts(cache, sfpMutex);
    if (result == kResultOk && !writeLocalFile(cache, localPath)) result = kResultLocalWriteFailed;
  } catch (const QdSimpleException&) {
    logError(kDownloadFileTaskDownload, "KRNX_BAD_ALLOC: " + remoteName_);
  }
  return result;
}

bool DownloadFileTask::writeLocalFile(const MemoryCache& cache, const std::string& localPath) {
  std::string path = localPath;
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  const size_t cut = path.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }

  std::string tmp = localPath + ".XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) {
    logError(kDownloadFileTaskDownload, "Failed to write " + localPath);
    return false;
  }
  // mkstemp makes the file private; the download is an ordinary file once renamed.
  bool ok = ::fchmod(fd, 0644) == 0;
  for (size_t i = 0; ok && i < cache.getChunkCount(); ++i) {
    const uint8_t* data = cache.getChunkData(i);
    size_t left = cache.getChunkSize(i);
    while (ok && left > 0) {
      const ssize_t n = ::write(fd, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      data += n;
      left -= static_cast<size_t>(n);
    }
  }
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), localPath.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    logError(kDownloadFileTaskDownload, "Failed to write " + localPath);
  }
  return ok;
}
