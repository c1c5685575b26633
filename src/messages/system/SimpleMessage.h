#pragma once

// Records that the loggers write about themselves: header-only records (time jump, data logging
// stopped and started, start-up, trigger clear, customer) as SimpleMessage<ID>, and records
// whose payload is one text (configuration data, time zone) as StringMessageBase<ID>.

#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

// The type name that the text line shows for a self-describing record's ID.
constexpr const char* simpleMessageTypeName(uint16_t id) {
  switch (id) {
    case MSGID_CUSTOMER: return "CUSTOMER RESERVED";
    case MSGID_CONFIGURATIONDATA: return "SYS CONFIG";
    case MSGID_TIMEJUMP: return "TIME JUMP";
    case MSGID_DATALOGGINGSTOPPED: return "SYSTEM: DATALOGGING STOPPED";
    case MSGID_DATALOGGINGSTARTED: return "SYSTEM: DATALOGGING STARTED";
    case MSGID_STARTUP: return "SYSTEM STARTUP";
    case MSGID_TRIGGERCLEAR: return "TRIGGER CLEAR";
    case MSGID_TIMEZONE: return "TIME ZONE";
    default: return "";
  }
}

// A record that is its header alone. Equal to any message of the same ID: there is nothing else
// to compare. Its parse factory keeps the flag word 0, as these records never carry one.
template <uint16_t ID>
class SimpleMessage : public MessageBase {
 public:
  static_assert(simpleMessageTypeName(ID)[0] != '\0', "no type name for this ID");
  static constexpr uint16_t kMessageId = ID;

  explicit SimpleMessage(uint64_t timeStamp) : MessageBase(ID, timeStamp) {}
  SimpleMessage(const SimpleMessage&) = default;

  static std::unique_ptr<MessageBase> parse(const uint8_t* record, size_t size) {
    const ByteReader in = ByteReader::forRecord(record, size, "Invalid SimpleMessage length");
    return std::make_unique<SimpleMessage>(in.recordTimeStamp());
  }

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<SimpleMessage>(*this); }
  bool equals(const MessageBase& other) const override { return other.getMessageId() == getMessageId(); }
  // The line head, two blanks and the type name.
  std::ostream& print(std::ostream& os) const override {
    return printMessageHeader(os, *this) << "  " << simpleMessageTypeName(ID);
  }
  std::string toString() const override {
    std::ostringstream os;
    print(os);
    return os.str();
  }
  // Appended behind the base's operations: the record type's name.
  virtual const char* name() const { return simpleMessageTypeName(ID); }
};

// A record whose payload is one text, kept byte for byte (it may hold NUL bytes). The parse
// factory takes every byte from offset 14 to the record's end and copies the flag word.
template <uint16_t ID>
class StringMessageBase : public SimpleMessage<ID> {
 public:
  StringMessageBase(uint64_t timeStamp, std::string text) : SimpleMessage<ID>(timeStamp), text_(std::move(text)) {}
  StringMessageBase(uint64_t timeStamp, const uint8_t* first, const uint8_t* last)
      : SimpleMessage<ID>(timeStamp), text_(reinterpret_cast<const char*>(first), reinterpret_cast<const char*>(last)) {}
  StringMessageBase(const StringMessageBase&) = default;

  static std::unique_ptr<MessageBase> parse(const uint8_t* record, size_t size) {
    ByteReader in = ByteReader::forRecord(record, size, "Invalid StringMessage length");
    auto message = std::make_unique<StringMessageBase>(in.recordTimeStamp(), in.readRemainingString());
    message->setFlagWord(in.recordFlagWord());
    return message;
  }

  const std::string& getText() const { return text_; }

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<StringMessageBase>(*this); }

  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override {
    uint8_t* const start = cursor;
    if (MessageBase::writeToByteArray(cursor, capacity, withSync) == 0) return 0;
    ByteWriter out(cursor, capacity - static_cast<size_t>(cursor - start));
    if (!out.writeString(text_)) {
      cursor = start;
      return 0;
    }
    cursor = out.cursor();
    return getLength();
  }

  uint32_t getLength() const override { return static_cast<uint32_t>(12 + text_.size()); }

  bool equals(const MessageBase& other) const override {
    if (other.getMessageId() != this->getMessageId()) return false;
    const auto* o = dynamic_cast<const StringMessageBase*>(&other);
    return o != nullptr && o->text_ == text_;
  }

  // The header-only line, padded with blanks to 40 characters, then "| " and the text as it is.
  std::ostream& print(std::ostream& os) const override {
    std::ostringstream head;
    SimpleMessage<ID>::print(head);
    StreamFormatGuard guard(os);
    os.flags(std::ios_base::dec | std::ios_base::left);
    os.fill(' ');
    os << std::setw(40) << head.str() << "| ";
    return os.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  }

  // As print but without padding, and every byte outside 0x20-0x7E shown as ".": the form for
  // single-line views.
  std::string toString() const override {
    std::string line = MessageBase::toString() + "  " + simpleMessageTypeName(ID) + "  | " + text_;
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '.';
    return line;
  }

 private:
  std::string text_;
};
