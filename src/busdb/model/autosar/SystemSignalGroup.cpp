/*
 * Builds a system signal group by handing its type id to the base class; the references start out
 * empty.
 */
#include "busdb/model/autosar/SystemSignalGroup.h"

namespace KRNXClientParser::Autosar {

SystemSignalGroup::SystemSignalGroup() : MappedAbstractReferrableNoChilds(TypeId::AUTOSAR_SYSTEM_SIGNAL_GROUP) {}

SystemSignalGroup::~SystemSignalGroup() = default;

}  // namespace KRNXClientParser::Autosar
