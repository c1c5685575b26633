#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/most/MOST150TraceMessageBase.h"

// MOST150 ring status (kind 240). Body from record byte 18:
//    0  2  written as 12, not read
//    2  2  MPR, little-endian
//    4  2  MDC, little-endian
//    6  1  status byte 1
//    7  1  status byte 2
//    8  2  node position, little-endian
//   10  4  ts, big-endian
//   14  2  written as 0, not required when reading
class MOST150TraceStatusMessage : public MOST150TraceMessageBase {
 public:
  // A body of fewer than 14 bytes is refused with InvalidMessageException code 3.
  MOST150TraceStatusMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body, size_t bodyLength);
  MOST150TraceStatusMessage(const MOST150TraceStatusMessage& other) = default;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

  // From the ring status of the common part, not from status byte 1.
  bool isLocked() const { return (getStatus() & STATUS_LOCK) != 0; }
  bool isLightOn() const { return (getStatus() & STATUS_LIGHT) != 0; }

  uint16_t getMpr() const { return mpr_; }
  uint16_t getMdc() const { return mdc_; }
  uint8_t getStatus1() const { return status1_; }
  uint8_t getStatus2() const { return status2_; }
  uint16_t getNodePos() const { return nodePos_; }
  uint32_t getTs() const { return ts_; }

 private:
  uint16_t mpr_ = 0;
  uint16_t mdc_ = 0;
  uint8_t status1_ = 0;
  uint8_t status2_ = 0;
  uint16_t nodePos_ = 0;
  uint32_t ts_ = 0;
};

std::ostream& operator<<(std::ostream& os, const MOST150TraceStatusMessage& message);
