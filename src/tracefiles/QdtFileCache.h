#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "common/ShortCopy.h"
#include "common/StdMutex.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageIds.h"
#include "rdb/RdbTraceBlock.h"
#include "tracefiles/TraceFileFormat.h"

class ChunkedByteBuffer;

// An Eso trace channel announced by a leading test-tool configuration (Ethernet, Eso trace).
struct EsoTraceChannelConfig {
  uint8_t channelNumber = 0;
  std::string deviceIp;
  uint16_t devicePort = 0;
};

// Reads one QDT or XQDT file whose bytes already lie in memory, chunk by chunk, and hands out
// its records as raw MessageArrays: absolute times (file time plus, when asked, the trace
// block's time offset, also inside lost-messages and container records), channels moved into
// the cluster's numbering and the channel mapping, and the recording member's index.
//
// Calling order: construct on a filled cache; setTraceBlock; checkHeader;
// setPosition(getHeaderSize(), true) and setProcessedBytes(getHeaderSize());
// readHeaderRecords; nextMessage while !isAtEnd() until it returns null. rewindToData starts
// the data records again.
//
// Every length comes from the file and is checked against the bytes present: a record that
// runs past the end ends the data, nothing is read outside the cache. The reader never
// changes the cache and takes no lock of its own; owners that share it use lock/unlock.
class QdtFileCache {
 public:
  explicit QdtFileCache(const ChunkedByteBuffer& cache);
  ~QdtFileCache();
  QdtFileCache(const QdtFileCache&) = delete;
  QdtFileCache& operator=(const QdtFileCache&) = delete;

  // Back to the start on an empty cache; header records, Eso configurations, QDT
  // version and file name stay.
  void reset();

  // Magic, version and length of the header. False for fewer bytes than the header of the
  // file's variant and version, or an unknown magic.
  bool checkHeader();
  // 36, 44 or 48.
  size_t getHeaderSize() const;
  bool isExtended() const { return extended_; }
  bool isPlain() const { return plain_; }

  // fromStart: to `offset` bytes into the first chunk; otherwise to `offset` bytes into the
  // chunk after the current one, or, when there is none, only the end flag is set.
  void setPosition(uint64_t offset, bool fromStart);

  // The leading records: file time, time zone and test-tool configurations (kept), system
  // and configuration records (skipped). False for an empty cache, a version-2 file with
  // record data, or no non-zero file time.
  bool readHeaderRecords(const ChannelStartOffsets& offsets, const ChannelMapping& mapping);
  // For readers that want every record, the leading ones included: reads the leading records
  // from just after the header (to learn the file time) and goes back there. Returns what
  // readHeaderRecords returns.
  bool learnFileTimeAndRestart(const ChannelStartOffsets& offsets, const ChannelMapping& mapping);

  // The next record, owned by the caller; null at the end of the data (also when it ends
  // inside a record).
  std::unique_ptr<MessageArray> nextMessage(const ChannelStartOffsets& offsets, const ChannelMapping& mapping);
  // The same into a record the caller keeps (its bytes are replaced, its buffer reused).
  // False at the end of the data. Inline: it is called once per record, and its common case
  // is a few loads, tests and one short copy.
  bool nextMessage(MessageArray& record, const ChannelStartOffsets& offsets, const ChannelMapping& mapping);

  // The record at the read position when it needs nothing but its times moved: wholly inside
  // the current chunk of a version-3 file, a whole header long, neither a lost-messages record
  // nor a container, with no channel offsets and an empty mapping. Null otherwise; the general
  // path then takes it. Nothing moves: a reader that copies the record elsewhere itself (the
  // time merge writing straight into its output) takes it with skipPlainRecord.
  const uint8_t* plainRecordAt(size_t& recordSize, const ChannelStartOffsets& offsets,
                               const ChannelMapping& mapping) const;
  // The same for a caller that knows that neither channel offsets nor a mapping apply to it;
  // `readable` gets the bytes from the record's start to the end of its chunk.
  const uint8_t* plainRecordHere(size_t& recordSize, size_t& readable) const;
  // Moves past the record plainRecordAt gave, as nextMessage would, and gives what nextMessage
  // would have made of it besides its bytes: its absolute time and the recording member. The
  // record's bytes stay where they are, valid while the cache is unchanged.
  [[gnu::always_inline]] void skipPlainRecord(const uint8_t* start, size_t recordSize,
                                              const ChannelStartOffsets& offsets, uint64_t& timeStamp,
                                              uint32_t& member) {
    timeStamp = readUInt64BE(start + TraceFileFormat::kRecordTimeStampOffset) + timeAmount();
    member = memberIndex(offsets);
    processedBytes_ += recordSize;
    pos_ += recordSize;
    if (pos_ >= currentSize_) setPosition(0, false);
  }

