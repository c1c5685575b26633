#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ClientLogHandler.h"
#include "rdb/RdbTraceBlock.h"

class IArchiveExtractListener;
class KRNXLoggerCommunication;
class FileTransferConnectionStateListener;
class LogInstance;
class LoggerConnectionInfo;

// Staging of camera blocks: every block file of one camera channel is brought into the
// conversion's temporary folder (downloaded from the logger, taken out of a zipped offline data
// set or copied from an offline folder), unpacked when it is a ".zip" block, and the block is
// rewritten to describe its staged copy. The video converter then reads the staged files.
//
// The block rows come from the logger or from an offline data set, so their names and lengths
// are outside input. Every staged file gets a name we make ("Camera" + unique part + the row's
// extension, which must be a short run of letters and digits), so the converter's command line
// only ever holds paths made here; the row's file name must be a plain name and its folder may
// not climb out with "..". A row that fails these checks, whose file is no regular file, or
// whose stated file size is larger than the file that arrived is reported (error 59 with the
// reason) and dropped; the other blocks of the channel are still staged. A ".zip" block is
// unpacked into a private folder of its own, so its entries can never replace another staged
// file; its first file entry is moved out under a name we make, and the folder is removed.
//
// Results of the staging operations: 1 success, 0 a failure that ends the channel's staging,
// -1 cancelled (the host's cancel flag is set).
//
// Runs on the converting thread; the host is called on that thread only.

// The progress of one camera conversion, shared by all its channels.
struct CameraStagingProgress {
  uint64_t doneBytes = 0;
  uint64_t totalBytes = 0;
  bool* failed = nullptr;  // set by the caller when a channel's staging does not return 1
};

// What the client lends the staging: its error list, cancel flag, listeners and loggers.
class CameraStagingHost {
 public:
  virtual void addConversionError(int32_t code, const std::string& detail) = 0;
  virtual bool isCancelled() = 0;
  virtual void setCancelled() = 0;
  // After each staged block: the percentage to the listeners (a stop answer sets the cancel
  // flag) and the temporary folder's disk check each time another 10 MiB are done.
  virtual void progressStep(CameraStagingProgress& progress, const std::string& tempFolder,
                            uint64_t& diskCheckCounter) = 0;
  // "Download failed: " + the file name to the listeners and the log.
  virtual void reportDownloadFailed(const std::string& fileName) = 0;
  // The file from the logger that recorded the block (its module name ends in "|" and the
  // mainboard number in a cluster): 0, or the client error code (2: no such member).
  virtual int32_t downloadFile(const std::string& loggerModuleName, const std::string& remotePath,
                               const std::string& localPath) = 0;
  // Passwords and overwrite answers for archives; may be null.
  virtual IArchiveExtractListener* archiveListener() = 0;
  virtual void writeLog(LogLevel level, std::string_view method, std::string_view text) = 0;

 protected:
  ~CameraStagingHost() = default;
};

class CameraStaging {
 public:
  // Client error codes used here.
  static constexpr int32_t kErrNoMember = 2;
  static constexpr int32_t kErrNoConnections = 3;
  static constexpr int32_t kErrTransfer = 6;
  static constexpr int32_t kErrTimedOut = 7;
  static constexpr int32_t kErrCouldNotConnect = 8;
  static constexpr int32_t kErrRemoteAccess = 9;
  static constexpr int32_t kErrOtherTransfer = 10;
  static constexpr int32_t kErrCreateFolder = 20;
  static constexpr int32_t kErrExtract = 22;
  static constexpr int32_t kErrDiskSpace = 57;
  static constexpr int32_t kErrRefusedRow = 59;
  // Free space below which a failed download stops the conversion.
  static constexpr uint64_t kMinFreeBytes = 10485760;
  // Longest extension taken from a row.
  static constexpr size_t kMaxExtensionLength = 10;

  explicit CameraStaging(CameraStagingHost& host) : host_(host) {}

