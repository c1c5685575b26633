#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/base/DataSpan.h"
#include "clientops/DownloadErrorList.h"
#include "clientops/DownloadStatusFiles.h"
#include "common/LogInstance.h"
#include "rdb/QLXTbl.h"
#include "rdb/RdbEventTbl.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "tracefiles/OfflineDataBase.h"

class LiveDownloadFlags;
class LiveDownloadHost;
class OfflineDataUnsorted;

// A live download: follows a logger, or a cluster, that is still recording, and fetches into a
// new unsorted set every block recorded from the start on, the blocks recorded while it runs
// included, until the caller's listener asks to stop (or cancels, or the loggers are gone with
// everything fetched).
//
// The download loop runs on the caller's thread and hands blocks to the set's download pool;
// a LiveDownloadWorker on its own thread finds the new blocks. The worker is always joined
// before downloadLive returns.
//
// Results: 1 finished without errors, 0 finished with errors, -1 cancelled by the user, -2 a
// critical error or no transfer connection, -3 cancelled with errors. run() reports -2 and -3
// as 0.
class LiveDownload {
 public:
  static constexpr int32_t kErrorNoConnections = 3;
  static constexpr int32_t kErrorStorage = 44;
  static constexpr int32_t kErrorCritical = 101;
  static constexpr int32_t kErrorSetRenamed = 85;
  static constexpr const char* kEndTimePlaceholder = "ENDTIME";
  // Client text of the aborted marker ("Aborted").
  static constexpr int32_t kTextAborted = 107;
  // Client text of a set that could not be given its cleaned name.
  static constexpr int32_t kTextRenameFailed = 206;

  // What a download needs beside its blocks.
  struct Setup {
    std::vector<DataSpan> spans;             // the requested spans (for the status files)
    std::string statusFolder;                // where the status files are made before they go into the set
    DownloadStatusFiles::DeviceTexts texts;  // the device's lines in them
    DownloadErrorList preparationErrors;     // errors met before the transfer, listed first
    bool jumboFrames = false;                // the device's links carry jumbo frames
    std::optional<QLXTbl> clusterTable;      // a cluster's member table, stored in the set
    // Set while the client holds the record of an interrupted download: whether that set was a
    // zip. A finished download into its folder drops the folder's aborted markers.
    std::optional<bool> resumedZip;
  };

  LiveDownload(LiveDownloadHost& host, LiveDownloadFlags& flags, const LogInstance* log);

  // The transfer pass into an open set. blocks: the blocks known at the start; on return every
  // block of the download (taken, then still queued). expectedBytes grows by the blocks found
  // while it runs. A cancelled or failed pass ends the first requested span just before the
  // newest data the set knows of.
  int downloadLive(RdbTraceBlockTbl& blocks, OfflineDataUnsorted& set, uint64_t& expectedBytes, Setup& setup);

  // The whole download into a new set at targetPath (a folder, or a file ending in ".zip"):
  // create, pass, finish, close, then the final name. "ENDTIME" in the name becomes the end time
  // of the data; a cancelled or failed download's set is marked aborted. Never replaces another
  // set: a name that is taken gets a number.
  int run(const std::string& targetPath, const std::string& workFolder, RdbTraceBlockTbl& blocks,
          uint64_t expectedBytes, Setup& setup, const OfflineDataBase::FileList& defaultFiles,
          uint32_t maxZipSizeMB, const std::string& rdbVersion, const RdbEventTbl& events, uint64_t dataEndTime);

  const DownloadErrorList& errors() const { return errors_; }
  // The pass's own result, -2 and -3 included.
  int passResult() const { return passResult_; }
  const std::pair<int32_t, std::string>& lastError() const { return lastError_; }
  // After run: the set's final path (its first part), largest block id and newest block end.
  const std::string& finalPath() const { return finalPath_; }
  uint64_t maxBlockId() const { return maxBlockId_; }
  uint64_t maxBlockEndTime() const { return maxBlockEndTime_; }

  // The path with an aborted marker before its last ".zip" (or at its end): _(Aborted),
  // _(2.Aborted), ... the first name that is free; word is the client's "Aborted" text.
  static std::string abortedName(const std::string& path, const std::string& word);
  // The name unchanged when nothing has it, else with "_2", "_3" ... before ".zip" or at its end.
  static std::string freeName(const std::string& path);

 private:
  // A finished download resumed into a folder: its "aborted.txt" goes, and the folder loses its
  // aborted markers unless another set has that name.
  void dropAbortedMarkers(const std::string& targetPath);

  LiveDownloadHost& host_;
  LiveDownloadFlags& flags_;
  LogInstance log_;
  DownloadErrorList errors_;
  std::pair<int32_t, std::string> lastError_{0, {}};
  std::string finalPath_;
  int passResult_ = 0;
  uint64_t maxBlockId_ = 0;
  uint64_t maxBlockEndTime_ = 0;
};
