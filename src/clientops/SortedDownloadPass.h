#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "clientops/DownloadPass.h"
#include "tracefiles/DownloadResumeInfo.h"

class MessageArray;
class OfflineDataSorted;
class RdbTraceBlockTbl;

// Fills a sorted offline data set: the records of the chosen blocks, merged by time across the
// modules of one logger or of every logger of a cluster, written one by one into the set's
// trace files. Blocks of camera, audio or complex-filter data are not merged: each is stored
// whole as soon as the merge passes its end time.
//
// Resuming. The point where a resumed download goes on is kept per logger ("source"): the last
// record of that logger stored in a file the set has completed and written, never a record
// the set merely accepted. Loggers stop at different times (one breaks off while the others go
// on), so a single point would skip the records of the one that stopped first. A resumed pass
// skips each logger's records up to and including its point and writes the rest; records of
// one time stamp are told apart by their bytes (two records of one logger alike in time and
// bytes cannot be: a point on the second resumes after the first). A pass that ends early
// completes its current file first, so that its points cover everything it wrote; a file of a
// logger that cannot be fetched (the transfer broke off or failed, the logger refused the file
// or was given up, its connection pool had no client) ends the merge at once, since the merge
// would go on past the records that are missing and a resume would never fetch them. The break
// is seen whether a listener hears of it or the module only leaves the merge.
//
// Results (DownloadPass): kFinishedWithErrors also when the merge could not be started,
// kCritical when a record could not be written or the merge gave none before its end; a pass
// the host cancelled is kCancelled, its transfers stopped by the cancel no error of the set;
// one whose logger was given up (DownloadPassHost::loggerGone) fails with kFinishedWithErrors,
// resumable.
// Progress reaches the host at the start, at most every kProgressPeriodMs while merging, and
// at the end: the bytes merged, never more than expected. Runs on the caller's thread.
class SortedDownloadPass : public DownloadPass {
 public:
  static constexpr const char* kLogTag = "KRNXClient::downloadSorted";
  static constexpr int64_t kProgressPeriodMs = 100;
  // At most about this much goes into the set's file between two looks at the progress.
  static constexpr uint64_t kMergedBytesPerCall = 4ull << 20;
  static constexpr int32_t kErrorNoMessage = 38;
  static constexpr int32_t kErrorSequencerInit = 53;
  // FilePath of local copies of NML backups, which this pass leaves out.
  static constexpr const char* kNmlBackupPath = "fpgamnml_backup/";

  explicit SortedDownloadPass(DownloadPassHost& host) : DownloadPass(host) {}

  // blocks: the pass's blocks in table order; expectedBytes: the denominator of every
  // percentage.
  int32_t run(RdbTraceBlockTbl& blocks, OfflineDataSorted& set, uint64_t expectedBytes);

  // The least time between two progress reports while merging (kProgressPeriodMs by default);
  // a negative one reports before every record.
  void setProgressPeriod(std::chrono::nanoseconds period) { progressPeriod_ = period; }

  // The points the last run leaves for a resume, one per logger that has stored records.
  const std::vector<DownloadResumeInfo::ResumePoint>& resumePoints() const { return points_; }

 private:
  // The last record of one logger in one state of storage.
  struct Last {
    uint64_t time = 0;
    std::vector<uint8_t> bytes;
  };
  using Lasts = std::map<uint32_t, Last>;

  // After a call into the set: the files it completed and wrote since the last look move the
  // records they hold into `stored_`. written: the record the call wrote, or null.
  // True when records moved into `stored_`.
  bool track(bool pendingBefore, const MessageArray* written, uint32_t source);
  // How many trace files the set has stored since the last look.
  size_t newlyStoredFiles(const OfflineDataSorted& set);
  static void promote(Lasts& from, Lasts& to);
  static bool leftOutBySet(uint16_t id);

  std::chrono::nanoseconds progressPeriod_ = std::chrono::milliseconds(kProgressPeriodMs);
  const OfflineDataSorted* set_ = nullptr;
  size_t seenRows_ = 0;
  Lasts current_;  // in the file being written
  Lasts pending_;  // in a completed file that could not be written yet
  Lasts stored_;   // in files written into the set
  std::vector<DownloadResumeInfo::ResumePoint> points_;
};
