#include "busdb/model/fibex/PduTriggering.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

PduTriggering::PduTriggering() : AbstractReferrableNoChilds(TypeId::FIBEX_PDU_TRIGGERING) {}

PduTriggering::~PduTriggering() = default;

}  // namespace KRNXClientParser::FIBEX
