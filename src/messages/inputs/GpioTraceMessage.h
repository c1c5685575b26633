#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/core/RecordedPayload.h"

// One digital port's state (7 bytes in a record).
struct GpioPortEntry {
  uint16_t port = 0;  // counted from 0
  AnalogTraceMessage::portDirection_t direction = AnalogTraceMessage::PORT_DIR_UNKNOWN;
  uint16_t mask = 0;
  uint16_t data = 0;
};

// The states of the logger's digital input and output ports (record ID 0x13). After the
// 14-byte header, one 7-byte entry per port (big-endian):
//   0  2  port number, counted from 0
//   2  1  direction (0 unknown, 1 in, 2 out)
//   3  2  mask word
//   5  2  data word
// Loggers write one entry per record; a record with several carries them one after the other.
class GpioTraceMessage : public MessageBase {
 public:
  static constexpr size_t kEntrySize = 7;

  explicit GpioTraceMessage(uint64_t timeStamp);
  GpioTraceMessage(const GpioTraceMessage& other) = default;

  // Parse factory of ID 0x13. Every whole entry is decoded; a record without one is an
  // invalid length (code 3), a direction above 2 an invalid "portDirection_t" (code 2).
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  void addPort(const GpioPortEntry& entry) {
    ports_.push_back(entry);
    recorded_.drop();
  }
  const std::vector<GpioPortEntry>& getPorts() const { return ports_; }
  size_t getNumPorts() const { return ports_.size(); }
  // 0 for an index beyond the entries.
  uint16_t getPortNumber(size_t index) const { return index < ports_.size() ? ports_[index].port : 0; }
  uint16_t getPortData(size_t index) const { return index < ports_.size() ? ports_[index].data : 0; }
  uint16_t getPortMask(size_t index) const { return index < ports_.size() ? ports_[index].mask : 0; }

  std::unique_ptr<MessageBase> clone() const override;
  // Throws QDException when the capacity cannot hold the whole record; nothing is written
  // then. 0 and nothing written when the record is longer than its length word can say.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 12 + 7 per entry.
  uint32_t getLength() const override;
  // The entries, in order; time stamps and other header fields are not compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  // "none", "GPIOMultiPorts", or for one entry "Digital", its direction ("In", "Out",
  // "PORT_DIR_UNKNOWN"), " #" and the port as stored; empty for a direction without name.
  std::string getChannelName() const override;
  // 0xFFFF without entries; channel 255 with several.
  int64_t getChannelKey() const override;
  // Adds to every entry's port, modulo 65536.
  void shiftChannel(int32_t offset) override;

 private:
  std::vector<GpioPortEntry> ports_;
  // A message decoded from a record writes back its payload as read (bytes behind the last
  // whole entry included); a shifted port is put into it, an added entry drops it.
  RecordedPayload recorded_;
};

// "port = ", the port + 1 (3 wide), ", dir = ", the direction, ", mask = " and ", data = " with
// the words as 0x and 4 hexadecimal digits. The stream's format is as before afterwards.
std::ostream& operator<<(std::ostream& os, const GpioPortEntry& entry);
std::ostream& operator<<(std::ostream& os, const GpioTraceMessage& message);
