/*
 * Holds one XCP packet with its transport header, tail and CAN or Ethernet settings, and converts
 * it to and from a record and a text line. Reading and writing follow one order: description
 * bytes, header, packet, tail, settings. The parts take a pointer and the bytes left and answer
 * the bytes used, with 0 for failure; parsing turns that 0 into an exception, writing into a
 * result of 0. Message, header and tail each hold the transport type, so it must be set before
 * header fields, tail bytes or settings, whose setters refuse a type that does not fit.
 */
#include "messages/ccpxcp/XCP_Message.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <string_view>

#include "common/ClientLogHandler.h"
#include "common/StreamWriters.h"
#include "messages/core/ByteReader.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"

namespace {

constexpr const char* kXCPLengthError = "XCP_Message invalid length";
constexpr size_t kEthernetHeaderBytes = 4;
// A packet without time stamp and data: identification 5, time-stamp field 2, data count 2.
constexpr size_t kEmptyPacketBytes = 9;
constexpr size_t kHexDumpBytesPerLine = 16;

constexpr uint32_t kTransportEthernet = 1;
constexpr uint32_t kXCPTransportCan = 2;
constexpr uint32_t kTransportFlexRay = 3;
constexpr uint32_t kXCPTransportCanFd = 4;

constexpr uint8_t kPidLevel1Indicator = 0xC0;

void logError(std::string_view method, std::string_view text) {
  ClientLogHandler::log(LogLevel::Error, method, text);
}

// The exception text is the same for every failure handled here; the specific reason goes to the
// log only. Because this never returns, code after a failed check can rely on the checked bytes
// being there.
[[noreturn]] void failRead(std::string_view text) {
  logError("XCP_Message::parse", text);
  throw InvalidMessageException(InvalidMessageException::kInvalidLength, kXCPLengthError);
}

bool isCanTransport(uint32_t transportType) {
  return transportType == kXCPTransportCan || transportType == kXCPTransportCanFd;
}

// The bytes as writeHexDump writes them: 16 a line, each line led by the label.
void dumpBytes(std::ostream& os, const std::vector<uint8_t>& bytes, const char* label) {
  writeHexDump(os, bytes, label, kHexDumpBytesPerLine, 0, false);
}

// Decimal output and the space as fill are put back at the end, because the caller prints plain
// numbers such as the DAQ number right afterwards.
void writeHexByte(std::ostream& os, uint8_t value) {
  os << std::hex << std::setfill('0') << std::setw(2) << static_cast<unsigned>(value) << std::dec
     << std::setfill(' ');
}

}  // namespace

// ---- Header

void XCP_Message::Header::setTransportType(uint32_t transportType) {
  transportType_ = transportType;
  if (transportType == kTransportEthernet) {
    enabled_ = true;
    // Bytes of the right size are kept, so setting Ethernet again does not wipe the length and
    // counter. Otherwise the header starts as four zero bytes.
    if (bytes_.size() != kEthernetHeaderBytes) bytes_.assign(kEthernetHeaderBytes, 0);
  } else if (transportType == kTransportFlexRay) {
    // FlexRay leaves the header enabled but without bytes, so the length and counter accessors
    // refuse it.
    enabled_ = true;
    bytes_.clear();
    logError("XCP_Message::Header::setTransportType", "flex ray isn't supported at the moment");
  } else {
    enabled_ = false;
    bytes_.clear();
  }
}

// On false the output value is left untouched, so the caller must check the result before using
// it.
bool XCP_Message::Header::getLen(uint16_t& value) const {
  if (transportType_ != kTransportEthernet || bytes_.size() != kEthernetHeaderBytes) return false;
  // The transport length is stored low byte first, unlike the big-endian record fields around it:
  // the bytes 34 12 give 0x1234.
  value = static_cast<uint16_t>(bytes_[0] | bytes_[1] << 8);
  return true;
}

bool XCP_Message::Header::getCtr(uint16_t& value) const {
  if (transportType_ != kTransportEthernet || bytes_.size() != kEthernetHeaderBytes) return false;
  // The counter follows the length in bytes 2 and 3, in the same low-byte-first order.
  value = static_cast<uint16_t>(bytes_[2] | bytes_[3] << 8);
  return true;
}

bool XCP_Message::Header::setLen(uint16_t value) {
  if (transportType_ != kTransportEthernet || bytes_.size() != kEthernetHeaderBytes) return false;
  // The cast keeps the low byte, so 0x1234 is stored as 34 12 and getLen reads back the same
  // value.
  bytes_[0] = static_cast<uint8_t>(value);
  bytes_[1] = static_cast<uint8_t>(value >> 8);
  return true;
}

