#pragma once

#include <cstdint>
#include <string>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

// A SEGMENT-POSITION of a multiplexer's static or dynamic part; read and kept, used by nothing.
class SegmentPosition : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_SEGMENT_POSITION;
  SegmentPosition();
  ~SegmentPosition() override;

  int32_t getBitLength() const { return bitLength_; }
  void setBitLength(int32_t value) { bitLength_ = value; }
  int32_t getBitPosition() const { return bitPosition_; }
  void setBitPosition(int32_t value) { bitPosition_ = value; }
  bool getIsHighLowByteOrder() const { return isHighLowByteOrder_; }
  void setIsHighLowByteOrder(bool value) { isHighLowByteOrder_ = value; }
  int32_t getSequenceNumber() const { return sequenceNumber_; }
  void setSequenceNumber(int32_t value) { sequenceNumber_ = value; }

 private:
  int32_t bitLength_ = 0;
  int32_t bitPosition_ = 0;
  bool isHighLowByteOrder_ = false;
  int32_t sequenceNumber_ = 0;
};

}  // namespace KRNXClientParser::FIBEX
