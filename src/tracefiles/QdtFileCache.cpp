/*
 * Walks a trace held in memory chunks as one continuous run of records and hands each out with its
 * time, channel and module index adjusted. The cursor is the pair chunk_ and pos_; setChunk caches
 * data, size and start of the current chunk, and setPosition moves between chunks. A record takes
 * either the shortcut through plainRecordAt and takePlainRecord or the general way through
 * frameRecord and adjust. checkHeader has to come first, since the header size depends on the
 * version it reads. After that the reader must be positioned, and readHeaderRecords marks the data
 * start to which rewindToData returns. The chunks belong to the caller and must outlive their use
 * here.
 */
#include "tracefiles/QdtFileCache.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "common/ChunkedByteBuffer.h"
#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelOffsetRenumbering.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "messages/core/QDException.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/TesttoolsConfigMessage.h"
#include "rdb/RdbTraceBlock.h"

namespace {

namespace F = TraceFileFormat;

// Eso trace is protocol 6 of an Ethernet test tool.
constexpr int32_t kQdtFileCacheEsoTraceProtocol = 6;
// Lost-messages records carry their start and stop time at these offsets.
constexpr size_t kQdtFileCacheLostStartOffset = 16;
constexpr size_t kQdtFileCacheLostStopOffset = 24;

// What a reader reads after reset: no chunks. Shared, since nothing ever changes it.
class QdtFileCacheNoChunks : public ChunkedByteBuffer {
 public:
  void clear() override {}
  bool isEmpty() const override { return true; }
  void reserve(uint64_t) override {}
  void grow(uint64_t) override {}
  uint8_t* getLastData() override { return nullptr; }
  uint64_t getLastCapacity() override { return 0; }
  size_t getChunkCount() const override { return 0; }
  const uint8_t* getChunkData(size_t) const override { return nullptr; }
  size_t getChunkSize(size_t) const override { return 0; }
};

const QdtFileCacheNoChunks kQdtFileCacheNoChunks;

// The kinds of record that may stand in front of the data; the first record of another kind ends
// the scan in readHeaderRecords.
bool qdtFileCacheIsLeadingId(uint16_t id) {
  return id == MSGID_FILETIME || id == MSGID_TIMEZONE || id == MSGID_SYSTEMMESSAGE ||
         id == MSGID_CONFIGURATIONDATA || id == MSGID_TESTTOOLS;
}

// Needs all eight bytes of the field: offset 24 takes a record of at least 32 bytes, and a shorter
// one keeps its bytes unchanged.
void qdtFileCacheAddAt(MessageArray::Bytes& bytes, size_t offset, uint64_t amount) {
  if (offset + 8 > bytes.size()) return;
  writeUInt64BE(bytes.data() + offset, readUInt64BE(bytes.data() + offset) + amount);
}

// Unpacks a container, moves its inner times by amount and packs it again uncompressed,
// keeping its channel list and its own (already absolute) time. False when it cannot be
// unpacked or packed; the record then stays as read.
bool qdtFileCacheRebuildContainer(MessageArray& record, uint64_t amount) {
  std::unique_ptr<MessageBase> decoded = createMessage(record.getData(), record.getRecordSize());
  auto* container = dynamic_cast<ContainerMessage*>(decoded.get());
  if (container == nullptr) return false;
  // Must be asked before getRawBytes is overwritten below, because it describes the record as it
  // was stored.
  const uint64_t storedLength =
      ContainerMessage::uncompressedRecordSize(record.getData(), record.getRecordSize());
  try {
    ContainerMessage::MessageList& inner = container->getMessages();
    // A different count means that not every inner message was unpacked; packing the list again
    // would silently lose the others.
    if (inner.size() != container->getNumOfMsg()) return false;
    for (const ContainerMessage::MessagePtr& message : inner) {
      message->setTimeStamp(message->getTimeStamp() + amount);
    }
    ContainerMessage rebuilt(false, inner);
    rebuilt.setChannels(container->getChannels());
    rebuilt.setTimeStamp(container->getTimeStamp());
    rebuilt.setFlagWord(container->getFlagWord());
    MessageArray::Bytes& bytes = record.getRawBytes();
    // getLength leaves out the length word, so its size is added to get the bytes of the whole
    // record.
    bytes.assign(static_cast<size_t>(rebuilt.getLength()) + F::kRecordLengthSize, 0);
    uint8_t* cursor = bytes.data();
    if (rebuilt.writeToByteArray(cursor, bytes.size(), false) == 0) return false;
  } catch (const QDException&) {
    return false;
  }
  record.setChannelList(container->getChannels());
  record.setCachedLength(static_cast<uint32_t>(storedLength));
  return true;
}

}  // namespace

