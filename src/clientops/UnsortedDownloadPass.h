#pragma once

#include <cstdint>

#include "clientops/DownloadPass.h"

class OfflineDataUnsorted;
class RdbTraceBlockTbl;

// Fills an unsorted offline data set with the chosen trace blocks, each kept as the file the
// logger recorded: blocks on a connected logger go to the set's download threads (FTP, or SFP
// for LSS blocks), all queued before the pass waits, so every logger's threads work at once;
// blocks of an offline image are copied from their local files. Blocks that a resumed download
// fetched already are counted, not fetched again. Then the pass waits until every file is
// written, collects the per-file errors into the host's download error list (after the
// preparation errors), writes the status files into the set and returns the outcome
// (DownloadPass; kCritical also when no download connection could be made).
//
// Runs on the caller's thread; the set's threads call the host's sink and connection-state
// listener from their own.
class UnsortedDownloadPass : public DownloadPass {
 public:
  static constexpr const char* kLogTag = "KRNXClient::downloadUnsorted";
  static constexpr int32_t kErrorNoConnections = 3;
  // A block whose source cannot be named (a damaged LSS file number).
  static constexpr int32_t kErrorBadBlock = 10;

  explicit UnsortedDownloadPass(DownloadPassHost& host) : DownloadPass(host) {}

  // blocks: in the order they are queued; names of downloaded blocks change to their output
  // names. expectedBytes: the denominator of every percentage.
  int32_t run(RdbTraceBlockTbl& blocks, OfflineDataUnsorted& set, uint64_t expectedBytes);
};
