#include "messages/containers/ContainerMessage.h"

#include <algorithm>
#include <sstream>

#include "common/ClientLogHandler.h"
#include "common/ConsoleOutput.h"
#include "common/StreamWriters.h"
#include "messages/core/BigEndian.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "messages/core/QDException.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"
#include "messages/containers/XMatchProCompressor.h"
#include "messages/containers/XMatchProDecompressor.h"

namespace {

constexpr const char* kContainerLengthError = "Invalid ContainerMessage length";
// A block decodes into at most three bytes more than its size, and the stream's padding into a
// few surplus tuples; nothing a container needs lies further out.
constexpr uint64_t kDecodedSurplusAllowance = 64;
// Below this many bytes no further record (sync word and header) can follow.
constexpr size_t kMinSplitBytes = 16;

void logUnpackError(const std::string& text, const uint8_t* dump, size_t dumpSize, bool withDump) {
  std::ostringstream line;
  line << text;
  if (withDump) {
    line << '\n';
    writeHexDump(line, dump, dumpSize, "", 16, 0, true);
  }
  ClientLogHandler::log(LogLevel::Error, "ContainerMessage::decompress", line.str());
}

}  // namespace

ContainerMessage::ContainerMessage(uint64_t timeStamp) : MessageBase(MSGID_CONTAINER, timeStamp) {}

ContainerMessage::ContainerMessage(bool compression, MessageList messages)
    : MessageBase(MSGID_CONTAINER, 0), compression_(compression), messages_(std::move(messages)) {
  packList();
}

ContainerMessage::ContainerMessage(bool compression, const std::vector<const MessageBase*>& messages)
    : MessageBase(MSGID_CONTAINER, 0), compression_(compression) {
  if (messages.size() > kMaxMessages)
    throw QDException() << "ContainerMessage: " << messages.size() << " messages, one container holds at most "
                        << kMaxMessages;
  messages_.reserve(messages.size());
  for (const MessageBase* m : messages) {
    if (m == nullptr) throw QDException() << "ContainerMessage: null message in the list";
    messages_.push_back(MessagePtr(m->clone()));
  }
  packList();
}

ContainerMessage::ContainerMessage(bool compression, const MessageBase& message)
    : MessageBase(MSGID_CONTAINER, 0), compression_(compression) {
  messages_.push_back(MessagePtr(message.clone()));
  packList();
}

ContainerMessage::ContainerMessage(const ContainerMessage& other)
    : MessageBase(other),
      pId_(other.pId_),
      numOfMsg_(other.numOfMsg_),
      compression_(other.compression_),
      lastMsgTime_(other.lastMsgTime_),
      blockSize_(other.blockSize_),
      channels_(other.channels_),
      payload_(other.payload_),
      hadFill_(other.hadFill_),
      unpacked_(other.unpacked_),
      payloadIsOrigin_(other.payloadIsOrigin_),
      tail_(other.tail_) {
  messages_.reserve(other.messages_.size());
  for (const MessagePtr& m : other.messages_) messages_.push_back(MessagePtr(m->clone()));
  // The clones stand where their originals stood, with the same recorded bytes.
  for (size_t i = 0; i < other.messages_.size(); ++i) {
    if (const Origin* origin = other.originOf(other.messages_[i], i))
      origins_.push_back(Origin{messages_[i], origin->record});
  }
}

ContainerMessage::~ContainerMessage() = default;

void ContainerMessage::packList() {
  if (messages_.size() > kMaxMessages)
    throw QDException() << "ContainerMessage: " << messages_.size() << " messages, one container holds at most "
                        << kMaxMessages;
  for (const MessagePtr& m : messages_)
    if (!m) throw QDException() << "ContainerMessage: null message in the list";
  numOfMsg_ = messages_.size();
  pId_ = 0xFFFF;
  lastMsgTime_ = 0;
  blockSize_ = kInitialBlockSize;
  if (!messages_.empty()) {
    pId_ = messages_.front()->getMessageId();
    setTimeStamp(messages_.front()->getTimeStamp());
    lastMsgTime_ = messages_.back()->getTimeStamp();
  }
  compress();
}

