#pragma once

#include <cstdint>

#include "clientops/DownloadPassHost.h"

class OfflineDataUnsorted;
class RdbTraceBlockTbl;

// Fills an unsorted offline data set with the chosen trace blocks, each kept as the file the
// logger recorded: blocks on a connected logger go to the set's download threads (FTP, or SFP
// for LSS blocks), all queued before the pass waits, so every logger's threads work at once;
// blocks of an offline image are copied from their local files. Blocks that a resumed download
// fetched already are counted, not fetched again. Then the pass waits until every file is
// written, collects the per-file errors into the host's download error list (after the
// preparation errors), writes the status files into the set and returns the outcome.
//
// Results: kFinished, kFinishedWithErrors, kCancelled, kCritical (also: no download
// connection), kCancelledWithErrors. Runs on the caller's thread; the set's threads call the
// host's sink and connection-state listener from their own.
class UnsortedDownloadPass {
 public:
  static constexpr int32_t kFinished = 1;
  static constexpr int32_t kFinishedWithErrors = 0;
  static constexpr int32_t kCancelled = -1;
  static constexpr int32_t kCritical = -2;
  static constexpr int32_t kCancelledWithErrors = -3;

  static constexpr const char* kLogTag = "KRNXClient::downloadUnsorted";
  static constexpr int32_t kErrorNoConnections = 3;
  static constexpr int32_t kErrorStorage = 44;
  static constexpr int32_t kErrorCritical = 101;
  // A block whose source cannot be named (a damaged LSS file number).
  static constexpr int32_t kErrorBadBlock = 10;

  explicit UnsortedDownloadPass(DownloadPassHost& host) : host_(host) {}

  // blocks: in the order they are queued; names of downloaded blocks change to their output
  // names. expectedBytes: the denominator of every percentage.
  int32_t run(RdbTraceBlockTbl& blocks, OfflineDataUnsorted& set, uint64_t expectedBytes);

 private:
  DownloadPassHost& host_;
};