bool XCP_Message::Header::setCtr(uint16_t value) {
  if (transportType_ != kTransportEthernet || bytes_.size() != kEthernetHeaderBytes) return false;
  bytes_[2] = static_cast<uint8_t>(value);
  bytes_[3] = static_cast<uint8_t>(value >> 8);
  return true;
}

size_t XCP_Message::Header::readFromByteArray(uint32_t transportType, const uint8_t* cursor, size_t remaining) {
  // This must come first: for Ethernet it gives the byte list its four-byte size, which the size
  // check below compares against.
  setTransportType(transportType);
  ByteReader in(cursor, remaining, kXCPLengthError);
  if (!in.has(1)) return 0;
  const size_t size = in.readUInt8();
  if (!in.has(size)) return 0;
  if (transportType == kTransportEthernet) {
    // After the type has been set, the list holds four bytes, so any other recorded size is
    // refused.
    if (size != bytes_.size()) {
      logError("XCP_Message::Header::readFromByteArray", "ethernet; invalid headerSize");
      return 0;
    }
    bytes_ = in.readByteVector(size);
  } else if (isCanTransport(transportType)) {
    // CAN carries no transport header: the size byte is consumed, its value unused.
  } else if (transportType == kTransportFlexRay) {
    logError("XCP_Message::Header::readFromByteArray", "flex ray isn't supported at the moment");
    return 0;
  } else {
    logError("XCP_Message::Header::readFromByteArray", "invalid transport type");
    return 0;
  }
  // Asked only after the bytes are stored, so the count reflects what was read; the caller moves
  // its position by it.
  return getByteCount();
}

size_t XCP_Message::Header::writeToByteArray(uint8_t* cursor, size_t remaining) const {
  // The size goes into a single byte, so a longer list could not be recorded. Both limits are
  // checked before the first byte is written.
  if (remaining < getByteCount() || bytes_.size() > kMaxShortField) {
    logError("XCP_Message::Header::writeToByteArray", "can't write Header");
    return 0;
  }
  ByteWriter out(cursor, remaining);
  out.writeUInt8(static_cast<uint8_t>(bytes_.size()));
  if (enabled_) out.writeBytes(bytes_);
  return out.written();
}

// ---- Packet fields

size_t XCP_Message::Packet::IdentificationField::readFromByteArray(const uint8_t* cursor, size_t remaining) {
  ByteReader in(cursor, remaining, kXCPLengthError);
  // One check covers the reads below: three single bytes and a 16-bit DAQ number, high byte first,
  // so 01 02 gives 258. Nothing is changed when the bytes are missing.
  if (!in.has(getByteCount())) {
    logError("XCP_Message::Packet::IdentificationField::readFromByteArray", "Identification Field read error");
    return 0;
  }
  type_ = in.readUInt8();
  pid = in.readUInt8();
  secondByte = in.readUInt8();
  daq_ = in.readUInt16BE();
  return getByteCount();
}

size_t XCP_Message::Packet::IdentificationField::writeToByteArray(uint8_t* cursor, size_t remaining) const {
  if (remaining < getByteCount()) {
    logError("XCP_Message::Packet::IdentificationField::writeToByteArray", "can't write Identification Field");
    return 0;
  }
  ByteWriter out(cursor, remaining);
  out.writeUInt8(static_cast<uint8_t>(type_));
  out.writeUInt8(pid);
  out.writeUInt8(secondByte);
  out.writeUInt16BE(daq_);
  return out.written();
}

void XCP_Message::Packet::TimestampField::setType(uint32_t type) {
  type_ = type;
  // Only 1, 2 and 4 are used as a width in bytes; any other type is stored but gets no bytes.
  // Earlier time-stamp bytes are replaced by zeros even when the type stays the same.
  bytes_.assign(type == 1 || type == 2 || type == 4 ? type : 0, 0);
}

bool XCP_Message::Packet::TimestampField::setTimestamp(const uint8_t* bytes, size_t count) {
  // The count must equal the width chosen by setType, so two bytes are refused for a four-byte
  // time stamp. A null pointer is accepted only together with a count of 0.
  if (count != bytes_.size() || (count != 0 && bytes == nullptr)) {
    logError("XCP_Message::Packet::TimestampField::setTimestamp", "wrong size");
    return false;
  }
  std::copy(bytes, bytes + count, bytes_.begin());
  return true;
}

