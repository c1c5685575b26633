#include "busdb/model/autosar/SocketConnection.h"

#include "busdb/model/ChildList.h"

namespace KRNXClientParser::Autosar {

SocketConnection::SocketConnection() : AbstractReferrableWithChilds(TypeId::AUTOSAR_SOCKET_CONNECTION) {}

SocketConnection::~SocketConnection() = default;

bool SocketConnection::keepChild(IValidateable* child) {
  auto* identifier = asModelClass<SocketConnectionIPduIdentifier>(child);
  if (identifier == nullptr) return false;
  identifiers_.push_back(identifier);
  return true;
}

}  // namespace KRNXClientParser::Autosar
