#include "tracefiles/SortedTraceFile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "messages/core/BigEndian.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/system/EofMessage.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "messages/core/QDException.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "tracefiles/TraceBlockChannelSummary.h"
#include "tracefiles/TraceFileMetaInfo.h"

namespace {

namespace F = TraceFileFormat;

// Start and stop time of a lost-messages record, absolute µs like the record's time stamp.
constexpr size_t kSortedTraceFileLostStart = 16;
constexpr size_t kSortedTraceFileLostStop = 24;

void sortedTraceFileSubtractAt(MessageArray::Bytes& bytes, size_t offset, uint64_t amount) {
  if (offset + 8 > bytes.size()) return;
  writeUInt64BE(bytes.data() + offset, readUInt64BE(bytes.data() + offset) - amount);
}

// Unpacks the container held in `record`, moves its packed records' times back by the file
// time and packs them again uncompressed, with the container's own time, flag word and
// channel list. `last` gets the last packed record's absolute time. False when it cannot be
// unpacked or packed again: the record is then written as it came (its own time made
// relative), which is what a reader gives back for it too.
bool sortedTraceFileRebuildContainer(MessageArray& record, uint64_t fileTime, uint64_t& last) {
  std::unique_ptr<MessageBase> decoded = createMessage(record.getData(), record.getRecordSize());
  auto* container = dynamic_cast<ContainerMessage*>(decoded.get());
  if (container == nullptr) return false;
  try {
    ContainerMessage::MessageList& inner = container->getMessages();
    if (inner.empty() || inner.size() != container->getNumOfMsg()) return false;
    const uint64_t lastAbsolute = inner.back()->getTimeStamp();
    for (const ContainerMessage::MessagePtr& message : inner) {
      message->setTimeStamp(message->getTimeStamp() - fileTime);
    }
    ContainerMessage rebuilt(false, inner);
    rebuilt.setChannels(container->getChannels());
    rebuilt.setTimeStamp(record.getTimeStamp());
    rebuilt.setFlagWord(container->getFlagWord());
    MessageArray::Bytes& bytes = record.getRawBytes();
    bytes.assign(static_cast<size_t>(rebuilt.getLength()) + F::kRecordLengthSize, 0);
    uint8_t* cursor = bytes.data();
    if (rebuilt.writeToByteArray(cursor, bytes.size(), false) == 0) return false;
    last = lastAbsolute;
  } catch (const QDException&) {
    return false;
  }
  record.setChannelList(container->getChannels());
  return true;
}

}  // namespace

SortedTraceFile::SortedTraceFile() {
  std::memcpy(header_, F::kXqdtMagic.data(), F::kMagicSize);
  const F::VersionBytes version = F::versionBytes(F::kXqdtWriteVersion);
  std::memcpy(header_ + F::kVersionOffset, version.data(), version.size());
  std::memset(header_ + F::kXqdtQdtVersionOffset, 0, F::kVersionSize);
  buffer_.resize(0);
}

SortedTraceFile::~SortedTraceFile() = default;

void SortedTraceFile::setQdtVersion(const F::VersionBytes& version) {
  std::memcpy(header_ + F::kXqdtQdtVersionOffset, version.data(), version.size());
}

void SortedTraceFile::setHeaderRecords(const std::vector<const MessageArray*>& records) {
  std::vector<std::unique_ptr<MessageArray>> copies;
  copies.reserve(records.size());
  for (const MessageArray* record : records) {
    if (record == nullptr) continue;
    copies.push_back(std::make_unique<MessageArray>(record->getData(), record->getRecordSize()));
  }
  headerRecords_ = std::move(copies);
}

