#include "busdb/model/autosar/SocketAddress.h"

#include "busdb/model/ChildList.h"

namespace KRNXClientParser::Autosar {

SocketAddress::SocketAddress() : AbstractReferrableWithChilds(TypeId::AUTOSAR_SOCKET_ADDRESS) {}

SocketAddress::~SocketAddress() = default;

bool SocketAddress::keepChild(IValidateable* child) {
  auto* endpoint = asModelClass<ApplicationEndpoint>(child);
  if (endpoint == nullptr) return false;
  applicationEndpoint_.reset(endpoint);
  return true;
}

}  // namespace KRNXClientParser::Autosar
