#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "filter/writers/FileWriterMDFBase.h"
#include "mdf/v4_10/CGBLOCK.h"

namespace mdf_v4_10 {
class CNBLOCK;
}

// Raw bus-logging output of a complex filter: the recorded CAN (and CAN FD), LIN, FlexRay,
// analog and digital messages themselves, one record each, in an MDF 4.10 file laid out after
// the bus-logging conventions. Five channel groups, record id = the bus id, each a time
// channel and a data-frame channel composed of element channels ("CAN_DataFrame.ID" ...):
//
//   group              id  bytes  elements (bit offset in the data bytes, bits)
//   CAN_DataFrame       1   79    BusChannel 64/8, ID 72/32 (bit 31: extended), IDE 103/1,
//                                 DLC 104/8, DataLength 112/8, DataBytes 120/512
//   LIN_DataFrame       5   19    BusChannel 64/8, ID 72/8, ReceivedDataByteCount 80/8,
//                                 DataLength 80/8, DataBytes 88/64
//   Flexray_DataFrame   4  269    BusChannel 64/8, ID 72/16, Cycle 88/6, FlxChannel 95/1,
//                                 PayloadLength 96/8, DataLength 104/16, DataBytes 120/2032
//   ANALOG_DataFrame   10   17    BusChannel 64/8, Data 72/64 (a double)
//   DIGITAL_DataFrame  12   10    BusChannel 64/8, Data 72/8
//
// DataBytes holds as many bytes as the record's DataLength; the rest of its room is zeros.
// Only the first port entry of an analog or digital message is recorded. Messages of other
// kinds record nothing.
class FileWriterRAW : public FileWriterMDFBase {
 public:
  explicit FileWriterRAW(FileWriterRegistry* registry);
  ~FileWriterRAW() override;

  bool write(uint64_t id, uint64_t timeStamp, const MessageBase* message) override;
  bool writeHeader() override;
  bool updateHeader() override;

  // Record ids: the bus ids.
  static constexpr uint8_t kCan = 1;
  static constexpr uint8_t kFlexRay = 4;
  static constexpr uint8_t kLin = 5;
  static constexpr uint8_t kAnalog = 10;
  static constexpr uint8_t kDigital = 12;

 private:
  struct Group {
    uint64_t position;
    mdf_v4_10::CGBLOCK block;
  };

  // A group's block, its name, source and time channel, then its data-frame channel; the
  // position of the first element channel.
  uint64_t writeFrameGroupHead(const std::string& groupName, uint8_t busType, uint64_t position,
                               mdf_v4_10::CGBLOCK& group, mdf_v4_10::CNBLOCK& dataFrame);
  uint64_t writeElementChannel(const std::string& elementName, uint32_t bitOffset, uint32_t bitCount, uint64_t position,
                               bool last, uint8_t dataType = 0);
  uint64_t writeDataBytesChannel(const std::string& elementName, uint32_t bitOffset, uint32_t bitCount,
                                 uint64_t position, uint64_t lengthChannel);
  void rewriteChannelGroup(uint64_t position, const mdf_v4_10::CGBLOCK& group);
  // Appends the record of one message; the record id written, 0 for a message of no group.
  uint8_t writeRecord(uint64_t time, const MessageBase& message);

  std::map<uint8_t, Group> channelGroups_;
};