bool ContainerMessage::compress() {
  // A parsed container holds only its payload until it is unpacked: packing the empty list
  // would throw its messages away.
  unpackIfNeeded();
  if (unpacked_ == Unpacked::Broken) {
    // Packing what was found would drop the records that could not be split off.
    writeConsoleLine("[ERROR] ContainerMessage::compress: payload cannot be unpacked, kept as it is");
    return false;
  }
  if (messages_.size() > kMaxMessages)
    throw QDException() << "ContainerMessage: " << messages_.size() << " messages, one container holds at most "
                        << kMaxMessages;
  // Nothing changed since unpacking: the payload already holds exactly these records.
  if (allUnchanged()) return true;

  std::vector<uint8_t> packed;
  for (size_t i = 0; i < messages_.size(); ++i) {
    const MessagePtr& m = messages_[i];
    if (!m) throw QDException() << "ContainerMessage: message #" << (i + 1) << " cannot be packed";
    const Origin* origin = originOf(m, i);
    if (origin != nullptr && writesItsOrigin(*m, *origin)) {
      packed.insert(packed.end(), origin->record.begin(), origin->record.end());
    } else if (m->serialize(packed, true, true) == 0) {
      throw QDException() << "ContainerMessage: message #" << (i + 1) << " cannot be packed";
    }
  }
  packed.insert(packed.end(), tail_.begin(), tail_.end());
  // The block size field holds 16 bits; a longer block would be cut and could not be unpacked.
  if (packed.size() > kMaxBlockSize)
    throw QDException() << "ContainerMessage: " << packed.size() << " bytes of packed records, one container holds at most "
                        << kMaxBlockSize;

  const auto blockSize = static_cast<uint16_t>(packed.size());
  std::vector<uint8_t> payload;
  if (compression_) {
    XMatchProCompressor compressor(kDictionarySize, blockSize);
    const int rc = compressor.process(packed.data(), packed.data() + packed.size(), payload);
    if (rc != XMatchPro::NO_ERROR) {
      writeConsoleLine(std::string("[ERROR] ContainerMessage::compress: ") + XMatchPro::errorToString(rc));
      return false;
    }
  } else {
    payload = std::move(packed);
  }
  payload_ = std::move(payload);
  blockSize_ = blockSize;
  numOfMsg_ = messages_.size();  // the count always describes the records packed
  payloadIsOrigin_ = false;
  return true;
}

const ContainerMessage::Origin* ContainerMessage::originOf(const MessagePtr& message, size_t index) const {
  if (!message) return nullptr;
  // Mostly the message still stands where it was unpacked.
  if (index < origins_.size() && origins_[index].message.lock() == message) return &origins_[index];
  for (const Origin& origin : origins_)
    if (origin.message.lock() == message) return &origin;
  return nullptr;
}

bool ContainerMessage::writesItsOrigin(const MessageBase& message, const Origin& origin) {
  std::vector<uint8_t> now;
  std::vector<uint8_t> then;
  const bool nowWritten = message.serialize(now, true, false) != 0;
  std::unique_ptr<MessageBase> unpacked;
  try {
    unpacked = createMessage(origin.record.data() + kRecordSyncBytes, origin.record.size() - kRecordSyncBytes);
  } catch (const std::exception&) {
    return false;
  }
  if (!unpacked) return false;
  const bool thenWritten = unpacked->serialize(then, true, false) != 0;
  if (nowWritten != thenWritten || now != then) return false;
  // A record that its class cannot write at all (nothing to compare) counts as unchanged only
  // while the message still equals what was unpacked.
  return nowWritten || message.equals(*unpacked);
}

bool ContainerMessage::allUnchanged() const {
  if (unpacked_ != Unpacked::Whole || !payloadIsOrigin_ || messages_.size() != origins_.size()) return false;
  for (size_t i = 0; i < messages_.size(); ++i) {
    if (!messages_[i] || origins_[i].message.lock() != messages_[i]) return false;
    if (!writesItsOrigin(*messages_[i], origins_[i])) return false;
  }
  return true;
}

