/*
 * Tags the object with its type id; until set, its switch code is 0 and its PDU reference empty.
 */
#include "busdb/model/fibex/SwitchedPduInstance.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

SwitchedPduInstance::SwitchedPduInstance() : AbstractReferrableNoChilds(TypeId::FIBEX_SWITCHED_PDU_INSTANCE) {}

SwitchedPduInstance::~SwitchedPduInstance() = default;

}  // namespace KRNXClientParser::FIBEX
