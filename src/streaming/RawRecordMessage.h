#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <typeinfo>
#include <vector>

#include "messages/core/MessageBase.h"
#include "streaming/SourceChannelNames.h"

// A streamed record on its way to raw listeners without having been decoded: its bytes (kept
// with the sync word, as a decoded record's are) as the listeners receive them, with the
// channels moved, the time stamp and the mapped channel written in; beside them what the
// listeners are told about it besides the bytes: the time stamp, the channel key in the
// cluster's joint numbering and the fields of its source channel name. The message ID is the
// record's. The data thread fills spent ones again (set); a text listener that comes while such
// records are on their way gets the message decoded from them (decoded).
//
// One cache line: the delivery reads the fields of each record it names, and a message that
// straddles two lines costs a second miss per record.
class alignas(64) RawRecordMessage : public MessageBase {
 public:
  RawRecordMessage() : MessageBase(MSGID_INVALID, 0) {}

  // The header fields and what is known of the record; the bytes are filled by the caller
  // (mutableByteArray), the sync word first.
  void set(uint16_t messageId, uint16_t flagWord, uint64_t timeStamp, int64_t channelKey,
           const SourceNameFields& name) {
    setMessageId(messageId);
    setFlagWord(flagWord);
    setTimeStamp(timeStamp);
    channelKey_ = channelKey;
    name_ = name;
  }
  const SourceNameFields& getNameFields() const { return name_; }
  // Where the record begins in a message's kept bytes: 2 behind the sync word its port's
  // connection framed it with, 0 for bytes kept without one.
  static size_t recordStart(const std::vector<uint8_t>& raw) {
    return raw.size() >= 2 && raw[0] == 0x55 && raw[1] == 0xAA ? 2 : 0;
  }

  // The message the decoding path hands on for the same record: decoded from the bytes, with
  // the channel of the joint numbering (the bytes carry the mapped one) and the bytes kept.
  // Null when the bytes do not decode.
  std::unique_ptr<MessageBase> decoded() const;

  std::unique_ptr<MessageBase> clone() const override;
  // The kept record (without its sync word unless asked for).
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  // The decoded message's line.
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  int64_t getChannelKey() const override { return channelKey_; }
  // The channels were moved before the key was taken: nothing moves them again.
  void shiftChannel(int32_t /*offset*/) override {}

 private:
  int64_t channelKey_ = -1;
  SourceNameFields name_;
};
static_assert(sizeof(RawRecordMessage) == 64, "a raw record's message fills one cache line");

// Whether the message is one of these. The streaming library alone makes them, so the address
// of the class's one type_info tells, without the comparison of mangled names that the
// equality of two type_info objects makes when they differ (once per record on every path).
inline bool isRawRecord(const MessageBase& message) { return &typeid(message) == &typeid(RawRecordMessage); }
