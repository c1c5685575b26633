/*
 * Converts a logger's text note between its record, a message object and a printed line. The
 * factory checks the two enum bytes and passes the rest of the record to the constructor, which
 * keeps the text in the string base. The writer emits the fields in the order the factory reads
 * them. The protocol decides whether the channel counts: only CCP and XCP notes have a numbered
 * channel name, a real channel key and a channel that can be shifted.
 */
#include "messages/ccpxcp/EcuLogMessage.h"

#include <algorithm>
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
constexpr const char* kEcuLogLengthError = "EcuLogMessage too short";
}  // namespace

// When no NUL is found, the search ends at last and the whole range is taken. The bytes 41 42 00
// 43 give the text "AB".
EcuLogMessage::EcuLogMessage(uint64_t timeStamp, int32_t logType, int32_t protocol, uint8_t channel,
                             const uint8_t* first, const uint8_t* last)
    : MessageBase(MSGID_ECU_LOG, timeStamp),
      std::string(first, std::find(first, last, uint8_t{0})),
      logType_(logType),
      protocol_(protocol),
      channel_(channel) {}

std::unique_ptr<MessageBase> EcuLogMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kEcuLogLengthError);
  in.require(3);
  const int32_t logType = in.readUInt8();
  // The value comes from an unsigned byte and cannot be negative, so the upper bound is the only
  // check needed.
  if (logType > ECULOG_RX)
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "ecuLogMsg_t", logType);
  const int32_t protocol = in.readUInt8();
  if (protocol > PROTOCOL_KWP) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "protocolType_t", protocol);
  }
  const uint8_t channel = in.readUInt8();
  // The text has no count of its own and takes what is left; zero bytes are valid and give an
  // empty text.
  const size_t textSize = in.remaining();
  const uint8_t* text = in.readBytes(textSize);
  auto message =
      std::make_unique<EcuLogMessage>(in.recordTimeStamp(), logType, protocol, channel, text, text + textSize);
  message->setFlagWord(in.recordFlagWord());
  return message;
}

std::unique_ptr<MessageBase> EcuLogMessage::clone() const { return std::make_unique<EcuLogMessage>(*this); }

uint32_t EcuLogMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt8(static_cast<uint8_t>(logType_));
    out.writeUInt8(static_cast<uint8_t>(protocol_));
    out.writeUInt8(channel_);
    out.writeString(*this);
  });
}

// The 15 is the 14-byte header without its 2-byte length word, plus the three field bytes. A text
// cut at a NUL makes the rewritten record shorter than the one read.
uint32_t EcuLogMessage::getLength() const { return static_cast<uint32_t>(15 + size()); }

// Even a message compared with itself or with its clone counts as different.
bool EcuLogMessage::equals(const MessageBase&) const { return false; }

std::ostream& EcuLogMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printMessageHeader(os, *this);
  os << "  ECULOG MSG  | [";
  printEcuLogType(os, logType_) << ",";
  printProtocolType(os, protocol_) << "," << std::dec << (channel_ + 1) << "] ";
  return writePrintable(os, *this);
}

std::string EcuLogMessage::toString() const { return printedLine(); }

std::string EcuLogMessage::getChannelName() const {
  return isCcpXcp() ? "CCP_XCP #" + std::to_string(channel_) : "LOGGER_INTERN";
}

int64_t EcuLogMessage::getChannelKey() const {
  // The key for other protocols is -1, so they share one key whatever their channel byte holds.
  return isCcpXcp() ? makeChannelKey(BUSID_CCP_XCP, channel_, getModuleIndex()) : -1;
}

void EcuLogMessage::shiftChannel(int32_t offset) {
  // Unsigned arithmetic makes negative offsets work, and the result wraps at 256: channel 3 with
  // offset -1 becomes 2.
  if (isCcpXcp()) channel_ = static_cast<uint8_t>(channel_ + static_cast<uint32_t>(offset));
}

std::ostream& printEcuLogType(std::ostream& os, int32_t logType) {
  static const char* const kNames[] = {"INFO", "ERROR", "WARNING", "TX", "RX"};
  // The bound must match the number of names, because it is what keeps the index inside the array.
  if (logType >= 0 && logType < 5) return os << kNames[logType];
  return writeUnknownEnumValue(os, logType);
}

std::ostream& printProtocolType(std::ostream& os, int32_t protocol) {
  static const char* const kNames[] = {"UNKNOWN", "CCP", "XCP", "UDS", "OBD", "KWP"};
  if (protocol >= 0 && protocol < 6) return os << kNames[protocol];
  return writeUnknownEnumValue(os, protocol);
}