// reset gives every cursor field a defined value before the real chunks are attached. The reader
// is not positioned yet, so frameRecord returns false until setPosition or rewindToData has run.
QdtFileCache::QdtFileCache(const ChunkedByteBuffer& cache) {
  reset();
  cache_ = &cache;
  setChunk(0);
}

QdtFileCache::~QdtFileCache() = default;

void QdtFileCache::reset() {
  // Has to come before setChunk, which asks the cache for its chunks. Pointing at an empty cache
  // instead of null spares the other methods a null test.
  cache_ = &kQdtFileCacheNoChunks;
  setChunk(0);
  pos_ = 0;
  positioned_ = false;
  atEnd_ = false;
  plain_ = false;
  extended_ = false;
  version_ = {};
  fileTime_ = 0;
  processedBytes_ = 0;
  dataStartOffset_ = 0;
  dataStartProcessed_ = 0;
  dataStartChunk_ = 0;
  traceBlock_ = nullptr;
  useTimeOffset_ = true;
  updatePlainEnd();
}

// For the current chunk this is the size cached by setChunk, so bytes appended to that chunk later
// are not seen until setChunk runs again. An index past the end gives 0.
size_t QdtFileCache::chunkSize(size_t index) const {
  if (index == chunk_ && index < chunkCount_) return currentSize_;
  return index < chunkCount_ ? cache_->getChunkSize(index) : 0;
}

// Any index other than the current one must lie below the chunk count; a current position past the
// last chunk gives null.
const uint8_t* QdtFileCache::chunkData(size_t index) const {
  return index == chunk_ ? currentData_ : cache_->getChunkData(index);
}

void QdtFileCache::setChunk(size_t index) {
  // Reading moves on chunk by chunk: the start of the next one is this one's end. Any other
  // move adds the sizes up.
  const size_t count = cache_->getChunkCount();
  // With chunks of 100, 50 and 70 bytes, stepping from the first to the second adds 100 and to the
  // third another 50, giving 150. The addition uses the size of the chunk being left, so it must
  // precede the assignments below.
  if (index == chunk_ + 1 && chunk_ < chunkCount_ && chunkCount_ == count) {
    chunkStart_ += currentSize_;
  } else {
    chunkStart_ = 0;
    for (size_t i = 0; i < index && i < count; ++i) chunkStart_ += cache_->getChunkSize(i);
  }
  // An index equal to the count is allowed and means "behind the last chunk": no data, size 0, and
  // a start equal to the total size.
  chunk_ = index;
  chunkCount_ = count;
  currentData_ = chunk_ < chunkCount_ ? cache_->getChunkData(chunk_) : nullptr;
  currentSize_ = chunk_ < chunkCount_ ? cache_->getChunkSize(chunk_) : 0;
  updatePlainEnd();
}

