#pragma once

#include "busdb/model/AbstractReferrable.h"

namespace KRNXClientParser {

// Base of the objects that keep children but do not enter the ID map. Each class says in
// keepChild which children it keeps; addChild answers as the model interface asks.
class AbstractReferrableWithChilds : public AbstractReferrable {
 protected:
  explicit AbstractReferrableWithChilds(int32_t typeId) : AbstractReferrable(false, true, typeId) {}
};

}  // namespace KRNXClientParser
