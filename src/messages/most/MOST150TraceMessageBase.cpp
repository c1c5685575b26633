/*
 * Holds what the MOST150 record kinds share: the factory that picks a concrete class, the common
 * part of the payload, the little-endian helpers, the packet heads and the common text. The
 * factory bounds the record, reads kind and status, lets the concrete constructor decode the body,
 * and then attaches the flag word and the recorded payload. Writing prefers that payload over the
 * fields, and printing starts with the common part before the concrete class adds its own fields.
 */
#include "messages/most/MOST150TraceMessageBase.h"

#include <iomanip>
#include <sstream>

#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/most/MOST150TraceControlMessage.h"
#include "messages/most/MOST150TraceCutDataMessage.h"
#include "messages/most/MOST150TraceCutEthernetMessage.h"
#include "messages/most/MOST150TraceDataMessage.h"
#include "messages/most/MOST150TraceEthernetMessage.h"
#include "messages/most/MOST150TraceStatusMessage.h"
#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST150TraceSyncMessage.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kMOST150BaseTooShort = "MOST150 message too short";
// Header (14 bytes from the length word) and the common part.
constexpr size_t kBodyOffset = 18;
}  // namespace

MOST150TraceMessageBase::MOST150TraceMessageBase(uint64_t timeStamp, uint8_t kind, uint8_t status)
    : MessageBase(MSGID_MOST150, timeStamp), mostMessageType_(kind), status_(status) {
  // The two flags combine to at most 3, so 0x03 passes and 0x04 is refused. This runs before a
  // concrete constructor reads its body, so a bad status is reported ahead of a body that is too
  // short.
  if (status > (STATUS_LOCK | STATUS_LIGHT)) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "MOST150TraceMessageBase::status_t",
                                  status);
  }
}

std::unique_ptr<MessageBase> MOST150TraceMessageBase::create(const uint8_t* record, size_t size) {
  // The record's own extent (its length word) bounds the body, never the bytes behind it.
  const ByteReader in = ByteReader::forRecord(record, size, kMOST150BaseTooShort);
  // Also protects the body length below: without these four bytes, subtracting the body offset
  // could wrap to a huge size.
  in.require(kCommonPayloadBytes);
  // Peeks take offsets from the start of the record, so the common part begins at 14, behind the
  // header.
  const uint8_t kind = in.peekUInt8(14);
  const uint8_t status = in.peekUInt8(15);
  const uint64_t timeStamp = in.recordTimeStamp();
  const uint8_t* body = in.data() + kBodyOffset;
  const size_t bodyLength = in.size() - kBodyOffset;

  // Typed as this class, not MessageBase, because the private recorded payload is set through it
  // at the end.
  std::unique_ptr<MOST150TraceMessageBase> message;
  switch (kind) {
    case MOSTMSG_CTRL:
      message = std::make_unique<MOST150TraceControlMessage>(timeStamp, status, body, bodyLength);
      break;
    case MOSTMSG_DATA:
      message = std::make_unique<MOST150TraceDataMessage>(timeStamp, status, body, bodyLength);
      break;
    case MOSTMSG_ETHERNET:
      message = std::make_unique<MOST150TraceEthernetMessage>(timeStamp, status, body, bodyLength);
      break;
    case MOSTMSG_SYNC:
      message = std::make_unique<MOST150TraceSyncMessage>(timeStamp, status, body, bodyLength);
      break;
    case MOSTMSG_CUT_DATA:
      message = std::make_unique<MOST150TraceCutDataMessage>(timeStamp, status, body, bodyLength);
      break;
    case MOSTMSG_CUT_ETHERNET:
      message = std::make_unique<MOST150TraceCutEthernetMessage>(timeStamp, status, body, bodyLength);
      break;
    case MOSTMSG_SYNC_ALLOC:
      message = std::make_unique<MOST150TraceSyncAllocMessage>(timeStamp, status, body, bodyLength);
      break;
    case MOSTMSG_STATUS:
      message = std::make_unique<MOST150TraceStatusMessage>(timeStamp, status, body, bodyLength);
      break;
    default:
      throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "mostmsgType_t", kind);
  }
  message->setFlagWord(in.recordFlagWord());
  // Done only after decoding has succeeded. A message built directly through its constructor has
  // no recorded payload and is written from its fields.
  message->recorded_.keep(in);
  return message;
}

