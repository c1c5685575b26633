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

std::unique_ptr<MessageBase> FlexRayExtTraceMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kFlexRayExtLengthError);
  in.require(kHeaderBytes);
  const uint8_t kind = in.readUInt8();
  const uint8_t channel = in.readUInt8();
  const uint16_t rawByteCount = in.readUInt16BE();
  if (!qdpFlexRayHeader_t::isValidType(kind)) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "qdpFlexRayHeader_t::msgType_t", kind);
  }
  const qdpFlexRayHeader_t header(kind, channel, rawByteCount);
  std::unique_ptr<FlexRayExtTraceMessage> message;
  if (kind == qdpFlexRayHeader_t::FR_INVALID) {
    message = std::make_unique<FlexRayExtTraceMessage>(in.recordTimeStamp(), header, in.readRemainingBytes());
  } else {
    const uint8_t indicators = in.readUInt8() & 0x0F;
    const uint16_t frameId = in.readUInt16BE() & 0x7FF;
    const uint8_t payloadLength = in.readUInt8() & 0x7F;
    const uint16_t headerCrc = in.readUInt16BE() & 0x7FF;
    const uint8_t cycle = in.readUInt8() & 0x3F;
    in.require(2 * size_t{payloadLength} + kCrcBytes);
    // At most 127 words (the length's 7 bits): read on the stack, the frame keeps its own copy.
    uint16_t words[0x7F];
    for (uint8_t i = 0; i < payloadLength; ++i) words[i] = in.readUInt16BE();
    const uint8_t* crc = in.readBytes(kCrcBytes);
    message = std::make_unique<FlexRayExtTraceMessage>(
        in.recordTimeStamp(), header, FlexRayFrame(indicators, frameId, payloadLength, headerCrc, cycle, words, crc));
  }
  message->setFlagWord(in.recordFlagWord());
  return message;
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
  os << "  FLEXRAY #" << (header_.channel >> 1) + 1 << ((header_.channel & 1) == 0 ? 'A' : 'B') << " | " << header_;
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
