#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"

// One chunk of a terminal line's byte stream (record ID 0x0D). Layout after the header:
//   14  1  channel, counted from 0
//   15  1  capture protocol (ttyproto_t)
//   16  2  byte count L
//   18  L  captured bytes
// The string base holds the captured bytes, NUL bytes included.
class TTYTraceMessage : public MessageBase, public std::string {
 public:
  enum ttyproto_t : int32_t { TTY_PROTO_NONE = 0, TTY_PROTO_QXDM = 1, TTY_PROTO_ANDROIDGW = 2, TTY_PROTO_QXDM_BIN = 3 };

  TTYTraceMessage(uint64_t timeStamp, uint8_t channel, int32_t protocol, const uint8_t* first, const uint8_t* last);
  TTYTraceMessage(const TTYTraceMessage& other) = default;

  // Parse factory of ID 0x0D. A record that ends before its announced byte count gives the
  // bytes present; one too short for the fixed fields is an invalid length.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  uint8_t getChannel() const { return channel_; }
  int32_t getProtocol() const { return protocol_; }
  const std::string& getData() const { return *this; }

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

 private:
  uint8_t channel_;
  int32_t protocol_;
};

// "none", "QXDM", "AndroidGW", "QXDM_BIN"; any other value "<INVALID>".
const char* ttyProtocolName(int32_t protocol);
std::ostream& printTtyProtocol(std::ostream& os, int32_t protocol);
