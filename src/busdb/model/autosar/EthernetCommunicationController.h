#pragma once

#include <string>
#include <utility>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// An ETHERNET-COMMUNICATION-CONTROLLER of an ECU instance: the MAC address of its first variant,
// as the document writes it.
class EthernetCommunicationController : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_ETHERNET_COMMUNICATION_CONTROLLER;
  EthernetCommunicationController();
  ~EthernetCommunicationController() override;

  const std::string& getMacUnicastAddress() const { return macUnicastAddress_; }
  void setMacUnicastAddress(std::string address) { macUnicastAddress_ = std::move(address); }

 private:
  std::string macUnicastAddress_;
};

}  // namespace KRNXClientParser::Autosar