bool QdtFileCache::checkHeader() {
  plain_ = extended_ = false;
  // Collects the header from as many chunks as it takes, because it may be split between them. The
  // reading position is not touched.
  uint8_t header[F::kXqdtHeaderSize] = {};
  size_t have = 0;
  for (size_t i = 0; i < cache_->getChunkCount() && have < sizeof header; ++i) {
    const size_t take = std::min(sizeof header - have, chunkSize(i));
    if (take > 0) std::memcpy(header + have, chunkData(i), take);
    have += take;
  }
  if (have < F::kMinHeaderSize) return false;
  if (std::equal(F::kXqdtMagic.begin(), F::kXqdtMagic.end(), header)) {
    extended_ = true;
  } else if (std::equal(F::kQdtMagic.begin(), F::kQdtMagic.end(), header)) {
    plain_ = true;
  } else {
    return false;
  }
  // getHeaderSize works from the version, so the version has to be copied before the length test
  // below.
  std::copy_n(header + F::kVersionOffset, F::kVersionSize, version_.begin());
  updatePlainEnd();
  if (have < getHeaderSize()) return false;
  // Only the longest header form has room for the second version.
  if (getHeaderSize() == F::kXqdtHeaderSize) {
    std::copy_n(header + F::kXqdtQdtVersionOffset, F::kVersionSize, qdtVersion_.begin());
  }
  return true;
}

// Meaningful only after checkHeader has set the kind and the version.
size_t QdtFileCache::getHeaderSize() const { return F::headerSize(extended_, F::makeVersion(version_)); }

// With fromStart the offset counts from the first chunk; otherwise it counts from the start of the
// next chunk, and whatever is unread in the current one is skipped. Moving on without an earlier
// position, or from the last chunk, sets the end flag.
void QdtFileCache::setPosition(uint64_t offset, bool fromStart) {
  size_t next = fromStart ? 0 : chunk_ + 1;
  if (!fromStart && (!positioned_ || next >= cache_->getChunkCount())) {
    if (positioned_ && next >= cache_->getChunkCount()) setChunk(cache_->getChunkCount());
    atEnd_ = true;
    updatePlainEnd();
    return;
  }
  atEnd_ = false;
  positioned_ = true;
  setChunk(next);
  pos_ = offset;
  // An offset beyond the chunk continues in the chunks after it (small chunks may hold less
  // than a header).
  while (pos_ > chunkSize(chunk_) && chunk_ < cache_->getChunkCount()) {
    pos_ -= chunkSize(chunk_);
    setChunk(chunk_ + 1);
  }
  if (chunk_ >= cache_->getChunkCount()) atEnd_ = true;
  updatePlainEnd();
}

// Restores chunk, offset and byte count together, so that a second pass over the data does not
// count its bytes twice.
void QdtFileCache::rewindToData() {
  setChunk(dataStartChunk_);
  pos_ = dataStartOffset_;
  positioned_ = true;
  atEnd_ = chunk_ >= cache_->getChunkCount();
  processedBytes_ = dataStartProcessed_;
  updatePlainEnd();
}

// Copies across chunk borders using local positions, so the cursor stays where it is. On false
// fewer than n bytes were left, and the destination may be partly written.
bool QdtFileCache::peek(uint8_t* destination, size_t n) const {
  size_t chunk = chunk_;
  uint64_t pos = pos_;
  while (n > 0) {
    if (chunk >= cache_->getChunkCount()) return false;
    const size_t size = chunkSize(chunk);
    // Also passes over empty chunks.
    if (pos >= size) {
      ++chunk;
      pos = 0;
      continue;
    }
    const size_t take = std::min<uint64_t>(n, size - pos);
    std::memcpy(destination, chunkData(chunk) + pos, take);
    destination += take;
    n -= take;
    pos += take;
  }
  return true;
}

