#pragma once

#include <cstdint>
#include <vector>

#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/PduToFrameMapping.h"

namespace KRNXClientParser::Autosar {

// A frame (release 3 FRAME, release 4 CAN-FRAME or FLEXRAY-FRAME): its length in bytes and the
// PDUs mapped into it. The mappings are registered objects; the frame only lists them. Valid
// with a length of 0 or more.
class Frame : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_FRAME;
  Frame();
  ~Frame() override;
  bool isValid() const override { return frameLength_ >= 0; }
  bool keepChild(IValidateable* child) override;

  int32_t getFrameLength() const { return frameLength_; }
  void setFrameLength(int32_t length) { frameLength_ = length; }
  // In document order.
  std::vector<PduToFrameMapping*> getPduToFrameMappings() const { return pduToFrameMappings_; }
  const std::vector<PduToFrameMapping*>& pduToFrameMappings() const { return pduToFrameMappings_; }

 private:
  int32_t frameLength_ = 0;
  std::vector<PduToFrameMapping*> pduToFrameMappings_;  // held by the ID map
};

}  // namespace KRNXClientParser::Autosar
