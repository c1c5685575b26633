#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "messages/core/MessageBase.h"

// Protocol kind of a serial channel. 4 is accepted in records but has no name.
enum serialproto_t : int32_t {
  SERIAL_PROTO_NONE = 0,
  SERIAL_PROTO_TRACECLIENT = 1,
  SERIAL_PROTO_RUVIREVI = 2,
  SERIAL_PROTO_DLT = 3,
};

// Characters received on one serial channel (record ID 0x03). Layout after the header:
//   14  1  channel, counted from 0
//   15  1  protocol kind (serialproto_t)
//   16  1  line errors: bit 0 overrun, 1 parity, 2 framing, 3 break; bits 4-7 carried as is
//   17  2  n: byte count that follows (data, plus the ECU id with DLT)
//   19  4  ECU id, only with DLT
//   19/23  the received bytes
// The string base holds the received bytes, NUL bytes included.
class SerialDataTraceMessage : public MessageBase, public std::string {
 public:
  // The ECU id is taken up to its first NUL, then cut or padded with blanks to 4 characters.
  SerialDataTraceMessage(uint64_t timeStamp, uint8_t channel, int32_t protocol, uint8_t errorFlags,
                         std::string_view ecuId, const uint8_t* first, const uint8_t* last);
  // ECU id "NEW ".
  SerialDataTraceMessage(uint64_t timeStamp, uint8_t channel, int32_t protocol, uint8_t errorFlags,
                         const uint8_t* first, const uint8_t* last);
  // count copies of one byte value.
  SerialDataTraceMessage(uint64_t timeStamp, uint8_t channel, int32_t protocol, uint8_t errorFlags,
                         std::string_view ecuId, size_t count, uint8_t value);
  SerialDataTraceMessage(const SerialDataTraceMessage& other) = default;

  // Parse factory of ID 0x03. A record that ends before its announced count gives the bytes
  // present (a DLT record too short for its ECU id keeps the id bytes present, padded with
  // blanks); one too short for the fixed fields is an invalid length (code 3); a protocol kind
  // of 5 or more is refused with code 2.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);
  // create's decoding into a message of this class decoded before (MessageRecycler), which
  // ends as create would have made it; raises what create raises. True: every record of the ID
  // is of this class.
  static bool decodeAgain(MessageBase& target, const uint8_t* record, size_t size);

  const std::string& getData() const { return *this; }
  int32_t getProtocol() const { return protocol_; }
  uint8_t getChannel() const { return channel_; }
  void setChannel(uint8_t channel) { channel_ = channel; }
  uint8_t getErrorFlags() const { return errorFlags_; }
  const std::string& getEcuId() const { return ecuId_; }

  std::unique_ptr<MessageBase> clone() const override;
  // Writes nothing and returns 0 when the capacity cannot hold the record, or when the byte
  // count does not fit its 16-bit field and the length word.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 17 + data size, + 4 with DLT.
  uint32_t getLength() const override;
  // Time stamp, channel, protocol, error flags and data; not the ECU id nor the flag word.
  bool equals(const MessageBase& other) const override;
  // A stream in hexadecimal mode gets the data as a byte dump, any other the quoted text.
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  // "Serial #0" for the first channel.
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;
  // Channel numbers wrap at 256.
  void shiftChannel(int32_t offset) override;

 private:
  static std::string fixEcuId(std::string_view ecuId);

  int32_t protocol_;
  uint8_t channel_;
  uint8_t errorFlags_;
  std::string ecuId_;
};

std::ostream& operator<<(std::ostream& os, const SerialDataTraceMessage& message);

// "none", "TraceClient", "RUVirevi", "DLT"; any other value "<INVALID>".
std::ostream& printSerialDataProtocol(std::ostream& os, int32_t protocol);

// Reads one word; the four protocol names (exact case) give their value, any other word 0.
std::istream& operator>>(std::istream& is, serialproto_t& protocol);
