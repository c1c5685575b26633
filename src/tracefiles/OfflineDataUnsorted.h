#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/LockedErrorList.h"
#include "common/StdMutex.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "download/DownloadThreadPool.h"
#include "download/DownloadThreadPoolListener.h"
#include "download/FileWriterThread.h"
#include "download/FileWriterThreadOwner.h"
#include "rdb/RdbEventTbl.h"
#include "tracefiles/OfflineDataBase.h"

class FileTransferConnectionStateListener;
class MemoryCache;
class UnsortedDownloadListener;

// The offline data set of an unsorted (or live) download: every trace block is stored as the
// file it is on the logger, under "data/" + its folder + its file name, in a folder set or
// the current zip part; finish() adds the set's reference database as "rdb/rdb.sqlite".
//
// The set owns the transfer machinery: a download thread pool (per logger one SFP and one or
// two FTP threads) whose reports it receives, and one file-writer thread that checks and
// stores the downloaded buffers in the order the downloads ended. Blocks of a local offline
// image are copied on the caller's thread instead.
//
// Call order (one download): construct; setDataEndTime; the base's flags and create (or
// initFromOfflineDataset); createConnections for a logger download; addDownloadListener and
// addConnectionStateListener; per block addDownloadedFile, downloadTraceBlock or
// copyLocalTraceBlock; waitForAllThreads; getErrors; isAborted / isStoppedOnError;
// getDownloadedFiles; removeDownloadListener; finish; the base's close.
//
// Two flags end a download early: aborted (a listener gave up or ran out of disk space; the
// caller may clear it again) and stoppedOnError (a critical error; never cleared). Either
// drops the queued downloads and write tasks; a transfer already running finishes, but its
// result is not written.
//
// Locks, in the order they nest: writeMutex_ (every change of the set's rows and every write
// into a zip set, with the split it may cause; a folder set's block files are written outside
// it), then the download-listener or the connection-listener mutex, then abortMutex_,
// then stateMutex_ and the pool's and the writer's own locks. bookMutex_ and eventsMutex_ are
// leaves.
class OfflineDataUnsorted : public OfflineDataBase, public DownloadThreadPoolListener, private FileWriterThreadOwner {
 public:
  // Free bytes at a folder; the platform's query by default (tests replace it).
  using FreeSpaceFunction = std::function<int64_t(const std::string& folder)>;

  // Client error codes this set records.
  static constexpr int32_t kErrorNoConnection = 6;
  static constexpr int32_t kErrorOverwritten = 9;
  static constexpr int32_t kErrorPathNotFound = 21;
  static constexpr int32_t kErrorReadFailed = 22;
  static constexpr int32_t kErrorWriteFailed = 23;
  static constexpr int32_t kErrorFileExists = 24;
  static constexpr int32_t kErrorFolderExists = 25;
  static constexpr int32_t kErrorCreateFailed = 20;
  static constexpr int32_t kErrorDiskFull = 57;
  static constexpr int32_t kErrorBadAlloc = 89;
  static constexpr int32_t kErrorChecksum = 99;
  static constexpr int32_t kErrorThread = 101;

  // events: copied; written into the set's database by finish. The file writer starts at once.
  OfflineDataUnsorted(const LogInstance* parent, OfflineDataType type, std::string rdbVersion,
                      const RdbEventTbl& events, uint32_t maxZipSizeMB,
                      TransferClientFactory& factory = TransferClientFactory::standard());
  // Waits for all threads (see waitForAllThreads).
  ~OfflineDataUnsorted() override;

  // ---- set-up

  // Creates and connects the download threads of every logger; false (error 6) when one
  // cannot be connected.
  bool createConnections(const std::vector<FtpConnectionSettings>& loggers);
  void addDownloadListener(UnsortedDownloadListener* listener);  // not owned
  void removeDownloadListener(UnsortedDownloadListener* listener);
  void addConnectionStateListener(FileTransferConnectionStateListener* listener);  // not owned

  // ---- feeding (caller's thread)

