#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageIds.h"

// A CAN or CAN FD frame, or an error frame, as recorded by a logger (message ID 0x0B).
//
// Record layout (offsets from the length word, big-endian):
//   14  channel            15  frame type (canframe_t, 0-3)
//   16  state (bits 4-5 zero)
//   17  data length n      18  identifier word: bit 31 extended, bit 30 CAN FD, bit 29 zero,
//   22  n data bytes           bits 28-0 the identifier
// An error frame ends after the state with three zero bytes (length word 18); a data frame's
// length word is 20 + n.
class CANExtTraceMessage final : public CANTraceMessageBase {
 public:
  explicit CANExtTraceMessage(uint64_t timeStamp = 0);
  CANExtTraceMessage(uint64_t timeStamp, uint8_t channel, int32_t frameType, uint8_t state, int32_t frameFormat,
                     uint8_t dataLength, uint32_t id, const uint8_t* data);
  CANExtTraceMessage(const CANExtTraceMessage&) = default;
  CANExtTraceMessage& operator=(const CANExtTraceMessage&) = default;
  ~CANExtTraceMessage() override = default;

  // Parse factory of message ID 0x0B. Raises InvalidMessageException: code 2 for a frame type
  // above 3 ("canframe_t"), reserved state bits ("canstaterr_t") or identifier bit 29 ("CAN-ID
  // bit 29 set"); code 3 for a record too short for its fields.
  static std::unique_ptr<MessageBase> parse(const uint8_t* record, size_t size);

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 18 for an error frame, 20 + data length otherwise.
  uint32_t getLength() const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  // Adds the offset to the channel, modulo 256.
  void shiftChannel(int32_t offset) override;

 private:
  // Every field checked against the bytes there are, each failure with the error its field
  // gives: the reading of records too short for all the fixed fields.
  static std::unique_ptr<MessageBase> parseChecked(const uint8_t* record, size_t size);

  CANExtTraceMessage(uint64_t timeStamp, uint16_t flagWord, const DecodedFrame& frame)
      : CANTraceMessageBase(MSGID_CAN_EXT, timeStamp, flagWord, frame) {
    keyFromHeader(BUSID_CAN);
  }
};
