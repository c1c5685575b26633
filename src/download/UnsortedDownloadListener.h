#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "common/LogInstance.h"
#include "common/StdMutex.h"

class RdbTraceBlock;
class UnsortedDownloadProgressSink;

// Progress, abort and disk-space state of one unsorted or live download, shared by the client
// that runs it and the offline data set that writes the downloaded blocks. Byte counts only
// grow; once aborted (a refused progress report or too little disk space) it stays aborted.
//
// Every operation is one step under the listener's mutex; the sink is called after the mutex
// is released, so a sink may call back into the listener and a slow sink holds up no other
// caller. Two threads reporting at the same time may thus reach the sink in either order.
class UnsortedDownloadListener : public LogInstance {
 public:
  // Without a sink nothing is forwarded, no report is refused and no stop is requested. The log
  // identity is the parent's (empty without one).
  UnsortedDownloadListener(UnsortedDownloadProgressSink* sink, const LogInstance* logParent, uint64_t totalBytes);
  UnsortedDownloadListener(const UnsortedDownloadListener&) = delete;
  UnsortedDownloadListener& operator=(const UnsortedDownloadListener&) = delete;

  void addDownloadedBytes(uint64_t n);
  // Grows the total by n and returns the new total (n = 0 reads it).
  uint64_t addToTotalSize(uint64_t n);
  // Sends the percentage to the sink; a refusal (0) logs "Download aborted" and aborts. Returns
  // false once the download is aborted, whatever the sink answers now.
  bool forwardDownloadProgress();
  // A finished file (written or failed): adds the block's recorded file size when a block is
  // given, forwards progress and, while the transfer connections are stable, shows it as the
  // progress text too. Returns false once aborted.
  bool onTraceBlockDownloaded(const RdbTraceBlock* block);
  // Free-space test of the path's volume for the required bytes; too little room logs "Download
  // aborted on critical disc space", aborts and returns false. `enough` tells the outcome.
  bool checkAvailableDiskSpace(const std::string& path, uint64_t requiredBytes, bool& enough);
  bool isAborted() const;
  bool isStopRequested();
  void reportDownloadError(const std::string& text);

  uint64_t getDownloadedBytes() const;
  // Downloaded bytes times 100 over the total, cut toward zero, at most 99; 0 for a total of 0.
  // The end of a download is reported by the client itself, never here.
  static int calcCappedPercentage(uint64_t downloadedBytes, uint64_t totalBytes);

 private:
  // Sends one progress report outside the mutex and records a refusal. Returns !aborted.
  bool forwardProgressUnlocked(int& percentage);

  UnsortedDownloadProgressSink* const sink_;
  mutable StdMutex mutex_;
  uint64_t downloadedBytes_ = 0;
  uint64_t totalBytes_;
  bool aborted_ = false;
};
