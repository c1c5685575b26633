#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/base/DataSpan.h"
#include "rdb/QLXTbl.h"
#include "rdb/RdbEventTbl.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "tracefiles/OfflineDataBase.h"

class DownloadResumeInfo;
class LogInstance;

// A download of the data spans of a connected logger or cluster into a new offline data set,
// sorted or unsorted, in a folder or a zip (a target ending in ".zip", in any letter case).
//
// run() checks what must hold before anything is made (the target's length, the client's
// state, at least one selected block, the SFP addresses, the free disk space), switches the
// loggers' link speed and data logging around the download, and hands over to download(),
// which creates (or, for a resumed download, reopens) the set, runs the sorted or unsorted
// pass, closes the set and reports: progress texts, the words on the loggers' remote-control
// displays, the final path, and for a download that did not complete the marker
// "_(Aborted)" in the set's name (in the client's language), never over another set.
//
// A target that exists already (a file, or a folder that is not empty) is the host's to decide
// on (onFileExists): replaced, kept (the download fails with 24 or 25) or the download is
// cancelled; a replaced target stays aside until the new set is complete and comes back when it
// is not (see ExistingTarget). A zip target's missing parent folders are made, as a folder's.
//
// Results: 1 finished without errors; 0 failed or finished with errors; -1 cancelled by the
// user. The host's operations run on the caller's thread, which holds the client's lock.
class DataSpanDownload {
 public:
  static constexpr const char* kLogTag = "KRNXClient::downloadDataSpans";
  static constexpr const char* kDataLogTag = "KRNXClient::downloadData";

  // Client error codes set here.
  static constexpr int32_t kErrorFileExists = 24;
  static constexpr int32_t kErrorFolderExists = 25;
  static constexpr int32_t kErrorPathTooLong = 26;
  static constexpr int32_t kErrorNotInitialised = 29;
  static constexpr int32_t kErrorNoBlock = 45;
  static constexpr int32_t kErrorInvalidParameter = 47;
  static constexpr int32_t kErrorException = 51;
  static constexpr int32_t kErrorRenameSet = 85;

  // Client texts used here (their numbers in the client's tables).
  static constexpr int32_t kTextStarted = 0;
  static constexpr int32_t kTextDetermineFiles = 1;
  static constexpr int32_t kTextStoreConfig = 2;
  static constexpr int32_t kTextFinished = 3;
  static constexpr int32_t kTextErrorAborted = 4;
  static constexpr int32_t kTextAborted = 5;
  static constexpr int32_t kTextStoredAt = 50;
  static constexpr int32_t kTextAbortedWord = 107;
  static constexpr int32_t kTextRenameFailed = 206;

  // The loggers' remote-control display words (always English; the blanks belong to them).
  static constexpr const char* kDisplayStart = "Downloading data...";
  static constexpr const char* kDisplayFinished = "Downloading data    finished";
  static constexpr const char* kDisplayError = "Downloading data    canceled (error)";
  static constexpr const char* kDisplayCancelled = "Downloading data    canceled by user";

  // Below this system software version the link is never switched to 10G.
  static constexpr const char* kMin10GVersion = "5.0.0.40";
  // Renames of a finished set: attempts and the pause between them.
  static constexpr uint64_t kRenameAttempts = 10;
  static constexpr uint64_t kRenamePauseMs = 500;

  // Initialisation states of the client.
  static constexpr int32_t kNotInitialised = 0;
  static constexpr int32_t kOnline = 1;
  static constexpr int32_t kOffline = 2;

  // What the download needs of its client.
  class Host {
   public:
    virtual ~Host() = default;
    virtual const LogInstance& log() = 0;
    // The client's text of that number in its language.
    virtual std::string text(int32_t number) = 0;
    virtual int32_t initState() = 0;
    virtual bool javaClientMode() = 0;
    virtual void setLastError(int32_t code, const std::string& text) = 0;
    virtual void clearDownloadErrors() = 0;
    virtual void addDownloadError(int32_t code, const std::string& text) = 0;
    virtual void setLastDownloadedPath(const std::string& path) = 0;

    // ---- listeners and displays
    virtual void onProgressText(const std::string& text) = 0;
    // The progress report of a finished download (100 %).
    virtual void onDownloadComplete(uint64_t done, uint64_t total) = 0;
    virtual void onDownloadSize(uint64_t bytes) = 0;
    virtual void onFileRenamed(const std::string& oldPath, const std::string& newPath) = 0;
    // The listeners' answer for a target that exists already (1 and 2 replace, 0 cancels,
    // -1 and -2 keep).
    virtual int onFileExists(const std::string& path) = 0;
    // Shown on every logger's remote-control display.
    virtual void showOnDisplays(const std::string& text) = 0;
    // Hears the set's new parts and renames; handed to the set.
    virtual OfflineDataListener* setListener() = 0;

