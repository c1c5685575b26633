#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"
#include "messages/core/RecordedPayload.h"

// Bus load record (ID 0x8015): one load value of a bus channel, or for a MOST ring its state and
// traffic counts. The source byte has its own numbering (not busid_t). Layout after the header:
//   MOST sources (7 MOST150, 8 MOST50):
//     14 source, 15 status, 16 reserved (2), 18 numControl, 22 bytesControl, 26 numMDP,
//     30 bytesMDP, MOST150 only: 34 numMEP, 38 bytesMEP
//   other sources: 14 source, 15 channel (from 0), 16 load (0-251; 252-255 are states)
class BusLoadMessage : public MessageBase {
 public:
  enum source_t : int32_t {
    SOURCE_NONE = 0,
    SOURCE_CAN = 1,
    SOURCE_SERIAL = 2,
    SOURCE_LIN = 3,
    SOURCE_CAMERA = 4,
    SOURCE_FLEXRAY = 5,
    SOURCE_ETHERNET = 6,
    SOURCE_MOST150 = 7,
    SOURCE_MOST50 = 8,
    SOURCE_LSCAN = 9,
    SOURCE_HSCAN = 10,
  };
  static constexpr uint8_t kLoadUnknown = 252;
  static constexpr uint8_t kLoadNotConnected = 253;
  static constexpr uint8_t kLoadOff = 254;
  static constexpr uint8_t kLoadError = 255;

  // The load of a channel; status and counts are 0.
  BusLoadMessage(uint64_t timeStamp, int32_t source, uint8_t channel, uint8_t load);
  // The state of a MOST ring; channel and load are 0.
  BusLoadMessage(uint64_t timeStamp, int32_t source, uint8_t status, uint32_t numControlMsg, uint32_t bytesControlMsg,
                 uint32_t numMDPMsg, uint32_t bytesMDPMsg, uint32_t numMEPMsg, uint32_t bytesMEPMsg);
  BusLoadMessage(const BusLoadMessage& other) = default;

  // Parse factory of ID 0x8015. A record shorter than its source's layout is an invalid length.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  bool isMostSource() const { return source_ == SOURCE_MOST150 || source_ == SOURCE_MOST50; }

  int32_t getSource() const { return source_; }
  uint8_t getChannel() const { return channel_; }
  uint8_t getLoad() const { return load_; }
  uint8_t getStatus() const { return status_; }
  uint32_t getNumControlMsg() const { return numControlMsg_; }
  uint32_t getBytesControlMsg() const { return bytesControlMsg_; }
  uint32_t getNumMdpMsg() const { return numMDPMsg_; }
  uint32_t getBytesMdpMsg() const { return bytesMDPMsg_; }
  uint32_t getNumMepMsg() const { return numMEPMsg_; }
  uint32_t getBytesMepMsg() const { return bytesMEPMsg_; }

  std::unique_ptr<MessageBase> clone() const override;
  // Throws QDException when the capacity cannot hold the whole record; nothing is written then.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Source, channel and load; a MOST ring's status and counts are not compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  // Length of a MOST source's record: 12 + 28 for MOST150, 12 + 20 otherwise.
  virtual uint32_t getMostLength() const;

 private:
  int32_t source_;
  uint8_t channel_ = 0;
  uint8_t load_ = 0;
  uint8_t status_ = 0;
  uint32_t numControlMsg_ = 0;
  uint32_t bytesControlMsg_ = 0;
  uint32_t numMDPMsg_ = 0;
  uint32_t bytesMDPMsg_ = 0;
  uint32_t numMEPMsg_ = 0;
  uint32_t bytesMEPMsg_ = 0;
  // The payload of the record the message was decoded from, written back as read (reserved
  // bytes, bytes behind the layout, a layout cut short); no setter changes what it holds.
  RecordedPayload recorded_;
};

std::ostream& operator<<(std::ostream& os, const BusLoadMessage& message);

// "none", "CAN", ... "HSCAN" for sources 0-10; other sources in the unknown-value form.
std::ostream& printBusLoadSource(std::ostream& os, int32_t source);
