#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/SocketConnection.h"
#include "busdb/model/autosar/SocketConnectionIPduIdentifier.h"

namespace KRNXClientParser::Autosar {

// A SOCKET-CONNECTION-BUNDLE: its server port, its connections (its own) and PDU identifiers of
// its own beside those of its connections (held by the ID map).
class SocketConnectionBundle : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_SOCKET_CONNECTION_BUNDLE;
  SocketConnectionBundle();
  ~SocketConnectionBundle() override;
  bool keepChild(IValidateable* child) override;

  const std::string& getServerPortRef() const { return serverPortRef_; }
  void setServerPortRef(std::string reference) { serverPortRef_ = std::move(reference); }
  std::vector<SocketConnection*> getSocketConnections() const { return pointersOf(connections_); }
  ChildView<SocketConnection> socketConnections() const { return ChildView<SocketConnection>(connections_); }
  std::vector<SocketConnectionIPduIdentifier*> getSocketConnectionIPduIdentifiers() const { return identifiers_; }
  const std::vector<SocketConnectionIPduIdentifier*>& socketConnectionIPduIdentifiers() const { return identifiers_; }

 private:
  std::string serverPortRef_;
  std::vector<std::unique_ptr<SocketConnection>> connections_;
  std::vector<SocketConnectionIPduIdentifier*> identifiers_;  // held by the ID map
};

}  // namespace KRNXClientParser::Autosar
