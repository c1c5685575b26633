/*
 * Builds a VLAN by handing its type id to the base class.
 */
#include "busdb/model/autosar/Vlan.h"

namespace KRNXClientParser::Autosar {

Vlan::Vlan() : AbstractReferrableNoChilds(TypeId::AUTOSAR_VLAN) {}

Vlan::~Vlan() = default;

}  // namespace KRNXClientParser::Autosar
