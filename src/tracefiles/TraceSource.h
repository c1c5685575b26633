#pragma once

#include <atomic>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "common/LockedErrorList.h"
#include "common/LogInstance.h"
#include "common/StdMutex.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageIds.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "tracefiles/QdtFileCache.h"
#include "tracefiles/TraceCacheEntry.h"
#include "tracefiles/TraceFileFormat.h"
#include "tracefiles/TraceFileSorterInterface.h"
#include "tracefiles/TraceRecordPlace.h"

class FTPClientPool;
class FileTransferConnectionStateListener;
class TraceSequencerListener;
class TraceSourceLoaderThread;

// The records of one module's chain of trace files (the blocks of one logger module or
// cluster member, in the order given), one raw record at a time. Two cache entries take
// turns: while the source reads one, a loader thread fills the other with the next file of
// the chain, so exactly one file is fetched ahead. Problems become entries of two error
// lists: `errors` (reading goes on with the next file) and `fatal` (the source stops at its
// next file switch).
//
// A large plain file on the local disk is read from its beginning on while its loader still
// reads the rest: the source reads no further than the bytes that are there, and waits for more
// where it catches up. A source's loader starts reading only once the loader before it has read
// its whole file, so the file being read always comes first.
//
// Calling order: construct; setModuleName, setTempDir, addListener,
// setConnectionStateListener; init (or startLoading, then finishInit); readNextMessage /
// takeCurrentMessage (or swapCurrentMessage) until isEndReached; stopLoading (the destructor
// does it too). One thread drives a source; only its loader threads run beside it.
class TraceSource : public LogInstance {
 public:
  using LoadQdtFile = TraceSourceLoaderThread;

  // Client error codes recorded by a source and its loader threads.
  enum ErrorCode : int32_t {
    kNoFtpConnection = 6,
    kFileNotFound = 9,
    kReadOnServerFailed = 10,
    kFailedToRead = 22,
    kInvalidFile = 35,
    kIncompatibleVersion = 36,
    kInvalidHeaderRecords = 37,
    kInvalidMessageId = 39,
    kInvalidTimeStamp = 40,
    kInvalidSubId = 41,
    kInvalidLength = 42,
    kUnknownError = 53,
    kBadAllocation = 89,
    kChecksumError = 99,
    kUnhandledException = 101,
  };

  // Earliest plausible record time: 2000-01-01 00:00:00 UTC, µs.
  static constexpr uint64_t kEarliestPlausibleTime = 946684800000000ull;
  // How far past now a record time may lie: 410 days, µs.
  static constexpr uint64_t kPlausibleFuture = 35424000000000ull;
  // Prefix of an error text met more than once.
  static constexpr const char* kRepeatedPrefix = "occurred multiple times - ";

  TraceSource(const LogInstance* parent, FTPClientPool* pool);
  ~TraceSource();
  TraceSource(const TraceSource&) = delete;
  TraceSource& operator=(const TraceSource&) = delete;

  void setModuleName(const std::string& name) { moduleName_ = name; }
  void setTempDir(const std::string& folder) { tempDir_ = folder; }
  // Not owned; must outlive the source.
  void addListener(TraceSequencerListener* listener);
  void setConnectionStateListener(FileTransferConnectionStateListener* listener) { stateListener_ = listener; }
  // Called on the driving thread before a loader is given a cache entry that records were read
  // from in place: a caller that keeps such records beyond the next one (a read-ahead decoding
  // them on other threads) is done with them once it returns. Empty for none.
  void setEntryReuseHook(std::function<void()> hook) { entryReuseHook_ = std::move(hook); }

