/*
 * Converts ECL line events between record bytes, message fields and text. Kinds 0 to 5 use a short
 * layout with one value, kinds 6 to 10 a longer one with a second value, and reading, length and
 * writing must agree on that split. A decoded message keeps its raw payload beside the fields, and
 * writing tries that payload first.
 */
#include "messages/buslevel/ECLMessage.h"

#include <iomanip>
#include <sstream>

#include "common/StreamWriters.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kECLLengthError = "ECLMessage too short";

constexpr uint16_t kStpParameterMask = 0x1F;
constexpr uint16_t kStrMask = 0x7F;

}  // namespace

ECLMessage::ECLMessage(int32_t eclMsgType, uint16_t eclValue, uint32_t eclExtValue, uint64_t timeStamp)
    : MessageBase(MSGID_ECL, timeStamp), eclMsgType_(eclMsgType), eclValue_(eclValue), eclExtValue_(eclExtValue) {
  // Decoding passes through here too, so the fields hold only the defined bits while recorded_
  // keeps the payload as read: an STP value of 0x0125 becomes 0x05 for print and equals.
  if (eclMsgType_ == ECL_STP) eclValue_ &= kStpParameterMask;
  if (eclMsgType_ == ECL_STR) eclValue_ &= kStrMask;
}

std::unique_ptr<MessageBase> ECLMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kECLLengthError);
  const int32_t kind = in.readUInt8();
  // The kind comes from an unsigned byte, so only the upper bound needs a test. A decoded message
  // therefore has a kind from 0 to 10.
  if (kind > ECL_UNDEF_PULSE) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "eclMsg_t", kind);
  }
  uint16_t value = 0;
  uint32_t extValue = 0;
  if (kind >= ECL_EWU) {
    // Asks for the reserved byte, the value and the further value together, 1 + 2 + 4 bytes,
    // before the first of them is consumed.
    in.require(7);
    in.skip(1);
    value = in.readUInt16BE();
    extValue = in.readUInt32BE();
  } else {
    value = in.readUInt16BE();
  }
  auto message = std::make_unique<ECLMessage>(kind, value, extValue, in.recordTimeStamp());
  message->setFlagWord(in.recordFlagWord());
  message->recorded_.keep(in);
  return message;
}

std::unique_ptr<MessageBase> ECLMessage::clone() const { return std::make_unique<ECLMessage>(*this); }

uint32_t ECLMessage::getLength() const { return recorded_.length(hasExtendedLayout() ? 12 + 8 : 12 + 3); }

uint32_t ECLMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    // The fields are written only when recorded_ has put out no payload; doing both would double
    // it.
    if (recorded_.write(out)) return;
    out.writeUInt8(static_cast<uint8_t>(eclMsgType_));
    if (hasExtendedLayout()) {
      out.writeUInt8(0);
      out.writeUInt16BE(eclValue_);
      out.writeUInt32BE(eclExtValue_);
    } else {
      out.writeUInt16BE(eclValue_);
    }
  });
}

bool ECLMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const ECLMessage*>(&other);
  return o != nullptr && o->eclMsgType_ == eclMsgType_ && o->eclValue_ == eclValue_ &&
         o->eclExtValue_ == eclExtValue_;
}

std::ostream& ECLMessage::print(std::ostream& os) const {
  // The guard also puts the fill back: the hexadecimal fields below pad with '0'.
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::fixed | std::ios_base::dec);
  printMessageHeader(os, *this);
  os << "  ECL MESSAGE | [";
  printEclMsgType(os, eclMsgType_) << "] ";
  // Kinds 6, 7 and 10 show just the further value, not eclValue_. A kind outside 0 to 10 ends
  // after the bracketed name.
  if (eclMsgType_ >= ECL_WAKEUP && eclMsgType_ <= ECL_RESULT) {
    os << eclValue_;
  } else if (hasExtendedLayout()) {
    if (eclMsgType_ == ECL_STP) {
      os << "Parameter: 0x" << std::hex << std::setfill('0') << std::setw(2) << eclValue_ << std::dec << " - ";
    } else if (eclMsgType_ == ECL_STR) {
      // A value of 0x2B prints as "Node: 0x0a; E: 1; O: 1 - ". The switch back to decimal matters
      // because std::hex would otherwise last into the further value.
      os << "Node: 0x" << std::hex << std::setfill('0') << std::setw(2) << ((eclValue_ >> 2) & 0x1F) << std::dec
         << "; E: " << ((eclValue_ >> 1) & 1) << "; O: " << (eclValue_ & 1) << " - ";
    }
    os << eclExtValue_;
  }
  return os;
}

std::string ECLMessage::toString() const { return printedLine(); }

std::string ECLMessage::getChannelName() const { return "ECL"; }

// Kind and values stay out of the key, so events with the same module index share one channel.
int64_t ECLMessage::getChannelKey() const { return makeChannelKey(BUSID_ECL, 0, getModuleIndex()); }

std::ostream& operator<<(std::ostream& os, const ECLMessage& message) { return message.print(os); }

std::ostream& printEclMsgType(std::ostream& os, int32_t kind) {
  static const char* const kNames[] = {"ECL_WAKEUP", "ECL_START", "ECL_ERROR", "ECL_STOP",
                                       "ECL_TRIGGER", "ECL_RESULT", "ECL_EWU",  "ECL_STWU",
                                       "ECL_STP",     "ECL_STR",    "ECL_UNDEF_PULSE"};
  if (kind >= ECL_WAKEUP && kind <= ECL_UNDEF_PULSE) return os << kNames[kind];
  return writeUnknownEnumValue(os, kind);
}
