#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/can/CANTraceMessageBase.h"

// A CCP data transmission object (command return, event or DAQ message) that a logger
// recorded from a measured ECU (message ID 0x18): one classic CAN frame and the ECU's index.
//
// Record layout (offsets from the length word, big-endian):
//   14  bits 7-4 CAN channel, bits 3-0 frame type (canframe_t, 0-3)
//   15  bits 7-4 state (error code), bits 3-0 data length n
//   16  ECU index
//   17  identifier word: bit 31 extended (29-bit), else an 11-bit identifier  } data frames
//   21  n data bytes                                                          } only
//   then two reserved zero bytes
// The length word is 17 for an error frame and 21 + n otherwise. The nibbles limit channel,
// error code and data length to 0-15; the writer refuses a frame whose fields do not fit.
//
// CCP view of the data: byte 0 is the PID (0xFF command return message, 0xFE event message,
// any other value an ODT number of a DAQ message); a command return or event message carries
// the return code in byte 1 and the command counter in byte 2.
class CCP_DTO_Message : public CANTraceMessageBase {
 public:
  static constexpr uint8_t kPacketKindReturnOrEvent = 0xFE;
  static constexpr uint8_t kPacketKindDaq = 0xFD;

  explicit CCP_DTO_Message(uint64_t timeStamp = 0);
  CCP_DTO_Message(uint64_t timeStamp, uint8_t channel, int32_t frameType, uint8_t errorCode, int32_t frameFormat,
                  uint8_t dataLength, uint32_t id, const uint8_t* data, uint8_t ecu);
  CCP_DTO_Message(const CCP_DTO_Message&) = default;
  CCP_DTO_Message& operator=(const CCP_DTO_Message&) = default;
  ~CCP_DTO_Message() override = default;

  // Parse factory of message ID 0x18. Raises InvalidMessageException: code 2 for a frame type
  // above 3 ("canframe_t"), code 3 for a record too short for its fields.
  static std::unique_ptr<MessageBase> parse(const uint8_t* record, size_t size);

  std::unique_ptr<MessageBase> clone() const override;
  // Result 0 and nothing written when the capacity is too small or channel, error code, frame
  // type or data length do not fit their nibbles.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 17 for an error frame, 21 + data length otherwise.
  uint32_t getLength() const override;
  std::ostream& print(std::ostream& os) const override;
  // "CCP_XCP #" and the ECU index as stored (counted from 0).
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

  // 0xFE for a command return or event message (PID 0xFF or 0xFE), 0xFD for a DAQ message.
  uint8_t getPacketKind() const;
  // Data byte 1 for a command return or event message, else 0.
  uint8_t getReturnCode() const;
  uint8_t getEcu() const { return ecu_; }
  void setEcu(uint8_t ecu) { ecu_ = ecu; }

 private:
  uint8_t ecu_ = 0;
};

// The name of a CCP command return code ("CMD_OK", "ERR-C1_CMD_BUSY", ...), or
// "INVALID_COMMAND_RETURN_CODE".
std::ostream& printCcpReturnCode(std::ostream& os, uint8_t code);
