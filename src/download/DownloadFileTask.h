#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/LogInstance.h"
#include "rdb/RdbTraceBlock.h"

class FileTransferConnectionStateListener;
class IFileTransferClient;
class MemoryCache;

// Fetches one recorded file through one transfer client, into memory or into a local file,
// and decides after every attempt whether the file is accepted, fetched again or given up.
// The retry loop runs on the calling thread; attempts are kRetryPause apart on the clock in
// force. The listeners' answers decide how long a broken connection is waited for, and before
// every further attempt whether the download was cancelled; a transfer that its owner ended
// (FTP_TRANSFER_USER_CANCELED) ends the download as cancelled at once.
//
// Calling order: construct, add listeners, one downloadFile, getErrorText after result
// kResultClientThreadFailed, destroy. The client and the listeners outlive the task.
class DownloadFileTask : public LogInstance {
 public:
  // Results: numbers of the client's error codes.
  static constexpr int kResultOk = 0;
  static constexpr int kResultNoMoreRetries = 6;     // connection broken, a listener gave up
  static constexpr int kResultRemoteMissing = 9;     // the logger has no such file
  static constexpr int kResultReadFailed = 10;       // read errors, or an unexpected exception
  static constexpr int kResultLocalWriteFailed = 23; // local-file form: the file cannot be written
  static constexpr int kResultCancelled = 53;        // cancelled (a listener, or the transfer was ended); also "no attempt yet"
  static constexpr int kResultOutOfMemory = 89;
  static constexpr int kResultClientThreadFailed = 101;  // the SFP client's threads failed

  // Read errors on a working connection tried again before the download is given up.
  static constexpr int kMaxReadErrors = 10;
  // Short copies fetched again before a short one is accepted.
  static constexpr int kMaxSizeMismatches = 3;
  // Other failures on a working connection (an SFP refusal, no data, a local SFP error, ...)
  // in a row without progress tried again before the download is given up: a logger that
  // keeps refusing a file would otherwise be asked every half second for as long as nobody
  // cancels. An attempt that received more of the file than every attempt before it is
  // progress and starts the count again, so a file is given up only when retries stop moving
  // it forward.
  static constexpr int kMaxStableFailures = 10;
  static constexpr std::chrono::milliseconds kRetryPause{500};

  // The SFP client's code for a failure of its own threads (it has no name).
  static constexpr uint32_t kClientThreadFailedCode = 22;

  // remoteName: a file path on the logger (FTP) or an LSS file ID in decimal (SFP). The
  // expected size is the block's DataFileSize.
  DownloadFileTask(std::string remoteName, IFileTransferClient* client, const RdbTraceBlock& block,
                   const LogInstance* parent);
  virtual ~DownloadFileTask();
  DownloadFileTask(const DownloadFileTask&) = delete;
  DownloadFileTask& operator=(const DownloadFileTask&) = delete;

  // Null is ignored; the same listener may be added twice (it is then asked twice).
  void addListener(FileTransferConnectionStateListener* listener);
  // Removes every registration of the listener.
  void removeListener(FileTransferConnectionStateListener* listener);

  // Fetches the file into the cache (emptied before each attempt). With an SFP client each
  // attempt runs under `sfpMutex` when one is given; FTP attempts never take it.
  int downloadFile(MemoryCache& cache, std::mutex* sfpMutex = nullptr);
  // Fetches the file and writes it to `localPath`, creating missing parent folders. The bytes
  // go to a unique temporary file beside it, which takes the final name only when complete,
  // so a failed write never leaves a partial file under that name.
  int downloadFile(const std::string& localPath, std::mutex* sfpMutex = nullptr);

  // The client's text after result kResultClientThreadFailed; else empty.
  const std::string& getErrorText() const { return errorText_; }

 private:
  struct Attempts {
    int sizeMismatches = 0;
    int readErrors = 0;
    int stableFailures = 0;     // in a row, without progress
    uint64_t mostReceived = 0;  // bytes of the file, the most any failed attempt received
    bool keepGoing = true;
  };

  int runAttempts(MemoryCache& cache, std::mutex* sfpMutex);
  int tryToDownload(MemoryCache& cache, Attempts& attempts);
  void onFileTransferConnectionBroken(int& result, bool& keepGoing);
  // Whether a listener cancelled the download.
  bool isCancelled();
  void tellStable(const std::string& address);
  std::string address() const;
  // Bytes of the file the attempt just made received: what the client says when it can tell,
  // else what it left in the cache (the FTP client appends what came).
  uint64_t receivedBytes(const MemoryCache& cache) const;
  // True when the file was written completely under its final name.
  bool writeLocalFile(const MemoryCache& cache, const std::string& localPath);

  IFileTransferClient* client_;
  std::string remoteName_;
  uint64_t expectedSize_;
  RdbTraceBlock block_;
  std::string errorText_;
  std::vector<FileTransferConnectionStateListener*> listeners_;
};
