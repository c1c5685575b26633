/*
 * Turns bus load records into messages, and messages back into bytes or a text line. The source
 * number picks one of two layouts, ring status with traffic counts or channel with load, and
 * reading, length, writing and printing must agree on that choice. A decoded message also keeps
 * its raw payload, which getLength and writeToByteArray consult before the fields.
 */
#include "messages/buslevel/BusLoadMessage.h"

#include <iomanip>
#include <iterator>
#include <sstream>

#include "common/StreamWriters.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/MessageIds.h"
#include "messages/core/QDException.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kBusLoadLengthError = "BusLoadMessage too short";

// Whole records, counted from the length word.
constexpr size_t kLoadRecord = 17;
// Each limit is the matching field length from getLength plus the 2 bytes of the length word: 32 +
// 2 = 34 here, 40 + 2 = 42 for MOST150, 15 + 2 = 17 for a plain load. A layout change has to be
// made in both places.
constexpr size_t kMost50Record = 34;
constexpr size_t kBusLoadMost150Record = 42;

}  // namespace

BusLoadMessage::BusLoadMessage(uint64_t timeStamp, int32_t source, uint8_t channel, uint8_t load)
    : MessageBase(MSGID_BUSLOAD, timeStamp), source_(source), channel_(channel), load_(load) {}

// The MEP counts are stored for whatever source is given, but the field layout and the text show
// them only for MOST150.
BusLoadMessage::BusLoadMessage(uint64_t timeStamp, int32_t source, uint8_t status, uint32_t numControlMsg,
                               uint32_t bytesControlMsg, uint32_t numMDPMsg, uint32_t bytesMDPMsg, uint32_t numMEPMsg,
                               uint32_t bytesMEPMsg)
    : MessageBase(MSGID_BUSLOAD, timeStamp),
      source_(source),
      status_(status),
      numControlMsg_(numControlMsg),
      bytesControlMsg_(bytesControlMsg),
      numMDPMsg_(numMDPMsg),
      bytesMDPMsg_(bytesMDPMsg),
      numMEPMsg_(numMEPMsg),
      bytesMEPMsg_(bytesMEPMsg) {}

std::unique_ptr<MessageBase> BusLoadMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kBusLoadLengthError);
  const uint64_t timeStamp = in.recordTimeStamp();
  const int32_t source = in.readUInt8();
  std::unique_ptr<BusLoadMessage> message;
  if (source == SOURCE_MOST150 || source == SOURCE_MOST50) {
    // Refuse the record as a whole rather than decode part of its counts.
    if (in.size() < (source == SOURCE_MOST150 ? kBusLoadMost150Record : kMost50Record)) ByteReader::fail(kBusLoadLengthError);
    const uint8_t status = in.readUInt8();
    in.skip(2);
    const uint32_t numControl = in.readUInt32BE();
    const uint32_t bytesControl = in.readUInt32BE();
    const uint32_t numMdp = in.readUInt32BE();
    const uint32_t bytesMdp = in.readUInt32BE();
    uint32_t numMep = 0, bytesMep = 0;
    if (source == SOURCE_MOST150) {
      numMep = in.readUInt32BE();
      bytesMep = in.readUInt32BE();
    }
    message = std::make_unique<BusLoadMessage>(timeStamp, source, status, numControl, bytesControl, numMdp, bytesMdp,
                                               numMep, bytesMep);
  } else {
    if (in.size() < kLoadRecord) ByteReader::fail(kBusLoadLengthError);
    const uint8_t channel = in.readUInt8();
    const uint8_t load = in.readUInt8();
    message = std::make_unique<BusLoadMessage>(timeStamp, source, channel, load);
  }
  message->setFlagWord(in.recordFlagWord());
  // The fields hold neither the reserved bytes nor bytes behind the layout, so the payload is kept
  // for writing back.
  message->recorded_.keep(in);
  return message;
}

std::unique_ptr<MessageBase> BusLoadMessage::clone() const { return std::make_unique<BusLoadMessage>(*this); }

// The 12 is the 14-byte header without its length word; the rest is 4 bytes up to the first count,
// then four counts of 4 bytes, or six for MOST150.
uint32_t BusLoadMessage::getMostLength() const { return source_ == SOURCE_MOST150 ? 12 + 28 : 12 + 20; }

uint32_t BusLoadMessage::getLength() const { return recorded_.length(isMostSource() ? getMostLength() : 12 + 3); }

