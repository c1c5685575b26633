#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/PduInstance.h"

namespace KRNXClientParser::FIBEX {

// A FRAME: its length and the PDUs it holds at their bit positions.
class Frame : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_FRAME;
  Frame();
  ~Frame() override;
  bool keepChild(IValidateable* child) override;

  int32_t getByteLength() const { return byteLength_; }
  void setByteLength(int32_t value) { byteLength_ = value; }
  // In document order; the pointers stay owned by this object.
  std::vector<PduInstance*> getPduInstances() const;
  // The same without a copy, valid while the object lives.
  ChildView<PduInstance> pduInstances() const { return ChildView<PduInstance>(pduInstances_); }

 private:
  int32_t byteLength_ = 0;
  // Most frames carry one PDU.
  OwnedChildren<PduInstance> pduInstances_;
};

}  // namespace KRNXClientParser::FIBEX