  // Queues the block's download; source is what the download thread fetches (an LSS block's
  // file ID in decimal, else the file's full path on the logger). A logger the pool has no
  // threads for, or a stopped download, drops the block without an error.
  void downloadTraceBlock(const std::string& source, const RdbTraceBlock& block,
                          const FtpConnectionSettings& connection);
  // Copies the block file of a local offline image into the set now. A path that names no
  // file but leads through a zip file ("IMAGE.zip/ENTRY", case ignored) names an entry of
  // it. Nothing happens once stoppedOnError is set.
  void copyLocalTraceBlock(const std::string& localPath, const RdbTraceBlock& block);
  // A block already in the set (resumed download): listed as downloaded, size counted.
  void addDownloadedFile(const std::string& fileName, uint64_t size);
  // Appends an event for the set's database (the live download's refresh).
  void addEvent(const RdbEvent& event);
  void setDataEndTime(uint64_t time);
  uint64_t getDataEndTime() const;

  // ---- progress, state and results

  // The pool and the file writer have nothing running or queued.
  bool isIdle();
  // Reports the logger's reachability to the connection listeners (and progress to the
  // download listeners when reachable); returns isAborted().
  bool checkConnection();
  // Downloads and write tasks dropped after a stop.
  uint64_t getDroppedCount();
  // Waits until every queued download is written (or, after a stop, until the running ones
  // have ended), then ends the download threads and the file writer. No time-out.
  void waitForAllThreads();
  // A copy of the errors; with clear the entries are removed afterwards (once-codes stay).
  LockedErrorList getErrors(bool clear);
  bool isAborted() const;
  // True runs stopDownloads; false only clears the flag (nothing restarts).
  void setAborted(bool aborted);
  bool isStoppedOnError() const { return stoppedOnError_.load(); }
  // The names of the blocks written completely or already present, as the status files name
  // them (TraceBlockNaming::fetchedName).
  std::set<std::string> getDownloadedFiles() const;
  // The status files of a download that ends with these blocks fetched (name, bytes). Given
  // one, a folder set stores its progress (OfflineDataBase::storeProgress) after the blocks it
  // writes: a thread of its own takes the rows and fetched blocks as they stand after a block
  // (both under the write lock, so they agree) and stores them with the files this function
  // gives; blocks written while it stores are covered by the next step, so a block's write
  // goes on while the step of the one before is synced. A block's write waits only while the
  // steps lag more than one block behind. Null stops that thread after a last step for what is
  // written.
  using ProgressFiles =
      std::function<std::vector<std::pair<std::string, std::string>>(const std::set<std::string>& downloaded)>;
  void setProgressFiles(ProgressFiles files);
  // Newest DataEndTimeUTC of the processed blocks, with that block's time zone.
  uint64_t getLastBlockEndTime(std::string& zone) const;
  uint64_t getMaxBlockId() const;

  // Writes the events, the blocks written into this set (part) and for a cluster the member
  // table into the set's database and adds it as "rdb/rdb.sqlite"; a zip set with
  // writeSplitInfo also gets its split information. Failure: code 23 with the database path.
  void finish(bool writeSplitInfo) override;
  // The name the set is to carry: its origin name with the first "ENDTIME" replaced by the
  // data end time (useDataEndTime) or the newest block's end time.
  std::string getFinalName(bool useDataEndTime) override;

  // Replaces the free-space query of the zip writer's check.
  void setFreeSpaceFunction(FreeSpaceFunction function);
  // The file writer's memory bound (tests use small ones).
  void setWriterMemoryLimits(uint64_t waitAbove, uint64_t resumeAt) { fileWriter_.setMemoryLimits(waitAbove, resumeAt); }

  // ---- DownloadThreadPoolListener (download threads)
  void onDownloadFinished(DownloadParameter parameter, MemoryCache* data, int result) override;
  bool onFileTransferConnectionBroken(const std::string& address) override;
  void onFileTransferConnectionStable(const std::string& address) override;
  bool isDownloadCancelled() override;
  void onDownloadThreadError(const std::string& text, unsigned threadId) override;

 private:
  struct LssCheck {
    bool retry = false;           // queued again
    bool overwritten = false;     // the logger's ring store overwrote the file
    bool checksumFailed = false;  // wrong again on a later attempt
  };

  // ---- FileWriterThreadOwner (file writer's thread)
  void writeDownloadedFile(const DownloadParameter& parameter, std::unique_ptr<MemoryCache> data,
                           int result) override;
  void onFileWriterError(const DownloadParameter& parameter, const std::string& text) override;