uint32_t BusLoadMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  const uint32_t length = getLength();
  // A plain load of length 15 needs 17 bytes, or 19 with sync. The test comes before writeRecord,
  // so a refused call leaves cursor and buffer untouched.
  const size_t needed = size_t{length} + (withSync ? 4 : 2);
  if (capacity < needed) {
    throw QDException() << "BusLoadMessage::writeToByteArray: buffer size to small."
                        << " Size of message = " << length << ", size of buffer = " << capacity;
  }
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    // True means the kept payload has been put out; going on to the fields would append a second
    // one.
    if (recorded_.write(out)) return;
    out.writeUInt8(static_cast<uint8_t>(source_));
    if (isMostSource()) {
      out.writeUInt8(status_);
      out.writeUInt16BE(0);
      out.writeUInt32BE(numControlMsg_);
      out.writeUInt32BE(bytesControlMsg_);
      out.writeUInt32BE(numMDPMsg_);
      out.writeUInt32BE(bytesMDPMsg_);
      if (source_ == SOURCE_MOST150) {
        out.writeUInt32BE(numMEPMsg_);
        out.writeUInt32BE(bytesMEPMsg_);
      }
    } else {
      out.writeUInt8(channel_);
      out.writeUInt8(load_);
    }
  });
}

bool BusLoadMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const BusLoadMessage*>(&other);
  return o != nullptr && o->source_ == source_ && o->load_ == load_ && o->channel_ == channel_;
}

std::ostream& BusLoadMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::fixed | std::ios_base::dec);
  os.fill(' ');
  printMessageHeader(os, *this);
  os << " BUS LOAD     |" << " source = ";
  printBusLoadSource(os, source_);
  if (isMostSource()) {
    // Bit 0 is the ring lock, while the meaning of bit 1 depends on the source: status 3 reads
    // "MOST_LOCK - MASTER_LOCK" for MOST50 and "MOST_LOCK - LIGHT_ON" for MOST150. Without the
    // cast the byte would print as a character.
    os << ", Status = " << static_cast<unsigned>(status_) << ((status_ & 0x01) ? " (MOST_LOCK - " : " (MOST_UNLOCK - ");
    if (source_ == SOURCE_MOST50) {
      os << ((status_ & 0x02) ? "MASTER_LOCK) " : "MASTER_UNLOCK) ");
    } else {
      os << ((status_ & 0x02) ? "LIGHT_ON) " : "LIGHT_OFF) ");
    }
    os << ", numControlMsg = " << numControlMsg_ << ", bytesControlMsg = " << bytesControlMsg_
       << ", numMDPMsg = " << numMDPMsg_ << ", bytesMDPMsg = " << bytesMDPMsg_;
    if (source_ == SOURCE_MOST150) os << ", numMEPMsg = " << numMEPMsg_ << ", bytesMEPMsg = " << bytesMEPMsg_;
  } else {
    // Channels count from 0 in the record and from 1 in the text. The sum is an int, so channel
    // 255 prints as 256.
    os << ", bus = " << (channel_ + 1) << ", load = ";
    switch (load_) {
      case kLoadUnknown: os << "unknown"; break;
      case kLoadNotConnected: os << "N/C"; break;
      case kLoadOff: os << "OFF"; break;
      case kLoadError: os << "ERROR"; break;
      // A load of 7 prints as "007". The '0' fill would outlast this value if the guard did not
      // restore the stream.
      default: os << std::setfill('0') << std::setw(3) << static_cast<unsigned>(load_); break;
    }
  }
  return os;
}

std::string BusLoadMessage::toString() const { return printedLine(); }

std::ostream& operator<<(std::ostream& os, const BusLoadMessage& message) { return message.print(os); }

std::ostream& printBusLoadSource(std::ostream& os, int32_t source) {
  static const char* const kNames[] = {"none",     "CAN",      "Serial",  "LIN",    "Camera", "FlexRay",
                                       "Ethernet", "MOST150",  "MOST50",  "LSCAN",  "HSCAN"};
  // The source number is the index, so the names must stay in source_t order. Source 10 gives
  // "HSCAN"; 11 or a negative number takes the fallback.
  if (source >= 0 && source < static_cast<int32_t>(std::size(kNames))) return os << kNames[source];
  return writeUnknownEnumValue(os, source);
}
