#pragma once

#include <memory>
#include <string>
#include <utility>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/ApplicationEndpoint.h"

namespace KRNXClientParser::Autosar {

// A SOCKET-ADDRESS of an Ethernet channel: its connector and application endpoint (the last
// valid one of its element). Valid with an application endpoint.
class SocketAddress : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_SOCKET_ADDRESS;
  SocketAddress();
  ~SocketAddress() override;
  bool isValid() const override { return applicationEndpoint_ != nullptr; }
  bool keepChild(IValidateable* child) override;

  const std::string& getConnectorRef() const { return connectorRef_; }
  void setConnectorRef(std::string reference) { connectorRef_ = std::move(reference); }
  const ApplicationEndpoint* getApplicationEndpoint() const { return applicationEndpoint_.get(); }

 private:
  std::string connectorRef_;
  std::unique_ptr<ApplicationEndpoint> applicationEndpoint_;
};

}  // namespace KRNXClientParser::Autosar
