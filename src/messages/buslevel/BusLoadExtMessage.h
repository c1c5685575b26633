#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageBase.h"
#include "messages/core/RecordedPayload.h"

// Kind of an extended bus load record.
enum blType_t : int32_t {
  BL_STD = 0,
  BL_EXT = 1,
  BL_MOST = 2,
  BL_CCP_XCP_ON_CAN = 3,
  BL_XCP_ON_ETH = 4,
};

// Extended bus load record (ID 0x8024): the load a logger measured on one channel, or the lock
// state and traffic counts of a MOST ring. Layout after the header, by kind:
//   kinds 0, 3, 4 (8 bytes):  14 kind, 15 bus (busid_t), 16 channel, 17 unit, 18 value
//   kind 1 (20 bytes):        14 kind, 15 bus, 16 channel, 17 reserved, 18/22/26/30 values
//   kind 2 (20 bytes, MOST150 30 bytes):
//                             14 kind, 15 bus, 16 status, 17 reserved,
//                             18 numControl, 22 bytesControl, 26 numMDP, 30 bytesMDP,
//                             MOST150 only: 34 numMEP, 38 bytesMEP,
//                             42 streaming word (bits 15-10 channel count, 9-0 size)
// A MOST150 kind 2 record may end after the MEP counts; its streaming fields are then 0. Values
// of 0xFFFFFFFC and above are states ("unknown", "N/C", "OFF", "ERROR"), not numbers.
class BusLoadExtMessage : public MessageBase {
 public:
  static constexpr uint32_t kValueUnknown = 0xFFFFFFFCu;
  static constexpr uint32_t kValueNotConnected = 0xFFFFFFFDu;
  static constexpr uint32_t kValueOff = 0xFFFFFFFEu;
  static constexpr uint32_t kValueError = 0xFFFFFFFFu;
  // The streaming word's two fields.
  static constexpr uint16_t kMaxStreamingChannels = 0x3F;
  static constexpr uint16_t kMaxStreamingChannelsSize = 0x3FF;

  // MOST ring state (kind 2); channel, unit and values are 0.
  BusLoadExtMessage(uint64_t timeStamp, int32_t bus, uint8_t status, uint32_t numControlMsg, uint32_t bytesControlMsg,
                    uint32_t numMDPMsg, uint32_t bytesMDPMsg, uint32_t numMEPMsg, uint32_t bytesMEPMsg,
                    uint16_t numStreamingChannels, uint16_t streamingChannelsSize);
  // Four load values (kind 1); unit, status and counts are 0.
  BusLoadExtMessage(uint64_t timeStamp, int32_t bus, uint8_t channel, const std::array<uint32_t, 4>& values);
  // One load value of the given kind; the other values, status and counts are 0.
  BusLoadExtMessage(uint64_t timeStamp, int32_t bus, uint8_t channel, int32_t unit, uint32_t value, int32_t loadType);
  BusLoadExtMessage(const BusLoadExtMessage& other) = default;

  // Parse factory of ID 0x8024.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  int32_t getType() const { return loadType_; }
  int32_t getBus() const { return bus_; }
  uint8_t getChannel() const { return channel_; }
  int32_t getUnit() const { return unit_; }
  const std::array<uint32_t, 4>& getValues() const { return values_; }
  uint8_t getStatus() const { return status_; }
  uint32_t getNumControlMsg() const { return numControlMsg_; }
  uint32_t getBytesControlMsg() const { return bytesControlMsg_; }
  uint32_t getNumMdpMsg() const { return numMDPMsg_; }
  uint32_t getBytesMdpMsg() const { return bytesMDPMsg_; }
  uint32_t getNumMepMsg() const { return numMEPMsg_; }
  uint32_t getBytesMepMsg() const { return bytesMEPMsg_; }
  uint16_t getNumStreamingChannels() const { return numStreamingChannels_; }
  uint16_t getStreamingChannelsSize() const { return streamingChannelsSize_; }

  std::unique_ptr<MessageBase> clone() const override;
  // Throws QDException when the capacity cannot hold the whole record, or when the streaming
  // fields do not fit their word; nothing is written then.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  // channel = (channel + offset) mod 256.
  void shiftChannel(int32_t offset) override;

 private:
  bool hasMost150Layout() const { return loadType_ == BL_MOST && bus_ == BUSID_MOST150; }

  int32_t loadType_;
  int32_t bus_;
  uint8_t channel_ = 0;
  int32_t unit_ = 0;
  std::array<uint32_t, 4> values_{};
  uint8_t status_ = 0;
  uint32_t numControlMsg_ = 0;
  uint32_t bytesControlMsg_ = 0;
  uint32_t numMDPMsg_ = 0;
  uint32_t bytesMDPMsg_ = 0;
  uint32_t numMEPMsg_ = 0;
  uint32_t bytesMEPMsg_ = 0;
  uint16_t numStreamingChannels_ = 0;
  uint16_t streamingChannelsSize_ = 0;
  // The record's length value as the fields write it.
  uint32_t fieldsLength() const;
  // The payload of the record the message was decoded from, written back as read (reserved
  // bytes, bytes behind the layout); a shifted channel is put into it.
  RecordedPayload recorded_;
};

std::ostream& operator<<(std::ostream& os, const BusLoadExtMessage& message);

// "[STD]", "[EXT]", "[MOST]", "[CCP/XCPonCAN]", "[XCPonETH]"; other kinds in the unknown-value
// form.
std::ostream& printBusLoadType(std::ostream& os, int32_t loadType);
// "-", "%", "Bytes/s", ... "GiB" for units 0-11; other units in the unknown-value form.
std::ostream& printBusLoadUnit(std::ostream& os, int32_t unit);
// A value below 0xFFFFFFFC as the number, a blank and the unit; a state value as its name.
std::ostream& printBusLoadValue(std::ostream& os, uint32_t value, int32_t unit);
