/*
 * Packs a list of messages into one container record and unpacks it again. Every build goes
 * through packList() and compress(), which serialize the messages back to back into payload_,
 * optionally compressed. A parsed record takes the other way: parse() keeps just the payload, and
 * unpackIfNeeded() has decompress() split it into messages_ on first use. Writing, comparing and
 * measuring work on payload_, so a change to an unpacked message shows in the record only after
 * compress() has run again.
 */
#include "messages/ContainerMessage.h"

#include <sstream>

#include "common/ClientLogHandler.h"
#include "common/ConsoleOutput.h"
#include "common/StreamWriters.h"
#include "messages/BigEndian.h"
#include "messages/ByteReader.h"
#include "messages/ByteWriter.h"
#include "messages/MessageFactory.h"
#include "messages/MessageIds.h"
#include "messages/QDException.h"
#include "messages/StreamFormatGuard.h"
#include "messages/TraceRecord.h"
#include "messages/XMatchProCompressor.h"
#include "messages/XMatchProDecompressor.h"

namespace {

constexpr const char* kLengthError = "Invalid ContainerMessage length";
// 14 header bytes plus 15 fixed bytes; the last fixed byte, at 28, is the channel count, so the
// first channel stands at 29.
constexpr size_t kChannelListOffset = kRecordHeaderBytes + ContainerMessage::kFixedPayloadBytes;  // 29
// A block decodes into at most three bytes more than its size, and the stream's padding into a
// few surplus tuples; nothing a container needs lies further out.
constexpr uint64_t kDecodedSurplusAllowance = 64;
// Below this many bytes no further record (sync word and header) can follow.
constexpr size_t kMinSplitBytes = 16;

// Text and hex dump go out as one log entry. Callers pass the whole block when the split itself
// fails, but just the one record when its decoding throws.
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

// Shares the message objects with whoever else holds the pointers; the two constructors below
// clone theirs instead, so their arguments stay the caller's.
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

// Copies the payload as packed, without compressing again, and clones the messages so that the two
// containers share none. A container not yet unpacked gives a copy that is not yet unpacked
// either.
ContainerMessage::ContainerMessage(const ContainerMessage& other)
    : MessageBase(other),
      pId_(other.pId_),
      numOfMsg_(other.numOfMsg_),
      compression_(other.compression_),
      lastMsgTime_(other.lastMsgTime_),
      blockSize_(other.blockSize_),
      channels_(other.channels_),
      payload_(other.payload_) {
  messages_.reserve(other.messages_.size());
  for (const MessagePtr& m : other.messages_) messages_.push_back(MessagePtr(m->clone()));
}

ContainerMessage::~ContainerMessage() = default;

void ContainerMessage::packList() {
  if (messages_.size() > kMaxMessages)
    throw QDException() << "ContainerMessage: " << messages_.size() << " messages, one container holds at most "
                        << kMaxMessages;
  // Has to come before front() and back() are dereferenced below. A throw here leaves the
  // constructor, so no container with a null message comes into being.
  for (const MessagePtr& m : messages_)
    if (!m) throw QDException() << "ContainerMessage: null message in the list";
  numOfMsg_ = messages_.size();
  // An empty list keeps 0xFFFF and a last time of 0. Otherwise the id and time stamp come from the
  // first message and lastMsgTime_ from the last one in list order, which is not checked to be the
  // latest.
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
  if (messages_.size() > kMaxMessages)
    throw QDException() << "ContainerMessage: " << messages_.size() << " messages, one container holds at most "
                        << kMaxMessages;
  std::vector<uint8_t> packed;
  for (size_t i = 0; i < messages_.size(); ++i) {
    // Each record is written with its sync word behind the earlier ones; decompress() looks for
    // that word at every record start.
    if (!messages_[i] || messages_[i]->serialize(packed, true, true) == 0)
      throw QDException() << "ContainerMessage: message #" << (i + 1) << " cannot be packed";
  }
  // The block size field holds 16 bits; a longer block would be cut and could not be unpacked.
  if (packed.size() > kMaxBlockSize)
    throw QDException() << "ContainerMessage: " << packed.size() << " bytes of packed records, one container holds at most "
                        << kMaxBlockSize;

  numOfMsg_ = messages_.size();  // the count always describes the records packed
  // The size before compression, also when the payload is compressed: the decompressor is set up
  // with it and uncompressedRecordSize() reads it back.
  blockSize_ = static_cast<uint16_t>(packed.size());
  if (!compression_) {
    payload_ = std::move(packed);
    return true;
  }
  payload_.clear();
  XMatchProCompressor compressor(kDictionarySize, blockSize_);
  const int rc = compressor.process(packed.data(), packed.data() + packed.size(), payload_);
  if (rc != XMatchPro::NO_ERROR) {
    writeConsoleLine(std::string("[ERROR] ContainerMessage::compress: ") + XMatchPro::errorToString(rc));
    // Partial output is dropped. Messages with an empty payload are how rebuildContainer()
    // recognises a failed compression.
    payload_.clear();
  }
  return true;
}

// Appends to messages_ and does not clear it first; records decoded before a failure stay there.
// Null data counts as zero bytes.
bool ContainerMessage::decompress(uint64_t expectedCount, const uint8_t* data, size_t size) {
  std::vector<uint8_t> decoded;
  const uint8_t* bytes = data;
  size_t n = data ? size : 0;
  if (compression_) {
    XMatchProDecompressor decompressor(kDictionarySize, blockSize_);
    // Bounds what a damaged stream can expand to: a block size of 1000 allows 1064 bytes.
    decompressor.setOutputLimit(uint64_t(blockSize_) + kDecodedSurplusAllowance);
    const int rc = decompressor.process(data, data ? data + size : data, decoded);
    if (rc != XMatchPro::NO_ERROR) logUnpackError(XMatchPro::errorToString(rc), nullptr, 0, false);
    if (decoded.empty()) {
      logUnpackError("nothing decompressed, out vector is empty", nullptr, 0, false);
      return false;
    }
    bytes = decoded.data();
    n = decoded.size();
  }

  const uint64_t expected = expectedCount & 0xFF;  // the record's count is one byte
  uint64_t found = 0;
  size_t pos = 0;
  while (found < expected) {
    // Guarantees that the sync and length words read below are inside the block. pos never passes
    // n, so the subtraction cannot wrap.
    if (n - pos <= kMinSplitBytes) break;
    const uint16_t sync = readUInt16BE(bytes + pos);
    if (sync != kRecordSyncWord) {
      std::ostringstream text;
      text << "missing sync marker on message #" << (found + 1) << " (" << std::hex << sync << ")";
      logUnpackError(text.str(), bytes, n, true);
      return false;
    }
    const size_t recordStart = pos + kRecordSyncBytes;
    // The length word does not count its own two bytes: a value of 30 means a 32-byte record, and
    // with the sync word pos moves on by 34.
    const size_t recordSize = size_t(readUInt16BE(bytes + recordStart)) + 2;
    if (recordSize > n - recordStart) {
      logUnpackError("not enough data for message #" + std::to_string(found + 1), bytes, n, true);
      return false;
    }
    ++found;
    try {
      // The whole record, length word included: the factories check the length word's extent
      // against the bytes they are given.
      std::unique_ptr<MessageBase> m = createMessage(bytes + recordStart, recordSize);
      // A null result is skipped although found has counted it, so messages_ can end up shorter
      // than found.
      if (m) messages_.push_back(MessagePtr(std::move(m)));
    } catch (const std::exception&) {
      logUnpackError("exception in readFromByteArray, msgCounter = " + std::to_string(found), bytes + recordStart,
                     recordSize, true);
      return false;
    }
    pos = recordStart + recordSize;
  }
  // A wrong count is logged but does not fail the call, and the messages found are kept. A caller
  // that needs them all compares the sizes itself, as rebuildContainer() does.
  if (found != expected) {
    logUnpackError("num of messages mismatch: " + std::to_string(found) + "(found) != " + std::to_string(expected) +
                       "(expected)",
                   bytes, n, true);
  }
  return true;
}

// An empty messages_ beside a filled payload_ means "not unpacked yet"; anything that empties the
// list must keep that in mind.
void ContainerMessage::unpackIfNeeded() {
  if (messages_.empty() && !payload_.empty()) decompress(numOfMsg_, payload_.data(), payload_.size());
}

ContainerMessage::MessageList& ContainerMessage::getMessages() {
  unpackIfNeeded();
  return messages_;
}

void ContainerMessage::takeMessages(MessageList& out) {
  unpackIfNeeded();
  out.insert(out.end(), std::make_move_iterator(messages_.begin()), std::make_move_iterator(messages_.end()));
  // Both are cleared together, or the next access would unpack the same messages again. numOfMsg_
  // keeps its value, so the count can still be compared afterwards.
  messages_.clear();
  payload_.clear();
}

void ContainerMessage::copyMessages(MessageList& out) {
  unpackIfNeeded();
  // Replaces the contents of out, where takeMessages() appends; the message objects are shared,
  // not cloned.
  out = messages_;
}

std::unique_ptr<MessageBase> ContainerMessage::parse(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kLengthError);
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
  // Count byte, channels and fill together make a multiple of four: 5 channels give 3 - 1 = 2 fill
  // bytes, 1 + 5 + 2 = 8. Bytes that are not all 0xFF already belong to the payload.
  if (fill > 0 && in.has(fill)) {
    bool allFill = true;
    for (size_t i = 0; i < fill; ++i) allFill = allFill && in.peekUInt8(in.offset() + i) == 0xFF;
    if (allFill) in.skip(fill);
  }
  c->payload_ = in.readRemainingBytes();
  return c;
}