size_t XCP_Message::Packet::TimestampField::readFromByteArray(const uint8_t* cursor, size_t remaining) {
  ByteReader in(cursor, remaining, kXCPLengthError);
  if (in.has(2)) {
    const uint8_t type = in.readUInt8();
    const size_t count = in.readUInt8();
    // Type and bytes are replaced only once the whole field is known to be present, so a failed
    // read keeps the earlier contents.
    if (in.has(count)) {
      // Type and count are taken as recorded, without checking one against the other.
      type_ = type;
      bytes_ = in.readByteVector(count);
      return getByteCount();
    }
  }
  // Both failures end up here: fewer than two bytes for type and count, or fewer bytes than the
  // count announces.
  logError("XCP_Message::Packet::TimestampField::readFromByteArray", "Timestamp Field read error");
  return 0;
}

size_t XCP_Message::Packet::TimestampField::writeToByteArray(uint8_t* cursor, size_t remaining) const {
  if (remaining < getByteCount() || bytes_.size() > kMaxShortField) {
    logError("XCP_Message::Packet::TimestampField::writeToByteArray", "can't write Timestamp Field");
    return 0;
  }
  ByteWriter out(cursor, remaining);
  out.writeUInt8(static_cast<uint8_t>(type_));
  out.writeUInt8(static_cast<uint8_t>(bytes_.size()));
  out.writeBytes(bytes_);
  return out.written();
}

bool XCP_Message::Packet::DataField::setData(std::vector<uint8_t> bytes) {
  // A refused list leaves the earlier data in place. The limit matters because the writer records
  // the size in 16 bits.
  if (bytes.size() > kMaxDataBytes) return false;
  bytes_ = std::move(bytes);
  return true;
}

size_t XCP_Message::Packet::DataField::readFromByteArray(const uint8_t* cursor, size_t remaining) {
  ByteReader in(cursor, remaining, kXCPLengthError);
  if (in.has(2)) {
    // The count is two bytes, high byte first: 00 03 followed by three data bytes makes a field of
    // five bytes.
    const size_t count = in.readUInt16BE();
    if (in.has(count)) {
      bytes_ = in.readByteVector(count);
      return getByteCount();
    }
  }
  logError("XCP_Message::Packet::DataField::readFromByteArray", "Data Field read error");
  return 0;
}

size_t XCP_Message::Packet::DataField::writeToByteArray(uint8_t* cursor, size_t remaining) const {
  if (remaining < getByteCount() || bytes_.size() > kMaxDataBytes) {
    logError("XCP_Message::Packet::DataField::writeToByteArray", "can't write Data Field");
    return 0;
  }
  ByteWriter out(cursor, remaining);
  out.writeUInt16BE(static_cast<uint16_t>(bytes_.size()));
  out.writeBytes(bytes_);
  return out.written();
}

// ---- Packet

bool XCP_Message::Packet::moveTimestampData() {
  // The width comes from the time-stamp field, so its type must be set before this call. With a
  // width of 2, the data 10 20 30 becomes the time stamp 10 20 and the data 30. A second call
  // would move the next bytes as well.
  const size_t count = timestamp_.getData().size();
  // Without a time stamp there is nothing to move, which counts as success.
  if (count == 0) return true;
  std::vector<uint8_t>& data = data_.getData();
  if (data.size() < count) {
    logError("XCP_Message::Packet::moveTimestampData", "data field size is to small.");
    return false;
  }
  if (!timestamp_.setTimestamp(data.data(), count)) {
    logError("XCP_Message::Packet::moveTimestampData", "can't set timestamp.");
    return false;
  }
  // The bytes may be erased only after they have been copied, because setTimestamp reads them
  // straight from this vector.
  data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count));
  return true;
}

size_t XCP_Message::Packet::getByteCount() const {
  return identification_.getByteCount() + timestamp_.getByteCount() + data_.getByteCount();
}

