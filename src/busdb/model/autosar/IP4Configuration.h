#pragma once

#include <string>
#include <utility>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// An IPV-4-CONFIGURATION of a network endpoint: address and mask as the document writes them.
class IP4Configuration : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_IP4_CONFIGURATION;
  IP4Configuration();
  ~IP4Configuration() override;

  const std::string& getIpv4Address() const { return ipv4Address_; }
  void setIpv4Address(std::string address) { ipv4Address_ = std::move(address); }
  const std::string& getNetworkMask() const { return networkMask_; }
  void setNetworkMask(std::string mask) { networkMask_ = std::move(mask); }

 private:
  std::string ipv4Address_;
  std::string networkMask_;
};

}  // namespace KRNXClientParser::Autosar
