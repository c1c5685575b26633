/*
 * Decodes, writes, compares and prints bus load records, whose layout after the common header
 * depends on the load type. A record has either one value with a unit, four values, or a set of
 * MOST counters that is longer for MOST150. The factory create checks the size and the enum bytes,
 * builds the message through the constructor for its layout and then hands the reader to
 * recorded_. Length and writing ask recorded_ first and use the fields otherwise. The layout is
 * therefore spelled out in create, fieldsLength, writeToByteArray and shiftChannel, which have to
 * change together.
 */
#include "messages/buslevel/BusLoadExtMessage.h"

#include <iterator>
#include <sstream>

#include "common/StreamWriters.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/QDException.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kBusLoadExtLengthError = "BusLoadExtMessage too short";

// Whole records, counted from the length word.
constexpr size_t kSingleValueRecord = 22;
// 14 bytes up to the load type, 4 single bytes from load type to padding, then four 32-bit
// numbers: 14 + 4 + 16 = 34. Both BL_EXT and the shorter MOST layout have this size.
constexpr size_t kFourValuesRecord = 34;
// Adds the two MEP counters to the 34 bytes; the 16-bit streaming word then brings the record to
// 44.
constexpr size_t kMost150WithoutStreamingRecord = 42;
constexpr size_t kBusLoadExtMost150Record = 44;

// Highest values create accepts. Both are compared with numbers read from an unsigned byte, so no
// lower bound is needed there.
constexpr int32_t kLastLoadType = BL_XCP_ON_ETH;
constexpr int32_t kLastBusType = BUSID_WAKEUPLINE;

}  // namespace

// Fills the MOST counters only; channel, unit and values keep their defaults, as this layout has
// no place for them.
BusLoadExtMessage::BusLoadExtMessage(uint64_t timeStamp, int32_t bus, uint8_t status, uint32_t numControlMsg,
                                     uint32_t bytesControlMsg, uint32_t numMDPMsg, uint32_t bytesMDPMsg,
                                     uint32_t numMEPMsg, uint32_t bytesMEPMsg, uint16_t numStreamingChannels,
                                     uint16_t streamingChannelsSize)
    : MessageBase(MSGID_BUSLOADEXT, timeStamp),
      loadType_(BL_MOST),
      bus_(bus),
      status_(status),
      numControlMsg_(numControlMsg),
      bytesControlMsg_(bytesControlMsg),
      numMDPMsg_(numMDPMsg),
      bytesMDPMsg_(bytesMDPMsg),
      numMEPMsg_(numMEPMsg),
      bytesMEPMsg_(bytesMEPMsg),
      numStreamingChannels_(numStreamingChannels),
      streamingChannelsSize_(streamingChannelsSize) {}

// The record has no unit byte in this layout, so unit_ keeps its default, and print uses that
// default for all four values.
BusLoadExtMessage::BusLoadExtMessage(uint64_t timeStamp, int32_t bus, uint8_t channel,
                                     const std::array<uint32_t, 4>& values)
    : MessageBase(MSGID_BUSLOADEXT, timeStamp), loadType_(BL_EXT), bus_(bus), channel_(channel), values_(values) {}

// The value goes into slot 0 and the other slots are zeroed, because equals compares the whole
// array. The load type passed in later selects the layout for writing and printing.
BusLoadExtMessage::BusLoadExtMessage(uint64_t timeStamp, int32_t bus, uint8_t channel, int32_t unit, uint32_t value,
                                     int32_t loadType)
    : MessageBase(MSGID_BUSLOADEXT, timeStamp),
      loadType_(loadType),
      bus_(bus),
      channel_(channel),
      unit_(unit),
      values_{value, 0, 0, 0} {}

