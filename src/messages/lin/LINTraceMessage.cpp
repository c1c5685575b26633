#include "messages/lin/LINTraceMessage.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <sstream>

#include "common/ClientLogHandler.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kLINLengthError = "Invalid LIN message length";
constexpr int32_t kKindPlainEnd = 14;

constexpr std::array<uint8_t, 64> makeProtectedIds() {
  std::array<uint8_t, 64> table{};
  for (unsigned id = 0; id < 64; ++id) {
    const auto bit = [id](unsigned n) { return (id >> n) & 1U; };
    const unsigned p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const unsigned p1 = (bit(1) ^ bit(3) ^ bit(4) ^ bit(5)) ^ 1U;
    table[id] = static_cast<uint8_t>(id | (p0 << 6) | (p1 << 7));
  }
  return table;
}
constexpr std::array<uint8_t, 64> kProtectedIds = makeProtectedIds();

// Adds with the end-around carry of the LIN checksum.
constexpr unsigned addWithCarry(unsigned sum, unsigned value) {
  sum += value;
  return sum >= 256 ? sum - 255 : sum;
}

}  // namespace

LINTraceMessage::LINTraceMessage(uint64_t timeStamp, uint8_t channel, uint8_t status, uint16_t bitTime,
                                 uint16_t frameTime, uint16_t breakTime, uint16_t delimiterTime, uint16_t headerTime,
                                 uint8_t linId, const uint8_t* bytes, size_t count)
    : MessageBase(MSGID_LIN, timeStamp),
      linMessageType_(kFrame),
      channel_(channel),
      status_(status),
      bitTime_(bitTime),
      frameTime_(frameTime),
      breakTime_(breakTime),
      delimiterTime_(delimiterTime),
      headerTime_(headerTime),
      linId_(linId) {
  if (bytes != nullptr && count > 0) assign(bytes, bytes + std::min(count, kMaxFrameBytes));
}

LINTraceMessage::LINTraceMessage(uint64_t timeStamp, uint8_t channel, uint8_t status, uint16_t bitTime,
                                 uint16_t wakeUpPulse)
    : MessageBase(MSGID_LIN, timeStamp),
      linMessageType_(kWakeUp),
      channel_(channel),
      status_(status),
      bitTime_(bitTime),
      frameTime_(wakeUpPulse) {}

uint8_t LINTraceMessage::protectedIdOf(uint8_t frameId) { return kProtectedIds[frameId & 0x3F]; }

uint8_t LINTraceMessage::getChecksumModel(bool classicOnly) const {
  const size_t n = size();
  if (n == 0) return kChecksumUnknown;
  if (n == 1) return kChecksumError;
  unsigned sum = (*this)[0];
  for (size_t i = 1; i + 1 < n; ++i) sum = addWithCarry(sum, (*this)[i]);
  const unsigned checksum = (*this)[n - 1];
  if (checksum + sum == 255) return kChecksumClassic;
  if (!classicOnly && checksum + addWithCarry(sum, linId_) == 255) return kChecksumEnhanced;
  return kChecksumError;
}

LINTraceMessage::FrameKind LINTraceMessage::getFrameKind(bool classicChecksumOnly) const {
  if (linMessageType_ == kWakeUp || isWakeUpEvent()) return FrameKind::WakeUp;
  if ((status_ & kReceptionErrorBits) != 0 || !hasValidProtectedId()) return FrameKind::ReceptionError;
  if (empty()) return FrameKind::NoResponse;
  if (getChecksumModel(classicChecksumOnly) == kChecksumError) return FrameKind::ChecksumError;
  return FrameKind::Frame;
}

std::unique_ptr<MessageBase> LINTraceMessage::create(const uint8_t* record, size_t size) {
  // One parse for fresh and reused messages: decodeAgain sets every field the record gives.
  auto message = std::make_unique<LINTraceMessage>(0, 0, 0, 0, 0);
  decodeAgain(*message, record, size);
  return message;
}

bool LINTraceMessage::decodeAgain(MessageBase& target, const uint8_t* record, size_t size) {
  auto& message = static_cast<LINTraceMessage&>(target);
  ByteReader in = ByteReader::forRecord(record, size, kLINLengthError);
  const uint8_t channel = in.readUInt8();
  const uint8_t status = in.readUInt8();
  const uint16_t bitTime = in.readUInt16BE();
  const uint16_t frameTime = in.readUInt16BE();
  const size_t restOffset = in.offset();
  const bool wakeUp = (status & kWakeUpStatusBit) != 0;
  uint16_t breakTime = 0;
  uint16_t delimiterTime = 0;
  uint16_t headerTime = 0;
  uint8_t linId = 0;
  const uint8_t* bytes = nullptr;
  size_t count = 0;
  if (!wakeUp) {
    breakTime = in.readUInt16BE();
    delimiterTime = in.readUInt16BE();
    headerTime = in.readUInt16BE();
    linId = in.readUInt8();
    count = in.readUInt8();
    bytes = in.readBytes(count);
  }
  // As the two constructors and create leave a message.
  message.renewHeader(MSGID_LIN, in.recordTimeStamp());
  message.linMessageType_ = wakeUp ? kWakeUp : kFrame;
  message.channel_ = channel;
  message.status_ = status;
  message.bitTime_ = bitTime;
  message.frameTime_ = frameTime;
  message.breakTime_ = breakTime;
  message.delimiterTime_ = delimiterTime;
  message.headerTime_ = headerTime;
  message.linId_ = linId;
  message.clear();
  if (bytes != nullptr && count > 0) message.assign(bytes, bytes + std::min(count, kMaxFrameBytes));
  message.setFlagWord(in.recordFlagWord());
  in.seek(restOffset);
  const size_t rest = in.remaining();
  const uint8_t* restBytes = in.readBytes(rest);
  message.recordedRest_.assign(restBytes, restBytes + rest);
  message.restKept_ = true;
  return true;
}