  void processDownloadedTraceBlock(const DownloadParameter& parameter, std::unique_ptr<MemoryCache> data,
                                   int result);
  LssCheck validateLSSFile(const DownloadParameter& parameter, MemoryCache& data);
  // fetched: the blocks listed as fetched after a successful write.
  int32_t writeTraceBlock(const MemoryCache& data, RdbTraceBlock& block, size_t& fetched);
  // The block's file is in the set: listed as downloaded, and the progress stored. The caller
  // holds writeMutex_.
  // Returns how many blocks the set lists as fetched now.
  size_t noteWritten(const RdbTraceBlock& block);
  // Waits (without the write lock) until a step covering `fetched` blocks was stored, or the
  // progress thread has ended.
  void waitForProgress(size_t fetched);
  bool writeProgressDatabase(const std::string& path) override;
  // Both: the caller holds writeMutex_; 0 or 23.
  int32_t writeTraceBlockToDir(const MemoryCache& data, const RdbTraceBlock& block, bool addToTable);
  int32_t writeTraceBlockToZIP(const MemoryCache& data, const RdbTraceBlock& block, bool addToTable);
  // A folder set's block file alone, nothing listed; needs no lock. 0 or 23.
  int32_t writeTraceBlockFile(const MemoryCache& data, const RdbTraceBlock& block);
  bool fitsIntoCurrentZipPart(const std::string& name, uint64_t size) const;
  void checkErrorState(int32_t code, bool& stop, bool& abort);
  void notifyBlockDone(const RdbTraceBlock& block);
  void forwardErrorText(const std::string& text);
  void recordBlockEnd(const RdbTraceBlock& block);

  // False when the download was dropped (stopped, or no thread for the logger).
  bool queueDownload(const DownloadParameter& parameter, bool atFront);
  void stopDownloads();
  void stopOnError();
  // One accepted download has been written (or given up).
  void downloadSettled();

  RdbEventTbl events_;
  StdMutex eventsMutex_;  // the live worker appends while a split's finish reads
  StdMutex writeMutex_;
  // The progress thread and what it stores next (setProgressFiles).
  void storeProgressLoop();
  ProgressFiles progressFiles_;
  std::thread progressThread_;
  StdMutex progressMutex_;  // a leaf: the flags below
  std::condition_variable progressWake_;
  bool progressDue_ = false;
  bool progressStop_ = false;
  bool progressRunning_ = false;
  size_t progressStored_ = 0;  // fetched blocks covered by the last step stored (or tried)
  RdbTraceBlockTbl progressBlocks_;  // the rows of the step being stored (progress thread only)
  StdMutex connectionListenersMutex_;
  std::vector<FileTransferConnectionStateListener*> connectionListeners_;
  StdMutex downloadListenersMutex_;
  std::vector<UnsortedDownloadListener*> downloadListeners_;
  LockedErrorList errors_;

  mutable StdMutex abortMutex_;
  bool aborted_ = false;
  std::atomic<bool> stoppedOnError_{false};

  mutable StdMutex dataEndTimeMutex_;
  uint64_t dataEndTime_ = 0;

  // The per-block bookkeeping; written by the file writer and by local copies.
  mutable StdMutex bookMutex_;
  std::set<std::string> downloadedFiles_;
  std::string lastBlockTimeZone_;
  uint64_t lastBlockEndTime_ = 0;
  uint64_t maxBlockId_ = 0;

  // Downloads accepted by a thread and not yet settled by the file writer; waitForAllThreads
  // waits for 0 (or for a stop). A checksum retry is queued before its first attempt settles,
  // so the count never passes through 0 while a block is still on its way.
  StdMutex stateMutex_;
  std::condition_variable settled_;
  uint64_t outstanding_ = 0;
  bool stopped_ = false;
  uint64_t droppedAfterStop_ = 0;

  FreeSpaceFunction freeSpace_;

  // Last: the threads start when everything above exists and end before it goes; the pool
  // goes first, so no download thread outlives the writer it reports to.
  FileWriterThread fileWriter_;
  DownloadThreadPool pool_;
};
