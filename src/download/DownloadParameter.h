#pragma once

#include <cstdint>
#include <string>

#include "communication/ftp/FtpConnectionSettings.h"
#include "rdb/RdbTraceBlock.h"

// One file to download, copied into and out of the download threads' queues.
class DownloadParameter {
 public:
  DownloadParameter() = default;
  // fileId: what the transfer asks for (RdbTraceBlock::getLssFileId: an LSS file ID in
  // decimal, else the block file's full path); the settings' address keys the logger's threads.
  DownloadParameter(std::string fileId, RdbTraceBlock traceBlock, FtpConnectionSettings connectionSettings);

  const std::string& getFileId() const { return fileId; }
  const RdbTraceBlock& getTraceBlock() const { return traceBlock; }
  const FtpConnectionSettings& getConnectionInfo() const { return connectionSettings; }
  uint64_t getDownloadAttempts() const { return attempts; }

  std::string fileId;
  RdbTraceBlock traceBlock;
  FtpConnectionSettings connectionSettings;
  // Attempts made so far; the thread adds one after each. The offline data set reads it to
  // decide whether a file whose checksum failed is fetched again.
  uint64_t attempts = 0;
};
