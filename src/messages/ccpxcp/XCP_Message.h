#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"
#include "messages/ccpxcp/XcpEnumTexts.h"

// One XCP packet that a logger sent to or received from a measured ECU (message ID 0x19),
// with the transport layer's header and tail and its addressing.
//
// Record payload (offsets from the length word; big-endian unless noted; h, n, d, k, a, b, c
// are counts read from the record, each field follows the previous one):
//   14 transport type (1 Ethernet, 2 CAN, 3 FlexRay, 4 CAN FD)   15 direction (1 Rx, 2 Tx)
//   16 ECU index       17 header size h (4 for Ethernet, else 0), then h header bytes
//      (Ethernet: LEN and CTR, 16 bits each, little-endian)
//   identification: type, PID, second byte (1 each), DAQ list number (2)
//   time stamp: type (its size: 0, 1, 2 or 4), count n, n bytes
//   data: count d (2), d bytes
//   tail: size k, k bytes (CAN and CAN FD only; Ethernet writes 0)
//   CAN and CAN FD: identifier (4), frame format (1), CAN channel (1)
//   Ethernet: destination, source and mask as texts (length byte a, b, c and the bytes),
//             port (2), protocol (1: 0 UDP, else TCP)
// Bytes after the last field are ignored. FlexRay is named but not supported: such records
// are refused.
//
// Diagnostics of the codec and of the packet classification go to the client log.
class XCP_Message : public MessageBase {
 public:
  using transportType_t = xcp::transportType_t;
  using direction_t = xcp::direction_t;
  using packetType_t = xcp::packetType_t;
  using cmdCode_t = xcp::cmdCode_t;

  // Largest count each length field of the record can hold.
  static constexpr size_t kMaxShortField = 255;
  static constexpr size_t kMaxDataBytes = 65535;

  // Transport-layer header: the XCP-on-Ethernet LEN/CTR words; nothing for CAN.
  class Header {
   public:
    // Ethernet: enabled, exactly 4 bytes (4 bytes already there stay, else 4 zero bytes).
    // FlexRay: enabled and empty (with an error line: not supported). Others: disabled, empty.
    void setTransportType(uint32_t transportType);
    uint32_t getTransportType() const { return transportType_; }
    bool isEnabled() const { return enabled_; }
    const std::vector<uint8_t>& getBytes() const { return bytes_; }

    // LEN (bytes 0-1) and CTR (bytes 2-3), little-endian; only for an Ethernet header of 4
    // bytes: false otherwise, and nothing changes.
    bool getLen(uint16_t& value) const;
    bool getCtr(uint16_t& value) const;
    bool setLen(uint16_t value);
    bool setCtr(uint16_t value);

    // The size byte and the header bytes.
    size_t getByteCount() const { return bytes_.size() + 1; }
    // Sets the transport type, then reads the header; returns the bytes consumed, 0 on failure.
    size_t readFromByteArray(uint32_t transportType, const uint8_t* cursor, size_t remaining);
    // Returns the bytes written, 0 when they do not fit.
    size_t writeToByteArray(uint8_t* cursor, size_t remaining) const;

    bool operator==(const Header&) const = default;

   private:
    uint32_t transportType_ = 0;
    bool enabled_ = false;
    std::vector<uint8_t> bytes_;
  };

  // The XCP packet: identification, time stamp and data.
  class Packet {
   public:
    class IdentificationField {
     public:
      // Command code, response/error/event/service code or ODT number.
      uint8_t pid = 0;
      // First PID of the DAQ list (absolute ODT numbering), or the level-1 command code after
      // PID 0xC0.
      uint8_t secondByte = 0;

      uint32_t getType() const { return type_; }
      void setType(uint32_t type) { type_ = type; }
      uint16_t getDaq() const { return daq_; }
      void setDaq(uint16_t daq) { daq_ = daq; }

      size_t getByteCount() const { return 5; }
      size_t readFromByteArray(const uint8_t* cursor, size_t remaining);
      size_t writeToByteArray(uint8_t* cursor, size_t remaining) const;

      bool operator==(const IdentificationField&) const = default;

     private:
      uint32_t type_ = 0;  // xcp::identificationType_t
      uint16_t daq_ = 0;
    };

    class TimestampField {
     public:
      // The type is the time stamp's size in bytes: 1, 2 or 4 give that many zero bytes, any
      // other value none.
      void setType(uint32_t type);
      uint32_t getType() const { return type_; }
      uint32_t getSize() const { return type_; }
      const std::vector<uint8_t>& getData() const { return bytes_; }
      // Copies count bytes when count equals the current number of bytes; false otherwise.
      bool setTimestamp(const uint8_t* bytes, size_t count);

      size_t getByteCount() const { return bytes_.size() + 2; }
      size_t readFromByteArray(const uint8_t* cursor, size_t remaining);
      size_t writeToByteArray(uint8_t* cursor, size_t remaining) const;

      bool operator==(const TimestampField&) const = default;

     private:
      uint32_t type_ = 0;  // xcp::timestampSize_t
      std::vector<uint8_t> bytes_;
    };

    class DataField {
     public:
      const std::vector<uint8_t>& getData() const { return bytes_; }
      std::vector<uint8_t>& getData() { return bytes_; }
      // False (and nothing changes) for more than 65535 bytes.
      bool setData(std::vector<uint8_t> bytes);

      size_t getByteCount() const { return bytes_.size() + 2; }
      size_t readFromByteArray(const uint8_t* cursor, size_t remaining);
      size_t writeToByteArray(uint8_t* cursor, size_t remaining) const;

      bool operator==(const DataField&) const = default;

     private:
      std::vector<uint8_t> bytes_;
    };