std::unique_ptr<MessageBase> BusLoadExtMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kBusLoadExtLengthError);
  // The reader covers the record's own extent; every layout check below is against it.
  const size_t extent = in.size();
  // The smallest layout is required before anything is read; the longer layouts are checked again
  // once the load type is known.
  if (extent < kSingleValueRecord) ByteReader::fail(kBusLoadExtLengthError);
  const uint64_t timeStamp = in.recordTimeStamp();
  const int32_t loadType = in.readUInt8();
  if (loadType > kLastLoadType) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "blType_t", loadType);
  }
  const int32_t bus = in.readUInt8();
  if (bus > kLastBusType) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "busid_t", bus);
  }

  std::unique_ptr<BusLoadExtMessage> message;
  if (loadType == BL_MOST) {
    if (extent < kFourValuesRecord) ByteReader::fail(kBusLoadExtLengthError);
    const uint8_t status = in.readUInt8();
    // Skips the padding byte that writeToByteArray fills with 0; without this step each counter
    // below would be read one byte early.
    in.skip(1);
    const uint32_t numControl = in.readUInt32BE();
    const uint32_t bytesControl = in.readUInt32BE();
    const uint32_t numMdp = in.readUInt32BE();
    const uint32_t bytesMdp = in.readUInt32BE();
    uint32_t numMep = 0, bytesMep = 0;
    uint16_t streamingChannels = 0, streamingSize = 0;
    if (bus == BUSID_MOST150) {
      if (extent < kMost150WithoutStreamingRecord) ByteReader::fail(kBusLoadExtLengthError);
      numMep = in.readUInt32BE();
      bytesMep = in.readUInt32BE();
      // A MOST150 record may end before the streaming word. With an extent of 42 or 43 bytes both
      // streaming fields stay 0 and the record is still accepted.
      if (extent >= kBusLoadExtMost150Record) {
        const uint16_t word = in.readUInt16BE();
        streamingChannels = static_cast<uint16_t>(word >> 10);
        streamingSize = static_cast<uint16_t>(word & kMaxStreamingChannelsSize);
      }
    }
    message = std::make_unique<BusLoadExtMessage>(timeStamp, bus, status, numControl, bytesControl, numMdp, bytesMdp,
                                                  numMep, bytesMep, streamingChannels, streamingSize);
  } else if (loadType == BL_EXT) {
    if (extent < kFourValuesRecord) ByteReader::fail(kBusLoadExtLengthError);
    const uint8_t channel = in.readUInt8();
    in.skip(1);
    std::array<uint32_t, 4> values{};
    for (uint32_t& value : values) value = in.readUInt32BE();
    message = std::make_unique<BusLoadExtMessage>(timeStamp, bus, channel, values);
  } else {
    const uint8_t channel = in.readUInt8();
    // The unit is taken without a range check; a number outside the name table is dealt with when
    // it is printed.
    const int32_t unit = in.readUInt8();
    const uint32_t value = in.readUInt32BE();
    message = std::make_unique<BusLoadExtMessage>(timeStamp, bus, channel, unit, value, loadType);
  }
  message->setFlagWord(in.recordFlagWord());
  message->recorded_.keep(in);
  return message;
}

std::unique_ptr<MessageBase> BusLoadExtMessage::clone() const { return std::make_unique<BusLoadExtMessage>(*this); }

uint32_t BusLoadExtMessage::getLength() const { return recorded_.length(fieldsLength()); }

// Lengths here leave out the 2-byte length word, so each is 2 less than the matching record
// constant: 12 + 8 = 20 against 22, 12 + 20 = 32 against 34, and 12 + 30 = 42 against 44.
uint32_t BusLoadExtMessage::fieldsLength() const {
  if (loadType_ == BL_EXT) return 12 + 20;
  // A MOST ring of another bus has no MEP counts and no streaming word: its record ends after
  // the MDP counts, so the length word claims only what is written.
  if (loadType_ == BL_MOST) return hasMost150Layout() ? 12 + 30 : 12 + 20;
  return 12 + 8;
}

