/*
 * Converts the shutdown record to a message and back: create reads kind and flags,
 * writeToByteArray packs them again, print names them. A decoded message also holds its record's
 * payload in recorded_, which is asked first when the bytes are written; the two-byte layout built
 * from the fields serves messages without one.
 */
#include "messages/system/ShutDownMessage.h"

#include <sstream>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr uint8_t kUrgentBit = 0x01;
constexpr uint8_t kQlxLinkUpBit = 0x02;
constexpr uint8_t kThirdFlagBit = 0x04;
}  // namespace

ShutDownMessage::ShutDownMessage(int32_t kind, bool urgent, bool qlxLinkUp, bool thirdFlag, uint64_t timeStamp)
    : MessageBase(MSGID_SHUTDOWN, timeStamp), kind_(kind), urgent_(urgent), qlxLinkUp_(qlxLinkUp), thirdFlag_(thirdFlag) {}

ShutDownMessage::ShutDownMessage(const ShutDownMessage& other) = default;

ShutDownMessage::~ShutDownMessage() = default;

std::unique_ptr<MessageBase> ShutDownMessage::clone() const { return std::make_unique<ShutDownMessage>(*this); }

uint32_t ShutDownMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    // A kept payload goes out in place of the two bytes below; going on after it would append them
    // as well.
    if (recorded_.write(out)) return;
    out.writeUInt8(static_cast<uint8_t>(kind_ & 0xFF));
    // Urgent with the third flag gives 0x01 | 0x04 = 0x05.
    out.writeUInt8(static_cast<uint8_t>((urgent_ ? kUrgentBit : 0) | (qlxLinkUp_ ? kQlxLinkUpBit : 0) |
                                        (thirdFlag_ ? kThirdFlagBit : 0)));
  });
}

uint32_t ShutDownMessage::getLength() const { return recorded_.length(MessageBase::getLength() + 2); }

// recorded_ is not compared, so equal messages can still write different bytes.
bool ShutDownMessage::equals(const MessageBase& other) const {
  const auto* shutdown = dynamic_cast<const ShutDownMessage*>(&other);
  return shutdown != nullptr && shutdown->kind_ == kind_ && shutdown->urgent_ == urgent_ &&
         shutdown->qlxLinkUp_ == qlxLinkUp_ && shutdown->thirdFlag_ == thirdFlag_;
}

std::ostream& ShutDownMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printMessageHeader(os, *this);
  os << " SHUTDOWN | ";
  switch (kind_) {
    case SD_NOW: os << "SD_NOW"; break;
    case SD_REQUEST: os << "SD_REQUEST"; break;
    case SD_CANCEL: os << "SD_CANCEL"; break;
    default: break;
  }
  if (urgent_) os << " | urgent";
  if (qlxLinkUp_) os << " | QLX link up";
  return os;
}

std::string ShutDownMessage::toString() const { return printedLine(); }

std::unique_ptr<MessageBase> ShutDownMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, "Invalid ShutDownMessage length");
  // Records of older loggers stop early; what they lack reads as SD_NOW without flags.
  const int32_t kind = in.has(1) ? static_cast<int32_t>(in.readUInt8()) : static_cast<int32_t>(SD_NOW);
  // Asked again because reading the kind moved the reader: a 15-byte record passes the first check
  // and fails this one.
  const uint8_t flags = in.has(1) ? in.readUInt8() : 0;
  auto message = std::make_unique<ShutDownMessage>(kind, (flags & kUrgentBit) != 0, (flags & kQlxLinkUpBit) != 0,
                                                   (flags & kThirdFlagBit) != 0, in.recordTimeStamp());
  message->setFlagWord(in.recordFlagWord());
  // Flag bits 3-7 have no member; without the kept payload a flags byte of 0x81 would be written
  // back as 0x01.
  message->recorded_.keep(in);
  return message;
}
