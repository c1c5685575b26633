#pragma once

#include "busdb/model/AbstractReferrable.h"

namespace KRNXClientParser {

// Base of the objects that neither enter the ID map nor keep children; they live in their parent.
class AbstractReferrableNoChilds : public AbstractReferrable {
 public:
  bool addChild(IValidateable* /*child*/) override { return true; }
  bool keepChild(IValidateable* /*child*/) override { return false; }

 protected:
  explicit AbstractReferrableNoChilds(int32_t typeId) : AbstractReferrable(false, false, typeId) {}
};

}  // namespace KRNXClientParser
