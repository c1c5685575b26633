#include "messages/flexray/FlexRayExtTraceMessage.h"

#include <iomanip>
#include <sstream>
#include <utility>

#include "common/StreamWriters.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kFlexRayExtLengthError = "Invalid FlexRay message length";
constexpr size_t kHeaderBytes = 4;
constexpr size_t kCrcBytes = 3;

}  // namespace

bool qdpFlexRayHeader_t::isValidType(uint32_t kind) { return kind <= FR_MTS || (kind >= FR_STATIC && kind <= FR_INVALID); }

FlexRayExtTraceMessage::FlexRayExtTraceMessage(uint64_t timeStamp, const qdpFlexRayHeader_t& header,
                                               const FlexRayFrame& frame)
    : MessageBase(MSGID_FLEXRAY_EXT, timeStamp), header_(header), frame_(frame) {}

FlexRayExtTraceMessage::FlexRayExtTraceMessage(uint64_t timeStamp, const qdpFlexRayHeader_t& header,
                                               FlexRayFrame&& frame)
    : MessageBase(MSGID_FLEXRAY_EXT, timeStamp), header_(header), frame_(std::move(frame)) {}

FlexRayExtTraceMessage::FlexRayExtTraceMessage(uint64_t timeStamp, const qdpFlexRayHeader_t& header,
                                               const std::vector<uint8_t>& invalidData)
    : MessageBase(MSGID_FLEXRAY_EXT, timeStamp), header_(header), invalidData_(invalidData) {}

namespace {

// What a FlexRay record holds, checked as the decoder checks it.
struct FlexRayRecordFields {
  uint64_t timeStamp = 0;
  uint16_t flagWord = 0;
  qdpFlexRayHeader_t header;
  // Kind 18: the raw data.
  const uint8_t* raw = nullptr;
  size_t rawCount = 0;
  // Every other kind.
  uint8_t indicators = 0;
  uint16_t frameId = 0;
  uint8_t payloadLength = 0;
  uint16_t headerCrc = 0;
  uint8_t cycle = 0;
  // At most 127 words (the length's 7 bits): read here, the frame keeps its own copy.
  uint16_t words[0x7F];
  const uint8_t* crc = nullptr;
};

void readFlexRayRecord(const uint8_t* record, size_t size, FlexRayRecordFields& fields) {
  ByteReader in = ByteReader::forRecord(record, size, kFlexRayExtLengthError);
  in.require(kHeaderBytes);
  const uint8_t kind = in.readUInt8();
  const uint8_t channel = in.readUInt8();
  const uint16_t rawByteCount = in.readUInt16BE();
  if (!qdpFlexRayHeader_t::isValidType(kind)) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "qdpFlexRayHeader_t::msgType_t", kind);
  }
  fields.header = qdpFlexRayHeader_t(kind, channel, rawByteCount);
  if (kind == qdpFlexRayHeader_t::FR_INVALID) {
    fields.rawCount = in.remaining();
    fields.raw = in.readBytes(fields.rawCount);
  } else {
    fields.indicators = in.readUInt8() & 0x0F;
    fields.frameId = in.readUInt16BE() & 0x7FF;
    fields.payloadLength = in.readUInt8() & 0x7F;
    fields.headerCrc = in.readUInt16BE() & 0x7FF;
    fields.cycle = in.readUInt8() & 0x3F;
    in.require(2 * size_t{fields.payloadLength} + kCrcBytes);
    for (uint8_t i = 0; i < fields.payloadLength; ++i) fields.words[i] = in.readUInt16BE();
    fields.crc = in.readBytes(kCrcBytes);
  }
  fields.timeStamp = in.recordTimeStamp();
  fields.flagWord = in.recordFlagWord();
}

}  // namespace

