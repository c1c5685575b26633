#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "common/LogInstance.h"
#include "common/StdMutex.h"
#include "communication/ftp/DirItem.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "communication/ftp/IFileTransferClient.h"
#include "communication/ftp/ThreadErrors.h"

struct CurlFtpTransfer;

// The FTP client of one logger. Every operation is one transfer through a libcurl easy
// handle: a fresh handle per operation, or with keepHandle one handle kept for the object's
// life, so that libcurl can keep the control connection and the login between operations.
//
// Calling order: construct, connect (or setConnection), operations, destroy. Nothing throws
// out of an operation: each returns false (0 for counts) and leaves a FileTransferError and a
// text for getLastErrorCode and getLastErrorText, with error lines in the client log under the
// object's log identity.
//
// Threads: an object without a kept handle serves several threads at once (the logger
// communication runs its operations so): every transfer works on its own handle, error buffer
// and copy of the connection settings, taken when it starts, so that setConnection meanwhile
// changes only the transfers that start after it; and errors are kept per thread (see
// ThreadErrors), so that each operation's failure reaches the thread that ran it. An object
// with a kept handle serves one thread at a time. Connection checks are serialised (also the
// one the destructor runs). abortTransfers ends the running transfers of any thread at once.
//
// Remote paths are absolute ("/..."). In URLs they are percent-escaped; a remote path with
// CR, LF or NUL is refused with FTP_PARAMETER_MISMATCH, because it could carry a further
// command to the server. User and password go to libcurl as options, never into a URL.
class CurlFTP : public IFileTransferClient, public LogInstance {
 public:
  // The log identity is copied from the owner (empty without one).
  CurlFTP(const LogInstance* owner, bool keepHandle);
  ~CurlFTP() override;
  CurlFTP(const CurlFTP&) = delete;
  CurlFTP& operator=(const CurlFTP&) = delete;

  // setConnection, then checkConnection (a derived class's override applies).
  bool connect(const FtpConnectionSettings& settings);
  void setConnection(const FtpConnectionSettings& settings);
  // Connects and logs in on a new connection, with its own connect time-out in seconds.
  bool checkConnection2(int64_t timeoutSeconds);

  // ---- IFileTransferClient
  bool isSFPClient() override { return false; }
  // checkConnection2 with the configured connect time-out.
  bool checkConnection() override;
  // Connections last one transfer (or as long as libcurl keeps the kept handle's): nothing
  // to close.
  void disconnect() override {}
  // The bytes go to localPath + ".tmp", which takes the final name only when complete; a
  // failed download leaves no file of either name (an earlier file of the final name stays
  // as it was). The size hint is not used.
  bool downloadFile(const std::string& remotePath, const std::string& localPath, uint32_t sizeHint) override;
  // Appends to the cache; bytes received before a failure stay there.
  bool downloadFileContent(const std::string& remotePath, MemoryCache& content, uint32_t sizeHint) override;
  FileTransferError getLastErrorCode() override;
  const std::string& getLastErrorText() override;
  std::string getHost() override;
  int32_t getPort() override;
  // refuseTransfers, then abortTransfers.
  void cancelTransfers() override;

  // Up to `tries` calls of downloadFile, `pauseMs` apart on the injectable clock; only a
  // time-out (FTP_SERVER_NOT_FOUND) is tried again. The error code is left for the caller.
  bool downloadFileWithRetries(const std::string& remotePath, const std::string& localPath, uint64_t tries,
                               uint64_t pauseMs, uint32_t sizeHint);
  // Seconds a transfer may stay below 10 bytes per second before it is given up; applies from
  // the next transfer on. Starts at the process-wide FTP time-out setting.
  void setLowSpeedTimeOut(int32_t seconds) { lowSpeedTime_ = seconds; }
  int32_t getLowSpeedTimeOut() const { return lowSpeedTime_; }

  // The remote file is written under its final name.
  bool uploadFile(const std::string& localPath, const std::string& remotePath);

  // Ends every transfer of this object that runs now, on any thread, at once: each fails with
  // FTP_TRANSFER_USER_CANCELED. Transfers that start afterwards run as usual, unless
  // refuseTransfers came first: from then on every transfer fails so at once (an owner that is
  // being destroyed).
  void abortTransfers();
  void refuseTransfers() { refused_ = true; }

  // ---- remote folders (folder paths end with "/")

  // True when the folder of the path could be listed; `exists` then tells whether it holds an
  // entry (file, folder or link) of the path's name. Needs a "/" or "\" in the path.
  bool fileExists(const std::string& path, bool& exists);
  // Entries of the folder, "." and ".." not counted; 0 also when it cannot be listed.
  uint64_t getNumDirItems(const std::string& path);
  // Fills up to `count` items in listing order ("." and ".." never) and sets `count` to the
  // number filled. A failed listing leaves `count` as it was.
  bool readDirectory(const std::string& path, DirItem* items, uint64_t& count);
  bool mkDir(const std::string& path);
  // Removes the folder; with `recursive` its content first, each sub-folder with its own.
  bool rmDir(const std::string& path, bool recursive);
  bool rmFile(const std::string& path);