  // Starts loading the chain and waits for its first file. False when the first file has a
  // fatal error (or the list is empty). channelMap and offsets may be null.
  bool init(const RdbTraceBlockTbl& blocks, bool useTimeOffset, const FtpConnectionSettings& settings,
            const ChannelMapping* channelMap, const ChannelStartOffsets* offsets);
  // init in two halves, so that a caller with many sources has all their first files loading
  // at once before it waits for any: startLoading returns without waiting (false for an empty
  // list), finishInit waits for the first file and gives init's result.
  bool startLoading(const RdbTraceBlockTbl& blocks, bool useTimeOffset, const FtpConnectionSettings& settings,
                    const ChannelMapping* channelMap, const ChannelStartOffsets* offsets);
  bool finishInit();

  // Reads the next record into the current record; false at the end or on a failure. A record
  // that needs nothing but its time made absolute stays where it lies in its file's buffer until
  // it is taken (copied out by takeCurrentMessage or swapCurrentMessage, or straight into an
  // output by takeCurrentInPlace); any other record is read into a record of the source.
  [[gnu::always_inline]] bool readNextMessage() {
    if (__builtin_expect(readNextInPlace(), 1)) return true;
    return readNextRecord();
  }
  // The current record, owned by the caller; null when there is none.
  std::unique_ptr<MessageArray> takeCurrentMessage();
  // The same without an allocation: the current record and `out` trade contents, so `out`'s
  // buffer is the one the next record is read into. False (out untouched) when there is none.
  bool swapCurrentMessage(MessageArray& out);
  void releaseCurrentMessage();
  // The current record when it lies in its file's buffer (see readNextMessage): its bytes as
  // they lie there, with the stored time stamp; getCurrentTimeStamp gives the absolute one and
  // getCurrentMemberIndex the recording member's index. Null otherwise (or without a record).
  // `readable`: the bytes that may be read from its start on (its file's buffer goes on past it).
  const uint8_t* getCurrentInPlace(size_t& recordSize, size_t& readable) const {
    recordSize = inPlaceSize_;
    readable = inPlaceReadable_;
    return hasCurrent_ ? inPlace_ : nullptr;
  }
  uint32_t getCurrentMemberIndex() const { return inPlace_ != nullptr ? inPlaceMember_ : current_.getModuleIndex(); }
  // Takes the current record that lies in place, once the caller has copied it: counted as
  // takeCurrentMessage counts a record.
  void takeCurrentInPlace() {
    noteTaken(inPlaceSize_, inPlaceTime_);
    inPlace_ = nullptr;
  }
  // Whether a record of this ID, plain as far as the reader goes (QdtFileCache::plainRecordSize),
  // may be left in place: end-of-file and invalid records take the general path.
  static bool readsInPlace(uint16_t id) { return id != MSGID_ENDOFFILE && id != MSGID_INVALID; }
  // For a merge that reads ahead in the current file's buffer on other threads: where the current
  // record lies, and how far records after it may be read in place, by the rules readNextMessage
  // reads them by (records that start at or before lastStart, lying wholly before chunkEnd).
  // Looks at how much of a file still being loaded is there. current is null when the current
  // record does not lie in place; lastStart is 0 when no record after it may be read in place.
  struct InPlaceView {
    const uint8_t* current = nullptr;
    uintptr_t lastStart = 0;
    const uint8_t* chunkEnd = nullptr;
    uint64_t timeAmount = 0;
    uint32_t member = 0;
  };
  InPlaceView getInPlaceView();
  // The current record lies in place, and it and the records after it before `to` (in the same
  // chunk, each readable in place by getInPlaceView's rules) were taken by the caller, who copied
  // them elsewhere: they are counted as taken and the record at `to` becomes the current one.
  void skipInPlace(const uint8_t* to);

  using Place = TraceRecordPlace;
  // The place of the record read last: the current one, or the one just taken until the next
  // is read.
  Place getRecordPlace() const {
    const RdbTraceBlock* block = currentBlock();
    return {block != nullptr ? static_cast<size_t>(block - chain_.data()) : chain_.size(), bytePosition_};
  }