size_t XCP_Message::Packet::readFromByteArray(const uint8_t* cursor, size_t remaining) {
  // This early return writes no log entry of its own, whereas the field readers below log their
  // failures.
  if (remaining < kEmptyPacketBytes) return 0;
  size_t used = identification_.readFromByteArray(cursor, remaining);
  if (used == 0) return 0;
  size_t total = used;
  // The time stamp varies in size, so each field's start is found by adding up the bytes used so
  // far. With a four-byte time stamp the data field starts at 5 + 6 = 11.
  used = timestamp_.readFromByteArray(cursor + total, remaining - total);
  if (used == 0) return 0;
  total += used;
  used = data_.readFromByteArray(cursor + total, remaining - total);
  // At this point the identification and time stamp have already been replaced, so after a failure
  // the packet holds a mix of new and old fields. The parse factory drops its message in that
  // case.
  if (used == 0) return 0;
  return total + used;
}

size_t XCP_Message::Packet::writeToByteArray(uint8_t* cursor, size_t remaining) const {
  // The size of the whole packet is checked first, so a lack of room is noticed before any field
  // is written.
  if (remaining < getByteCount()) {
    logError("XCP_Message::Packet::writeToByteArray", "can't write Data Field");
    return 0;
  }
  size_t used = identification_.writeToByteArray(cursor, remaining);
  if (used == 0) return 0;
  size_t total = used;
  used = timestamp_.writeToByteArray(cursor + total, remaining - total);
  if (used == 0) return 0;
  total += used;
  used = data_.writeToByteArray(cursor + total, remaining - total);
  if (used == 0) return 0;
  return total + used;
}

// ---- Tail

void XCP_Message::Tail::setTransportType(uint32_t transportType) {
  transportType_ = transportType;
  // The four known types start without a tail. For any other type the enabled flag and the bytes
  // stay as they were.
  if (transportType >= kTransportEthernet && transportType <= kXCPTransportCanFd) {
    enabled_ = false;
    bytes_.clear();
  }
}

bool XCP_Message::Tail::setEnabled(bool enabled) {
  if (transportType_ != kXCPTransportCan && transportType_ != kTransportFlexRay && transportType_ != kXCPTransportCanFd)
    return false;
  // Only the flag changes. Bytes of a disabled tail are kept, but the writer leaves them out.
  enabled_ = enabled;
  return true;
}

bool XCP_Message::Tail::setBytes(std::vector<uint8_t> bytes) {
  if (!isCanTransport(transportType_) || bytes.size() > kMaxShortField) return false;
  // The flag follows the content, so an empty list switches the tail off.
  enabled_ = !bytes.empty();
  bytes_ = std::move(bytes);
  return true;
}

size_t XCP_Message::Tail::readFromByteArray(uint32_t transportType, const uint8_t* cursor, size_t remaining) {
  // For the known types this clears an earlier tail, so a recorded size of 0 leaves it disabled
  // and empty.
  setTransportType(transportType);
  ByteReader in(cursor, remaining, kXCPLengthError);
  if (!in.has(1)) return 0;
  const size_t size = in.readUInt8();
  if (!in.has(size)) return 0;
  if (transportType == kTransportEthernet) return 1;  // no tail on Ethernet: only the size byte
  if (isCanTransport(transportType)) {
    if (size != 0) {
      enabled_ = true;
      bytes_ = in.readByteVector(size);
    }
    // The size byte itself is counted, so an empty tail answers 1 and is not mistaken for the
    // failure value 0.
    return 1 + size;
  }
  if (transportType == kTransportFlexRay) {
    logError("XCP_Message::Tail::readFromByteArray", "flex ray isn't supported at the moment");
  } else {
    logError("XCP_Message::Tail::readFromByteArray", "invalid transport type");
  }
  return 0;
}

size_t XCP_Message::Tail::writeToByteArray(uint8_t* cursor, size_t remaining) const {
  // A disabled tail is recorded as a single zero size byte, even when bytes are still stored.
  const size_t size = enabled_ ? bytes_.size() : 0;
  if (remaining < getByteCount() || size > kMaxShortField) {
    logError("XCP_Message::Tail::writeToByteArray", "can't write Header");
    return 0;
  }
  ByteWriter out(cursor, remaining);
  out.writeUInt8(static_cast<uint8_t>(size));
  if (enabled_) out.writeBytes(bytes_);
  return out.written();
}

// ---- XCP_Message

XCP_Message::XCP_Message() : XCP_Message(0, 0, 0, 255) {}

XCP_Message::XCP_Message(uint64_t timeStamp, int32_t transportType, uint32_t direction, uint8_t ecuIndex)
    : MessageBase(MSGID_XCP, timeStamp), ecuIndex_(ecuIndex), direction_(direction) {
  // Going through the setter gives header and tail the same type as the message, and an Ethernet
  // message its four zero header bytes.
  setTransportType(transportType);
}

