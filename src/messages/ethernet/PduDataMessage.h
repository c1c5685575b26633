#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "messages/core/MessageBase.h"

class CANTraceMessageBase;
class EthernetTraceMessage;
class FlexRayExtTraceMessage;
class MIITraceMessage;

// Header kinds in front of a PDU inside a frame:
//   PHT_SHORT   4 bytes: identifier (24 bits), payload length (8 bits)
//   PHT_LONG    8 bytes: identifier (32 bits), payload length (32 bits)
//   PHT_SPDU, PHT_SOMEIP  16 bytes, identifier and length read as PHT_LONG
enum pduHeaderType_t : uint8_t { PHT_SHORT = 0, PHT_LONG = 1, PHT_SPDU = 2, PHT_SOMEIP = 3 };

// Bus kinds of the bus-description model that PDUs are cut from.
constexpr int32_t kPduBusCan = 2;
constexpr int32_t kPduBusFlexRay = 5;
constexpr int32_t kPduBusEthernet = 7;

// Header size of the kind; 0 for a kind without a header.
uint32_t pduHeaderSize(uint8_t headerKind);

// Reads the header of the kind at offset. False when the kind is unknown or the header is not
// followed by at least one byte; identifier and length are then left as they were.
bool readPduHeader(uint8_t headerKind, const uint8_t* bytes, size_t byteCount, size_t offset, int32_t& identifier,
                   uint32_t& length);

// Writes the name of a header kind, or the unknown-value form.
std::ostream& printPduHeaderType(std::ostream& os, int32_t headerKind);

// One PDU cut out of a frame (ID 0x09, never read from records). The time stamp is the frame's.
// Only the PDU bytes go into the record; bus kind and channel stay in memory.
class PduDataMessage : public MessageBase {
 public:
  PduDataMessage(uint64_t timeStamp, uint8_t headerKind, int32_t busKind, uint8_t channel,
                 std::vector<uint8_t> pduBytes);
  PduDataMessage(const PduDataMessage& other) = default;

  int32_t getIdentifier() const { return identifier_; }
  uint32_t getDataLength() const { return dataLength_; }
  uint8_t getHeaderKind() const { return headerKind_; }
  int32_t getBusKind() const { return busKind_; }
  uint8_t getChannel() const { return channel_; }
  // Header and payload.
  const std::vector<uint8_t>& getPduBytes() const { return pduBytes_; }
  // The bytes after the header.
  std::vector<uint8_t> getPayload() const;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Same time stamp, identifier, length, header kind and bytes; bus kind and channel are not
  // compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;

 private:
  int32_t identifier_ = 0;
  uint32_t dataLength_ = 0;
  uint8_t headerKind_;
  std::vector<uint8_t> pduBytes_;
  int32_t busKind_;
  uint8_t channel_;
};

using PduMessageList = std::vector<std::unique_ptr<PduDataMessage>>;

// Cuts the frame's bytes into PDUs, appended to the list in frame order. Cutting ends at a
// header that cannot be read, a PDU that runs past the frame, or a PDU of length 0. True when
// the list is not empty afterwards.
bool createPduDataMessage(uint64_t timeStamp, int32_t busKind, uint8_t channel, const std::vector<uint8_t>& frame,
                          uint8_t headerKind, PduMessageList& out);

// Cuts the data of a CAN frame into PDUs with short headers; an error frame (error code not
// 0) gives none. True when the list is not empty afterwards.
bool extractPdusFromCan(const CANTraceMessageBase& message, PduMessageList& out);

// Cuts the Ethernet payload of a whole captured frame (spy mode and MII captures only; the
// other capture kinds hold no whole frames) into PDUs with long headers.
bool extractPdusFromEthernet(const EthernetTraceMessage& message, PduMessageList& out);
// Cuts the Ethernet payload of an MII capture into PDUs with long headers.
bool extractPdusFromMii(const MIITraceMessage& message, PduMessageList& out);
// Cuts the payload of a static or dynamic FlexRay frame into PDUs with short headers; symbols
// and undecodable frames give none.
bool extractPdusFromFlexRay(const FlexRayExtTraceMessage& message, PduMessageList& out);

// The bytes after the Ethernet, VLAN, IP and UDP/TCP headers of a whole Ethernet frame
// (starting with the destination MAC address); empty when the frame is too short for a header
// it announces.
std::vector<uint8_t> getEthernetPayload(const std::vector<uint8_t>& frame);
