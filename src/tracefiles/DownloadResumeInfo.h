#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/base/DataSpan.h"

class LogInstance;
class MessageArray;
class RdbWrapper;

// What is known of an interrupted download when it is resumed: where its offline data set is,
// its kind, and the reference database it had written so far. Owned by the caller that
// resumes; an offline data set reads it and, for a zip set, writes the new name of the part
// it reopened back into `path`.
class DownloadResumeInfo {
 public:
  DownloadResumeInfo();
  ~DownloadResumeInfo();
  DownloadResumeInfo(const DownloadResumeInfo&) = delete;
  DownloadResumeInfo& operator=(const DownloadResumeInfo&) = delete;

  bool isZip = false;     // the set is a file whose name ends in ".zip" (case ignored)
  bool isSorted = false;  // the download wrote a sorted set
  // The set's folder, or for a zip set the last part that was being written.
  std::string path;
  // The set's reference database: its "rdb/rdb.sqlite", or for a zip set a copy taken out of
  // the last part.
  std::string rdbPath;
  std::unique_ptr<RdbWrapper> rdb;  // opened on rdbPath
  uint64_t highestBlockNumber = 0;  // highest BlockNumber among rdb's trace blocks, 0 when none

  // ---- what the interrupted download's status files said (the client's status-file reader)

  // Where a sorted download continues for one source: the last record of that source that is
  // stored in a closed file of the set. Sources stop at different times (a logger that broke
  // off while the others went on), so each keeps its own point.
  struct ResumePoint {
    // The logger (cluster member) whose records these are; kAnySource for a point that the
    // status files gave for the whole merge.
    static constexpr uint32_t kAnySource = 0xFFFFFFFFu;
    uint32_t source = kAnySource;
    uint64_t lastWrittenTimeStamp = 0;  // µs UTC; 0 when nothing of the source is stored
    std::shared_ptr<const MessageArray> lastMessage;  // null when nothing of the source is stored
  };

  bool isCluster = false;  // the resume header named several loggers ("device_ips")
  int32_t mainboardNumber = -1;  // "device_mbnr", -1 when absent
  std::vector<DataSpan> spans;  // the requested spans, in file order
  // Per block file name: true when its file was fetched completely.
  std::vector<std::pair<std::string, bool>> blockStates;
  // Sorted downloads only: the point of the whole merge (the earliest of the sources' points)
  // and each source's own point.
  uint64_t lastWrittenTimeStamp = 0;
  std::shared_ptr<const MessageArray> lastMessage;
  std::vector<ResumePoint> resumePoints;

  // Opens `rdb` on `rdbPath` and takes the highest block number from it. False (and no
  // wrapper) when the file cannot be read.
  bool openRdb(const LogInstance* parent);

  // The record of the set at `setPath`: a zip set when it is a file named ".zip", the
  // database of a folder set read in place (never through a link), that of a zip part copied
  // to a unique file in `workFolder` first. What a download of the set that is gone left under
  // the set's temporary name is recovered or cleared first (OfflineDataBase::recoverAbandonedSet).
  // Null when the set or its database cannot be read; the reason goes to `error`.
  // The copy of a zip part's database is removed with the record.
  static std::unique_ptr<DownloadResumeInfo> fromSet(const std::string& setPath, bool sorted,
                                                     const std::string& workFolder, const LogInstance* parent,
                                                     std::string& error);

 private:
  std::string rdbCopy_;  // file made by fromSet, removed by the destructor
};
