#include "busdb/model/fibex/StaticPduInstance.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

StaticPduInstance::StaticPduInstance() : MappedAbstractReferrableNoChilds(TypeId::FIBEX_STATIC_PDU_INSTANCE) {}

StaticPduInstance::~StaticPduInstance() = default;

}  // namespace KRNXClientParser::FIBEX
