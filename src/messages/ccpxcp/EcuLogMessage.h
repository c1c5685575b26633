#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"

// A note the logger wrote while talking to an ECU (record ID 0x1E). Layout after the header:
//   14  1  log type (ecuLogMsg_t)
//   15  1  protocol (protocolType_t)
//   16  1  CCP/XCP channel, counted from 0
//   17  n  text bytes to the end of the record, no terminator
// The string base holds the text, which never contains a NUL.
class EcuLogMessage : public MessageBase, public std::string {
 public:
  enum ecuLogMsg_t : int32_t { ECULOG_INFO = 0, ECULOG_ERROR = 1, ECULOG_WARNING = 2, ECULOG_TX = 3, ECULOG_RX = 4 };
  enum protocolType_t : int32_t {
    PROTOCOL_UNKNOWN = 0,
    PROTOCOL_CCP = 1,
    PROTOCOL_XCP = 2,
    PROTOCOL_UDS = 3,
    PROTOCOL_OBD = 4,
    PROTOCOL_KWP = 5
  };

  // The text is cut before the first NUL byte of [first, last).
  EcuLogMessage(uint64_t timeStamp, int32_t logType, int32_t protocol, uint8_t channel, const uint8_t* first,
                const uint8_t* last);
  EcuLogMessage(const EcuLogMessage& other) = default;

  // Parse factory of ID 0x1E.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  int32_t getLogType() const { return logType_; }
  int32_t getProtocol() const { return protocol_; }
  uint8_t getChannel() const { return channel_; }
  const std::string& getText() const { return *this; }

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;  // always false
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;
  void shiftChannel(int32_t offset) override;

 private:
  bool isCcpXcp() const { return protocol_ == PROTOCOL_CCP || protocol_ == PROTOCOL_XCP; }

  int32_t logType_;
  int32_t protocol_;
  uint8_t channel_;
};

// "INFO", "ERROR", "WARNING", "TX", "RX"; others as an unknown value.
std::ostream& printEcuLogType(std::ostream& os, int32_t logType);
// "UNKNOWN", "CCP", "XCP", "UDS", "OBD", "KWP"; others as an unknown value.
std::ostream& printProtocolType(std::ostream& os, int32_t protocol);
