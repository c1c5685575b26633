#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/DynamicPartAlternative.h"
#include "busdb/model/autosar/IPdu.h"
#include "busdb/model/autosar/ISignalToIPduMapping.h"

namespace KRNXClientParser::Autosar {

// A MULTIPLEXED-I-PDU: its selector field, the alternatives of its dynamic part, and the signal
// PDUs of its static part, whose signals lie in the PDU whatever the selector holds.
class MultiplexedIPdu : public IPdu {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_MULTIPLEXED_I_PDU;
  MultiplexedIPdu();
  ~MultiplexedIPdu() override;
  bool keepChild(IValidateable* child) override { return keepOwned(dynamicPartAlternatives_, child); }

  int32_t getSelectorFieldByteOrder() const { return selectorFieldByteOrder_; }
  void setSelectorFieldByteOrder(int32_t byteOrder) { selectorFieldByteOrder_ = byteOrder; }
  int64_t getSelectorFieldLength() const { return selectorFieldLength_; }
  void setSelectorFieldLength(int64_t length) { selectorFieldLength_ = length; }
  int64_t getSelectorFieldStartPosition() const { return selectorFieldStartPosition_; }
  void setSelectorFieldStartPosition(int64_t position) { selectorFieldStartPosition_ = position; }
  // In document order; the pointers stay owned by this object.
  std::vector<DynamicPartAlternative*> getDynamicPartAlternatives() const {
    return pointersOf(dynamicPartAlternatives_);
  }
  ChildView<DynamicPartAlternative> dynamicPartAlternatives() const {
    return ChildView<DynamicPartAlternative>(dynamicPartAlternatives_);
  }
  // The paths of the signal PDUs of the static part, in document order.
  void addStaticPartIPduRef(std::string reference) { staticPartIPduRefs_.push_back(std::move(reference)); }
  const std::vector<std::string>& getStaticPartIPduRefs() const { return staticPartIPduRefs_; }

 private:
  int32_t selectorFieldByteOrder_ = kMostSignificantByteFirst;
  int64_t selectorFieldLength_ = 0;
  int64_t selectorFieldStartPosition_ = 0;
  std::vector<std::unique_ptr<DynamicPartAlternative>> dynamicPartAlternatives_;
  std::vector<std::string> staticPartIPduRefs_;
};

}  // namespace KRNXClientParser::Autosar
