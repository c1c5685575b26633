#pragma once

#include <cstdint>

#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/PduRefContainer.h"

namespace KRNXClientParser::Autosar {

// A PDU-TO-FRAME-MAPPING: the PDU a frame carries, where it starts in the frame, its byte order
// and its update indication bit. -1 stands for a position the document does not give.
class PduToFrameMapping : public PduRefContainer {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_PDU_TO_FRAME_MAPPING;
  PduToFrameMapping();
  ~PduToFrameMapping() override;

  int32_t getPackingByteOrder() const { return packingByteOrder_; }
  void setPackingByteOrder(int32_t byteOrder) { packingByteOrder_ = byteOrder; }
  int32_t getStartPosition() const { return startPosition_; }
  void setStartPosition(int32_t position) { startPosition_ = position; }
  int32_t getUpdateIndicationBitPosition() const { return updateIndicationBitPosition_; }
  void setUpdateIndicationBitPosition(int32_t position) { updateIndicationBitPosition_ = position; }
  bool hasUpdateIndicationBitPosition() const { return updateIndicationBitPosition_ != -1; }

 private:
  int32_t packingByteOrder_ = kMostSignificantByteFirst;
  int32_t startPosition_ = -1;
  int32_t updateIndicationBitPosition_ = -1;
};

}  // namespace KRNXClientParser::Autosar
