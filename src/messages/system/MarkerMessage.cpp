#include "messages/system/MarkerMessage.h"

#include <sstream>

#include "messages/core/StreamFormatGuard.h"

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"

namespace {
constexpr uint32_t kFullLength = 22;  // number and marker time after the header
constexpr const char* kMarkerLengthError = "Invalid MarkerMessage length";
}  // namespace

MarkerMessage::MarkerMessage(uint16_t number, uint64_t timeStamp) : MarkerMessage(number, 0, timeStamp) {}

MarkerMessage::MarkerMessage(uint16_t number, uint64_t markerTime, uint64_t timeStamp)
    : MessageBase(MSGID_MARKER, timeStamp), number_(number), markerTime_(markerTime) {}

std::unique_ptr<MessageBase> MarkerMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kMarkerLengthError);
  uint16_t number = 0;
  uint64_t markerTime = 0;
  // The bare header and the header with the number alone are the loggers' short forms.
  if (in.size() == 16) {
    number = in.readUInt16BE();
  } else if (in.size() >= 24) {
    number = in.readUInt16BE();
    markerTime = in.readUInt64BE();
  } else if (in.size() != 14) {
    ByteReader::fail(kMarkerLengthError);
  }
  auto message = std::make_unique<MarkerMessage>(number, markerTime, in.recordTimeStamp());
  message->setFlagWord(in.recordFlagWord());
  message->recorded_.keep(in);
  return message;
}

std::unique_ptr<MessageBase> MarkerMessage::clone() const { return std::make_unique<MarkerMessage>(*this); }

uint32_t MarkerMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    if (recorded_.write(out)) return;
    out.writeUInt16BE(number_);
    out.writeUInt64BE(markerTime_);
  });
}

uint32_t MarkerMessage::getLength() const { return recorded_.length(kFullLength); }

bool MarkerMessage::equals(const MessageBase& other) const {
  const auto* marker = dynamic_cast<const MarkerMessage*>(&other);
  return marker != nullptr && marker->number_ == number_;
}

std::ostream& MarkerMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printMessageHeader(os, *this);
  os << "  MARKER";
  if (number_ != 0) {
    os << "      | #" << number_ << "  ";
    printTimestamp(os, markerTime_, true, 6);
  }
  return os;
}

std::string MarkerMessage::toString() const { return printedLine(); }
