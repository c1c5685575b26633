#include "busdb/model/autosar/SocketConnectionIPduIdentifier.h"

namespace KRNXClientParser::Autosar {

SocketConnectionIPduIdentifier::SocketConnectionIPduIdentifier()
    : MappedAbstractReferrableNoChilds(TypeId::AUTOSAR_SOCKET_CONNECTION_I_PDU_IDENTIFIER) {}

SocketConnectionIPduIdentifier::~SocketConnectionIPduIdentifier() = default;

}  // namespace KRNXClientParser::Autosar