  int32_t downloadToTemp(std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                         CameraStagingProgress& progress, uint64_t totalBytes, uint64_t bytesPerBlock,
                         const std::string& tempFolder);
  int32_t extractToTemp(std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                        CameraStagingProgress& progress, uint64_t totalBytes, uint64_t bytesPerBlock,
                        const std::string& tempFolder);
  int32_t copyToTemp(std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                     CameraStagingProgress& progress, uint64_t totalBytes, uint64_t bytesPerBlock,
                     const std::string& tempFolder);
  // Unpacks a staged ".zip" block; any other block is left as it is.
  int32_t unpackBlock(RdbTraceBlock& block, std::vector<std::string>& tempFiles);
  // Whether a failed download stops the conversion (true) or drops only this block; records
  // the errors either way.
  bool breakOnDownloadError(int32_t code, const std::string& localPath, const std::string& fileName);

  // ---- names and checks, without side effects ----

  // The extension of a row's file name from its last "." ("" without one); false when it is
  // not a short run of ASCII letters and digits.
  static bool rowExtension(const std::string& fileName, std::string& extension);
  // Empty when the row's folder and file name may be used, else why not.
  static std::string checkRowNames(const RdbTraceBlock& block);
  // The module name's mainboard number after its first "|": -1 without "|", false when the
  // text there is not a decimal number.
  static bool mainboardNumberOf(const std::string& loggerModuleName, int64_t& number);
  // "Video_", the logger's name (the alternative one when that is active, even when empty) and
  // the tester's name, each followed by "_" when not empty.
  static std::string videoFileNamePrefix(bool alternativeActive, const std::string& alternativeName,
                                         const std::string& loggerName, const std::string& tester);
  // The longest output path a camera conversion can make below the target folder: day folder,
  // in blocks mode the prefix and the longest time-span part, the longest camera channel name,
  // the extension and, with marker numbers on, the longest marker part.
  static std::string worstCaseOutputPath(const std::string& targetFolder, const std::string& dayFolder,
                                         bool blocksMode, const std::string& prefix,
                                         const std::vector<std::string>& cameraChannelNames, bool markerNumbers);

 private:
  // Rewrites the block to its staged copy and lists the file.
  static void describeStaged(RdbTraceBlock& block, const std::string& tempFolder, const std::string& localPath,
                             std::vector<std::string>& tempFiles);
  // Checks the staged file against the row (a regular file holding at least the stated size);
  // empty when it fits.
  static std::string checkStagedFile(const RdbTraceBlock& block, const std::string& localPath);
  void refuse(const std::string& method, const std::string& what, const std::string& reason);
  // Takes on block i, staged at localPath: rewrites it to the staged copy, refuses and removes it
  // when the file does not fit its row (what names it in the error), else unpacks it, counts
  // the progress and moves i on. 1 go on, 0 or -1 end the staging.
  int32_t takeStaged(const char* method, const std::string& what, std::vector<RdbTraceBlock>& blocks, size_t& i,
                     const std::string& localPath, std::vector<std::string>& tempFiles,
                     CameraStagingProgress& progress, uint64_t bytesPerBlock, const std::string& tempFolder,
                     uint64_t& diskCheckCounter);
  void logInfo(std::string_view method, std::string_view text) { host_.writeLog(LogLevel::Info, method, text); }
  void logError(std::string_view method, std::string_view text) { host_.writeLog(LogLevel::Error, method, text); }

  CameraStagingHost& host_;
};

// One camera file from a logger over its FTP connection. A failure with code 6, 9 or 10 is
// followed by a reconnect and one more attempt; a round that still failed asks the connection
// state listener whether to wait on, and pauses 500 ms on the injectable clock. Rounds go on
// only while the connection itself is what fails (the reconnect failed, or the transfer timed
// out or could not connect): when the logger answers again and the file still fails, the
// fault is the file's, and waiting would never end. Returns 0 or the client error code.
int32_t downloadCameraFile(KRNXLoggerCommunication& communication, const LoggerConnectionInfo& info,
                           FileTransferConnectionStateListener& state, const LogInstance& log,
                           const std::string& remotePath, const std::string& localPath);