std::unique_ptr<MessageBase> FlexRayExtTraceMessage::create(const uint8_t* record, size_t size) {
  FlexRayRecordFields fields;
  readFlexRayRecord(record, size, fields);
  std::unique_ptr<FlexRayExtTraceMessage> message;
  if (fields.header.getType() == qdpFlexRayHeader_t::FR_INVALID) {
    message = std::make_unique<FlexRayExtTraceMessage>(
        fields.timeStamp, fields.header, std::vector<uint8_t>(fields.raw, fields.raw + fields.rawCount));
  } else {
    message = std::make_unique<FlexRayExtTraceMessage>(
        fields.timeStamp, fields.header,
        FlexRayFrame(fields.indicators, fields.frameId, fields.payloadLength, fields.headerCrc, fields.cycle,
                     fields.words, fields.crc));
  }
  message->setFlagWord(fields.flagWord);
  return message;
}

bool FlexRayExtTraceMessage::decodeAgain(MessageBase& target, const uint8_t* record, size_t size) {
  auto& message = static_cast<FlexRayExtTraceMessage&>(target);
  FlexRayRecordFields fields;
  readFlexRayRecord(record, size, fields);
  message.renewHeader(MSGID_FLEXRAY_EXT, fields.timeStamp);
  message.header_ = fields.header;
  if (fields.header.getType() == qdpFlexRayHeader_t::FR_INVALID) {
    // As a new frame: all zero.
    message.frame_.assign(0, 0, 0, 0, 0, nullptr, nullptr);
    message.invalidData_.assign(fields.raw, fields.raw + fields.rawCount);
  } else {
    message.frame_.assign(fields.indicators, fields.frameId, fields.payloadLength, fields.headerCrc, fields.cycle,
                          fields.words, fields.crc);
    message.invalidData_.clear();
  }
  message.setFlagWord(fields.flagWord);
  return true;
}

std::unique_ptr<MessageBase> FlexRayExtTraceMessage::clone() const {
  return std::make_unique<FlexRayExtTraceMessage>(*this);
}

uint32_t FlexRayExtTraceMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt8(header_.kind);
    out.writeUInt8(header_.channel);
    out.writeUInt16BE(header_.rawByteCount);
    if (header_.kind == qdpFlexRayHeader_t::FR_INVALID) {
      out.writeBytes(invalidData_);
    } else {
      out.writeUInt8(frame_.getIndicators());
      out.writeUInt16BE(frame_.getFrameId());
      out.writeUInt8(frame_.getStoredPayloadLength());
      out.writeUInt16BE(frame_.getHeaderCrc());
      out.writeUInt8(frame_.getCycle());
      for (uint16_t word : frame_.getWords()) out.writeUInt16BE(word);
      out.writeBytes(frame_.getTrailerCrc());
    }
  });
}

uint32_t FlexRayExtTraceMessage::getLength() const {
  const size_t body = header_.kind == qdpFlexRayHeader_t::FR_INVALID ? invalidData_.size() : frame_.getSize();
  return static_cast<uint32_t>(MessageBase::getLength() + kHeaderBytes + body);
}

bool FlexRayExtTraceMessage::equals(const MessageBase& other) const {
  if (other.getMessageId() != MSGID_FLEXRAY_EXT) return false;
  const auto* fr = dynamic_cast<const FlexRayExtTraceMessage*>(&other);
  return fr != nullptr && getTimeStamp() == fr->getTimeStamp() && header_.kind == fr->header_.kind &&
         header_.channel == fr->header_.channel && header_.rawByteCount == fr->header_.rawByteCount &&
         frame_.sameContent(fr->frame_) && invalidData_ == fr->invalidData_;
}

std::ostream& FlexRayExtTraceMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  printMessageHeader(os, *this);
  os << "  FLEXRAY #" << channelText(header_.channel) << " | " << header_;
  if (header_.kind == qdpFlexRayHeader_t::FR_INVALID) {
    if (!invalidData_.empty()) {
      os << ", invalid data (hex): " << std::hex << std::right;
      for (uint8_t byte : invalidData_) os << std::setw(2) << unsigned{byte} << ' ';
    }
  } else {
    os << ", " << frame_;
  }
  return os;
}