  // Goes back by that many seconds from the time of the last record taken, to the start of the
  // data at most, and never before `floor`: the records before it belong to another recording.
  // A source that has taken nothing since the floor stays where it is. It steps back from the
  // file of the record taken last, never from a later one that it has begun to read ahead.
  void rewind(uint64_t seconds, const Place& floor = Place{});
  // The current record's place (Place::end() without one) and the time of the record taken
  // before it: where a replay that begins with that record starts.
  using Mark = TraceReplayMark::Source;
  Mark markOfCurrent() const { return {hasCurrent_ ? getRecordPlace() : Place::end(), lastTime_}; }
  uint64_t getLastTime() const { return lastTime_; }
  // Makes the record at the mark's place the current one again, read as it was read the first
  // time (its file reloaded where it is not the current one), so that the records from there on
  // come again in file order. A source that stands there already stays; so does one asked to go
  // to a place after its current record. Rewinding until the record taken last comes again.
  void rewindTo(const Mark& mark);

  bool hasCurrentMessage() const { return hasCurrent_; }
  // Time stamp of the current record (0 without one, or when it is shorter than a header).
  uint64_t getCurrentTimeStamp() const {
    if (!hasCurrent_) return 0;
    return inPlace_ != nullptr ? inPlaceTime_ : current_.getTimeStamp();
  }
  bool isEndReached() const { return endReached_; }
  bool isHeaderChanged() const { return headerChanged_; }
  uint64_t getBytePosition() const { return bytePosition_; }
  uint64_t getProcessedBytes() const;
  uint64_t getTotalDataSize() const { return totalDataSize_; }
  const std::string& getModuleName() const { return moduleName_; }
  const std::string& getCfgBackupFile() const { return cfgBackupFile_; }
  const std::string& getTimeZone() const { return timeZone_; }
  std::set<std::string> getProcessedFileNames() const { return processedFileNames_; }
  // Records and configurations of the current file's leading records; empty without one.
  const std::vector<std::unique_ptr<MessageArray>>& getCurrentHeaderMessages() const;
  const std::vector<EsoTraceChannelConfig>& getCurrentEsoTraceChannelConfigs() const;
  // Whether a file is being read (the first one has loaded).
  bool hasCurrentFile() const { return currentEntry_ >= 0; }
  std::string getCurrentFileName() const;
  // Counts the changes of the current file (its name and time zone change only with it), so that
  // a caller that keeps them knows when to read them again.
  uint64_t getFileChangeCount() const { return fileChanges_; }
  size_t getErrorCount() const { return errors_.size() + fatal_.size(); }
  bool hasFatalErrors() const { return !fatal_.empty(); }
  // From a rewind until the record that was taken last before it is taken again: told by its
  // place, not by its time (times of another recording may lie anywhere).
  bool isRewinding() const { return rewound_; }
  void getCurrentVersionBytes(uint8_t* destination) const;
  int64_t getCurrentBlockTimeOffset() const;
  FTPClientPool* getClientPool() const { return pool_; }
  // Fatal errors first, then the others.
  std::vector<LockedErrorList::Entry> getErrors() const;

  // Keeps a repeated error to one entry (the second time marked as repeated).
  void addErrorOnce(int32_t code, const std::string& text);
  // Waits for every loader thread and ends them.
  void stopLoading();

  // Whether a record time lies between 2000-01-01 and 410 days from now (system time of the
  // clock in force).
  static bool isTimePlausible(uint64_t timeStamp);

 private:
  friend class TraceSourceLoaderThread;

