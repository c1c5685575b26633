#pragma once

// The host of the download passes for tests and benchmarks that run them against one logger
// reached by FTP (the simulated logger, or the FTP test server): every block comes from that
// logger and is stored under "dl_" and its name, the status files speak of a logger numbered
// 42, a broken connection is given up at once and file errors are only heard. Every progress
// report, the passes' and the download threads', gets the answer of answerProgress. For
// programs that link the client operations.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "client/base/DataSpan.h"
#include "clientops/DownloadPassHost.h"
#include "common/ChannelMapping.h"
#include "common/LogInstance.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "download/FileTransferConnectionStateListener.h"
#include "download/UnsortedDownloadProgressSink.h"
#include "tracefiles/TraceSequencer2.h"
#include "tracefiles/TraceSequencerListener.h"

namespace testsupport {

class SingleLoggerPassHost : public DownloadPassHost,
                             public UnsortedDownloadProgressSink,
                             public FileTransferConnectionStateListener,
                             public TraceSequencerListener {
 public:
  SingleLoggerPassHost(FtpConnectionSettings logger, std::string work, LogInstance log)
      : logger_(std::move(logger)), work_(std::move(work)), log_(std::move(log)) {}
  virtual ~SingleLoggerPassHost() = default;

  const LogInstance& passLog() override { return log_; }
  bool isOnline() override { return true; }
  std::vector<FtpConnectionSettings> loggerConnections(bool) override { return {logger_}; }
  bool blockConnection(const RdbTraceBlock&, FtpConnectionSettings& connection) override {
    connection = logger_;
    return true;
  }
  std::string blockOutputName(const RdbTraceBlock& block) override { return "dl_" + block.FileName; }
  UnsortedDownloadProgressSink& progressSink() override { return *this; }
  FileTransferConnectionStateListener& connectionStateListener() override { return *this; }
  TraceSequencerListener& sequencerListener() override { return *this; }
  int onProgress(int, uint64_t doneBytes, uint64_t) override { return answerProgress(doneBytes); }
  void showDisplayProgress(int) override {}
  void setLastError(int32_t code, const std::string& text) override {
    lastError = code;
    lastErrorText = text;
  }
  DownloadErrorList& downloadErrors() override { return errors; }
  std::vector<DownloadErrorList::Entry> preparationErrors() override { return {}; }
  DownloadResumeInfo* resumeInfo() override { return resume; }
  std::vector<DataSpan> requestedSpans() override { return spans; }
  std::string statusFolder() override { return work_; }
  DownloadStatusFiles::DeviceTexts statusTexts() override {
    return {"abstract.txt", "Device=simulated\n", "device_mbnr=42\n", ""};
  }
  bool isCluster() override { return false; }
  std::string workingFolder() override { return work_; }
  bool initialiseSequencer(TraceSequencer2& sequencer, std::vector<RdbTraceBlockTbl> tables) override {
    return sequencer.initialise(std::move(tables), false, nullptr, logger_);
  }
  bool metaInfoFor(const TraceSequencer2&, TraceFileMetaInfo&) override { return false; }
  const ChannelMapping& channelMapping(const RdbTraceBlock&) override { return mapping_; }

  int onDownloadProgress(int, uint64_t doneBytes, uint64_t) override { return answerProgress(doneBytes); }
  bool isDownloadStopRequested() override { return false; }
  void onDownloadError(const std::string&) override {}
  bool areFileTransferConnectionsStable() override { return true; }
  void reportDownloadProgress(int) override {}
  bool onFileTransferConnectionBroken(const std::string&) override { return false; }
  void onTraceFileError(std::string) override {}

  DownloadResumeInfo* resume = nullptr;
  int32_t lastError = 0;
  std::string lastErrorText;
  DownloadErrorList errors;
  // The spans the download was asked for, as the status files name them.
  std::vector<DataSpan> spans{DataSpan{DataSpan::kIdRange, 1, UINT64_MAX, 0}};

 protected:
  // 1 goes on, 0 stops the download; doneBytes as the report gives them.
  virtual int answerProgress(uint64_t doneBytes) = 0;

  const FtpConnectionSettings& loggerSettings() const { return logger_; }
  const std::string& workFolder() const { return work_; }

 private:
  FtpConnectionSettings logger_;
  std::string work_;
  LogInstance log_;
  ChannelMapping mapping_;
};

}  // namespace testsupport