bool LINTraceMessage::restMatchesFrame() const {
  if (!restKept_) return false;
  if (linMessageType_ == kWakeUp) return empty();
  // break, delimiter and header time, identifier, count: 8 bytes, then the frame's bytes
  constexpr size_t kFrameBytesAt = 8;
  if (recordedRest_.size() < kFrameBytesAt + size()) return false;
  const size_t count = recordedRest_[kFrameBytesAt - 1];
  return std::min(count, kMaxFrameBytes) == size() &&
         std::equal(begin(), end(), recordedRest_.begin() + kFrameBytesAt);
}

std::unique_ptr<MessageBase> LINTraceMessage::clone() const { return std::make_unique<LINTraceMessage>(*this); }

uint32_t LINTraceMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  if (size() > 0xFF) {
    ClientLogHandler::log(LogLevel::Error, "LINTraceMessage::writeToByteArray",
                          "more than 255 frame bytes do not fit the record's count byte");
    return 0;
  }
  const bool keptRest = restMatchesFrame();
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt8(channel_);
    out.writeUInt8(status_);
    out.writeUInt16BE(bitTime_);
    out.writeUInt16BE(frameTime_);
    if (keptRest) {
      out.writeBytes(recordedRest_);
      return;
    }
    out.writeUInt16BE(breakTime_);
    out.writeUInt16BE(delimiterTime_);
    out.writeUInt16BE(headerTime_);
    out.writeUInt8(linId_);
    out.writeUInt8(static_cast<uint8_t>(size()));
    out.writeBytes(data(), size());
  });
}

uint32_t LINTraceMessage::getLength() const {
  if (restMatchesFrame()) return static_cast<uint32_t>(MessageBase::getLength() + 6 + recordedRest_.size());
  return static_cast<uint32_t>(MessageBase::getLength() + 14 + size());
}

bool LINTraceMessage::equals(const MessageBase& other) const {
  if (other.getMessageId() != MSGID_LIN) return false;
  const auto* lin = dynamic_cast<const LINTraceMessage*>(&other);
  return lin != nullptr && getTimeStamp() == lin->getTimeStamp() && channel_ == lin->channel_ &&
         status_ == lin->status_ && bitTime_ == lin->bitTime_ && frameTime_ == lin->frameTime_ &&
         breakTime_ == lin->breakTime_ && delimiterTime_ == lin->delimiterTime_ && headerTime_ == lin->headerTime_ &&
         linId_ == lin->linId_ && static_cast<const std::vector<uint8_t>&>(*this) == *lin;
}

std::ostream& LINTraceMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  // Fields are padded with the caller's fill character.
  os.flags(std::ios_base::fixed);
  printMessageHeader(os, *this);
  os << "  LIN #" << std::left << std::setw(7) << channel_ + 1;
  os << "| [status=" << std::setw(3) << unsigned{status_};
  os << ", bitTime=" << std::setw(5) << bitTime_;
  switch (linMessageType_) {
    case kFrame:
    case 1:
      os << ", frameTime=" << std::setw(5) << frameTime_;
      os << ", breakTime=" << std::setw(5) << breakTime_;
      os << ", delimiterTime=" << std::setw(5) << delimiterTime_;
      os << ", headerTime=" << std::setw(5) << headerTime_;
      os << ", linId=" << std::setw(3) << unsigned{linId_};
      os << ", len=" << size() << "] ";
      if (!empty()) {
        const char fill = os.fill('0');
        os << std::right << std::hex;
        writeHexBytes(os, data(), size());
        os.fill(fill);
      }
      break;
    case kWakeUp:
      os << ", wakeUpPulse=" << std::setw(5) << frameTime_ << "]";
      break;
    case kKindPlainEnd:
      os << "]";
      break;
    default:
      os << ", UNKNOWN LIN FRAME]";
      break;
  }
  return os;
}

std::string LINTraceMessage::toString() const { return printedLine(); }

std::string LINTraceMessage::getChannelName() const { return "LIN #" + std::to_string(channel_); }

int64_t LINTraceMessage::getChannelKey() const { return makeChannelKey(BUSID_LIN, channel_, getModuleIndex()); }

void LINTraceMessage::shiftChannel(int32_t offset) {
  channel_ = static_cast<uint8_t>(channel_ + static_cast<uint32_t>(offset));
}

std::ostream& operator<<(std::ostream& os, const LINTraceMessage& message) { return message.print(os); }
