#include "messages/ethernet/MIITraceMessage.h"

#include <iomanip>
#include <sstream>

#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kMIILengthError = "MIITraceMessage message too short";
// nTS, channel, kind, direction, quality, 3 reserved, status, frame count.
constexpr size_t kMIIFixedPayload = 12;
}  // namespace

MIITraceMessage::MIITraceMessage(uint64_t timeStamp, uint16_t ntsValue, uint8_t channelNumber, uint8_t frameKind,
                                 uint8_t directionByte, uint8_t qualityByte, uint8_t statusByte, const uint8_t* first,
                                 const uint8_t* last)
    : MessageBase(MSGID_MII, timeStamp),
      std::vector<uint8_t>(first, last),
      nTS(ntsValue),
      channel(channelNumber),
      kind(frameKind),
      direction(directionByte != 0 ? 1 : 0),
      quality(qualityByte),
      status(statusByte) {}

std::unique_ptr<MessageBase> MIITraceMessage::create(const uint8_t* record, size_t size) {
  // The frame must lie within the record's own extent (length word + 2), not merely within
  // the bytes given, or it would take the next record's bytes.
  ByteReader in = ByteReader::forRecord(record, size, kMIILengthError);
  const uint16_t nTS = in.readUInt16BE();
  const uint8_t channel = in.readUInt8();
  const uint8_t kind = in.readUInt8();
  const uint8_t direction = in.readUInt8();
  const uint8_t quality = in.readUInt8();
  in.skip(3);
  const uint8_t status = in.readUInt8();
  const size_t count = in.readUInt16BE();
  const uint8_t* frame = in.readBytes(count);
  auto message = std::make_unique<MIITraceMessage>(in.recordTimeStamp(), nTS, channel, kind, direction, quality,
                                                   status, frame, frame + count);
  message->setFlagWord(in.recordFlagWord());
  return message;
}

std::unique_ptr<MessageBase> MIITraceMessage::clone() const { return std::make_unique<MIITraceMessage>(*this); }

uint32_t MIITraceMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  uint8_t* const start = cursor;
  if (MessageBase::writeToByteArray(cursor, capacity, withSync) == 0) return 0;
  ByteWriter out(cursor, capacity - static_cast<size_t>(cursor - start));
  out.writeUInt16BE(nTS);
  out.writeUInt8(channel);
  out.writeUInt8(kind);
  out.writeUInt8(direction != 0 ? 1 : 0);
  out.writeUInt8(quality);
  out.writeZeros(3);
  out.writeUInt8(status);
  // The header writer refused records beyond the 16-bit length word, so the count fits.
  out.writeUInt16BE(static_cast<uint16_t>(size()));
  out.writeBytes(getFrame());
  if (!out.ok()) {
    cursor = start;
    return 0;
  }
  cursor = out.cursor();
  return getLength();
}

uint32_t MIITraceMessage::getLength() const { return static_cast<uint32_t>(12 + kMIIFixedPayload + size()); }

bool MIITraceMessage::equals(const MessageBase& other) const {
  if (other.getMessageId() != MSGID_MII) return false;
  const auto* mii = dynamic_cast<const MIITraceMessage*>(&other);
  return mii != nullptr && mii->getTimeStamp() == getTimeStamp() && mii->nTS == nTS && mii->channel == channel &&
         mii->kind == kind && mii->getFrame() == getFrame();
}

std::ostream& MIITraceMessage::print(std::ostream& os) const { return os << *this; }

std::string MIITraceMessage::toString() const { return printedLine(); }

std::string MIITraceMessage::getChannelName() const { return "MII #" + std::to_string(channel); }

int64_t MIITraceMessage::getChannelKey() const { return makeChannelKey(BUSID_MII, channel, getModuleIndex()); }

void MIITraceMessage::shiftChannel(int32_t offset) { channel = static_cast<uint8_t>(channel + offset); }

std::ostream& operator<<(std::ostream& os, const MIITraceMessage& message) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::uppercase);
  os.fill(' ');
  printMessageHeader(os, message);
  os << "  MII #" << std::dec << std::left << std::setw(7) << (message.channel + 1) << "| "
     << (message.direction != 0 ? "TX" : "RX");
  os.flags(std::ios_base::hex | std::ios_base::uppercase | std::ios_base::right);
  os.fill('0');
  if (message.kind == MIITraceMessage::MII_Standard) {
    os << " [Standard] nTS=" << message.nTS << ", quality=0x" << std::setw(2) << unsigned{message.quality}
       << ", status=0x" << std::setw(2) << unsigned{message.status} << ", ";
    writeHexBytes(os, message.getFrame().data(), message.getFrame().size());
  }
  return os;
}