    // ---- before the download
    // True when the target stays too long (the listeners may have given a shorter one).
    virtual bool isTargetPathTooLong(std::string& path) = 0;
    virtual bool checkJumboFrames() = 0;
    virtual bool use10GLink() = 0;
    virtual std::string systemSoftwareVersion() = 0;
    virtual void setLink10G(bool on) = 0;
    virtual bool stopLoggingDuringDownload() = 0;
    virtual void stopDataLogging() = 0;
    virtual void startDataLogging() = 0;
    // Keeps the spans of the download in the client (the resume files name them).
    virtual void setDownloadSpans(const std::vector<DataSpan>& spans) = 0;
    // The blocks of the spans; the loggers whose blocks come over SFP go to sfpLoggers.
    virtual RdbTraceBlockTbl selectBlocks(const std::vector<DataSpan>& spans, std::vector<uint32_t>& sfpLoggers) = 0;
    // False when a logger still lacks its SFP address (the host set the error).
    virtual bool requestMissingSfpAddresses(const std::vector<uint32_t>& loggers) = 0;
    // Notes the configuration backups of the blocks; their files come with collectSetFiles.
    virtual void noteConfigBackups(const RdbTraceBlockTbl& blocks) = 0;
    // The pseudo event block of the spans and the selected blocks.
    virtual RdbTraceBlockTbl pseudoEventBlock(const std::vector<DataSpan>& spans, const RdbTraceBlockTbl& blocks) = 0;
    // False when there is too little room and the listeners declined to go on.
    virtual bool checkDiskSpace(const std::string& path, uint64_t bytes) = 0;

    // ---- the set
    virtual OfflineDataBase::FileList collectSetFiles() = 0;
    virtual size_t memberCount() = 0;
    virtual uint64_t mainboardSerialNumber() = 0;
    virtual std::string rdbVersion() = 0;
    virtual RdbEventTbl rdbEvents() = 0;
    virtual uint64_t latestBlockEndTime() = 0;
    virtual QLXTbl clusterTable() = 0;
    virtual uint32_t maxZipSizeMB() = 0;
    virtual uint32_t maxSortedFileSizeMB() = 0;
    virtual std::string workingFolder() = 0;
    // The record of the download being resumed, null for a new one.
    virtual DownloadResumeInfo* resumeRecord() = 0;
    // 1 go on, 0 failed, -1 cancelled.
    virtual int32_t prepareNmlDownload(RdbTraceBlockTbl& blocks) = 0;
    // The pass into the set (an OfflineDataSorted or OfflineDataUnsorted by `sorted`): 1, 0,
    // -1, -2 or -3 (cancelled after errors).
    virtual int32_t runPass(bool sorted, RdbTraceBlockTbl& blocks, OfflineDataBase& set, uint64_t bytes) = 0;
  };

  explicit DataSpanDownload(Host& host) : host_(host) {}

  // The whole download (see the class comment).
  int32_t run(const std::vector<DataSpan>& spans, const std::string& targetPath, bool sorted);
  // Its second half: the set made, filled, closed and reported.
  int32_t download(RdbTraceBlockTbl& blocks, const std::string& targetPath, bool sorted, uint64_t bytes);

  // ---- rules, on their own for the live download and the tests

  // ".zip" at the end, in any letter case.
  static bool isZipTarget(const std::string& path);
  // Kind of the set: 0 unsorted folder, 1 unsorted zip, 2 sorted folder, 3 sorted zip.
  static int32_t setKind(bool sorted, const std::string& targetPath);
  // The serial part of the set's names: the logger's mainboard serial number with at least
  // five digits, "00000" for a cluster.
  static std::string serialText(size_t memberCount, uint64_t serialNumber);
  // What makes the spans unusable (none, an unknown type, a start after its end); empty when
  // they can select data.
  static std::string spanProblem(const std::vector<DataSpan>& spans);
  // DataSize of the blocks for a sorted download, DataFileSize for an unsorted one.
  static uint64_t byteCount(const RdbTraceBlockTbl& blocks, bool sorted);
  // The path with the aborted marker of attempt i (1: "_(word)", then "_(i.word)") in front of
  // its last ".zip" (any letter case), or at its end.
  static std::string abortedPath(const std::string& path, int32_t attempt, const std::string& word);
  // The path without any aborted marker of that word ("_(" [digits "."]... word ")").
  static std::string withoutAbortedMarkers(const std::string& path, const std::string& word);

 private:
  int32_t prepareAndDownload(const std::vector<DataSpan>& spans, const std::string& path, bool sorted,
                             int32_t state, bool& loggingStopped);
  // download()'s work behind its exception barrier.
  int32_t downloadOrReport(RdbTraceBlockTbl& blocks, const std::string& targetPath, bool sorted, uint64_t bytes);
  int32_t downloadIntoSet(RdbTraceBlockTbl& blocks, const std::string& targetPath, bool sorted, uint64_t bytes);
  // Renames the set's last part with the first free aborted marker; the new path, or empty.
  std::string markAborted(const std::string& path);
  void reportException(const char* tag, const std::string& what);
  void reportUnknownException(const char* tag);

  Host& host_;
  bool jumboFrames_ = false;
  bool link10G_ = false;
};