std::unique_ptr<MessageBase> XCP_Message::parse(const uint8_t* record, size_t size) {
  // The length word may be read only when a full record header is present, so this check comes
  // before it.
  if (record == nullptr || size < kRecordHeaderBytes) failRead("XCP message v1 read error");
  // The record ends where its length word says; a length word beyond the given bytes is a
  // truncated record.
  const size_t extent = static_cast<size_t>(::readUInt16BE(record)) + 2;
  // The length word does not count its own two bytes, so a value of 40 gives an extent of 42.
  // Bytes beyond the extent are allowed and stay unread, because the reader below ends at the
  // extent.
  if (extent < kRecordHeaderBytes || extent > size) failRead("XCP message v1 read error");
  ByteReader in(record, extent, kXCPLengthError, kRecordHeaderBytes);

  auto message = std::make_unique<XCP_Message>();
  message->setFlagWord(in.recordFlagWord());
  message->setTimeStamp(in.recordTimeStamp());

  if (!in.has(3)) failRead("XCP message description read error");
  const uint8_t transportType = in.readUInt8();
  // The member is set directly here. Header and tail take the same type byte themselves when their
  // own readers run below.
  message->transportType_ = transportType;
  message->direction_ = in.readUInt8();
  message->ecuIndex_ = in.readUInt8();

  size_t used = message->header_.readFromByteArray(transportType, in.current(), in.remaining());
  // Types other than Ethernet and the two CAN kinds end here, because the header reader answers 0
  // for them.
  if (used == 0) failRead("XCP Header read error");
  // The part readers work on a plain pointer and cannot move this reader, so it must skip the
  // bytes they used before the next part is read.
  in.skip(used);
  used = message->packet_.readFromByteArray(in.current(), in.remaining());
  if (used == 0) failRead("XCP Packet read error");
  in.skip(used);
  used = message->tail_.readFromByteArray(transportType, in.current(), in.remaining());
  if (used == 0) failRead("XCP Tail read error");
  in.skip(used);

  if (isCanTransport(transportType)) {
    // Six bytes are four for the identifier and one each for the frame format and the channel.
    if (!in.has(6)) failRead("XCP message CAN settings read error");
    message->canId_ = in.readUInt32BE();
    message->canFrameFormat_ = in.readUInt8();
    message->canChannel_ = in.readUInt8();
  } else if (transportType == kTransportEthernet) {
    // The table gives the three texts one common loop. Its order is the order in the record, so it
    // must match the writer: destination, source, mask.
    struct Text {
      std::string* target;
      const char* sizeError;
      const char* textError;
    } texts[] = {
        {&message->destinationIp_, "XCP message ETH settings read error (dstIp size)",
         "XCP message ETH settings read error (dstIp)"},
        {&message->sourceIp_, "XCP message ETH settings read error (srcIp size)",
         "XCP message ETH settings read error (srcIp)"},
        {&message->mask_, "XCP message ETH settings read error (mask size)", "XCP message ETH settings read error (mask)"},
    };
    for (const Text& text : texts) {
      if (!in.has(1)) failRead(text.sizeError);
      // A length of 0 is valid and gives an empty text.
      const size_t length = in.readUInt8();
      if (!in.has(length)) failRead(text.textError);
      *text.target = in.readString(length);
    }
    // Two bytes hold the port and one the protocol. Any value other than 0 reads as TCP, and the
    // writer records TCP as 1.
    if (!in.has(3)) failRead("XCP message CAN settings read error (port or protocol)");
    message->port_ = in.readUInt16BE();
    message->tcp_ = in.readUInt8() != 0;
  }
  return message;
}

std::unique_ptr<MessageBase> XCP_Message::clone() const { return std::make_unique<XCP_Message>(*this); }

// Checks each variable part against the width of its count field, because the writer narrows these
// sizes to one or two bytes.
bool XCP_Message::fitsRecord() const {
  if (header_.getBytes().size() > kMaxShortField || tail_.getBytes().size() > kMaxShortField) return false;
  if (packet_.getTimestampField().getData().size() > kMaxShortField) return false;
  if (packet_.getDataField().getData().size() > kMaxDataBytes) return false;
  // The address texts are recorded for Ethernet only, so overlong ones do not stop a message of
  // another transport.
  if (isEthernet() &&
      (destinationIp_.size() > kMaxShortField || sourceIp_.size() > kMaxShortField || mask_.size() > kMaxShortField))
    return false;
  return true;
}

