#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clientops/TraceBlocksForSpans.h"
#include "common/ClientLogHandler.h"

class LogInstance;
class RdbTraceBlockTbl;
class RdbWrapper;

// What the client lends the NML preparation: its listeners, its last error and its log.
class NMLDownloadHost {
 public:
  virtual void onStatusText(const std::string& text) = 0;
  // The progress report of a step without percentage; false when a listener asks to stop.
  virtual bool onStepProgress() = 0;
  virtual void setLastError(int32_t code, const std::string& text) = 0;
  // The code alone; the text of the last error stays.
  virtual void setLastErrorCode(int32_t code) = 0;
  virtual void writeLog(LogLevel level, std::string_view method, std::string_view text) = 0;

 protected:
  ~NMLDownloadHost() = default;
};

// Before a download or conversion uses a block table: for every logger start-up period that
// holds blocks of the NML module, the blocks' backups are fetched into the working folder,
// merged by time with the ordinary recording into one sorted block, and that block is inserted
// into the table right after the first block of its id.
//
// Results: 1 prepared (also with nothing to do), 0 failed (last error set), -1 a listener
// stopped it (last error code 49). A backup that cannot be fetched is kept in the preparation
// errors and does not stop it. On the calling thread.
class NMLDownloadPreparation {
 public:
  static constexpr int32_t kTextSortingStartup = 115;
  static constexpr int32_t kErrorAborted = 49;

  static int32_t prepare(RdbWrapper& rdb, RdbTraceBlockTbl& blocks, const std::string& workFolder,
                         const TraceBlocksForSpans::FetchBlock& fetch,
                         std::vector<TraceBlocksForSpans::PreparationError>& errors, NMLDownloadHost& host,
                         const LogInstance& log);
};