// Expects the record without sync word. Null, too short or uncompressed records give size back; a
// compressed one with block size 1000 and 4 channels gives 1000 + 4 + 29 = 1033.
uint64_t ContainerMessage::uncompressedRecordSize(const uint8_t* record, size_t size) {
  if (record == nullptr || size < kChannelListOffset || record[17] == 0) return size;
  return uint64_t(readUInt16BE(record + 26)) + record[28] + kChannelListOffset;
}

std::unique_ptr<MessageBase> ContainerMessage::clone() const { return std::make_unique<ContainerMessage>(*this); }

uint32_t ContainerMessage::getLength() const {
  return static_cast<uint32_t>(kRecordHeaderLength + kFixedPayloadBytes + channels_.size() + payload_.size());
}

uint32_t ContainerMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  // One byte each for the count and the channel count: more would be cut, so nothing is written.
  if (numOfMsg_ > kMaxMessages || channels_.size() > 255) return 0;
  // The field order must match parse(). No fill bytes are written, and getLength() counts none.
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt16BE(pId_);
    out.writeUInt8(static_cast<uint8_t>(numOfMsg_));
    out.writeUInt8(compression_ ? 1 : 0);
    out.writeUInt64BE(lastMsgTime_);
    out.writeUInt16BE(blockSize_);
    out.writeUInt8(static_cast<uint8_t>(channels_.size()));
    out.writeBytes(channels_);
    out.writeBytes(payload_);
  });
}

// Compares packed bytes, so equal messages packed with different compression settings differ. Time
// stamps, pId_ and numOfMsg_ are not looked at.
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
    // The cast makes the stream print a number; a uint8_t would come out as a character.
    for (size_t i = 0; i < channels_.size(); ++i) os << (i ? ", " : "") << unsigned(channels_[i]);
  }
  return os;
}

std::string ContainerMessage::toString() const { return printedLine(); }

std::string ContainerMessage::getChannelName() const { return "CONTAINER"; }