  // The size of the record at `start`, whose header lies before `end`, when the whole record
  // lies before `end` and is neither a lost-messages record nor a container (which the reader
  // rewrites): what plainRecordHere asks of a record; 0 otherwise.
  static size_t plainRecordSize(const uint8_t* start, const uint8_t* end) {
    const size_t recordSize = readUInt16BE(start) + TraceFileFormat::kRecordLengthSize;
    if (recordSize < TraceFileFormat::kRecordHeaderSize || recordSize > static_cast<size_t>(end - start)) return 0;
    const uint16_t id = readUInt16BE(start + TraceFileFormat::kRecordIdOffset);
    return id == MSGID_LOST_EXT || id == MSGID_CONTAINER ? 0 : recordSize;
  }
  // The current chunk: its first byte, its end and its place in the cache. Records read in place
  // lie inside it.
  const uint8_t* getChunkData() const { return currentData_; }
  // The byte at the read position in the current chunk (its end when at the end).
  const uint8_t* getReadPointer() const { return currentData_ + pos_; }
  const uint8_t* getChunkEnd() const { return currentData_ + currentSize_; }
  uint64_t getChunkStart() const { return chunkStart_; }
  // Whether records may be read in place from the read position on (plainRecordHere's test of the
  // reader's state).
  bool readsPlainRecords() const { return positioned_ && !atEnd_ && !isLegacy(); }
  // Moves the read position forward inside the current chunk to `to`, the start of a record at or
  // after it, as if every record before it had been read: their bytes count as processed.
  void skipWithinChunk(const uint8_t* to) {
    const auto moved = static_cast<uint64_t>(to - (currentData_ + pos_));
    processedBytes_ += moved;
    pos_ += moved;
  }
  // What reading adds to a stored time stamp, and the recording member's index.
  uint64_t getTimeAmount() const { return timeAmount(); }
  uint32_t getMemberIndex(const ChannelStartOffsets& offsets) const { return memberIndex(offsets); }

  // Read position counted from the start of the cache. Inline and without a walk over the
  // chunks: a source notes it for every record it reads.
  uint64_t getReadOffset() const { return chunkStart_ + (chunk_ < chunkCount_ ? pos_ : 0); }
  void rewindToData();

  const TraceFileFormat::VersionBytes& getVersion() const { return version_; }
  const TraceFileFormat::VersionBytes& getQdtVersion() const { return qdtVersion_; }
  uint64_t getFileTime() const { return fileTime_; }
  const std::vector<std::unique_ptr<MessageArray>>& getHeaderRecords() const { return headerRecords_; }
  const std::vector<EsoTraceChannelConfig>& getEsoTraceChannelConfigs() const { return esoConfigs_; }
  bool isAtEnd() const { return atEnd_; }
  void setAtEnd(bool atEnd) {
    atEnd_ = atEnd;
    updatePlainEnd();
  }
  uint64_t getProcessedBytes() const { return processedBytes_; }
  void setProcessedBytes(uint64_t bytes) { processedBytes_ = bytes; }
  // Not owned; every reading operation needs one (time offset, member index).
  void setTraceBlock(const RdbTraceBlock* block) { traceBlock_ = block; }
  void setUseTimeOffset(bool use) { useTimeOffset_ = use; }
  const std::string& getFileName() const { return fileName_; }
  void setFileName(const std::string& name) { fileName_ = name; }
  const ChunkedByteBuffer& getCache() const { return *cache_; }

  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  // Records up to this size, all CAN and CAN FD frames among them, are copied by the inline
  // shortcut; longer ones take the general path.
  static constexpr size_t kInlineCopyMax = 128;
  // The inline copy moves this many bytes whatever the record's size, and twice that for a
  // record longer than it.
  static constexpr size_t kCopyStep = kFixedCopySize;
  // Copies a record of at most kInlineCopyMax bytes in whole steps: both sides must have room
  // for kInlineCopyMax bytes. Record sizes change from record to record; a fixed width needs
  // no call and no branch on them, except for the few records past one step.
  static void copyRecord(uint8_t* destination, const uint8_t* source, size_t n);