 protected:
  // While one lives, the transfers of this object on the calling thread end also on an
  // abortTransfers that came after the scope began, not only on one during the transfer: an
  // operation that was cut short starts no transfer afterwards. Scopes of one object nest
  // (the outermost counts).
  class AbortScope {
   public:
    explicit AbortScope(CurlFTP& owner);
    ~AbortScope();
    AbortScope(const AbortScope&) = delete;
    AbortScope& operator=(const AbortScope&) = delete;

   private:
    CurlFTP& owner_;
  };

  FtpConnectionSettings settings() const;
  // The calling thread's pending error text, left in place for getLastErrorText.
  std::string getPendingErrorText() const { return errors_.peek(true).text; }
  // getLastErrorCode and getLastErrorText, limited to the calling thread's own error when
  // ownOnly is set; hasOwnError tells whether it has one.
  FileTransferError takeErrorCode(bool ownOnly);
  std::string takeErrorText(bool ownOnly);
  bool hasOwnError() const { return errors_.hasOwn(); }
  // When the error takeErrorCode would read was written, comparable with other ThreadErrors'
  // serials; 0 for none.
  uint64_t errorSerial(bool ownOnly) const { return errors_.serial(ownOnly); }
  // Record the calling thread's error; the first keeps its text.
  void setError(FileTransferError code) {
    errors_.update([code](FtpError& e) { e.code = code; });
  }
  void setError(FileTransferError code, const std::string& text) { errors_.set(FtpError{code, text}); }

 private:
  using Transfer = CurlFtpTransfer;
  // Result of the helpers below when the transfer frame could not start (already logged).
  static constexpr int kNoTransfer = -1;
  // Result of a transfer that abortTransfers ended.
  static constexpr int kTransferAborted = -2;

  struct FtpError {
    FileTransferError code = FTP_NOERROR;
    std::string text;
    bool isEmpty() const { return code == FTP_NOERROR && text.empty(); }
  };

  // A handle for one operation: the kept one or a new one (null when none can be made).
  void* acquireHandle();
  // Frees a handle made for one operation; the kept handle stays (without the transfer's
  // error buffer).
  void releaseHandle(void* handle);
  // Resets the handle and sets the options every transfer shares, with the transfer's login
  // and error buffer. libcurl's result.
  int setDefaultOptions(void* handle, Transfer& transfer);
  // The transfer frame's start: takes a copy of the connection settings into the transfer and
  // answers a prepared handle, or null after logging the failure.
  void* startTransfer(std::string_view method, bool logWithIdentity, Transfer& transfer);
  // Runs the transfer as curl_easy_perform would, without its idle pauses; a failure of our
  // own callbacks is logged and gives 42 (aborted by callback), an abort kTransferAborted.
  int perform(void* handle, Transfer& transfer, std::string_view method);
  bool checkConnectionImpl(int64_t timeoutSeconds);
  // False (after logging and recording `code`) when the remote path cannot be sent.
  bool acceptRemotePath(const std::string& path, std::string_view method);
  // True (after logging and recording FTP_TRANSFER_USER_CANCELED) for an aborted transfer.
  bool recordAbort(int result, const std::string& what, std::string_view method);
  static std::string curlErrorText(int code);
  static std::string urlFor(const Transfer& transfer, const std::string& remotePath);
  // A full (or names-only) listing of the folder into `listing`; libcurl's result.
  int listFolder(const std::string& folder, bool namesOnly, std::string& listing, std::string_view method);
  // Logs and records a failed listing as the folder operations do.
  void recordListingFailure(int result, const std::string& folder, std::string_view method);
  // One command (MKD, DELE, RMD) sent after the login; libcurl's result. The error buffer's
  // text (empty without one) goes to errorText.
  int sendCommand(const std::string& command, std::string_view method, std::string* errorText = nullptr);

  ThreadErrors<FtpError> errors_;
  // Atomic: a firmware update may change it while another thread's transfer starts.
  std::atomic<int32_t> lowSpeedTime_;
  void* keptHandle_ = nullptr;
  // The multi handle that runs the kept handle's transfers (null without a kept handle).
  void* keptMulti_ = nullptr;
  // The connection; each transfer takes a copy when it starts.
  mutable StdMutex settingsMutex_;
  FtpConnectionSettings settings_;
  std::string baseUrl_;
  StdMutex checkMutex_;
  // The running transfers' multi handles, and the count of abortTransfers calls: a transfer
  // that sees the count change since it started ends.
  StdMutex transfersMutex_;
  std::set<void*> runningMultis_;
  std::atomic<uint64_t> aborts_{0};
  std::atomic<bool> refused_{false};
};