void SortedTraceFile::start(uint64_t timeStamp) {
  buffer_.append(header_, kHeaderSize);
  const uint8_t zeros[F::kTrailerOffsetSize] = {};
  buffer_.append(zeros, sizeof zeros);
  size_ = kHeaderSize + sizeof zeros;
  fileTime_ = F::fileTimeFor(timeStamp);
  headerTime_ = timeStamp - fileTime_;
  appendMessage(FileTimeMessage(fileTime_, headerTime_));
  if (!headerRecords_.empty()) {
    appendMessage(SystemMessage(SYSMSG_INFO, std::string(F::kClientWrittenMarker), headerTime_));
    for (const std::unique_ptr<MessageArray>& record : headerRecords_) {
      record->setTimeStamp(headerTime_);
      appendRecord(*record);
    }
  }
  // Closes the leading records also without header records: a first record of a leading
  // record's ID (a system, configuration, time-zone or test-tool record) would otherwise be
  // read as one of them, and lost.
  appendMessage(SystemMessage(SYSMSG_SEPARATOR, std::string(F::kEndOfHeaderText), headerTime_));
  firstTimeStamp_ = timeStamp;
}

void SortedTraceFile::write(MessageArray& record) {
  endOrdinary();
  const uint64_t t = record.getTimeStamp();
  if (isEmpty()) start(t);
  uint64_t last = t;
  const uint16_t id = record.getMessageId();
  if (id == MSGID_CONTAINER || id == MSGID_LOST_EXT) {
    // Only these two carry times besides their own; they are rewritten in a copy so that the
    // caller's record stays as it came.
    if (rewritten_ == nullptr) {
      rewritten_ = std::make_unique<MessageArray>(record.getData(), record.getRecordSize());
    } else {
      rewritten_->getRawBytes().assign(record.getData(), record.getData() + record.getRecordSize());
    }
    rewritten_->setModuleIndex(record.getModuleIndex());
    rewritten_->setChannelList(record.getChannelList());
    rewritten_->setTimeStamp(t - fileTime_);
    if (id == MSGID_LOST_EXT) {
      sortedTraceFileSubtractAt(rewritten_->getRawBytes(), kSortedTraceFileLostStart, fileTime_);
      sortedTraceFileSubtractAt(rewritten_->getRawBytes(), kSortedTraceFileLostStop, fileTime_);
    } else {
      // A container with no packed record that can be read is written as it came.
      if (!sortedTraceFileRebuildContainer(*rewritten_, fileTime_, last)) last = t;
    }
    appendRecord(*rewritten_);
    lastTimeStamp_ = last;
    return;
  }
  noteChannelKeys(record);
  // Every other record goes in as it came but for its time, which is written relative in the
  // copy: the caller's record is not touched. A record that does not fit the last chunk goes
  // on in the next one, as the file is written chunk by chunk.
  const size_t size = record.getRecordSize();
  MemoryCache::Chunk& tail = buffer_.getLastVector();
  if (tail.capacity() - tail.size() >= size) {
    const size_t at = tail.size();
    tail.resize(at + size);
    uint8_t* copy = tail.data() + at;
    std::memcpy(copy, record.getData(), size);
    if (size >= F::kRecordHeaderSize) writeUInt64BE(copy + F::kRecordTimeStampOffset, t - fileTime_);
    size_ += size;
  } else {
    record.setTimeStamp(t - fileTime_);
    buffer_.append(record.getData(), size);
    record.setTimeStamp(t);
    size_ += size;
  }
  lastTimeStamp_ = last;
}

void SortedTraceFile::noteChannelKeys(const MessageArray& record) {
  const uint16_t id = record.getMessageId();
  if (!channelSummaryHasOneKey(id)) {
    collectChannelKeys(channelKeys_, record);
    return;
  }
  // Any other record adds exactly its own channel key, which follows from a few of its bytes.
  keyMemo_.note(channelKeys_, record.getData(), record.getRecordSize(), record.getModuleIndex());
}

void SortedTraceFile::appendRecord(const MessageArray& record) {
  noteChannelKeys(record);
  // Copied straight in (no zero fill first), with one block copy while the last chunk has
  // room; a record may go on in the next chunk, as the file is written chunk by chunk.
  const size_t size = record.getRecordSize();
  MemoryCache::Chunk& last = buffer_.getLastVector();
  if (last.capacity() - last.size() >= size) {
    const size_t at = last.size();
    last.resize(at + size);
    std::memcpy(last.data() + at, record.getData(), size);
  } else {
    buffer_.append(record.getData(), size);
  }
  size_ += size;
}

