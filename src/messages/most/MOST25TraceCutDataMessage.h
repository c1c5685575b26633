#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/most/MOST25TraceMessageBase.h"

// MOST25 packet data that the logger cut short (kind CUT_DATA): body bytes 0 to 8 as in the
// data frame, then the data to the end of the record; no CRC, no acknowledge byte, no trailer
// words. Fields whose bytes lie past a short body stay 0.
class MOST25TraceCutDataMessage : public MOST25TraceMessageBase {
 public:
  MOST25TraceCutDataMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body, size_t bodyLength);
  MOST25TraceCutDataMessage(const MOST25TraceCutDataMessage& other) = default;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Same class and same addresses, length word and data.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

  uint16_t getTargetAddress() const { return targetAddress_; }
  uint16_t getSourceAddress() const { return sourceAddress_; }
  uint16_t getMsgLength() const { return msgLength_; }
  size_t getDataLength() const { return data_.size(); }
  const std::vector<uint8_t>& getDataBytes() const { return data_; }
  // The body length of the record as received; shown in the text line only.
  uint64_t getNumCutBytes() const { return numCutBytes_; }

 private:
  uint16_t targetAddress_ = 0;
  uint16_t msgLength_ = 0;
  uint16_t sourceAddress_ = 0;
  std::vector<uint8_t> data_;
  uint64_t numCutBytes_ = 0;
};

// The whole line: the shared part, then " Cut message, target=...., source=...., data=(...),
// numCutBytes=..." in hexadecimal.
std::ostream& operator<<(std::ostream& os, const MOST25TraceCutDataMessage& message);