  // Notes the state the record shortcut needs in one number; called after every change of
  // position, chunk, end flag or version.
  void updatePlainEnd() { plainEnd_ = positioned_ && !atEnd_ && !isLegacy() ? currentSize_ : 0; }
  // Makes a chunk the current one and keeps its bytes at hand.
  void setChunk(size_t index);
  size_t chunkSize(size_t index) const;
  const uint8_t* chunkData(size_t index) const;
  // Copies n bytes from the read position on, across chunk borders, without moving. False
  // when fewer are left.
  bool peek(uint8_t* destination, size_t n) const;
  // Takes one framed record into the record's bytes and moves past it. False at the end of
  // the data.
  bool frameRecord(MessageArray& record);
  // Moves past the record plainRecordAt gave and finishes its copy; the caller moves on to
  // the next chunk when it ended this one.
  void takePlainRecord(MessageArray& record, const uint8_t* start, size_t recordSize,
                       const ChannelStartOffsets& offsets);
  // nextMessage into a kept record for every case its shortcut leaves.
  bool nextRecordGeneral(MessageArray& record, const ChannelStartOffsets& offsets, const ChannelMapping& mapping);
  uint32_t memberIndex(const ChannelStartOffsets& offsets) const {
    int32_t member = traceBlock_ != nullptr ? traceBlock_->getMemberIndex() : 0;
    if (offsets.getMainboardNumber() > 0) member = offsets.getMainboardNumber();
    return static_cast<uint32_t>(member);
  }
  void adjust(MessageArray& record, const ChannelStartOffsets& offsets, const ChannelMapping& mapping);
  uint64_t timeAmount() const {
    uint64_t amount = fileTime_;
    if (useTimeOffset_ && traceBlock_ != nullptr) amount += static_cast<uint64_t>(traceBlock_->getQlxTimeOffset());
    return amount;
  }
  bool isLegacy() const { return version_[0] == TraceFileFormat::kLegacyMajorVersion; }

  const ChunkedByteBuffer* cache_ = nullptr;
  size_t chunk_ = 0;     // current chunk
  size_t chunkCount_ = 0;
  uint64_t chunkStart_ = 0;  // bytes of the chunks before the current one
  const uint8_t* currentData_ = nullptr;
  size_t currentSize_ = 0;
  uint64_t pos_ = 0;     // read position inside it
  size_t plainEnd_ = 0;  // currentSize_ while positioned, not at the end and not legacy; else 0
  bool positioned_ = false;
  bool atEnd_ = false;
  bool plain_ = false;
  bool extended_ = false;
  TraceFileFormat::VersionBytes version_{};
  TraceFileFormat::VersionBytes qdtVersion_{};
  uint64_t fileTime_ = 0;
  std::vector<std::unique_ptr<MessageArray>> headerRecords_;
  std::vector<EsoTraceChannelConfig> esoConfigs_;
  uint64_t processedBytes_ = 0;
  size_t dataStartChunk_ = 0;
  uint64_t dataStartOffset_ = 0;
  uint64_t dataStartProcessed_ = 0;
  const RdbTraceBlock* traceBlock_ = nullptr;
  bool useTimeOffset_ = true;
  std::string fileName_;
  std::vector<uint8_t> renumbered_;  // a record's bytes while its channels are renumbered
  StdRecursiveMutex mutex_;
};