bool ContainerMessage::unpackBytes(const uint8_t* data, size_t size, std::vector<uint8_t>& out) const {
  out.clear();
  if (!compression_) {
    if (data != nullptr) out.assign(data, data + size);
    return true;
  }
  XMatchProDecompressor decompressor(kDictionarySize, blockSize_);
  decompressor.setOutputLimit(uint64_t(blockSize_) + kDecodedSurplusAllowance);
  const int rc = decompressor.process(data, data ? data + size : data, out);
  if (rc != XMatchPro::NO_ERROR) logUnpackError(XMatchPro::errorToString(rc), nullptr, 0, false);
  if (out.empty()) {
    logUnpackError("nothing decompressed, out vector is empty", nullptr, 0, false);
    return false;
  }
  return true;
}

bool ContainerMessage::splitRecords(const uint8_t* bytes, size_t n, uint64_t expected, std::vector<PackedRecord>& out,
                                    bool report) {
  expected &= 0xFF;  // the record's count is one byte
  size_t pos = 0;
  while (out.size() < expected) {
    if (n - pos <= kMinSplitBytes) break;
    const uint16_t sync = readUInt16BE(bytes + pos);
    if (sync != kRecordSyncWord) {
      std::ostringstream text;
      text << "missing sync marker on message #" << (out.size() + 1) << " (" << std::hex << sync << ")";
      if (report) logUnpackError(text.str(), bytes, n, true);
      return false;
    }
    const size_t recordStart = pos + kRecordSyncBytes;
    const size_t recordSize = size_t(readUInt16BE(bytes + recordStart)) + 2;
    if (recordSize > n - recordStart) {
      if (report) logUnpackError("not enough data for message #" + std::to_string(out.size() + 1), bytes, n, true);
      return false;
    }
    out.push_back(PackedRecord{recordStart, recordSize});
    pos = recordStart + recordSize;
  }
  if (out.size() != expected && report) {
    logUnpackError("num of messages mismatch: " + std::to_string(out.size()) + "(found) != " +
                       std::to_string(expected) + "(expected)",
                   bytes, n, true);
  }
  return true;
}

size_t ContainerMessage::unpackedEnd(size_t end, size_t n) const {
  // A decompressed block ends in the codec's surplus, which is no part of the packed records.
  const size_t blockEnd = compression_ ? std::min<size_t>(blockSize_, n) : n;
  return std::max(end, blockEnd);
}

bool ContainerMessage::decompress(uint64_t expectedCount, const uint8_t* data, size_t size) {
  return decompressInto(expectedCount, data, size, nullptr, nullptr);
}

bool ContainerMessage::decompressInto(uint64_t expectedCount, const uint8_t* data, size_t size,
                                      std::vector<Origin>* origins, std::vector<uint8_t>* tail) {
  std::vector<uint8_t> bytes;
  if (!unpackBytes(data, size, bytes)) return false;
  std::vector<PackedRecord> records;
  const bool whole = splitRecords(bytes.data(), bytes.size(), expectedCount, records);

  for (size_t i = 0; i < records.size(); ++i) {
    const PackedRecord& r = records[i];
    try {
      // The whole record, length word included: the factories check the length word's extent
      // against the bytes they are given.
      std::unique_ptr<MessageBase> m = createMessage(bytes.data() + r.offset, r.size);
      if (!m) continue;
      messages_.push_back(MessagePtr(std::move(m)));
      if (origins != nullptr)
        origins->push_back(Origin{messages_.back(), std::vector<uint8_t>(bytes.begin() + (r.offset - kRecordSyncBytes),
                                                                         bytes.begin() + (r.offset + r.size))});
    } catch (const std::exception&) {
      logUnpackError("exception in readFromByteArray, msgCounter = " + std::to_string(i + 1), bytes.data() + r.offset,
                     r.size, true);
      return false;
    }
  }
  if (whole && tail != nullptr) {
    const size_t end = records.empty() ? 0 : records.back().offset + records.back().size;
    tail->assign(bytes.begin() + end, bytes.begin() + unpackedEnd(end, bytes.size()));
  }
  return whole;
}

