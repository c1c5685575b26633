#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/base/DataSpan.h"
#include "clientops/DownloadErrorList.h"
#include "clientops/DownloadStatusFiles.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "rdb/RdbTraceBlockTbl.h"

class ChannelMapping;
class DownloadResumeInfo;
class FileTransferConnectionStateListener;
class LogInstance;
class TraceFileMetaInfo;
class TraceSequencer2;
class TraceSequencerListener;
class UnsortedDownloadProgressSink;

// What a download pass needs of the client that runs it. The client implements it over its
// members, listeners and lists; tests implement it over the simulated logger. All calls come
// from the pass's (the caller's) thread, except the sink and the connection-state listener,
// which the download threads call too.
class DownloadPassHost {
 public:
  // The log identity the pass writes its lines under.
  virtual const LogInstance& passLog() = 0;
  // Whether the client talks to connected loggers (blocks are fetched and renamed), or was set
  // up from an offline image (blocks are copied from local files and keep their names).
  virtual bool isOnline() = 0;
  // One record per logger of the client, in member order, with the loggers' login. Without
  // the SFP address when withSfpAddress is false.
  virtual std::vector<FtpConnectionSettings> loggerConnections(bool withSfpAddress) = 0;
  // The record of the logger that recorded the block; false when no logger of the client did.
  virtual bool blockConnection(const RdbTraceBlock& block, FtpConnectionSettings& connection) = 0;
  // The name a downloaded block carries in the set.
  virtual std::string blockOutputName(const RdbTraceBlock& block) = 0;

  // Listeners: the unsorted pass's progress goes through the sink; the sorted pass reports
  // through onProgress (0: stop) and the loggers' displays.
  virtual UnsortedDownloadProgressSink& progressSink() = 0;
  virtual FileTransferConnectionStateListener& connectionStateListener() = 0;
  virtual TraceSequencerListener& sequencerListener() = 0;
  virtual int onProgress(int percent, uint64_t doneBytes, uint64_t totalBytes) = 0;
  virtual void showDisplayProgress(int percent) = 0;
  // Whether a logger's transfers were given up because it did not come back in time: the pass
  // then failed (resumable), whatever the stopped transfers looked like.
  virtual bool loggerGone() { return false; }

  // The client's last error and download error list; the errors of the download's
  // preparation, which the pass puts in front of its own.
  virtual void setLastError(int32_t code, const std::string& text) = 0;
  virtual DownloadErrorList& downloadErrors() = 0;
  virtual std::vector<DownloadErrorList::Entry> preparationErrors() = 0;
  // The record of the interrupted download being resumed; null for a new download.
  virtual DownloadResumeInfo* resumeInfo() = 0;
  // The spans the download was asked for (named in the status files).
  virtual std::vector<DataSpan> requestedSpans() = 0;

  // Where the status files are written before they go into the set, and what the device says
  // in them.
  virtual std::string statusFolder() = 0;
  virtual DownloadStatusFiles::DeviceTexts statusTexts() = 0;

  // Sorted downloads: whether the client is a cluster, the working folder of the merge, the
  // merge's initialisation with the module tables (single logger or cluster form), and the
  // meta container of a single logger at a configuration change (false: none).
  virtual bool isCluster() = 0;
  virtual std::string workingFolder() = 0;
  virtual bool initialiseSequencer(TraceSequencer2& sequencer, std::vector<RdbTraceBlockTbl> moduleTables) = 0;
  virtual bool metaInfoFor(const TraceSequencer2& sequencer, TraceFileMetaInfo& metaInfo) = 0;
  // The channel mapping of the logger that recorded a block stored whole.
  virtual const ChannelMapping& channelMapping(const RdbTraceBlock& block) = 0;

 protected:
  ~DownloadPassHost() = default;
};
