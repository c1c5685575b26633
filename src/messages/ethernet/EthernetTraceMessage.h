#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"

// How a logger captured the bytes of an Ethernet record (one byte on the wire). The test-tool
// configuration records use the same codes.
enum ethernetproto_t : int32_t {
  ETHPROTO_RUVIREVI = 0,
  ETHPROTO_RAW = 1,
  ETHPROTO_UTF8 = 2,
  ETHPROTO_DLT = 3,
  ETHPROTO_UDPSERVER = 4,
  ETHPROTO_SPYMODE = 5,
  ETHPROTO_ESOTRACE = 6,
  ETHPROTO_UNNAMED = 7,
  ETHPROTO_MII = 8,
  ETHPROTO_TCPSERVER = 9,
};

// The capture kind's name ("RAW", "DLT", ...; 7 has the empty name); a value above 9 (or
// below 0) in the "<unknown: 0x..>" form.
std::ostream& operator<<(std::ostream& os, ethernetproto_t protocol);

// One frame or datagram that a logger received (record ID 0x04) or sent (0x08) on one of its
// Ethernet channels. Layout after the 14-byte record header (L = length word, the record ends
// at byte L + 2):
//   14  1  channel, counted from 0
//   15  1  capture kind (ethernetproto_t)
//   DLT (3):  16  4  ECU identifier of the DLT sender, then the frame up to the record's end
//   MII (8):  16  3  reserved (written as 0)
//             19  1  PHY status
//             20  2  frame byte count N
//             22  N  frame
//   others:   16  .. frame up to the record's end
// The vector base holds the frame bytes (empty allowed). RX and TX differ only in their ID.
class EthernetTraceMessage : public MessageBase, public std::vector<uint8_t> {
 public:
  EthernetTraceMessage(const EthernetTraceMessage& other) = default;

  // Sets the ECU identifier from the text up to its first NUL, cut or blank-padded to exactly
  // 4 characters; null gives "NEW ".
  void setEcuId(const char* text);

  uint8_t getChannel() const { return channel_; }
  ethernetproto_t getProtocol() const { return protocol_; }
  const std::string& getEcuId() const { return ecuId_; }
  int32_t getMiiStatus() const { return miiStatus_; }
  const std::vector<uint8_t>& getFrame() const { return *this; }

  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;
  void shiftChannel(int32_t offset) override;

 protected:
  EthernetTraceMessage(uint16_t messageId, uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol,
                       int32_t miiStatus, const uint8_t* first, const uint8_t* last);
  EthernetTraceMessage(uint16_t messageId, uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol,
                       const char* ecuId, const uint8_t* first, const uint8_t* last);
  EthernetTraceMessage(uint16_t messageId, uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol,
                       const uint8_t* first, const uint8_t* last);

  // The shared decoder of both IDs. Refuses (code 3) a record too short for its fields, a
  // frame count that runs past the record, and a record without frame bytes when
  // emptyFrameAllowed is false; a capture kind above 9 is code 2.
  template <typename Message>
  static std::unique_ptr<MessageBase> decode(const uint8_t* record, size_t size, bool emptyFrameAllowed);
  // decode's decoding into a message decoded before (MessageRecycler), which ends as decode
  // would have made it.
  static void decodeAgain(EthernetTraceMessage& message, uint16_t messageId, const uint8_t* record, size_t size,
                          bool emptyFrameAllowed);

 private:
  ethernetproto_t protocol_;
  uint8_t channel_;
  std::string ecuId_ = "NEW ";
  int32_t miiStatus_ = 0;
};

std::ostream& operator<<(std::ostream& os, const EthernetTraceMessage& message);

class EthernetTraceMessage_RX : public EthernetTraceMessage {
 public:
  EthernetTraceMessage_RX(uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol, int32_t miiStatus,
                          const uint8_t* first, const uint8_t* last);
  EthernetTraceMessage_RX(uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol, const char* ecuId,
                          const uint8_t* first, const uint8_t* last);
  EthernetTraceMessage_RX(uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol, const uint8_t* first,
                          const uint8_t* last);
  EthernetTraceMessage_RX(const EthernetTraceMessage_RX& other) = default;

  // Parse factory of ID 0x04. A received record may hold an empty frame.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);
  // create's decoding into a message of this class decoded before (MessageRecycler); raises
  // what create raises. True: every record of the ID is of this class.
  static bool decodeAgain(MessageBase& target, const uint8_t* record, size_t size);

  std::unique_ptr<MessageBase> clone() const override;
};

class EthernetTraceMessage_TX : public EthernetTraceMessage {
 public:
  EthernetTraceMessage_TX(uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol, int32_t miiStatus,
                          const uint8_t* first, const uint8_t* last);
  EthernetTraceMessage_TX(uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol, const char* ecuId,
                          const uint8_t* first, const uint8_t* last);
  EthernetTraceMessage_TX(uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol, const uint8_t* first,
                          const uint8_t* last);
  EthernetTraceMessage_TX(const EthernetTraceMessage_TX& other) = default;

  // Parse factory of ID 0x08. A sent record without frame bytes carries nothing and is
  // refused as too short (code 3).
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);
  // create's decoding into a message of this class decoded before (MessageRecycler); raises
  // what create raises. True: every record of the ID is of this class.
  static bool decodeAgain(MessageBase& target, const uint8_t* record, size_t size);

  std::unique_ptr<MessageBase> clone() const override;
};