void ContainerMessage::unpackIfNeeded() {
  if (!messages_.empty() || payload_.empty()) return;
  origins_.clear();
  tail_.clear();
  const bool whole = decompressInto(numOfMsg_, payload_.data(), payload_.size(), &origins_, &tail_);
  unpacked_ = whole ? Unpacked::Whole : Unpacked::Broken;
  payloadIsOrigin_ = whole;
}

bool ContainerMessage::packBlock(const std::vector<uint8_t>& block, std::vector<uint8_t>& payload) const {
  if (!compression_) {
    payload = block;
    return true;
  }
  payload.clear();
  XMatchProCompressor compressor(kDictionarySize, blockSize_);
  const int rc = compressor.process(block.data(), block.data() + block.size(), payload);
  if (rc != XMatchPro::NO_ERROR) {
    ClientLogHandler::log(LogLevel::Error, "ContainerMessage::editPackedRecords", XMatchPro::errorToString(rc));
    return false;
  }
  return true;
}

bool ContainerMessage::editPackedRecords(const std::function<void(uint8_t* record, size_t size)>& edit) {
  // Nothing that the reader would split off: nothing to edit, and nothing to unpack (an empty
  // compressed payload does not decompress).
  if (payload_.empty() || (numOfMsg_ & 0xFF) == 0) return true;
  std::vector<uint8_t> bytes;
  if (!unpackBytes(payload_.data(), payload_.size(), bytes)) return false;
  if (compression_ && bytes.size() < blockSize_) {
    // A stream that ends before its block is cut or damaged: what its end decodes to cannot be
    // told from surplus, so it could not be packed again the same way.
    ClientLogHandler::log(LogLevel::Error, "ContainerMessage::editPackedRecords",
                          "compressed payload shorter than its block size, kept");
    return false;
  }
  std::vector<PackedRecord> records;
  if (!splitRecords(bytes.data(), bytes.size(), numOfMsg_, records)) return false;
  const size_t end = records.empty() ? 0 : records.back().offset + records.back().size;
  std::vector<uint8_t> block(bytes.begin(), bytes.begin() + unpackedEnd(end, bytes.size()));
  const std::vector<uint8_t> before = block;
  for (const PackedRecord& r : records) edit(block.data() + r.offset, r.size);
  if (block == before) return true;

  std::vector<uint8_t> payload;
  if (!packBlock(block, payload)) return false;
  // The compressor packs only the block size's first bytes, and what a stream decodes to beyond
  // its block differs from stream to stream: the new payload must unpack to the edited block and
  // split into the same records, or readers would find other records than before.
  if (compression_) {
    std::vector<uint8_t> check;
    std::vector<PackedRecord> again;
    if (!unpackBytes(payload.data(), payload.size(), check) || check.size() < block.size() ||
        !std::equal(block.begin(), block.end(), check.begin()) ||
        !splitRecords(check.data(), check.size(), numOfMsg_, again, false) || again != records) {
      ClientLogHandler::log(LogLevel::Error, "ContainerMessage::editPackedRecords",
                            "edited records do not pack again, payload kept");
      return false;
    }
  }
  payload_ = std::move(payload);
  messages_.clear();
  origins_.clear();
  tail_.clear();
  unpacked_ = Unpacked::No;
  payloadIsOrigin_ = false;
  return true;
}

ContainerMessage::MessageList& ContainerMessage::getMessages() {
  unpackIfNeeded();
  return messages_;
}

void ContainerMessage::takeMessages(MessageList& out) {
  unpackIfNeeded();
  out.insert(out.end(), std::make_move_iterator(messages_.begin()), std::make_move_iterator(messages_.end()));
  messages_.clear();
  payload_.clear();
  origins_.clear();
  tail_.clear();
  unpacked_ = Unpacked::No;
  payloadIsOrigin_ = false;
}

