/*
 * Converts MOST150 ring status records between their fixed body layout and fields, and prints and
 * compares them. Reading needs fewer bytes than writing produces, because the two closing zero
 * bytes are optional on input. Body bytes are built from the fields only when the base class has
 * no recorded payload to write.
 */
#include "messages/most/MOST150TraceStatusMessage.h"

#include <iomanip>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kMOST150StatusTooShort = "MOST150TraceStatusMessage:ctor message too short";
constexpr size_t kReadBytes = 14;
constexpr size_t kWrittenBytes = 16;
constexpr uint16_t kLeadWord = 12;

}  // namespace

MOST150TraceStatusMessage::MOST150TraceStatusMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body,
                                                     size_t bodyLength)
    : MOST150TraceMessageBase(timeStamp, MOSTMSG_STATUS, status) {
  ByteReader in(body, bodyLength, kMOST150StatusTooShort);
  // One check covers all the reads below: 2 skipped, then 2 + 2 + 1 + 1 + 2 + 4, which makes 14.
  in.require(kReadBytes);
  in.skip(2);
  mpr_ = readLittle16(in);
  mdc_ = readLittle16(in);
  status1_ = in.readUInt8();
  status2_ = in.readUInt8();
  nodePos_ = readLittle16(in);
  // Unlike the three 16-bit fields before it, this one is big-endian.
  ts_ = in.readUInt32BE();
  // 18 is the 14 bytes read plus the four trailer bytes, so the trailer words cannot overlap ts.
  if (bodyLength >= 18) readTrailerWords(body, bodyLength);
}

std::unique_ptr<MessageBase> MOST150TraceStatusMessage::clone() const {
  return std::make_unique<MOST150TraceStatusMessage>(*this);
}

uint32_t MOST150TraceStatusMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeMost150Record(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt16BE(kLeadWord);
    writeLittle16(out, mpr_);
    writeLittle16(out, mdc_);
    out.writeUInt8(status1_);
    out.writeUInt8(status2_);
    writeLittle16(out, nodePos_);
    out.writeUInt32BE(ts_);
    // Brings the body to kWrittenBytes, the size that getLength counts; change both together.
    out.writeZeros(2);
  });
}

uint32_t MOST150TraceStatusMessage::getLength() const {
  // Gives 4 + 16 = 20 payload bytes when the record is built from fields.
  return recordLength(kCommonPayloadBytes + kWrittenBytes);
}

bool MOST150TraceStatusMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const MOST150TraceStatusMessage*>(&other);
  // The ring status of the common part, the time stamp and the trailer words are not compared.
  return o != nullptr && o->mpr_ == mpr_ && o->mdc_ == mdc_ && o->status1_ == status1_ && o->status2_ == status2_ &&
         o->nodePos_ == nodePos_ && o->ts_ == ts_;
}

std::ostream& MOST150TraceStatusMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  printCommonPart(os);
  // Widths are minimums: a ts above 0xffff prints with all its digits.
  return os << " MPR(" << std::setw(4) << mpr_ << "), MDC(" << std::setw(4) << mdc_ << "), status1(" << std::setw(2)
            << static_cast<unsigned>(status1_) << "), status2(" << std::setw(2) << static_cast<unsigned>(status2_)
            << "), nodePos(" << std::setw(4) << nodePos_ << "), ts(" << std::setw(4) << ts_ << ")";
}

std::string MOST150TraceStatusMessage::toString() const { return lineOf(); }

std::string MOST150TraceStatusMessage::getChannelName() const { return "MOST150 CTRL"; }

int64_t MOST150TraceStatusMessage::getChannelKey() const { return channelKeyOf(1); }

std::ostream& operator<<(std::ostream& os, const MOST150TraceStatusMessage& message) { return message.print(os); }