uint32_t XCP_Message::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  // The length leaves out its own two-byte word, which is added here, and two more bytes are
  // needed for the optional sync. A length of 32 needs 34 bytes, or 36 with sync.
  const size_t needed = static_cast<size_t>(getLength()) + 2 + (withSync ? 2 : 0);
  if (cursor == nullptr || capacity < needed || !fitsRecord()) {
    logError("XCP_Message::writeToByteArray", "can't write XCP_Message");
    return 0;
  }
  uint8_t* const start = cursor;
  uint8_t* p = cursor;
  if (MessageBase::writeToByteArray(p, capacity, withSync) == 0) return 0;
  // The space left is measured by how far the base moved p, so the optional sync needs no separate
  // case here.
  size_t remaining = capacity - static_cast<size_t>(p - start);
  // Each step writes at p and moves p and remaining on; a step that fails leaves the
  // caller's cursor where it was.
  auto advance = [&](size_t used) {
    p += used;
    remaining -= used;
    return used != 0;
  };

  ByteWriter description(p, remaining);
  description.writeUInt8(static_cast<uint8_t>(transportType_));
  description.writeUInt8(static_cast<uint8_t>(direction_));
  description.writeUInt8(ecuIndex_);
  if (!description.ok() || !advance(description.written())) return 0;
  if (!advance(header_.writeToByteArray(p, remaining))) return 0;
  if (!advance(packet_.writeToByteArray(p, remaining))) return 0;
  if (!advance(tail_.writeToByteArray(p, remaining))) return 0;

  ByteWriter settings(p, remaining);
  if (isCan()) {
    settings.writeUInt32BE(canId_);
    settings.writeUInt8(static_cast<uint8_t>(canFrameFormat_));
    settings.writeUInt8(canChannel_);
  } else if (isEthernet()) {
    for (const std::string* text : {&destinationIp_, &sourceIp_, &mask_}) {
      settings.writeUInt8(static_cast<uint8_t>(text->size()));
      settings.writeString(*text);
    }
    settings.writeUInt16BE(port_);
    settings.writeUInt8(tcp_ ? 1 : 0);
  }
  if (!settings.ok()) return 0;
  // The result is ignored on purpose: a transport without settings writes nothing here, and that
  // is no failure.
  advance(settings.written());
  // The caller's cursor moves only now, after every step has succeeded.
  cursor = p;
  // The result is the value of the length word, so it is smaller than the distance the cursor
  // moved: by two, or by four with sync.
  return getLength();
}

uint32_t XCP_Message::getLength() const {
  // The 12 is the record header without its length word, and the 3 covers transport type,
  // direction and ECU index.
  size_t length = 12 + 3 + header_.getByteCount() + packet_.getByteCount() + tail_.getByteCount();
  if (isCan()) length += 6;
  // The 6 is three size bytes, two for the port and one for the protocol. Texts of 8, 8 and 13
  // characters therefore add 35. This sum must follow any change to the writer.
  if (isEthernet()) length += destinationIp_.size() + sourceIp_.size() + mask_.size() + 6;
  return static_cast<uint32_t>(length);
}

bool XCP_Message::equals(const MessageBase& other) const {
  // The cast gives a null pointer for a message of another class, which then counts as different.
  const auto* xcp = dynamic_cast<const XCP_Message*>(&other);
  if (xcp == nullptr) return false;
  const auto& id = packet_.getIdentificationField();
  const auto& otherId = xcp->packet_.getIdentificationField();
  // Time stamp and flag word are not part of this comparison, so the same packet recorded twice
  // counts as equal. CAN and address fields are compared for every transport, even where they
  // would not be recorded.
  return transportType_ == xcp->transportType_ && direction_ == xcp->direction_ && ecuIndex_ == xcp->ecuIndex_ &&
         header_.getBytes() == xcp->header_.getBytes() && id.pid == otherId.pid &&
         id.secondByte == otherId.secondByte && id.getType() == otherId.getType() &&
         id.getDaq() == otherId.getDaq() && packet_.getTimestampField() == xcp->packet_.getTimestampField() &&
         packet_.getDataField() == xcp->packet_.getDataField() && tail_.getBytes() == xcp->tail_.getBytes() &&
         canId_ == xcp->canId_ && canChannel_ == xcp->canChannel_ && canFrameFormat_ == xcp->canFrameFormat_ &&
         destinationIp_ == xcp->destinationIp_ && sourceIp_ == xcp->sourceIp_ && mask_ == xcp->mask_ &&
         port_ == xcp->port_ && tcp_ == xcp->tcp_;
}

