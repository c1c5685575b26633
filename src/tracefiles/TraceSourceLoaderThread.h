#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "common/LogInstance.h"
#include "common/Thread.h"

class RdbTraceBlock;
class TraceCacheEntry;
class TraceSource;

// Fills one cache entry of a trace source with the whole file of the next block of its
// chain: from the local disk (plain, gzip or inside a zip part) or downloaded from the logger
// (SFP for blocks of its LSS store, FTP for the others), then checks header and version and
// reads the leading records. Every problem becomes an entry of one of the source's error
// lists; a file that cannot be read gets its entry's end flag set, so the source moves on.
//
// Made on the source's thread; the constructor takes the next block and returns once the
// thread holds the entry's lock, so the source's next lock of that entry waits for the whole
// file. With the chain exhausted no thread is started. The destructor joins.
class TraceSourceLoaderThread final : public Thread, public LogInstance {
 public:
  TraceSourceLoaderThread(TraceCacheEntry& entry, TraceSource& source, int entryIndex);
  ~TraceSourceLoaderThread() override;

  const RdbTraceBlock* getBlock() const { return block_; }

 protected:
  void threadCode() override;

 private:
  void load();
  // Both: false when the file is not to be read (an error is recorded).
  bool loadFromLogger(const std::string& reference, const std::string& display);
  bool loadLocal(const std::string& reference, const std::string& display);
  // Unpacks a downloaded gzip file through a temporary file. False after a fatal error.
  bool unpackGzip(const std::string& display);
  void checkAndPosition(const std::string& display);
  void recordDownloadResult(int result, const std::string& reference, const std::string& display,
                            const std::string& taskText);
  void giveUp();

  TraceCacheEntry& entry_;
  TraceSource& source_;
  const RdbTraceBlock* block_ = nullptr;
  std::mutex startedMutex_;
  std::condition_variable startedChanged_;
  bool started_ = false;
};