std::string FlexRayExtTraceMessage::toString() const { return printedLine(); }

std::string FlexRayExtTraceMessage::getChannelName() const { return "FlexRay #" + std::to_string(header_.channel); }

std::string FlexRayExtTraceMessage::channelText(uint8_t channelByte) {
  return std::to_string((channelByte >> 1) + 1) + ((channelByte & 1) == 0 ? 'A' : 'B');
}

int64_t FlexRayExtTraceMessage::getChannelKey() const {
  return makeChannelKey(BUSID_FLEXRAY, header_.channel, getModuleIndex());
}

void FlexRayExtTraceMessage::shiftChannel(int32_t offset) {
  header_.channel = static_cast<uint8_t>(header_.channel + static_cast<uint32_t>(offset));
}

const uint16_t* FlexRayExtTraceMessage::getPayloadWords() const {
  return frame_.getWords().empty() ? nullptr : frame_.getWords().data();
}

uint8_t FlexRayExtTraceMessage::getPackedCycleByte() const {
  uint8_t packed = frame_.getCycle() & 0x3F;
  if ((header_.channel & 1) != 0) packed |= 0x40;
  if ((frame_.getIndicators() & FlexRayFrame::kNullFrame) != 0) packed |= 0x80;
  return packed;
}

uint8_t FlexRayExtTraceMessage::getPackedIndicatorByte() const {
  const uint8_t indicators = frame_.getIndicators();
  uint8_t packed = 0;
  if ((indicators & FlexRayFrame::kStartupFrame) != 0) packed |= 0x01;
  if ((indicators & FlexRayFrame::kSyncFrame) != 0) packed |= 0x02;
  if ((indicators & FlexRayFrame::kPayloadPreamble) != 0) packed |= 0x04;
  return packed;
}

bool FlexRayExtTraceMessage::isHeaderCrcValid() const { return frame_.computeHeaderCrc() == frame_.getHeaderCrc(); }

bool FlexRayExtTraceMessage::isFrameCrcValid() const {
  const std::vector<uint8_t>& crc = frame_.getTrailerCrc();
  const uint32_t recorded = (uint32_t{crc[0]} << 16) | (uint32_t{crc[1]} << 8) | crc[2];
  return frame_.computeFrameCrc(header_.channel) == recorded;
}

std::ostream& operator<<(std::ostream& os, qdpFlexRayHeader_t::msgType_t kind) {
  switch (kind) {
    case qdpFlexRayHeader_t::FR_WUS: return os << "WUS           ";
    case qdpFlexRayHeader_t::FR_CAS_MTS: return os << "CAS/MTS       ";
    case qdpFlexRayHeader_t::FR_WUS_OR_CAS_MTS: return os << "WUS or CAS/MTS";
    case qdpFlexRayHeader_t::FR_UNDEFINED_LOW: return os << "Undefined Low ";
    case qdpFlexRayHeader_t::FR_CAS: return os << "CAS           ";
    case qdpFlexRayHeader_t::FR_MTS: return os << "MTS           ";
    case qdpFlexRayHeader_t::FR_STATIC: return os << "Static        ";
    case qdpFlexRayHeader_t::FR_DYNAMIC: return os << "Dynamic       ";
    case qdpFlexRayHeader_t::FR_INVALID: return os << "Invalid       ";
  }
  return writeUnknownEnumValue(os, kind);
}

std::ostream& operator<<(std::ostream& os, const qdpFlexRayHeader_t& header) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os << "type=" << static_cast<qdpFlexRayHeader_t::msgType_t>(header.kind) << " , channel=" << unsigned{header.channel}
     << " , raw byte count=" << header.rawByteCount;
  return os;
}

std::ostream& operator<<(std::ostream& os, const FlexRayExtTraceMessage& message) { return message.print(os); }
