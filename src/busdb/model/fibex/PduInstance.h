#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

// A PDU-INSTANCE of a frame: which PDU lies where in the frame, in which byte order, and for
// FlexRay the PDU's update bit when it has one.
class PduInstance : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_PDU_INSTANCE;
  PduInstance();
  ~PduInstance() override;

  int32_t getBitPosition() const { return bitPosition_; }
  void setBitPosition(int32_t bitPosition) { bitPosition_ = bitPosition; }
  // True: most significant byte first (big endian).
  bool getIsHighLowByteOrder() const { return isHighLowByteOrder_; }
  void setIsHighLowByteOrder(bool highLow) { isHighLowByteOrder_ = highLow; }
  // Stores the position and marks the update bit as present.
  void setPduUpdateBitPosition(int32_t position) {
    pduUpdateBitPosition_ = position;
    hasPduUpdateBitPosition_ = true;
  }
  int32_t getPduUpdateBitPosition() const { return pduUpdateBitPosition_; }
  bool hasPduUpdateBitPosition() const { return hasPduUpdateBitPosition_; }
  const std::string& getPduRef() const { return pduRef_; }
  void setPduRef(std::string_view pduRef) { pduRef_.assign(pduRef); }

 private:
  int32_t bitPosition_ = 0;
  bool isHighLowByteOrder_ = false;
  bool hasPduUpdateBitPosition_ = false;
  int32_t pduUpdateBitPosition_ = 0;
  std::string pduRef_;
};

}  // namespace KRNXClientParser::FIBEX