std::ostream& XCP_Message::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec);
  os.fill(' ');
  printMessageHeader(os, *this);
  os << "  XCP " << transportType_t{transportType_} << " " << direction_t{static_cast<int32_t>(direction_)} << " ";
  if (transportType_ == 1 || transportType_ == 2 || transportType_ == 4) {
    os << " ";
  } else if (transportType_ == 3) {
    os << "  ";
  }
  os << "| ECU[" << ecuIndex_ + 1 << "], ";

  const auto& id = packet_.getIdentificationField();
  // Finding the type can write a log entry, so it is asked once and the result reused.
  const packetType_t packetType = setPacketType();
  os << "[" << packetType << "(";
  // Only commands get a name here; for the other packet types the parentheses stay empty.
  if (packetType == packetType_t::CTO_CMD) {
    os << cmdCode_t{id.pid};
    // Behind this PID the second byte selects the actual command, so both are printed.
    if (id.pid == kPidLevel1Indicator) os << ", " << xcp::level1CmdCode_t{id.secondByte};
  }
  os << ")]; ";

  os << "HEADER[";
  if (header_.isEnabled()) {
    os << "on, ";
    dumpBytes(os, header_.getBytes(), ", Data=");
  } else {
    os << "off";
  }
  os << "]; ";

  const uint32_t idType = id.getType();
  os << "PACKET[ID Field[Type=" << xcp::identificationType_t{static_cast<int32_t>(idType)} << ", PID=0x";
  writeHexByte(os, id.pid);
  // The second byte is shown as a first PID for identification type 0 only, and the DAQ number for
  // types 0 to 3.
  if (idType == 0) {
    os << ", FIRST_PID=0x";
    writeHexByte(os, id.secondByte);
  }
  if (idType <= 3) os << ", DAQ=" << id.getDaq();
  const auto& timestamp = packet_.getTimestampField();
  os << "]; TS Field[Type=" << xcp::timestampSize_t{static_cast<int32_t>(timestamp.getType())};
  if (timestamp.getType() != 0) dumpBytes(os, timestamp.getData(), ", Timestamp=");
  os << "]; Data Field[";
  dumpBytes(os, packet_.getDataField().getData(), ", Data=");
  os << "]]; ";

  os << "TAIL[";
  if (tail_.isEnabled()) {
    os << "on, ";
    dumpBytes(os, tail_.getBytes(), ", Data=");
  } else {
    os << "off";
  }
  os << "]";

  if (isCan()) {
    os << "; CAN[Id=0x" << std::hex << canId_ << std::dec << ", Type=";
    printCanFrameFormat(os, static_cast<int32_t>(canFrameFormat_));
    os << ", Ch=" << canChannel_ + 1 << "]";
  } else if (isEthernet()) {
    os << "; ETH[Dst=" << destinationIp_ << ", Src=" << sourceIp_ << ", Mask=" << mask_ << ", Port=" << port_
       << (tcp_ ? ", TCP]" : ", UDP]");
  }
  return os;
}

std::string XCP_Message::getChannelName() const { return "CCP_XCP #" + std::to_string(ecuIndex_); }

int64_t XCP_Message::getChannelKey() const { return makeChannelKey(BUSID_CCP_XCP, ecuIndex_, getModuleIndex()); }

// The three copies of the type must change together, or header and tail would accept bytes for
// another transport. A stored tail is lost when a known type is set, while CAN and address
// settings stay in place.
void XCP_Message::setTransportType(int32_t transportType) {
  transportType_ = transportType;
  header_.setTransportType(static_cast<uint32_t>(transportType));
  tail_.setTransportType(static_cast<uint32_t>(transportType));
}

