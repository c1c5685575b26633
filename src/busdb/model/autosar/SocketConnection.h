#pragma once

#include <string>
#include <utility>
#include <vector>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/SocketConnectionIPduIdentifier.h"

namespace KRNXClientParser::Autosar {

// A SOCKET-CONNECTION of a bundle: its client port and the PDUs it carries (identifiers the ID
// map holds).
class SocketConnection : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_SOCKET_CONNECTION;
  SocketConnection();
  ~SocketConnection() override;
  bool keepChild(IValidateable* child) override;

  bool getClientIpAddrFromConnectionRequest() const { return clientIpAddrFromConnectionRequest_; }
  void setClientIpAddrFromConnectionRequest(bool value) { clientIpAddrFromConnectionRequest_ = value; }
  bool getClientPortFromConnectionRequest() const { return clientPortFromConnectionRequest_; }
  void setClientPortFromConnectionRequest(bool value) { clientPortFromConnectionRequest_ = value; }
  const std::string& getClientPortRef() const { return clientPortRef_; }
  void setClientPortRef(std::string reference) { clientPortRef_ = std::move(reference); }
  std::vector<SocketConnectionIPduIdentifier*> getSocketConnectionIPduIdentifiers() const { return identifiers_; }
  const std::vector<SocketConnectionIPduIdentifier*>& socketConnectionIPduIdentifiers() const { return identifiers_; }

 private:
  bool clientIpAddrFromConnectionRequest_ = false;
  bool clientPortFromConnectionRequest_ = false;
  std::string clientPortRef_;
  std::vector<SocketConnectionIPduIdentifier*> identifiers_;  // held by the ID map
};

}  // namespace KRNXClientParser::Autosar
