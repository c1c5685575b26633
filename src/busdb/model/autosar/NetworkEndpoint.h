#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/IP4Configuration.h"

namespace KRNXClientParser::Autosar {

// A NETWORK-ENDPOINT of an Ethernet channel: its domain name and IPv4 configurations.
class NetworkEndpoint : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_NETWORK_ENDPOINT;
  NetworkEndpoint();
  ~NetworkEndpoint() override;
  bool keepChild(IValidateable* child) override { return keepOwned(ip4Configurations_, child); }

  const std::string& getFullyQualifiedDomainName() const { return fullyQualifiedDomainName_; }
  void setFullyQualifiedDomainName(std::string name) { fullyQualifiedDomainName_ = std::move(name); }
  std::vector<IP4Configuration*> getIp4Configurations() const { return pointersOf(ip4Configurations_); }

 private:
  std::string fullyQualifiedDomainName_;
  std::vector<std::unique_ptr<IP4Configuration>> ip4Configurations_;
};

}  // namespace KRNXClientParser::Autosar
