#include "busdb/model/autosar/NetworkEndpoint.h"

namespace KRNXClientParser::Autosar {

NetworkEndpoint::NetworkEndpoint() : MappedAbstractReferrableWithChilds(TypeId::AUTOSAR_NETWORK_ENDPOINT) {}

NetworkEndpoint::~NetworkEndpoint() = default;

}  // namespace KRNXClientParser::Autosar