inline void QdtFileCache::copyRecord(uint8_t* destination, const uint8_t* source, size_t n) {
  copyFixed(destination, source);
  if (n > kCopyStep) copyFixed(destination + kCopyStep, source + kCopyStep);
}

[[gnu::always_inline]] inline const uint8_t* QdtFileCache::plainRecordHere(size_t& recordSize,
                                                                           size_t& readable) const {
  // Past the last chunk currentSize_ is 0, so the size checks also stand for "a chunk is there".
  if (!positioned_ || atEnd_ || isLegacy() || pos_ + TraceFileFormat::kRecordHeaderSize > currentSize_) return nullptr;
  const uint8_t* start = currentData_ + pos_;
  readable = currentSize_ - pos_;
  recordSize = plainRecordSize(start, start + readable);
  return recordSize != 0 ? start : nullptr;
}

[[gnu::always_inline]] inline const uint8_t* QdtFileCache::plainRecordAt(size_t& recordSize,
                                                                         const ChannelStartOffsets& offsets,
                                                                         const ChannelMapping& mapping) const {
  if (!mapping.getMappings().empty() || offsets.hasOffsets()) return nullptr;
  size_t readable = 0;
  return plainRecordHere(recordSize, readable);
}

inline void QdtFileCache::takePlainRecord(MessageArray& record, const uint8_t* start, size_t recordSize,
                                          const ChannelStartOffsets& offsets) {
  // What adjust does for such a record, straight on its bytes. The stamp is read from the
  // cache, not from the fresh copy: loading it back from the copy stalls on the copy's stores.
  // Amount and member are taken before the stamp is written, which could otherwise (as far as
  // the compiler knows) have changed them.
  const uint64_t amount = timeAmount();
  const uint32_t member = memberIndex(offsets);
  writeUInt64BE(record.getData() + TraceFileFormat::kRecordTimeStampOffset,
                readUInt64BE(start + TraceFileFormat::kRecordTimeStampOffset) + amount);
  record.setModuleIndex(member);
  processedBytes_ += recordSize;
  pos_ += recordSize;
}

// Always inlined: its callers read record after record, and in the large unity unit the
// compiler otherwise keeps it a call.
[[gnu::always_inline]] inline bool QdtFileCache::nextMessage(MessageArray& record, const ChannelStartOffsets& offsets,
                                                             const ChannelMapping& mapping) {
  // The common case without a call: a short plain record, with room for the whole-step copy
  // behind it in the chunk and in the kept buffer. Whatever else is rare goes on to the general
  // path, which gives the same record (only the shortcut itself is skipped). The tests are
  // plainRecordAt's.
  if (__builtin_expect(pos_ + kInlineCopyMax >= plainEnd_, 0)) return nextRecordGeneral(record, offsets, mapping);
  const uint8_t* start = currentData_ + pos_;
  const size_t recordSize = readUInt16BE(start) + TraceFileFormat::kRecordLengthSize;
  const uint16_t id = readUInt16BE(start + TraceFileFormat::kRecordIdOffset);
  MessageArray::Bytes& bytes = record.getRawBytes();
  if (__builtin_expect(recordSize < TraceFileFormat::kRecordHeaderSize || recordSize > kInlineCopyMax ||
                           id == MSGID_LOST_EXT || id == MSGID_CONTAINER || !mapping.getMappings().empty() ||
                           offsets.hasOffsets() || bytes.capacity() < kInlineCopyMax ||
                           !record.getChannelList().empty(),
                       0)) {
    return nextRecordGeneral(record, offsets, mapping);
  }
  record.setCachedLength(0);
  // Within its capacity sizing neither allocates nor fills. Growing from empty every time is
  // one path; a plain resize would branch on grow or shrink, which changes record by record.
  // The whole-step copy may reach past the record, so the bytes are sized for it first and cut
  // to the record after: every byte written lies inside the vector's size.
  bytes.clear();
  bytes.resize(kInlineCopyMax);
  copyRecord(bytes.data(), start, recordSize);
  // Only ever a cut here: erasing the tail is that alone, where resize also tests for growth.
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(recordSize), bytes.end());
  takePlainRecord(record, start, recordSize, offsets);
  return true;
}
