#pragma once

#include "busdb/model/AbstractReferrable.h"

namespace KRNXClientParser {

// Base of the objects that enter the ID map and keep no children.
class MappedAbstractReferrableNoChilds : public AbstractReferrable {
 public:
  bool addChild(IValidateable* /*child*/) override { return true; }
  bool keepChild(IValidateable* /*child*/) override { return false; }

 protected:
  explicit MappedAbstractReferrableNoChilds(int32_t typeId) : AbstractReferrable(true, false, typeId) {}
};

}  // namespace KRNXClientParser
