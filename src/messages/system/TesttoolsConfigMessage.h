#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"

class ByteWriter;

// Kind of a test-tool configuration record; a streaming configuration carries a port.
enum ttmsg_t : int32_t {
  TTMSG_CONFIG = 0,
  TTMSG_STREAMING_CONFIG = 1,
};

// The configuration of one test-tool channel of a logger (record ID 0x93). Layout after the
// 14-byte record header (texts behind a one-byte length, no terminator):
//   14  1  type (ttmsg_t)
//   15  1  interface, a bus-type code (busid_t)
//   16  1  channel, counted from 0; the MOST frame kind for the MOST interfaces 3, 8 and 9
//   17  1  active (non-zero: active)
//   18  4  container ID
//   22  1  n, then n bytes of name
//   +2     streaming port, type 1 only
//   ...    extension of the interface: Ethernet (6), serial (2), pseudo CAN (10, 12)
// One factory builds the class of the interface.
class TesttoolsConfigMessage : public MessageBase {
 public:
  TesttoolsConfigMessage(uint64_t timeStamp, ttmsg_t type, int32_t interface, uint8_t channel, bool active,
                         uint32_t containerId, const std::string& name, uint16_t streamingPort);
  TesttoolsConfigMessage(const TesttoolsConfigMessage& other) = default;

  // Parse factory of ID 0x93. Refuses a record too short for its base fields, name or
  // streaming port (code 3), a type of 2 or more (code 2) and an extension too short for its
  // interface's fixed fields (code 3).
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  ttmsg_t getType() const { return type_; }
  int32_t getInterface() const { return interface_; }
  // The channel number; 0 for the MOST interfaces, whose byte holds the frame kind.
  uint8_t getChannelNumber() const;
  // The MOST frame kind for the MOST interfaces; 0 for the others.
  uint8_t getMostKind() const;
  const std::string& getName() const { return name_; }
  uint32_t getContainerId() const { return containerId_; }
  bool isActive() const { return active_; }
  uint16_t getStreamingPort() const { return streamingPort_; }

  std::unique_ptr<MessageBase> clone() const override;
  // Writes nothing and returns 0 when a text is longer than its one-byte length can say.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

 protected:
  bool baseEquals(const MessageBase& other) const;
  uint32_t baseLength() const;
  // The base text of the line (everything up to ", active"/", inactive").
  void printBase(std::ostream& os) const;
  // Appends the interface's extension behind the base payload.
  virtual bool writeExtension(ByteWriter& out) const;
  // Whether every text fits its one-byte length.
  virtual bool textsFit() const;

 private:
  ttmsg_t type_;
  int32_t interface_;
  uint8_t channel_;
  bool active_;
  uint32_t containerId_;
  std::string name_;
  uint16_t streamingPort_;
};

// Ethernet extension:
//   e      1  protocol (ethernetproto_t)
//   e + 1  1  debug level
//   e + 2  2  device port
//   e + 4  1  l, e + 5  1  m
//   e + 6  l  device IP text, then m bytes of host IP text
class TesttoolsEthernetConfigMessage : public TesttoolsConfigMessage {
 public:
  // extension points at the record's bytes behind the base part, count of them up to the
  // record's end. An IP text that does not fit in them stays empty.
  TesttoolsEthernetConfigMessage(uint64_t timeStamp, ttmsg_t type, uint8_t channel, bool active,
                                 uint32_t containerId, const std::string& name, uint16_t streamingPort,
                                 const uint8_t* extension, size_t count, int32_t interface);
  TesttoolsEthernetConfigMessage(const TesttoolsEthernetConfigMessage& other) = default;

  int32_t getProtocol() const { return protocol_; }
  uint8_t getDebugLevel() const { return debugLevel_; }
  uint16_t getDevicePort() const { return devicePort_; }
  const std::string& getDeviceIp() const { return deviceIp_; }
  const std::string& getHostIp() const { return hostIp_; }

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;

 protected:
  bool writeExtension(ByteWriter& out) const override;
  bool textsFit() const override;

 private:
  int32_t protocol_ = 0;
  uint8_t debugLevel_ = 0;
  uint16_t devicePort_ = 0;
  std::string deviceIp_;
  std::string hostIp_;
};

// Serial extension: one byte, the serial protocol (0 SP_SERIAL_NO, 1 TRACE CLIENT,
// 2 RUVIREVI, 3 DLT_VRN). The interface is always 2.
class TesttoolsSerialConfigMessage : public TesttoolsConfigMessage {
 public:
  TesttoolsSerialConfigMessage(uint64_t timeStamp, ttmsg_t type, uint8_t channel, bool active, uint32_t containerId,
                               const std::string& name, uint16_t streamingPort, const uint8_t* extension,
                               size_t count);
  TesttoolsSerialConfigMessage(const TesttoolsSerialConfigMessage& other) = default;

  int32_t getProtocol() const { return protocol_; }

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;

 protected:
  bool writeExtension(ByteWriter& out) const override;

 private:
  int32_t protocol_ = 0;
};

// Pseudo-CAN extension of the analog (10) and GPIO (12) inputs:
//   e      4  pseudo CAN identifier
//   e + 4  1  extended (non-zero: 29-bit identifier)
//   e + 5  4  pseudo container ID
//   e + 9  1  k, then k bytes of pseudo channel name
// The last three may be missing altogether (5 bytes only); a name longer than the bytes that
// follow keeps the bytes present.
class TesttoolsPseudoCANConfigMessage : public TesttoolsConfigMessage {
 public:
  TesttoolsPseudoCANConfigMessage(uint64_t timeStamp, ttmsg_t type, int32_t interface, uint8_t channel, bool active,
                                  uint32_t containerId, const std::string& name, uint16_t streamingPort,
                                  const uint8_t* extension, size_t count);
  TesttoolsPseudoCANConfigMessage(const TesttoolsPseudoCANConfigMessage& other) = default;

  uint32_t getPseudoCanId() const { return pseudoCanId_; }
  bool isExtended() const { return extended_; }
  uint32_t getPseudoContainerId() const { return pseudoContainerId_; }
  const std::string& getPseudoChannelName() const { return pseudoChannelName_; }

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;

 protected:
  bool writeExtension(ByteWriter& out) const override;
  bool textsFit() const override;

 private:
  uint32_t pseudoCanId_ = 0;
  bool extended_ = false;
  uint32_t pseudoContainerId_ = 0;
  std::string pseudoChannelName_;
};

std::ostream& operator<<(std::ostream& os, const TesttoolsConfigMessage& message);

// The serial protocol names of test-tool configurations (not those of the serial records):
// "SP_SERIAL_NO", "TRACE CLIENT", "RUVIREVI", "DLT_VRN"; other codes in the "<unknown: 0x..>"
// form.
std::ostream& printTesttoolsSerialProtocol(std::ostream& os, int32_t protocol);
