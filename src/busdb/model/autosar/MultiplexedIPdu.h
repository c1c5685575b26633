#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/DynamicPartAlternative.h"
#include "busdb/model/autosar/IPdu.h"
#include "busdb/model/autosar/ISignalToIPduMapping.h"

namespace KRNXClientParser::Autosar {

// A MULTIPLEXED-I-PDU: its selector field and the alternatives of its dynamic part (the model
// keeps no static part).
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

 private:
  int32_t selectorFieldByteOrder_ = kMostSignificantByteFirst;
  int64_t selectorFieldLength_ = 0;
  int64_t selectorFieldStartPosition_ = 0;
  std::vector<std::unique_ptr<DynamicPartAlternative>> dynamicPartAlternatives_;
};

}  // namespace KRNXClientParser::Autosar