uint32_t BusLoadExtMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  const uint32_t length = getLength();
  // The length does not count the length word, which takes 2 bytes, nor the sync, which takes 2
  // more: a single value record built from fields needs 22 bytes, or 24 with sync.
  const size_t needed = size_t{length} + (withSync ? 4 : 2);
  if (capacity < needed) {
    throw QDException() << "BusLoadExtMessage::writeToByteArray: buffer size to small."
                        << " Size of message = " << length << ", size of buffer = " << capacity;
  }
  // Number and size share one 16-bit word. A size of 1024 would carry into the number, and a
  // number of 64 would be lost in the cast. Like the capacity check, this throws before
  // writeRecord is called, so the cursor has not moved.
  if (hasMost150Layout() &&
      (numStreamingChannels_ > kMaxStreamingChannels || streamingChannelsSize_ > kMaxStreamingChannelsSize)) {
    throw QDException() << "BusLoadExtMessage::writeToByteArray: streaming channels do not fit the record."
                        << " Number = " << numStreamingChannels_ << " (at most " << kMaxStreamingChannels
                        << "), size = " << streamingChannelsSize_ << " (at most " << kMaxStreamingChannelsSize << ")";
  }
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    // When recorded_ has written the content, the fields must not follow, or the record would hold
    // its content twice.
    if (recorded_.write(out)) return;
    out.writeUInt8(static_cast<uint8_t>(loadType_));
    out.writeUInt8(static_cast<uint8_t>(bus_));
    if (loadType_ == BL_MOST) {
      out.writeUInt8(status_);
      out.writeUInt8(0);
      out.writeUInt32BE(numControlMsg_);
      out.writeUInt32BE(bytesControlMsg_);
      out.writeUInt32BE(numMDPMsg_);
      out.writeUInt32BE(bytesMDPMsg_);
      if (hasMost150Layout()) {
        out.writeUInt32BE(numMEPMsg_);
        out.writeUInt32BE(bytesMEPMsg_);
        // The number sits above the low ten bits: 3 channels with size 100 give 3 * 1024 + 100 =
        // 3172, and the shift by 10 in create gives 3 back.
        out.writeUInt16BE(static_cast<uint16_t>(numStreamingChannels_ * 1024u + streamingChannelsSize_));
      }
    } else if (loadType_ == BL_EXT) {
      out.writeUInt8(channel_);
      out.writeUInt8(0);
      for (uint32_t value : values_) out.writeUInt32BE(value);
    } else {
      out.writeUInt8(channel_);
      out.writeUInt8(static_cast<uint8_t>(unit_));
      out.writeUInt32BE(values_[0]);
    }
  });
}

// Another message class makes the cast yield null and compares unequal. Time stamp, flag word and
// recorded_ are not compared here, so messages that differ only in those count as equal.
bool BusLoadExtMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const BusLoadExtMessage*>(&other);
  return o != nullptr && o->loadType_ == loadType_ && o->bus_ == bus_ && o->channel_ == channel_ &&
         o->unit_ == unit_ && o->values_ == values_ && o->status_ == status_ && o->numControlMsg_ == numControlMsg_ &&
         o->bytesControlMsg_ == bytesControlMsg_ && o->numMDPMsg_ == numMDPMsg_ && o->bytesMDPMsg_ == bytesMDPMsg_ &&
         o->numMEPMsg_ == numMEPMsg_ && o->bytesMEPMsg_ == bytesMEPMsg_ &&
         o->numStreamingChannels_ == numStreamingChannels_ && o->streamingChannelsSize_ == streamingChannelsSize_;
}

