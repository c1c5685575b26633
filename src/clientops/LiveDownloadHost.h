#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "communication/ftp/FtpConnectionSettings.h"
#include "rdb/RdbEventTbl.h"
#include "rdb/RdbTraceBlockTbl.h"

class FileTransferConnectionStateListener;
class UnsortedDownloadProgressSink;

// What a live download needs of the client that runs it: the device's loggers and reference
// database, the client's listeners and its texts. The client implements it; tests drive the
// live download with a host of their own over the simulated logger.
//
// Threads: refreshDatabase, traceBlocks, events, progressText and text are also called from
// the live worker's thread while the download loop runs on the caller's thread.
class LiveDownloadHost {
 public:
  // Client texts the live download shows (the client's own numbering).
  static constexpr int32_t kTextTerminating = 111;
  static constexpr int32_t kTextWaiting = 112;
  static constexpr int32_t kTextChecking = 113;
  static constexpr int32_t kTextOneNewFile = 109;
  static constexpr int32_t kTextNewFiles = 108;

  virtual ~LiveDownloadHost() = default;

  // One transfer connection per logger of the device.
  virtual std::vector<FtpConnectionSettings> downloadConnections() = 0;
  // The connection to the logger that recorded the block; nothing when the device has no such
  // logger (the block is then skipped).
  virtual std::optional<FtpConnectionSettings> connectionOf(const RdbTraceBlock& block) = 0;
  // The name the block is stored under in the set.
  virtual std::string blockFileName(const RdbTraceBlock& block) = 0;
  // Downloads the loggers' databases again; with closeTraceFilesFirst every logger first
  // closes the block it records, so that it becomes complete. False when that failed.
  virtual bool refreshDatabase(bool closeTraceFilesFirst) = 0;
  // The device's reference database as it is now.
  virtual RdbTraceBlockTbl traceBlocks() = 0;
  virtual RdbEventTbl events() = 0;
  // The device's last error (code, text), taken over by the client.
  virtual std::pair<int32_t, std::string> takeDeviceError() = 0;
  // The client's listeners.
  virtual UnsortedDownloadProgressSink& progressSink() = 0;
  // Null when nobody follows the transfer connections.
  virtual FileTransferConnectionStateListener* connectionStateListener() = 0;
  virtual void progressText(const std::string& text) = 0;
  // A file of the set was renamed (oldPath empty: a new zip part was started at newPath).
  virtual void onSetFileChanged(const std::string& oldPath, const std::string& newPath) = 0;
  virtual std::string text(int32_t id) = 0;
};
