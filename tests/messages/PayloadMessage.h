#pragma once

// A record with an opaque payload, standing in for real message classes where a test needs the
// base's or a container's share of the work only.

#include <cstdint>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/MessageBase.h"

namespace msgtest {

class PayloadMessage : public MessageBase {
 public:
  // lengthOverride, when not 0, is reported by getLength in place of the real length.
  PayloadMessage(uint16_t messageId, uint64_t timeStamp, std::vector<uint8_t> payload, uint32_t lengthOverride = 0)
      : MessageBase(messageId, timeStamp), payload_(std::move(payload)), lengthOverride_(lengthOverride) {}

  // Parse factory for whatever ID a test registers it under.
  static std::unique_ptr<MessageBase> parse(const uint8_t* record, size_t size) {
    ByteReader in = ByteReader::forRecord(record, size, "Invalid PayloadMessage length");
    auto m = std::make_unique<PayloadMessage>(in.recordMessageId(), in.recordTimeStamp(), in.readRemainingBytes());
    m->setFlagWord(in.recordFlagWord());
    return m;
  }

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<PayloadMessage>(*this); }
  uint32_t getLength() const override {
    return lengthOverride_ ? lengthOverride_ : static_cast<uint32_t>(12 + payload_.size());
  }
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override {
    return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) { out.writeBytes(payload_); });
  }
  bool equals(const MessageBase& other) const override {
    auto* o = dynamic_cast<const PayloadMessage*>(&other);
    return o && o->payload_ == payload_ && o->getTimeStamp() == getTimeStamp();
  }
  std::ostream& print(std::ostream& os) const override { return printMessageHeader(os, *this) << "  PAYLOAD"; }

 private:
  std::vector<uint8_t> payload_;
  uint32_t lengthOverride_;
};

}  // namespace msgtest
