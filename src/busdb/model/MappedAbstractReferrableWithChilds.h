#pragma once

#include "busdb/model/AbstractReferrable.h"

namespace KRNXClientParser {

// Base of the objects that enter the ID map and keep children. Each class says in keepChild
// which children it keeps; addChild answers as the model interface asks.
class MappedAbstractReferrableWithChilds : public AbstractReferrable {
 protected:
  explicit MappedAbstractReferrableWithChilds(int32_t typeId) : AbstractReferrable(true, true, typeId) {}
};

}  // namespace KRNXClientParser