bool QdtFileCache::frameRecord(MessageArray& record) {
  // However framing ends, the shortcut sees the position and end flag it left.
  struct PlainEndUpdate {
    QdtFileCache& reader;
    ~PlainEndUpdate() { reader.updatePlainEnd(); }
  } plainEndUpdate{*this};
  MessageArray::Bytes& bytes = record.getRawBytes();
  if (!positioned_ || atEnd_) return false;
  // The common case: the whole record inside the current chunk.
  if (!isLegacy() && chunk_ < chunkCount_) {
    const size_t size = chunkSize(chunk_);
    if (pos_ + F::kRecordLengthSize <= size) {
      const uint8_t* start = chunkData(chunk_) + pos_;
      const size_t recordSize = readUInt16BE(start) + F::kRecordLengthSize;
      if (pos_ + recordSize <= size) {
        bytes.assign(start, start + recordSize);
        pos_ += recordSize;
        // Moving on at once sets the end flag together with the last record, not on the call after
        // it.
        if (pos_ >= size) setPosition(0, false);
        processedBytes_ += recordSize;
        return true;
      }
    }
  }
  // Empty chunks and a position at a chunk's end lead on to the next chunk.
  while (chunk_ < cache_->getChunkCount() && pos_ >= chunkSize(chunk_)) setPosition(0, false);
  if (atEnd_ || chunk_ >= cache_->getChunkCount()) {
    atEnd_ = true;
    return false;
  }
  // Version-2 files put one byte in front of every record; it is dropped, so that what is
  // handed out is a record like any other.
  const size_t skip = isLegacy() ? 1 : 0;
  uint8_t lengthBytes[3];
  // Peeked and not read in place, since the length word itself may lie across a border. Fewer
  // bytes than that cannot form a record, so the rest is dropped and the reader stands at the end.
  if (!peek(lengthBytes, skip + F::kRecordLengthSize)) {
    setChunk(cache_->getChunkCount());
    atEnd_ = true;
    return false;
  }
  const size_t recordSize = readUInt16BE(lengthBytes + skip) + F::kRecordLengthSize;
  const size_t total = skip + recordSize;
  const size_t size = chunkSize(chunk_);
  // The loop above has left pos_ inside the chunk, so the subtraction cannot wrap.
  if (size - pos_ >= total) {
    const uint8_t* start = chunkData(chunk_) + pos_ + skip;
    bytes.assign(start, start + recordSize);
    pos_ += total;
  } else {
    // The record straddles chunk borders: assemble it, moving chunk by chunk.
    // Zeros, not the bytes of an earlier record, in what a cut-off record leaves unwritten.
    bytes.assign(total, 0);
    size_t have = 0;
    // With 12 bytes left of a 32-byte record, the first round copies 12, setPosition moves to the
    // next chunk at offset 0, and the second copies 20. Smaller chunks only add rounds. If the
    // chunks run out first, the result is false and the partial record must not be used.
    while (have < total) {
      if (chunk_ >= cache_->getChunkCount()) {
        atEnd_ = true;
        return false;
      }
      const size_t available = chunkSize(chunk_) - std::min<uint64_t>(pos_, chunkSize(chunk_));
      const size_t take = std::min(total - have, available);
      if (take > 0) std::memcpy(bytes.data() + have, chunkData(chunk_) + pos_, take);
      have += take;
      pos_ += take;
      if (have < total) {
        setPosition(0, false);
        if (atEnd_) return false;
      }
    }
    // The extra byte was copied along so that the loop could treat all bytes alike; it goes once
    // the record is complete.
    if (skip > 0) bytes.erase(bytes.begin());
  }
  if (pos_ >= chunkSize(chunk_)) setPosition(0, false);
  processedBytes_ += recordSize;
  return true;
}