    IdentificationField& getIdentificationField() { return identification_; }
    const IdentificationField& getIdentificationField() const { return identification_; }
    TimestampField& getTimestampField() { return timestamp_; }
    const TimestampField& getTimestampField() const { return timestamp_; }
    DataField& getDataField() { return data_; }
    const DataField& getDataField() const { return data_; }

    // Moves a DTO's time stamp from the start of the data into the time-stamp field (as many
    // bytes as that field holds). False when the data is too short.
    bool moveTimestampData();

    size_t getByteCount() const;
    size_t readFromByteArray(const uint8_t* cursor, size_t remaining);
    size_t writeToByteArray(uint8_t* cursor, size_t remaining) const;

    bool operator==(const Packet&) const = default;

   private:
    IdentificationField identification_;
    TimestampField timestamp_;
    DataField data_;
  };

  // Transport-layer tail: fill bytes of a CAN frame after the packet.
  class Tail {
   public:
    // Transports 1-4 disable and empty the tail; other values only store the type.
    void setTransportType(uint32_t transportType);
    uint32_t getTransportType() const { return transportType_; }
    // For CAN, CAN FD and FlexRay stores the flag and returns true; otherwise false.
    bool setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    const std::vector<uint8_t>& getBytes() const { return bytes_; }
    // For CAN and CAN FD: the tail bytes (enabled when there are any); false and nothing
    // changes for other transports or more than 255 bytes.
    bool setBytes(std::vector<uint8_t> bytes);

    // The size byte and, when enabled, the tail bytes.
    size_t getByteCount() const { return (enabled_ ? bytes_.size() : 0) + 1; }
    size_t readFromByteArray(uint32_t transportType, const uint8_t* cursor, size_t remaining);
    size_t writeToByteArray(uint8_t* cursor, size_t remaining) const;

    bool operator==(const Tail&) const = default;

   private:
    std::vector<uint8_t> bytes_;
    uint32_t transportType_ = 0;
    bool enabled_ = false;
  };

  // Time stamp 0, transport 0, direction 0, ECU index 255.
  XCP_Message();
  XCP_Message(uint64_t timeStamp, int32_t transportType, uint32_t direction, uint8_t ecuIndex);
  XCP_Message(const XCP_Message&) = default;
  XCP_Message& operator=(const XCP_Message&) = default;
  ~XCP_Message() override = default;

  // Parse factory of message ID 0x19. Every undecodable record raises InvalidMessageException
  // code 3 "XCP_Message invalid length" after an error line in the client log.
  static std::unique_ptr<MessageBase> parse(const uint8_t* record, size_t size);

  std::unique_ptr<MessageBase> clone() const override;
  // Result 0 and nothing written when the capacity is too small or a count does not fit its
  // length field.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Equal transport, direction, ECU, header, packet, tail bytes and addressing; time stamp,
  // flag word, module index and the enabled flags are not compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  // "CCP_XCP #" and the ECU index as stored (counted from 0).
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

  int32_t getTransportType() const { return transportType_; }
  // Stores the type and hands it to the header and the tail.
  void setTransportType(int32_t transportType);
  uint32_t getDirection() const { return direction_; }
  void setDirection(uint32_t direction) { direction_ = direction; }
  uint8_t getEcuIndex() const { return ecuIndex_; }
  void setEcuIndex(uint8_t ecuIndex) { ecuIndex_ = ecuIndex; }

  Header& getHeader() { return header_; }
  const Header& getHeader() const { return header_; }
  Packet& getPacket() { return packet_; }
  const Packet& getPacket() const { return packet_; }
  Tail& getTail() { return tail_; }
  const Tail& getTail() const { return tail_; }

  // The packet type from direction and PID. Writes a warning line for stimulation packets and
  // an error line for an unknown direction, on every call.
  packetType_t setPacketType() const;
  // The PID of a command packet, else 0.
  uint8_t getCommand() const;
  // The first data byte of an error, event or service packet respectively; -1 for any other
  // packet or empty data.
  int32_t getErrorCode() const;
  int32_t getEventCode() const;
  int32_t getServiceRequestCode() const;
  // The PID of responses, errors, events, service requests and DAQ packets, else -1.
  int32_t getResponsePid() const;

  // CAN and CAN FD only: fills the outputs and returns true; otherwise false.
  bool getCanSettings(uint32_t& id, uint32_t& frameFormat, uint8_t& canChannel) const;
  bool setCanSettings(uint32_t id, uint32_t frameFormat, uint8_t canChannel);
  // Ethernet only. The setter refuses texts longer than 255 bytes.
  bool getEthSettings(std::string& destination, std::string& source, std::string& mask, uint16_t& port,
                      bool& tcp) const;
  bool setEthSettings(const std::string& destination, const std::string& source, const std::string& mask,
                      uint16_t port, bool tcp);

  // Cluster renumbering: ECU index += ecuOffset; for CAN and CAN FD also CAN channel +=
  // canOffset; both modulo 256.
  void addChannelOffsets(uint16_t ecuOffset, uint16_t canOffset);

 private:
  bool isCan() const;
  bool isEthernet() const;
  // Whether every count fits its length field.
  bool fitsRecord() const;

  uint8_t ecuIndex_;
  Header header_;
  Packet packet_;
  Tail tail_;
  int32_t transportType_ = 0;
  uint32_t canId_ = 0;
  uint32_t canFrameFormat_ = 0;
  uint8_t canChannel_ = 0;
  std::string destinationIp_;
  std::string sourceIp_;
  std::string mask_;
  uint16_t port_ = 0;
  bool tcp_ = false;
  uint32_t direction_;
};