  TraceCacheEntry& entry(int index) { return *entries_[static_cast<size_t>(index)]; }
  const TraceCacheEntry& entry(int index) const { return *entries_[static_cast<size_t>(index)]; }
  const RdbTraceBlock* currentBlock() const;
  void startLoader(int entryIndex);
  // Waits until the current entry's file can be read: loaded whole, or its beginning while its
  // loader reads the rest.
  void lockCurrent();
  // The current file's bytes before `end` are there. Waits for them while the loader still
  // reads the file; false when the file broke off before them (its reader then stands at its
  // end).
  bool waitForBytes(uint64_t end);
  bool switchCurrentFile();
  void reportNewErrors();
  // readNextMessage's common case inline: the current file's next record lies in place and is
  // neither an end record nor one of ID 0xFFFF, which the general path looks at. False (nothing
  // read) otherwise.
  [[gnu::always_inline]] bool readNextInPlace() {
    if (endReached_ || !initialised_) return false;
    QdtFileCache& reader = entry(currentEntry_).reader;
    const uint8_t* start = next_;
    size_t size = nextSize_;
    size_t readable = nextReadable_;
    if (start == nullptr) {
      if (reader.getReadOffset() + kRecordReach > available_) return false;
      start = plainNext(reader, size, readable);
      if (start == nullptr) return false;
    }
    headerChanged_ = false;
    bytePosition_ = reader.getReadOffset();
    reader.skipPlainRecord(start, size, startOffsets_, inPlaceTime_, inPlaceMember_);
    inPlace_ = start;
    inPlaceSize_ = size;
    inPlaceReadable_ = readable;
    // The file is read front to back, one record of many sources at a time: its bytes further
    // on are asked for now, so that they are in the cache when their turn comes.
    if (readable > kReadAhead) __builtin_prefetch(start + kReadAhead);
    endReached_ = currentEntry_ == lastEntry_ && reader.isAtEnd();
    if (endReached_) finishLastFile();
    hasCurrent_ = true;
    // The record after it is found now, so that its time is at hand as soon as this one has been
    // taken: the merge waits for nothing but that time before it plays the next round.
    next_ = reader.getReadOffset() + kRecordReach <= available_ ? plainNext(reader, nextSize_, nextReadable_) : nullptr;
    return true;
  }
  // The reader's next record when it may be left in place, else null; nothing moves.
  [[gnu::always_inline]] const uint8_t* plainNext(const QdtFileCache& reader, size_t& size, size_t& readable) const {
    if (!plain_ || reader.isAtEnd()) return nullptr;
    const uint8_t* start = reader.plainRecordHere(size, readable);
    if (start == nullptr) return nullptr;
    return readsInPlace(readUInt16BE(start + TraceFileFormat::kRecordIdOffset)) ? start : nullptr;
  }
  static constexpr size_t kReadAhead = 512;
  // What reading one record may touch from the read position on: the longest record, with a
  // byte in front of it (files of version 2), and the whole-step copies of short ones.
  static constexpr uint64_t kRecordReach = TraceFileFormat::kRecordMaxSize + 256;
  // readNextMessage for every other case.
  bool readNextRecord();
  // A current record in place copied into a record of the caller, as the reader would have
  // read it there.
  void copyInPlaceTo(MessageArray& record) const;
  // What taking the current record counts (processed bytes, last time, end of a rewind).
  void noteTaken(uint64_t recordSize, uint64_t timeStamp);
  void finishCurrentFileBytes();
  // Counts the last file whole, once: a replay may read it to its end again.
  void finishLastFile();
  // Loads the chain again from that block on (the current record released first); the first
  // file's state taken as a file switch takes it.
  void reloadFrom(size_t block);
  // The current file's block: its database entry, time zone and configuration (a change of
  // which marks the header changed).
  void takeBlockDetails(const RdbTraceBlock& block);
  void noteProcessedFile();
  // For loader constructors (on the source's thread): the next block of the chain, or null.
  const RdbTraceBlock* takeNextBlock(int entryIndex);

