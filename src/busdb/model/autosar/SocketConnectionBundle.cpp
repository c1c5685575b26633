#include "busdb/model/autosar/SocketConnectionBundle.h"

namespace KRNXClientParser::Autosar {

SocketConnectionBundle::SocketConnectionBundle()
    : AbstractReferrableWithChilds(TypeId::AUTOSAR_SOCKET_CONNECTION_BUNDLE) {}

SocketConnectionBundle::~SocketConnectionBundle() = default;

bool SocketConnectionBundle::keepChild(IValidateable* child) {
  if (auto* identifier = asModelClass<SocketConnectionIPduIdentifier>(child)) {
    identifiers_.push_back(identifier);
    return true;
  }
  return keepOwned(connections_, child);
}

}  // namespace KRNXClientParser::Autosar
