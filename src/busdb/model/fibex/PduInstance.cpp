#include "busdb/model/fibex/PduInstance.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

PduInstance::PduInstance() : AbstractReferrableNoChilds(TypeId::FIBEX_PDU_INSTANCE) {}

PduInstance::~PduInstance() = default;

}  // namespace KRNXClientParser::FIBEX