  // What a loader tells the source while it reads a file into an entry, and what the loaders of
  // a source wait for of one another. Guarded by progressMutex_.
  struct Progress {
    bool ready = true;     // no loader works on the entry's reader (it has loaded, or none came)
    uint64_t order = 0;    // when its loader was made, counted per source
    bool filling = false;  // the file is readable from its beginning and the loader reads on
    bool failed = false;   // the file broke off while it was read so
    uint64_t filled = 0;   // bytes of it there while filling (all of them at the end)
  };
  // For loaders (on the source's thread): an entry's loader is made.
  void noteLoaderMade(int entryIndex);
  // For loaders: waits until no loader made before this one still reads its file.
  void waitForEarlierLoaders(int entryIndex);
  // For loaders: the loader is done with the entry's reader (the file, or its beginning, is in,
  // or nothing is to be read).
  void noteReady(int entryIndex);
  // For loaders: the entry's file is readable from its beginning; `filled` bytes are there.
  void noteFilling(int entryIndex, uint64_t filled);
  void noteFilled(int entryIndex, uint64_t filled);
  // The entry's file is read to its end, or broke off.
  void noteFillEnded(int entryIndex, bool failed);

  // Reused from record to record: its buffer keeps its capacity.
  MessageArray current_;
  bool hasCurrent_ = false;
  // The current record when it lies in place (then current_ is not it): its first byte in the
  // current entry's buffer, its size, its absolute time and its member index.
  const uint8_t* inPlace_ = nullptr;
  size_t inPlaceSize_ = 0;
  size_t inPlaceReadable_ = 0;
  // The record after it, when it too may be left in place (found by readNextInPlace); null when
  // not known. Whatever else moves the reader forgets it.
  const uint8_t* next_ = nullptr;
  size_t nextSize_ = 0;
  size_t nextReadable_ = 0;
  uint64_t inPlaceTime_ = 0;
  uint32_t inPlaceMember_ = 0;
  RdbTraceBlockTbl chain_;
  size_t nextBlock_ = 0;
  bool initialised_ = false;
  bool endReached_ = true;
  uint64_t totalDataSize_ = 0;
  // Written only by the thread that reads the source; read for progress from another one
  // while a read-ahead runs.
  std::atomic<uint64_t> currentFileBytes_{0};
  std::atomic<uint64_t> finishedFilesBytes_{0};
  bool headerChanged_ = false;
  std::string cfgBackupFile_;
  std::string timeZone_;
  int currentEntry_ = -1;
  int lastEntry_ = -1;
  std::array<std::unique_ptr<TraceCacheEntry>, 2> entries_;
  FtpConnectionSettings settings_;
  std::string sfpUrl_;
  std::string ftpUrl_;
  size_t reportedCount_ = 0;
  LockedErrorList errors_;
  LockedErrorList fatal_;
  std::string moduleName_;
  std::string tempDir_;
  uint64_t bytePosition_ = 0;
  std::vector<TraceSequencerListener*> listeners_;
  FileTransferConnectionStateListener* stateListener_ = nullptr;
  FTPClientPool* pool_;
  std::deque<std::unique_ptr<TraceSourceLoaderThread>> loaders_;
  ChannelStartOffsets startOffsets_;
  ChannelMapping channelMap_;
  // Neither channel offsets nor a mapping apply: records may be left in place.
  bool plain_ = false;
  uint64_t lastTime_ = 0;
  // Where the record taken last lies (its block, null before one, and its offset), and the
  // place of the one taken last before the latest rewind.
  const RdbTraceBlock* lastTakenBlock_ = nullptr;
  uint64_t lastTakenOffset_ = 0;
  Place lastTakenPlace() const {
    return {lastTakenBlock_ != nullptr ? static_cast<size_t>(lastTakenBlock_ - chain_.data()) : 0, lastTakenOffset_};
  }
  Place rewindEnd_;
  bool rewound_ = false;
  bool lastFileCounted_ = false;
  uint64_t dataBaseEntryId_ = 0;
  uint64_t fileChanges_ = 0;
  std::set<std::string> processedFileNames_;
  StdMutex progressMutex_;
  std::condition_variable progressed_;
  std::array<Progress, 2> progress_;  // by entry
  uint64_t loadersMade_ = 0;
  std::function<void()> entryReuseHook_;
  // Bytes of the current entry's file that are there: all (the largest number) once it is read
  // whole.
  uint64_t available_ = UINT64_MAX;
};
