#include "messages/inputs/KeyboardMessage.h"

#include <sstream>
#include <typeinfo>

#include "common/StreamWriters.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"

namespace {
constexpr int32_t kKeyCodeCount = 20;
constexpr int32_t kKeyStateCount = 4;
}  // namespace

KeyboardMessage::KeyboardMessage(keyCode_t keyCode, keyState_t keyState, uint64_t timeStamp)
    : MessageBase(MSGID_KEYBOARD, timeStamp), keyCode_(keyCode), keyState_(keyState) {}

std::unique_ptr<MessageBase> KeyboardMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, "KeyboardMessage too short");
  in.require(2);
  const int32_t code = in.readUInt8();
  const int32_t state = in.readUInt8();
  if (code >= kKeyCodeCount) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "keyCode_t", code);
  }
  if (state >= kKeyStateCount) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "keyState_t", state);
  }
  auto message = std::make_unique<KeyboardMessage>(static_cast<keyCode_t>(code), static_cast<keyState_t>(state),
                                                   in.recordTimeStamp());
  message->setFlagWord(in.recordFlagWord());
  return message;
}

std::unique_ptr<MessageBase> KeyboardMessage::clone() const { return std::make_unique<KeyboardMessage>(*this); }

uint32_t KeyboardMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  if (keyCode_ < 0 || keyCode_ > 0xFF || keyState_ < 0 || keyState_ > 0xFF) return 0;
  return writeRecord(cursor, capacity, withSync, [this](ByteWriter& out) {
    out.writeUInt8(static_cast<uint8_t>(keyCode_));
    out.writeUInt8(static_cast<uint8_t>(keyState_));
  });
}

uint32_t KeyboardMessage::getLength() const { return kRecordHeaderLength + 2; }

bool KeyboardMessage::equals(const MessageBase& other) const {
  if (typeid(other) != typeid(KeyboardMessage)) return false;
  const auto& o = static_cast<const KeyboardMessage&>(other);
  return keyCode_ == o.keyCode_ && keyState_ == o.keyState_;
}

std::ostream& KeyboardMessage::print(std::ostream& os) const { return os << *this; }

std::string KeyboardMessage::toString() const { return printedLine(); }

std::ostream& operator<<(std::ostream& os, KeyboardMessage::keyCode_t keyCode) {
  static const char* const kNames[kKeyCodeCount] = {nullptr, "F1",     "F2",     "F3",     "F4",      "F5",    "F6",
                                                    "F7",    "F8",     "F9",     "F10",    "UP",      "DOWN",  "ACCEPT",
                                                    "CANCEL", "STATUS", "TRIGGER", "RECORD", "PLAY", "STOP"};
  if (keyCode > 0 && keyCode < kKeyCodeCount) return os << kNames[keyCode];
  return writeUnknownEnumValue(os, keyCode);
}

std::ostream& operator<<(std::ostream& os, KeyboardMessage::keyState_t keyState) {
  static const char* const kNames[kKeyStateCount] = {"released", "pressed", "long pressed", "toggled"};
  if (keyState >= 0 && keyState < kKeyStateCount) return os << kNames[keyState];
  return writeUnknownEnumValue(os, keyState);
}

std::ostream& operator<<(std::ostream& os, const KeyboardMessage& message) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex);
  os.fill('0');
  printMessageHeader(os, message);
  return os << "  KEYBOARD    | code = " << message.getKeyCode() << ", state = " << message.getKeyState();
}