// Nothing is stored despite the name: the type is worked out from direction and PID at each call,
// so it follows later changes to either.
XCP_Message::packetType_t XCP_Message::setPacketType() const {
  const uint8_t pid = packet_.getIdentificationField().pid;
  if (direction_ == static_cast<uint32_t>(direction_t::TX)) {
    // Sent packets are commands from 0xC0 upwards; 0xBF and below count as stimulation and cause a
    // warning in the log.
    if (pid >= 0xC0) return packetType_t::CTO_CMD;
    ClientLogHandler::log(LogLevel::Warning, "XCP_Message::setPacketType",
                          "STIMULATION is not supported at the moment");
    return packetType_t::DTO_STIM;
  }
  if (direction_ == static_cast<uint32_t>(direction_t::RX)) {
    // Only the four highest PIDs are special in received packets; 0xFB and below are DAQ data.
    switch (pid) {
      case 0xFF: return packetType_t::CTO_RES;
      case 0xFE: return packetType_t::CTO_ERR;
      case 0xFD: return packetType_t::CTO_EV;
      case 0xFC: return packetType_t::CTO_SERV;
      default: return packetType_t::DTO_DAQ;
    }
  }
  // An unknown direction is logged and answered with its own type, not raised as an exception, so
  // such a message can still be printed.
  std::ostringstream text;
  text << "Unknown direction=" << direction_t{static_cast<int32_t>(direction_)};
  logError("XCP_Message::setPacketType", text.str());
  return packetType_t::UNKNOWN;
}

uint8_t XCP_Message::getCommand() const {
  // Commands start at 0xC0, so the answer 0 cannot be confused with a real one.
  return setPacketType() == packetType_t::CTO_CMD ? packet_.getIdentificationField().pid : 0;
}

namespace {

int32_t firstDataByteOf(const XCP_Message& message, XCP_Message::packetType_t wanted) {
  const auto& data = message.getPacket().getDataField().getData();
  // The answer -1 lies outside the byte range 0 to 255, so it stays distinct from any code. It
  // covers both a packet of another type and one without data.
  if (message.setPacketType() != wanted || data.empty()) return -1;
  return data[0];
}

}  // namespace

int32_t XCP_Message::getErrorCode() const { return firstDataByteOf(*this, packetType_t::CTO_ERR); }

int32_t XCP_Message::getEventCode() const { return firstDataByteOf(*this, packetType_t::CTO_EV); }

int32_t XCP_Message::getServiceRequestCode() const { return firstDataByteOf(*this, packetType_t::CTO_SERV); }

int32_t XCP_Message::getResponsePid() const {
  const packetType_t type = setPacketType();
  // The range test relies on the order of the enumerators: one added between these two would be
  // treated as a response as well.
  if (type >= packetType_t::CTO_RES && type <= packetType_t::DTO_DAQ) return packet_.getIdentificationField().pid;
  return -1;
}

bool XCP_Message::getCanSettings(uint32_t& id, uint32_t& frameFormat, uint8_t& canChannel) const {
  // For other transports the three outputs keep the values the caller gave them.
  if (!isCan()) return false;
  id = canId_;
  frameFormat = canFrameFormat_;
  canChannel = canChannel_;
  return true;
}

bool XCP_Message::setCanSettings(uint32_t id, uint32_t frameFormat, uint8_t canChannel) {
  if (!isCan()) return false;
  canId_ = id;
  canFrameFormat_ = frameFormat;
  canChannel_ = canChannel;
  return true;
}

bool XCP_Message::getEthSettings(std::string& destination, std::string& source, std::string& mask, uint16_t& port,
                                 bool& tcp) const {
  if (!isEthernet()) return false;
  destination = destinationIp_;
  source = sourceIp_;
  mask = mask_;
  port = port_;
  tcp = tcp_;
  return true;
}

bool XCP_Message::setEthSettings(const std::string& destination, const std::string& source, const std::string& mask,
                                 uint16_t port, bool tcp) {
  // All three lengths are checked before the first assignment, so a refused call leaves the
  // settings as they were.
  if (!isEthernet() || destination.size() > kMaxShortField || source.size() > kMaxShortField ||
      mask.size() > kMaxShortField)
    return false;
  destinationIp_ = destination;
  sourceIp_ = source;
  mask_ = mask;
  port_ = port;
  tcp_ = tcp;
  return true;
}

void XCP_Message::addChannelOffsets(uint16_t ecuOffset, uint16_t canOffset) {
  // The sum wraps at 256, so index 255, which the default constructor sets, becomes 0 with an
  // offset of 1.
  ecuIndex_ = static_cast<uint8_t>(ecuIndex_ + ecuOffset);
  // The CAN channel has its own offset and is left alone on other transports, where it is not
  // recorded.
  if (isCan()) canChannel_ = static_cast<uint8_t>(canChannel_ + canOffset);
}

bool XCP_Message::isCan() const { return isCanTransport(static_cast<uint32_t>(transportType_)); }

bool XCP_Message::isEthernet() const { return transportType_ == static_cast<int32_t>(kTransportEthernet); }