void QdtFileCache::adjust(MessageArray& record, const ChannelStartOffsets& offsets, const ChannelMapping& mapping) {
  const uint64_t amount = timeAmount();
  // Comes before the container branch, because the rebuilt container takes over this time as it
  // stands and only its inner messages are moved there.
  record.setTimeStamp(record.getTimeStamp() + amount);
  const uint16_t id = record.getMessageId();
  if (id == MSGID_LOST_EXT) {
    qdtFileCacheAddAt(record.getRawBytes(), kQdtFileCacheLostStartOffset, amount);
    qdtFileCacheAddAt(record.getRawBytes(), kQdtFileCacheLostStopOffset, amount);
  } else if (id == MSGID_CONTAINER && record.getRecordSize() >= F::kRecordHeaderSize) {
    // The framing counted the record as read; a container counts as its unpacked size.
    const uint64_t asRead = record.getRecordSize();
    if (qdtFileCacheRebuildContainer(record, amount)) {
      processedBytes_ = processedBytes_ - asRead + record.getRecordLength(true);
    }
  }
  // Offsets come before the mapping, so the mapping is looked up with the renumbered channel.
  if (offsets.hasOffsets()) {
    std::vector<uint8_t> channels = record.getChannelList();
    // Renumbering works on plain byte vectors; the kept one spares an allocation per record.
    MessageArray::Bytes& bytes = record.getRawBytes();
    renumbered_.assign(bytes.begin(), bytes.end());
    applyChannelOffsets(renumbered_, channels, offsets);
    bytes.assign(renumbered_.begin(), renumbered_.end());
    if (id == MSGID_CONTAINER) record.setChannelList(channels);
  }
  std::optional<busid_t> bus;
  if (mapping.getMappings().empty()) {
    // Nothing to map.
  } else if (id == MSGID_PHY_STATUS || id == MSGID_PHY_STATUS_EXT) {
    // These records name their bus themselves.
    if (record.getRecordSize() > F::kRecordHeaderSize) {
      bus = static_cast<busid_t>(record.getData()[F::kRecordHeaderSize]);
    }
  } else {
    bus = ChannelMapping::busOfMessage(id);
  }
  if (bus && mapping.getMappings().count(*bus) != 0) {
    ChannelMapping::Entry entry{};
    // A channel without an entry of its own keeps its number, even if other channels of the bus
    // are mapped.
    if (mapping.findMapping(*bus, record.getChannel(), entry)) record.setChannel(entry.target);
  }
  record.setModuleIndex(memberIndex(offsets));
}

bool QdtFileCache::nextRecordGeneral(MessageArray& record, const ChannelStartOffsets& offsets,
                                     const ChannelMapping& mapping) {
  // The caller's record is reused from call to call, so the channel list and cached length of the
  // previous one must go first.
  if (!record.getChannelList().empty()) record.setChannelList({});
  record.setCachedLength(0);
  // Room for the shortcut's copy from the next record on.
  MessageArray::Bytes& kept = record.getRawBytes();
  if (kept.capacity() < kInlineCopyMax) kept.reserve(kInlineCopyMax);
  size_t recordSize = 0;
  if (const uint8_t* start = plainRecordAt(recordSize, offsets, mapping)) {
    MessageArray::Bytes& bytes = record.getRawBytes();
    // Clearing first means that a growing resize has no old bytes to carry over.
    bytes.clear();
    bytes.resize(recordSize);
    std::memcpy(bytes.data(), start, recordSize);
    takePlainRecord(record, start, recordSize, offsets);
    // The shortcut stays within one chunk, so the step to the next chunk, and with it the end
    // flag, is made here as in frameRecord.
    if (pos_ >= currentSize_) setPosition(0, false);
    return true;
  }
  if (!frameRecord(record)) return false;
  adjust(record, offsets, mapping);
  return true;
}

// Unlike nextRecordGeneral this builds a new record on each call and gives it to the caller; null
// means that no complete record is left.
std::unique_ptr<MessageArray> QdtFileCache::nextMessage(const ChannelStartOffsets& offsets,
                                                        const ChannelMapping& mapping) {
  size_t recordSize = 0;
  if (const uint8_t* start = plainRecordAt(recordSize, offsets, mapping)) {
    auto record = std::make_unique<MessageArray>(start, recordSize);
    takePlainRecord(*record, start, recordSize, offsets);
    if (pos_ >= currentSize_) setPosition(0, false);
    return record;
  }
  // Framed straight into the new record's own bytes.
  static const uint8_t kBareHeader[F::kRecordHeaderSize] = {0, F::kRecordMinLengthWord};
  // The bare header only serves to construct the object; frameRecord replaces its bytes.
  auto record = std::make_unique<MessageArray>(kBareHeader, sizeof kBareHeader);
  if (!frameRecord(*record)) return nullptr;
  adjust(*record, offsets, mapping);
  return record;
}

