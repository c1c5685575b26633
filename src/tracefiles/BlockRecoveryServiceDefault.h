#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/LoggerFolders.h"
#include "client/base/LoggerConnectionInfo.h"
#include "download/FileTransferConnectionStateListener.h"
#include "tracefiles/BlockRecoveryServiceBase.h"

class KRNXLoggerCommunication;
class SFPClient;

// Recovery against a connected logger: each damaged file is downloaded (over SFP for blocks
// of the LSS store, else over FTP), repaired here, uploaded to the logger's "/tmp/" and
// announced to it as the repaired block; updated summaries and removed blocks are sent too.
// Only blocks whose file was fetched and found to hold nothing usable are removed on the
// logger; a failed download or upload leaves the logger's data as it was.
class BlockRecoveryServiceDefault : public BlockRecoveryServiceBase {
 public:
  // The folder below which the logger keeps its trace blocks.
  static constexpr const char* kLoggerDataRoot = LoggerFolders::kData;

  // communication and sfpMutex are borrowed; the SFP client is the service's own.
  BlockRecoveryServiceDefault(std::string workFolder, std::string databasePath, BlockRecoveryListener* listener,
                              KRNXLoggerCommunication* communication, InterruptFlag* interruptFlag,
                              const LoggerConnectionInfo& connection, std::mutex* sfpMutex);
  ~BlockRecoveryServiceDefault() override;

  // Gives a download task at most two further attempts until the connection is stable again.
  class DownloadFileTaskListener : public FileTransferConnectionStateListener {
   public:
    bool onFileTransferConnectionBroken(const std::string& address) override;
    void onFileTransferConnectionStable(const std::string& address) override;
    bool isDownloadCancelled() override;

   private:
    uint64_t retries_ = 0;
  };

 protected:
  bool fetchCorruptTraceBlock(RdbTraceBlock& block, std::string& path) override;
  bool storeRecoveredTraceBlock(const RdbTraceBlock& block, const std::string& path) override;
  void onTraceSummaryUpdated(const RdbTraceSummary& summary) override;
  void onTraceBlocksRemoved(std::vector<DataSpan> removed) override;

 private:
  LoggerConnectionInfo connection_;
  KRNXLoggerCommunication* communication_;
  std::unique_ptr<SFPClient> sfp_;
  bool sfpPrepared_ = false;
  std::mutex* sfpMutex_;
};