void ContainerMessage::copyMessages(MessageList& out) {
  unpackIfNeeded();
  out = messages_;
}

std::unique_ptr<MessageBase> ContainerMessage::parse(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kContainerLengthError);
  std::unique_ptr<ContainerMessage> c(new ContainerMessage(in.recordTimeStamp()));
  c->setFlagWord(in.recordFlagWord());
  c->pId_ = in.readUInt16BE();
  c->numOfMsg_ = in.readUInt8();
  c->compression_ = in.readUInt8() != 0;
  c->lastMsgTime_ = in.readUInt64BE();
  c->blockSize_ = in.readUInt16BE();
  const size_t channelCount = in.readUInt8();
  c->channels_ = in.readByteVector(channelCount);
  // Fill bytes are skipped only when all of them are there and all are 0xFF.
  const size_t fill = 3 - channelCount % 4;
  if (fill > 0 && in.has(fill)) {
    bool allFill = true;
    for (size_t i = 0; i < fill; ++i) allFill = allFill && in.peekUInt8(in.offset() + i) == 0xFF;
    if (allFill) {
      in.skip(fill);
      c->hadFill_ = true;
    }
  }
  c->payload_ = in.readRemainingBytes();
  return c;
}

uint64_t ContainerMessage::uncompressedRecordSize(const uint8_t* record, size_t size) {
  if (record == nullptr || size < ContainerMessage::kChannelListOffset || record[17] == 0) return size;
  return uint64_t(readUInt16BE(record + 26)) + record[28] + ContainerMessage::kChannelListOffset;
}

std::unique_ptr<MessageBase> ContainerMessage::clone() const { return std::make_unique<ContainerMessage>(*this); }

size_t ContainerMessage::fillBytes() const {
  const size_t fill = 3 - channels_.size() % 4;
  if (fill == 0) return 0;
  if (hadFill_) return fill;
  // A payload that starts with what the reader takes for fill needs fill in front of it.
  if (payload_.size() < fill) return 0;
  for (size_t i = 0; i < fill; ++i)
    if (payload_[i] != 0xFF) return 0;
  return fill;
}

uint32_t ContainerMessage::getLength() const {
  return static_cast<uint32_t>(kRecordHeaderLength + kFixedPayloadBytes + channels_.size() + fillBytes() +
                               payload_.size());
}

uint32_t ContainerMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  // One byte each for the count and the channel count: more would be cut, so nothing is written.
  if (numOfMsg_ > kMaxMessages || channels_.size() > 255) return 0;
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt16BE(pId_);
    out.writeUInt8(static_cast<uint8_t>(numOfMsg_));
    out.writeUInt8(compression_ ? 1 : 0);
    out.writeUInt64BE(lastMsgTime_);
    out.writeUInt16BE(blockSize_);
    out.writeUInt8(static_cast<uint8_t>(channels_.size()));
    out.writeBytes(channels_);
    for (size_t i = fillBytes(); i > 0; --i) out.writeUInt8(0xFF);
    out.writeBytes(payload_);
  });
}

bool ContainerMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const ContainerMessage*>(&other);
  return o != nullptr && compression_ == o->compression_ && blockSize_ == o->blockSize_ &&
         channels_ == o->channels_ && payload_ == o->payload_;
}

std::ostream& ContainerMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printMessageHeader(os, *this);
  os << std::dec << "  CONTAINER   | pId = ";
  printMessageId(os, pId_);
  os << ", numOfMsg = " << numOfMsg_ << ", compression = " << (compression_ ? 1 : 0) << ", blockSize = " << blockSize_
     << ", lastMsgTime = " << lastMsgTime_ << ", channels = ";
  if (channels_.empty()) {
    os << "(empty)";
  } else {
    for (size_t i = 0; i < channels_.size(); ++i) os << (i ? ", " : "") << unsigned(channels_[i]);
  }
  return os;
}

std::string ContainerMessage::toString() const { return printedLine(); }

std::string ContainerMessage::getChannelName() const { return "CONTAINER"; }