// Runs over the leading records once to collect the file time and configurations, then goes back
// behind the file header, so the caller meets the same records again. The byte count is reset as
// well, or they would be counted twice. The return to the start happens even when no file time was
// found.
bool QdtFileCache::learnFileTimeAndRestart(const ChannelStartOffsets& offsets, const ChannelMapping& mapping) {
  const uint64_t headerSize = getHeaderSize();
  setPosition(headerSize, true);
  setProcessedBytes(headerSize);
  const bool read = readHeaderRecords(offsets, mapping);
  setPosition(headerSize, true);
  setProcessedBytes(headerSize);
  return read;
}

bool QdtFileCache::readHeaderRecords(const ChannelStartOffsets& offsets, const ChannelMapping& mapping) {
  if (cache_->isEmpty()) return false;
  headerRecords_.clear();
  esoConfigs_.clear();
  fileTime_ = 0;
  const size_t minimum = isLegacy() ? 1 : 4;
  for (;;) {
    uint8_t head[5];
    if (!peek(head, minimum + 1)) break;
    if (isLegacy()) return false;
    // The id is peeked before the record is taken, so the first record of another kind stays
    // unread and becomes the start of the data.
    const uint16_t id = readUInt16BE(head + F::kRecordIdOffset);
    if (!qdtFileCacheIsLeadingId(id)) break;
    std::unique_ptr<MessageArray> record = nextMessage(offsets, mapping);
    if (!record) break;
    if (id == MSGID_TIMEZONE || id == MSGID_TESTTOOLS) {
      if (id == MSGID_TESTTOOLS) {
        // The same order as in adjust: first the offset, then the mapping of the shifted channel.
        if (offsets.hasOffsets()) record->shiftTesttoolsChannel(offsets);
        const auto toolBus = static_cast<busid_t>(record->getTesttoolsInterface());
        ChannelMapping::Entry entry{};
        if (mapping.getMappings().count(toolBus) != 0 &&
            mapping.findMapping(toolBus, record->getTesttoolsChannel(), entry)) {
          record->setTesttoolsChannel(entry.target);
        }
      }
      // Decoded before the record is moved into the list, and after its channel was changed, so
      // the entries in esoConfigs_ carry the final channel number.
      std::unique_ptr<MessageBase> decoded = createMessage(record->getData(), record->getRecordSize());
      headerRecords_.push_back(std::move(record));
      const auto* tool = dynamic_cast<const TesttoolsEthernetConfigMessage*>(decoded.get());
      if (tool != nullptr && tool->getInterface() == BUSID_ETHERNET &&
          tool->getProtocol() == kQdtFileCacheEsoTraceProtocol) {
        esoConfigs_.push_back({tool->getChannelNumber(), tool->getDeviceIp(), tool->getDevicePort()});
      }
    } else if (id == MSGID_FILETIME) {
      std::unique_ptr<MessageBase> decoded = createMessage(record->getData(), record->getRecordSize());
      const auto* fileTime = dynamic_cast<const FileTimeMessage*>(decoded.get());
      // The record has already been taken at this point, so the data start marked below lies
      // behind it. The same holds for the system message that ends the scan.
      if (fileTime == nullptr) break;
      // If there are several file time records, the last one counts.
      fileTime_ = fileTime->getFileTime();
    } else if (id == MSGID_SYSTEMMESSAGE) {
      std::unique_ptr<MessageBase> decoded = createMessage(record->getData(), record->getRecordSize());
      // Only a system message containing the marker lets the scan go on; any other ends it.
      if (decoded == nullptr || decoded->toString().find(F::kClientWrittenMarker) == std::string::npos) break;
    }
  }
  // The mark for rewindToData. It is set even if no file time was found, in which case the result
  // is false.
  dataStartChunk_ = chunk_;
  dataStartOffset_ = pos_;
  dataStartProcessed_ = processedBytes_;
  return fileTime_ != 0;
}
