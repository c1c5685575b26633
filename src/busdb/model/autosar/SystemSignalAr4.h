#pragma once

#include <memory>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/SwDataDefPropsConditional.h"

namespace KRNXClientParser::Autosar {

// A release 4 SYSTEM-SIGNAL: whether its length varies, and its data definition properties,
// which the I-signals that name it fall back on.
class SystemSignalAr4 : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_SYSTEM_SIGNAL_AR4;
  SystemSignalAr4();
  ~SystemSignalAr4() override;
  bool keepChild(IValidateable* child) override { return keepOwned(swDataDefProps_, child); }

  bool isDynamicLength() const { return dynamicLength_; }
  void setDynamicLength(bool dynamicLength) { dynamicLength_ = dynamicLength; }
  std::vector<SwDataDefPropsConditional*> getSwDataDefProps() const { return pointersOf(swDataDefProps_); }
  ChildView<SwDataDefPropsConditional> swDataDefProps() const {
    return ChildView<SwDataDefPropsConditional>(swDataDefProps_);
  }

 private:
  bool dynamicLength_ = false;
  OwnedChildren<SwDataDefPropsConditional> swDataDefProps_;
};

}  // namespace KRNXClientParser::Autosar