std::ostream& BusLoadExtMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  // Replaces all format flags, so a hex setting left on the stream by the caller does not change
  // how the numbers look.
  os.flags(std::ios_base::fixed | std::ios_base::dec);
  os.fill(' ');
  printMessageHeader(os, *this);
  os << "  BUS LOAD    | ";
  printBusLoadType(os, loadType_) << " bus = ";
  // Channel and status are 8-bit, and the stream would print them as characters without the cast.
  printBusTypeName(os, bus_) << ", channel=" << static_cast<unsigned>(channel_) << ", ";
  if (loadType_ == BL_MOST) {
    os << "status = " << static_cast<unsigned>(status_);
    // Only MOST50 reports the master lock from bit 1: status 1 prints "MOST_LOCK - MASTER_UNLOCK"
    // and status 3 prints "MOST_LOCK - MASTER_LOCK". Other buses show bit 0 alone.
    if (bus_ == BUSID_MOST50) {
      os << ((status_ & 0x01) ? " (MOST_LOCK - " : " (MOST_UNLOCK - ")
         << ((status_ & 0x02) ? "MASTER_LOCK) " : "MASTER_UNLOCK) ");
    } else {
      os << ((status_ & 0x01) ? " (MOST_LOCK)" : " (No Traffic)");
    }
    os << ", numControlMsg = " << numControlMsg_ << ", bytesControlMsg = " << bytesControlMsg_
       << ", numMDPMsg = " << numMDPMsg_ << ", bytesMDPMsg = " << bytesMDPMsg_;
    if (bus_ == BUSID_MOST150) {
      os << ", numMEPMsg = " << numMEPMsg_ << ", bytesMEPMsg = " << bytesMEPMsg_
         << ", numStreamingChannels = " << numStreamingChannels_
         << ", streamingChannelsSize = " << streamingChannelsSize_;
    }
  } else if (loadType_ == BL_EXT) {
    for (size_t i = 0; i < values_.size(); ++i) {
      if (i != 0) os << ',';
      printBusLoadValue(os, values_[i], unit_);
    }
  } else {
    printBusLoadValue(os, values_[0], unit_);
  }
  return os;
}

std::string BusLoadExtMessage::toString() const { return printedLine(); }

// The sum is cut to 8 bits, so channel 250 shifted by 10 becomes 4, and 0 shifted by -1 becomes
// 255. The same byte is patched in recorded_ so that the field and the recorded bytes agree; in a
// MOST record, offset 2 holds the status instead.
void BusLoadExtMessage::shiftChannel(int32_t offset) {
  channel_ = static_cast<uint8_t>(static_cast<uint32_t>(channel_) + static_cast<uint32_t>(offset));
  // Load type, bus, then the channel; a MOST ring's record has no channel byte.
  if (loadType_ != BL_MOST) recorded_.patchUInt8(2, channel_);
}

std::ostream& operator<<(std::ostream& os, const BusLoadExtMessage& message) { return message.print(os); }

std::ostream& printBusLoadType(std::ostream& os, int32_t loadType) {
  static const char* const kNames[] = {"[STD]", "[EXT]", "[MOST]", "[CCP/XCPonCAN]", "[XCPonETH]"};
  // The name is picked by number, so the table needs an entry, in enum order, for each value up to
  // kLastLoadType; raising that constant alone would read past its end.
  if (loadType >= 0 && loadType <= kLastLoadType) return os << kNames[loadType];
  return writeUnknownEnumValue(os, loadType);
}

std::ostream& printBusLoadUnit(std::ostream& os, int32_t unit) {
  static const char* const kNames[] = {"-",        "%",         "Bytes/s", "KiB/s", "MiB/s", "GiB/s",
                                       "Frames/s", "kFrames/s", "Bytes",   "KiB",   "MiB",   "GiB"};
  // The bound comes from the table itself. Units read from a record can be as high as 255, and
  // those from 12 up are passed to writeUnknownEnumValue.
  if (unit >= 0 && unit < static_cast<int32_t>(std::size(kNames))) return os << kNames[unit];
  return writeUnknownEnumValue(os, unit);
}

std::ostream& printBusLoadValue(std::ostream& os, uint32_t value, int32_t unit) {
  // Four reserved values stand for a state and print as a word with no unit. Other values get
  // their unit: 45 with unit 1 prints "45 %".
  switch (value) {
    case BusLoadExtMessage::kValueUnknown: return os << "unknown";
    case BusLoadExtMessage::kValueNotConnected: return os << "N/C";
    case BusLoadExtMessage::kValueOff: return os << "OFF";
    case BusLoadExtMessage::kValueError: return os << "ERROR";
    default: break;
  }
  os << value << ' ';
  return printBusLoadUnit(os, unit);
}
