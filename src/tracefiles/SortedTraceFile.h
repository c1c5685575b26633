#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "common/ShortCopy.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/MessageArray.h"
#include "tracefiles/ChannelKeyMemo.h"
#include "tracefiles/MergedRecordOutput.h"
#include "tracefiles/TraceFileFormat.h"

class MessageBase;
class TraceFileMetaInfo;

// One extended trace file (XQDT 1.1.0.0) of a sorted data set, assembled in memory from records
// that arrive in time order with absolute time stamps, and written out in one piece by its
// owner once complete. Layout of what it builds:
//
//    0  32  magic "OstrelinLogFileX", blank-padded
//   32   4  version 01 01 00 00
//   36   4  QDT version of the merged sources (setQdtVersion; zero until then)
//   40   8  trailer offset, patched by complete(): the bytes before the first meta-info record
//   48      file-time record (file time = first record's second, time stamp = the rest)
//           with header records: system record "Client written trace file", each header
//             record
//           system record "End of header", closing the leading records; all of these are
//             stamped like the file-time record
//           the records, time stamps relative to the file time
//           meta-info records, end record (checksum 0, time of the last record)
//
// Life: empty -> start (first record) -> records -> complete -> written by the owner -> reset.
// The channel keys of every record (the set's own included) gather in channelKeys() until
// the owner clears them. One thread at a time.
class SortedTraceFile {
 public:
  SortedTraceFile();
  ~SortedTraceFile();
  SortedTraceFile(const SortedTraceFile&) = delete;
  SortedTraceFile& operator=(const SortedTraceFile&) = delete;

  // Bytes 36 to 39 of every file started from now on.
  void setQdtVersion(const TraceFileFormat::VersionBytes& version);
  // Copies of the records that open every file started from now on (their bytes only: module
  // index and channel list are not taken).
  void setHeaderRecords(const std::vector<const MessageArray*>& records);
  size_t getHeaderRecordCount() const { return headerRecords_.size(); }

  // No file is being assembled.
  bool isEmpty() const { return size_ == 0; }
  uint64_t getSize() const { return size_; }

  // Writes one record of absolute time stamp t, starting the file with it when it is empty.
  // The record goes in with its time relative to the file time; so do the packed records of
  // a container and the span of a lost-messages record, which are copied for it. The caller's
  // record comes back with the time stamp it came with.
  void write(MessageArray& record);
  // write's common case in one step, inline: a record of absolute time stamp into a started
  // file, of an ID that goes in place (takeInPlace: nothing in it is rewritten, it has one
  // channel key), with room in the last chunk. False, with nothing done, for any other record,
  // which write then takes.
  bool writeOrdinary(const MessageArray& record) {
    const size_t size = record.getRecordSize();
    if (size_ == 0 || size < TraceFileFormat::kRecordHeaderSize) return false;
    const uint8_t* data = record.getData();
    if (!inPlace_.takes(readUInt16BE(data + TraceFileFormat::kRecordIdOffset))) return false;
    if (static_cast<size_t>(ordinaryEnd_ - ordinaryAt_) < size && !growOrdinary(size)) return false;
    const uint64_t t = readUInt64BE(data + TraceFileFormat::kRecordTimeStampOffset);
    keyMemo_.note(channelKeys_, data, size, record.getModuleIndex());
    uint8_t* copy = ordinaryAt_;
    copyShort(copy, data, size);
    writeUInt64BE(copy + TraceFileFormat::kRecordTimeStampOffset, t - fileTime_);
    ordinaryAt_ += size;
    size_ += size;
    lastTimeStamp_ = t;
    return true;
  }
  // Appends a record the set makes itself; its time stamp is already relative.
  void appendMessage(const MessageBase& message);

  // The free room of the last chunk as an output for the time merge (for a started file): it
  // takes records that need nothing but their time made relative, as write would write them,
  // up to the record that brings the file to maxSize bytes, and records up to time `until`; it
  // may stop once the file has sliceSize bytes. endInPlace takes over what was written; nothing
  // else may change the file in between.
  MergedRecordOutput& beginInPlace(uint64_t maxSize, uint64_t until, uint64_t sliceSize = UINT64_MAX);
  // The owner's IDs (below 256) that may go that way; of them the file leaves out those it
  // rewrites (containers, lost-messages records) and those whose records carry several
  // channel keys or none.
  void takeInPlace(uint16_t id);
  void endInPlace();

  // Patches the trailer offset and appends the meta-info records and the end record. Returns
  // the trailer offset: the bytes of the file before its trailer. Only on a started file.
  uint64_t complete(const TraceFileMetaInfo& metaInfo);

  // Drops the bytes, keeping their memory for the next file; times go to 0. The channel keys
  // and the header records stay.
  void reset();

  // The bytes for writing them out; their size is changed only through this class.
  MemoryCache& bytes() {
    endOrdinary();
    return buffer_;
  }
  const std::set<uint64_t>& channelKeys() const { return channelKeys_; }
  void clearChannelKeys();

  // Absolute µs of the first and last record of the file; 0 while empty.
  uint64_t getFirstTimeStamp() const { return firstTimeStamp_; }
  uint64_t getLastTimeStamp() const { return lastTimeStamp_; }
  // The first record's time rounded down to a whole second; 0 while empty.
  uint64_t getFileTime() const { return fileTime_; }

  static constexpr size_t kHeaderSize = 40;

 private:
  // The room writeOrdinary takes ahead in the last chunk, a step at a time: one resize of the
  // chunk per step instead of one per record. endOrdinary gives back what was not written, before
  // anything else looks at or changes the buffer.
  static constexpr size_t kOrdinaryStep = 16 * 1024;
  void endOrdinary() {
    if (ordinaryEnd_ != nullptr) closeOrdinary();
  }
  [[gnu::noinline]] void closeOrdinary();
  // Room for a record of that size; false (the room given back) when the last chunk has none.
  [[gnu::noinline]] bool growOrdinary(size_t size);
  void start(uint64_t timeStamp);
  void appendRecord(const MessageArray& record);
  // Adds the record's channel keys to channelKeys_ unless its one key is known to be there.
  void noteChannelKeys(const MessageArray& record);

  uint8_t header_[kHeaderSize];
  MemoryCache buffer_;
  uint64_t size_ = 0;  // of buffer_, which would add up its chunks for every question
  // The room of writeOrdinary in the last chunk (counted in its size, not in size_); null: none.
  uint8_t* ordinaryAt_ = nullptr;
  uint8_t* ordinaryEnd_ = nullptr;
  std::vector<std::unique_ptr<MessageArray>> headerRecords_;
  std::set<uint64_t> channelKeys_;
  // Signatures of ordinary records whose key is in channelKeys_: most records repeat one of a few
  // channels, and a look there is far cheaper than making the key and a tree insert per record.
  ChannelKeyMemo keyMemo_;
  uint64_t headerTime_ = 0;  // µs within the file's first second
  uint64_t firstTimeStamp_ = 0;
  uint64_t lastTimeStamp_ = 0;
  uint64_t fileTime_ = 0;
  // A copy for containers and lost-messages records; kept so that its bytes are reused.
  std::unique_ptr<MessageArray> rewritten_;
  // The output the merge writes into, kept for the signatures of the channel keys it has seen.
  MergedRecordOutput inPlace_{channelKeys_};
};