// Writes exactly kCommonPayloadBytes. Kind and status must stay at payload offsets 0 and 1, since
// their setters patch the recorded payload at those positions.
void MOST150TraceMessageBase::writeCommonPart(ByteWriter& out) const {
  out.writeUInt8(mostMessageType_);
  out.writeUInt8(status_);
  out.writeZeros(2);
}

uint32_t MOST150TraceMessageBase::getLength() const { return MessageBase::getLength() + kCommonPayloadBytes; }

std::string MOST150TraceMessageBase::getChannelName() const { return "MOST150"; }

// Fallback key for a kind that does not override this method; the channel keys of the kinds are
// small numbers.
int64_t MOST150TraceMessageBase::getChannelKey() const { return channelKeyOf(255); }

int64_t MOST150TraceMessageBase::channelKeyOf(uint8_t channel) const {
  return makeChannelKey(BUSID_MOST150, channel, getModuleIndex());
}

uint16_t MOST150TraceMessageBase::readLittle16(ByteReader& in) {
  const uint8_t* p = in.readBytes(2);
  // The bytes 34 12 give 0x1234.
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void MOST150TraceMessageBase::writeLittle16(ByteWriter& out, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  out.writeBytes(bytes, 2);
}

uint64_t MOST150TraceMessageBase::readLittle48(ByteReader& in) {
  const uint8_t* p = in.readBytes(6);
  uint64_t value = 0;
  // Starts at the last byte, the most significant one, so each shift makes room for the next lower
  // byte: 01 00 00 00 00 02 gives 0x020000000001.
  for (int i = 5; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

void MOST150TraceMessageBase::writeLittle48(ByteWriter& out, uint64_t value) {
  uint8_t bytes[6];
  // Bits 48 to 63 of the value have no byte here and are dropped.
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  out.writeBytes(bytes, 6);
}

// Consumes kBytes: 2 + 2 + 2 + 2 + 1 + 1 + 2 = 12. Only the target address is little-endian, and
// write must keep the same order and byte order.
void MOST150TraceMessageBase::PacketDataHead::read(ByteReader& in) {
  frameLength = in.readUInt16BE();
  infoWord = in.readUInt16BE();
  msgLength = in.readUInt16BE();
  targetAddress = readLittle16(in);
  preAck = in.readUInt8();
  packetNumber = in.readUInt8();
  sourceAddress = in.readUInt16BE();
}

void MOST150TraceMessageBase::PacketDataHead::write(ByteWriter& out) const {
  out.writeUInt16BE(frameLength);
  out.writeUInt16BE(infoWord);
  out.writeUInt16BE(msgLength);
  writeLittle16(out, targetAddress);
  out.writeUInt8(preAck);
  out.writeUInt8(packetNumber);
  out.writeUInt16BE(sourceAddress);
}

// A length word of 18 means 8 data bytes. The test keeps words below 10 from wrapping in the
// unsigned subtraction.
size_t MOST150TraceMessageBase::PacketDataHead::dataCount() const { return msgLength > 10 ? msgLength - 10u : 0u; }

bool MOST150TraceMessageBase::PacketDataHead::sameFrame(const PacketDataHead& other) const {
  return targetAddress == other.targetAddress && preAck == other.preAck && msgLength == other.msgLength &&
         packetNumber == other.packetNumber && sourceAddress == other.sourceAddress;
}

// Leaves the last parenthesis open, so the caller has to close it before or with its next field.
void MOST150TraceMessageBase::PacketDataHead::printAddresses(std::ostream& os) const {
  os << " target(" << std::setw(4) << targetAddress << "), preAck(" << std::setw(2) << static_cast<unsigned>(preAck)
     << "), packetNum(" << std::setw(2) << static_cast<unsigned>(packetNumber) << "), source(" << std::setw(4)
     << sourceAddress;
}

void MOST150TraceMessageBase::EthernetHead::read(ByteReader& in, uint16_t lengthMask) {
  frameLength = in.readUInt16BE();
  infoWord = in.readUInt16BE();
  // With a mask of 0x7FFF, 0x8071 is kept as 0x0071; the dropped bit returns only if write gets it
  // as lengthFlag.
  msgLength = in.readUInt16BE() & lengthMask;
  targetAddress = readLittle48(in);
}

void MOST150TraceMessageBase::EthernetHead::write(ByteWriter& out, uint16_t lengthFlag) const {
  out.writeUInt16BE(frameLength);
  out.writeUInt16BE(infoWord);
  out.writeUInt16BE(static_cast<uint16_t>(msgLength | lengthFlag));
  writeLittle48(out, targetAddress);
}

// 13 or less gives no data, 14 gives one byte and 113 gives 100.
size_t MOST150TraceMessageBase::EthernetHead::dataCount() const { return msgLength >= 14 ? msgLength - 13u : 0u; }

uint64_t MOST150TraceMessageBase::readCutFrameRest(ByteReader& in, size_t count, size_t tailBytes,
                                                   std::vector<uint8_t>& data, uint16_t& crc, bool& crcPresent) {
  const size_t kept = in.remaining();
  // The cut fell inside the data. With count 20, 12 bytes kept and a tail of 3, the result is 8 +
  // 3 = 11. The crc and crcPresent arguments are left untouched here, so the caller must
  // initialise them.
  if (kept < count) {
    data = in.readByteVector(kept);
    return count - kept + tailBytes;
  }
  data = in.readByteVector(count);
  // Without its CRC a cut frame lacks CRC and CACK of the data frame.
  if (kept - count < 2) return 3;
  crc = in.readUInt16BE();
  crcPresent = true;
  // Only the one-byte CACK is still lacking.
  return 1;
}

void MOST150TraceMessageBase::readTrailerWords(const uint8_t* body, size_t bodyLength) {
  // Counts back from the end of the body, not forward from the frame. A body under four bytes
  // would make this read in front of the buffer.
  trailerWord1_ = readUInt16BE(body + bodyLength - 4);
  trailerWord2_ = readUInt16BE(body + bodyLength - 2);
}

std::ostream& MOST150TraceMessageBase::printCommonPart(std::ostream& os) const {
  printMessageHeader(os, *this);
  os << "  " << getMost150KindTag(mostMessageType_);
  // A cut data record shares the tag but does not show the words. A data record without a trailer
  // shows both as 0000.
  if (mostMessageType_ == MOSTMSG_DATA) {
    // The stream resets the width after each number, so it is set again for the second word.
    os << " [" << std::setw(4) << trailerWord1_ << ", " << std::setw(4) << trailerWord2_ << "]";
  }
  if (preTerminated_) os << " PRE-TERMINATED,";
  return os;
}

std::string MOST150TraceMessageBase::lineOf() const {
  std::ostringstream ss;
  // Virtual call, so the concrete class supplies the whole line.
  print(ss);
  return ss.str();
}

// Overloads are chosen by static type: streaming a concrete message through a base reference
// prints this common part only.
std::ostream& operator<<(std::ostream& os, const MOST150TraceMessageBase& message) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  return message.printCommonPart(os);
}

const char* getMost150KindTag(uint8_t kind) {
  switch (kind) {
    case MOSTMSG_CTRL:
      return "M150 CTRL   |";
    case MOSTMSG_DATA:
    // Cut kinds share the tag of the full frame, so the tag alone does not tell them apart.
    case MOSTMSG_CUT_DATA:
      return "M150 DATA   |";
    case MOSTMSG_ETHERNET:
    case MOSTMSG_CUT_ETHERNET:
      return "M150 ETH    |";
    case MOSTMSG_SYNC:
      return "M150 STREAM |";
    case MOSTMSG_SYNC_ALLOC:
      return "M150 ALLOC  |";
    case MOSTMSG_STATUS:
      return "M150 STATUS |";
    default:
      return "";
  }
}

std::ostream& printMost150DataBytes(std::ostream& os, const uint8_t* bytes, size_t count) {
  // Returns before touching bytes, so an empty vector's data pointer may be passed.
  if (count == 0) return os << '-';
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) os << '.';
    // The cast makes the stream print a number instead of a character; 0x01 and 0xab come out as
    // 01.ab.
    os << std::setw(2) << static_cast<unsigned>(bytes[i]);
  }
  return os;
}
