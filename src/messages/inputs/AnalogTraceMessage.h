#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"

// Samples of the logger's analog inputs (record ID 0x12): after the 14-byte header, one 9-byte
// entry per port:
//   0  2  port number, counted from 0
//   2  1  bits 7-4 error flags (bit 3 of them: invalid value), bits 3-0 direction
//   3  4  value, signed
//   7  1  exponent, signed power of ten
//   8  1  unit
class AnalogTraceMessage : public MessageBase {
 public:
  enum portDirection_t : int32_t { PORT_DIR_UNKNOWN = 0, PORT_DIR_IN = 1, PORT_DIR_OUT = 2 };
  enum unit_t : int32_t { UNIT_NONE = 0, UNIT_NUMBER = 1, UNIT_VOLT = 2, UNIT_AMPERE = 3 };

  struct portDescriptor_t {
    uint16_t portNumber = 0;
    uint8_t errorFlags = 0;
    portDirection_t direction = PORT_DIR_UNKNOWN;
    int32_t value = 0;
    int8_t exponent = 0;
    unit_t unit = UNIT_NONE;
  };

  static constexpr uint32_t kEntrySize = 9;

  explicit AnalogTraceMessage(uint64_t timeStamp);
  AnalogTraceMessage(const AnalogTraceMessage& other) = default;

  // Parse factory of ID 0x12. Every complete entry of the record is decoded; a record without
  // one is refused as an invalid length.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  // Decodes one entry at the cursor, appends it and moves the cursor past it. The caller
  // guarantees kEntrySize readable bytes.
  void addPort(const uint8_t*& cursor);
  // Appends an entry as it is.
  void addPort(const portDescriptor_t& port) { ports_.push_back(port); }

  size_t getPortCount() const { return ports_.size(); }
  // 0 for an index beyond the entries.
  uint16_t getPortNumber(size_t i) const { return i < ports_.size() ? ports_[i].portNumber : 0; }
  int32_t getPortValue(size_t i) const { return i < ports_.size() ? ports_[i].value : 0; }
  const std::vector<portDescriptor_t>& getPorts() const { return ports_; }

  std::unique_ptr<MessageBase> clone() const override;
  // Throws QDException when the buffer cannot hold the record; nothing is written then.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;  // always false
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;
  void shiftChannel(int32_t offset) override;

 private:
  std::vector<portDescriptor_t> ports_;
};

// 0 "PortDirUnknown", 1 "In " (trailing blank), 2 "Out", others as an unknown value. The GPIO
// record's text uses it too.
std::ostream& printPortDirection(std::ostream& os, int32_t direction);