void SortedTraceFile::appendMessage(const MessageBase& message) {
  endOrdinary();
  collectChannelKeys(channelKeys_, message);
  const uint64_t size = message.getLength() + F::kRecordLengthSize;
  buffer_.reserve(size);
  uint8_t* cursor = buffer_.getWritePointer();
  buffer_.grow(size);
  if (message.writeToByteArray(cursor, size, false) == 0) {
    // A message of ours that cannot be written (a text too long for its field) leaves no
    // gap of zeros behind.
    buffer_.resize(size_);
    return;
  }
  size_ += size;
}

uint64_t SortedTraceFile::complete(const TraceFileMetaInfo& metaInfo) {
  endOrdinary();
  const uint64_t trailerOffset = size_;
  uint8_t offsetBytes[F::kTrailerOffsetSize];
  writeUInt64BE(offsetBytes, trailerOffset);
  buffer_.writeAt(F::kXqdtTrailerOffsetOffset, offsetBytes, sizeof offsetBytes);
  for (TraceFileMetaInfoMessage& record : metaInfo.toMessages()) {
    record.setTimeStamp(record.getTimeStamp() - fileTime_);
    appendMessage(record);
  }
  appendMessage(EofMessage(0, lastTimeStamp_ - fileTime_));
  return trailerOffset;
}

void SortedTraceFile::clearChannelKeys() {
  channelKeys_.clear();
  keyMemo_.forget();
  inPlace_.forgetKeys();
}

void SortedTraceFile::takeInPlace(uint16_t id) {
  if (id == MSGID_CONTAINER || id == MSGID_LOST_EXT || id == MSGID_ANALOG || id == MSGID_GPIO ||
      id == MSGID_PHY_STATUS || id == MSGID_PHY_STATUS_EXT) {
    return;
  }
  inPlace_.take(id);
}

MergedRecordOutput& SortedTraceFile::beginInPlace(uint64_t maxSize, uint64_t until, uint64_t sliceSize) {
  endOrdinary();
  inPlace_.open(buffer_.getLastVector(), maxSize > size_ ? maxSize - size_ : 0, fileTime_, until,
                sliceSize > size_ ? sliceSize - size_ : 0);
  return inPlace_;
}

void SortedTraceFile::endInPlace() {
  size_ += inPlace_.close();
  if (inPlace_.records > 0) lastTimeStamp_ = inPlace_.lastTime;
}

void SortedTraceFile::closeOrdinary() {
  MemoryCache::Chunk& tail = buffer_.getLastVector();
  tail.resize(static_cast<size_t>(ordinaryAt_ - tail.data()));
  ordinaryAt_ = ordinaryEnd_ = nullptr;
}

bool SortedTraceFile::growOrdinary(size_t size) {
  MemoryCache::Chunk& tail = buffer_.getLastVector();
  if (ordinaryEnd_ == nullptr) ordinaryAt_ = ordinaryEnd_ = tail.data() + tail.size();
  const size_t room = tail.capacity() - tail.size();
  const size_t missing = size - static_cast<size_t>(ordinaryEnd_ - ordinaryAt_);
  if (missing > room) {
    closeOrdinary();
    return false;
  }
  // Within the capacity: the bytes stay where they are.
  const size_t step = std::min(room, std::max(missing, kOrdinaryStep));
  tail.resize(tail.size() + step);
  ordinaryEnd_ += step;
  return true;
}

void SortedTraceFile::reset() {
  endOrdinary();
  // The next file is about as large: its bytes go where this one's were, with no fresh pages.
  buffer_.clearKeepingChunks();
  size_ = 0;
  firstTimeStamp_ = 0;
  lastTimeStamp_ = 0;
  fileTime_ = 0;
}
