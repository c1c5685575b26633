/*
 * Resolves the stored PDU reference through the ID map at each call. A reference that finds no
 * signal PDU raises, so callers get no null to test for.
 */
#include "busdb/model/autosar/DynamicPartAlternative.h"

#include "busdb/model/ReferrableMap.h"
#include "busdb/model/autosar/ISignalIPdu.h"

namespace KRNXClientParser::Autosar {

DynamicPartAlternative::DynamicPartAlternative()
    : AbstractReferrableNoChilds(TypeId::AUTOSAR_DYNAMIC_PART_ALTERNATIVE) {}

DynamicPartAlternative::~DynamicPartAlternative() = default;

ISignalIPdu* DynamicPartAlternative::getIPdu(const ReferrableMap& map) const {
  return map.resolveReference<ISignalIPdu>(iPduRef_);
}

}  // namespace KRNXClientParser::Autosar
