#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/LogInstance.h"
#include "common/Thread.h"

class QDTraceFileLoader;
class RdbTraceBlock;
class TraceCacheEntry;
class TraceSource;

// Fills one cache entry of a trace source with the whole file of the next block of its
// chain: from the local disk (plain, gzip or inside a zip part) or downloaded from the logger
// (SFP for blocks of its LSS store, FTP for the others), then checks header and version and
// reads the leading records. Every problem becomes an entry of one of the source's error
// lists; a file that cannot be read gets its entry's end flag set, so the source moves on.
//
// Made on the source's thread; the constructor takes the next block and starts the thread,
// which holds the entry's lock while it loads and then tells the source that the entry is
// ready (TraceSource::lockCurrent waits for that). With the chain exhausted no thread is
// started. The destructor joins.
//
// A large plain file on the local disk is given back early: once its beginning is in and its
// header and leading records are read, the lock goes back while the thread reads the rest and
// tells the source how far it has come (the source reads no further). The thread starts
// reading only once the source's earlier loader has read its whole file, so that the file the
// source reads is never kept waiting behind the next one.
class TraceSourceLoaderThread final : public Thread, public LogInstance {
 public:
  TraceSourceLoaderThread(TraceCacheEntry& entry, TraceSource& source, int entryIndex);
  ~TraceSourceLoaderThread() override;

  const RdbTraceBlock* getBlock() const { return block_; }

 protected:
  void threadCode() override;

 private:
  // False when the whole file is in (or nothing is to be read); true when its beginning is
  // readable and readRest is to read the rest.
  bool load();
  // Both: false when the file is not to be read (an error is recorded).
  bool loadFromLogger(const std::string& reference, const std::string& display);
  bool loadLocal(const std::string& reference, const std::string& display);
  // Unpacks a downloaded gzip file through a temporary file. False after a fatal error.
  bool unpackGzip(const std::string& display);
  // False when the file is not to be read (it was given up); true also after the fatal error
  // of unreadable leading records, which leaves the file to be read.
  bool checkAndPosition(const std::string& display);
  void recordDownloadResult(int result, const std::string& reference, const std::string& display,
                            const std::string& taskText);
  void giveUp();

  // The open plain file of `size` bytes, its beginning first. True when the rest is to follow
  // (readRest); false when it is in whole, or is not to be read (an error is recorded).
  bool loadBeginning(const std::string& display, uint64_t size);
  // Reads on until `until` bytes of the file are in; false when a read delivers none.
  bool readUpTo(uint64_t until);
  // Where the leading records end, when the bytes in show it; 0 while they do not.
  uint64_t leadingRecordsEnd() const;
  // The rest of a file given back early; then the file is closed.
  void readRest();
  // The whole file is in: nothing more came and nothing broke.
  bool readToTheEnd();

  TraceCacheEntry& entry_;
  TraceSource& source_;
  const int index_;
  const RdbTraceBlock* block_ = nullptr;
  std::string display_;
  // A file read from its beginning on while the source reads it: the open file, where its
  // bytes go (the entry's buffer, sized for the whole file beforehand), and how many are in.
  struct Span {
    uint8_t* data;
    uint64_t size;
  };
  std::unique_ptr<QDTraceFileLoader> file_;
  std::vector<Span> spans_;
  uint64_t size_ = 0;
  uint64_t filled_ = 0;
  bool headerRecordsFailed_ = false;
};
