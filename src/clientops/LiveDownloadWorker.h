#pragma once

#include <chrono>
#include <cstdint>

#include "common/LogInstance.h"

class LiveDownloadFlags;
class LiveDownloadHost;
class OfflineDataUnsorted;
class SharedTraceBlockList;
class UnsortedDownloadListener;

// The worker of a live download: while the loggers go on recording it looks for new trace
// blocks and events and hands them to the running download.
//
// run() is the thread body: it wakes once a second (of the injectable clock) so a stop is seen
// soon, but asks the loggers again only when more than kCheckPeriod whole seconds have passed
// since the end of the last check, since every check downloads the loggers' databases. When
// the caller stops following it makes a last check with the loggers' open blocks closed, so
// that everything recorded up to the stop is fetched; when the download is terminated it ends
// without one.
//
// The queue, the set and the listener are the download loop's; each guards itself.
class LiveDownloadWorker {
 public:
  static constexpr std::chrono::seconds kWake{1};
  static constexpr int64_t kCheckPeriod = 180;

  LiveDownloadWorker(LiveDownloadHost& host, LiveDownloadFlags& flags, SharedTraceBlockList& queue,
                     OfflineDataUnsorted& set, UnsortedDownloadListener& listener, const LogInstance* log);

  void run();
  // One check: new blocks go to the queue (their sizes to the listener's total), new events to
  // the set. False when the loggers' databases could not be read again.
  bool refresh(bool final);

 private:
  LiveDownloadHost& host_;
  LiveDownloadFlags& flags_;
  SharedTraceBlockList& queue_;
  OfflineDataUnsorted& set_;
  UnsortedDownloadListener& listener_;
  LogInstance log_;
};
