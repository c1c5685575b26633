#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/can/CANTraceMessageBase.h"

// A CCP command frame (command receive object) that a logger sent to or saw going to a
// measured ECU (record ID 0x17): one classic CAN frame and the ECU's CCP/XCP channel. The
// ECU's answers are CCP_DTO_Message records.
//
// Record layout (offsets from the length word, big-endian):
//   14  bits 7-4 CAN channel, bits 3-0 frame type (canframe_t, 0-3)
//   15  bits 7-4 error state, bits 3-0 data length n
//   16  ECU channel, counted from 0
//   17  identifier word: bit 31 extended (29-bit), else an 11-bit identifier  } data frames
//   21  n data bytes                                                          } only
//   then two reserved bytes, zero
// The length word is 17 for an error frame and 21 + n otherwise. The nibbles limit channel,
// error state and data length to 0-15; the writer refuses a frame whose fields do not fit.
//
// equals is the CAN frame's, which only matches CAN records: two command records never
// compare equal. shiftChannel is the base's: the ECU is found by its CCP/XCP channel, which
// channel renumbering leaves alone.
class CCP_CRO_Message : public CANTraceMessageBase {
 public:
  // The CCP 2.1 command codes (first data byte of a command frame).
  enum cmdCode_t : uint8_t {
    CCP_CONNECT = 0x01,
    CCP_SET_MTA = 0x02,
    CCP_DNLOAD = 0x03,
    CCP_UPLOAD = 0x04,
    CCP_TEST = 0x05,
    CCP_START_STOP = 0x06,
    CCP_DISCONNECT = 0x07,
    CCP_START_STOP_ALL = 0x08,
    CCP_GET_ACTIVE_CAL_PAGE = 0x09,
    CCP_SET_S_STATUS = 0x0C,
    CCP_GET_S_STATUS = 0x0D,
    CCP_BUILD_CHKSUM = 0x0E,
    CCP_SHORT_UP = 0x0F,
    CCP_CLEAR_MEMORY = 0x10,
    CCP_SELECT_CAL_PAGE = 0x11,
    CCP_GET_SEED = 0x12,
    CCP_UNLOCK = 0x13,
    CCP_GET_DAQ_SIZE = 0x14,
    CCP_SET_DAQ_PTR = 0x15,
    CCP_WRITE_DAQ = 0x16,
    CCP_EXCHANGE_ID = 0x17,
    CCP_PROGRAM = 0x18,
    CCP_MOVE = 0x19,
    CCP_GET_CCP_VERSION = 0x1B,
    CCP_DIAG_SERVICE = 0x20,
    CCP_ACTION_SERVICE = 0x21,
    CCP_PROGRAM_6 = 0x22,
    CCP_DNLOAD_6 = 0x23,
  };

  explicit CCP_CRO_Message(uint64_t timeStamp = 0);
  // The error state is the record's 4-bit field; the identifier is masked to its format.
  CCP_CRO_Message(uint64_t timeStamp, uint8_t channel, int32_t frameType, uint8_t errorState, int32_t frameFormat,
                  uint8_t dataLength, uint32_t id, const uint8_t* data, uint8_t ecuChannel);
  CCP_CRO_Message(const CCP_CRO_Message&) = default;
  CCP_CRO_Message& operator=(const CCP_CRO_Message&) = default;
  ~CCP_CRO_Message() override = default;

  // Parse factory of ID 0x17. Raises InvalidMessageException: code 2 for a frame type above 3
  // ("canframe_t"), code 3 for a record too short for its fields.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  std::unique_ptr<MessageBase> clone() const override;
  // Writes the whole record, the two reserved zero bytes included. 0 and nothing written when
  // the capacity is too small or channel, error state, frame type or data length do not fit
  // their nibbles.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 17 for an error frame, 21 + data length otherwise.
  uint32_t getLength() const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  // "CCP_XCP #" and the ECU channel as stored (counted from 0).
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

  uint8_t getEcuChannel() const { return ecuChannel_; }
  void setEcuChannel(uint8_t ecuChannel) { ecuChannel_ = ecuChannel; }

 private:
  uint8_t ecuChannel_ = 0;
};

// The command's name ("CONNECT", ...), or "INVALID_COMMAND_CODE".
std::ostream& operator<<(std::ostream& os, CCP_CRO_Message::cmdCode_t code);
std::ostream& operator<<(std::ostream& os, const CCP_CRO_Message& message);
