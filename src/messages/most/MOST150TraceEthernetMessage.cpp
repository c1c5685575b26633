/*
 * Decodes the body of a MOST150 Ethernet record into fields and turns them back into bytes, text
 * or a comparison. The constructor settles the layout once: a pre-terminated frame gets one data
 * byte and no CRC or CACK, and writing, length and printing follow that flag later. A message made
 * by the base factory also has its recorded payload, which takes precedence over the fields when
 * writing.
 */
#include "messages/most/MOST150TraceEthernetMessage.h"

#include <algorithm>
#include <iomanip>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kMOST150EthernetTooShort = "MOST150TraceEthernetMessage:ctor message too short";
constexpr size_t kMOST150EthernetFixedBytes = 13;
// 32-bit CRC and CACK.
constexpr size_t kMOST150EthernetTailBytes = 5;
constexpr uint16_t kLengthMask = 0x7FFF;
constexpr uint16_t kEthernetFlag = 0x8000;
constexpr uint16_t kMOST150EthernetPreTerminatedFrameLength = 13;
}  // namespace

MOST150TraceEthernetMessage::MOST150TraceEthernetMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body,
                                                         size_t bodyLength)
    : MOST150TraceMessageBase(timeStamp, MOSTMSG_ETHERNET, status) {
  ByteReader in(body, bodyLength, kMOST150EthernetTooShort);
  in.require(kMOST150EthernetFixedBytes);
  head_.read(in, kLengthMask);
  preAck_ = in.readUInt8();
  if (head_.frameLength == kMOST150EthernetPreTerminatedFrameLength) {
    setPreTerminated(true);
    data_ = in.readByteVector(1);
  } else {
    // With the five tail bytes guaranteed here, the subtraction below cannot wrap.
    in.require(kMOST150EthernetTailBytes);
    // A MOST length of 113 announces 100 data bytes; with 50 bytes remaining only 45 are taken, so
    // five are left for CRC and CACK.
    const size_t count = std::min(head_.dataCount(), in.remaining() - kMOST150EthernetTailBytes);
    data_ = in.readByteVector(count);
    crc_ = in.readUInt32BE();
    cack_ = in.readUInt8();
  }
  // The 13 bytes required above ensure that the last four body bytes exist, whatever the frame
  // length word says.
  if (bodyLength >= static_cast<size_t>(head_.frameLength) + 4) readTrailerWords(body, bodyLength);
}

std::unique_ptr<MessageBase> MOST150TraceEthernetMessage::clone() const {
  return std::make_unique<MOST150TraceEthernetMessage>(*this);
}

uint32_t MOST150TraceEthernetMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeMost150Record(cursor, capacity, withSync, [&](ByteWriter& out) {
    // A stored length of 0x0071 goes out as 0x8071; the mask in the constructor removes the flag
    // again.
    head_.write(out, kEthernetFlag);
    out.writeUInt8(preAck_);
    out.writeBytes(data_);
    if (!isPreTerminated()) {
      out.writeUInt32BE(crc_);
      out.writeUInt8(cack_);
    }
  });
}

uint32_t MOST150TraceEthernetMessage::getLength() const {
  // Must count the same bytes as the writer above: 100 data bytes give 4 + 13 + 100 + 5 = 122
  // payload bytes.
  return recordLength(kCommonPayloadBytes + kMOST150EthernetFixedBytes + data_.size() +
                               (isPreTerminated() ? 0 : kMOST150EthernetTailBytes));
}

bool MOST150TraceEthernetMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const MOST150TraceEthernetMessage*>(&other);
  // Frame length, info word, time stamp and ring status are not compared.
  return o != nullptr && o->head_.targetAddress == head_.targetAddress && o->preAck_ == preAck_ &&
         o->head_.msgLength == head_.msgLength &&
         o->data_ == data_ && o->crc_ == crc_ && o->cack_ == cack_;
}

std::ostream& MOST150TraceEthernetMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  printCommonPart(os);
  os << " target(" << std::setw(12) << head_.targetAddress << "), preAck(" << std::setw(2)
     << static_cast<unsigned>(preAck_);
  if (!isPreTerminated()) {
    os << "), crc(" << std::setw(4) << crc_ << "), cack(" << std::setw(2) << static_cast<unsigned>(cack_);
  }
  // Closes whichever field came last, preAck or cack.
  os << "), data(";
  printMost150DataBytes(os, data_.data(), data_.size());
  return os << ")";
}

std::string MOST150TraceEthernetMessage::toString() const { return lineOf(); }

std::string MOST150TraceEthernetMessage::getChannelName() const { return "MOST150 MEP"; }

int64_t MOST150TraceEthernetMessage::getChannelKey() const { return channelKeyOf(4); }

std::ostream& operator<<(std::ostream& os, const MOST150TraceEthernetMessage& message) { return message.print(os); }
