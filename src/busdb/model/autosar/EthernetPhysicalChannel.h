#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/ISignalTriggering.h"
#include "busdb/model/autosar/NetworkEndpoint.h"
#include "busdb/model/autosar/PduTriggering.h"
#include "busdb/model/autosar/SocketAddress.h"
#include "busdb/model/autosar/SocketConnectionBundle.h"
#include "busdb/model/autosar/Vlan.h"

namespace KRNXClientParser::Autosar {

// An ETHERNET-PHYSICAL-CHANNEL: its VLAN (a later one replacing an earlier one), PDU
// triggerings and network endpoints (held by the ID map), signal triggerings, socket addresses
// and socket connection bundles (its own).
class EthernetPhysicalChannel : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_ETHERNET_PHYSICAL_CHANNEL;
  EthernetPhysicalChannel();
  ~EthernetPhysicalChannel() override;
  bool keepChild(IValidateable* child) override;

  // The first PDU triggering, in the order added, whose ID is the text; none for none. Found by
  // an index made at the first question: the channel does not change once read.
  PduTriggering* findPduTriggeringById(std::string_view id) const;
  // The same over the socket addresses (which have no ID of their own unless a parser set one).
  SocketAddress* findSocketAddressById(std::string_view id) const;
  const Vlan* getVlan() const { return vlan_.get(); }
  bool hasVlan() const { return vlan_ != nullptr; }
  // 0 without a VLAN.
  int32_t getVlanIdentifier() const { return vlan_ ? vlan_->getVlanIdentifier() : 0; }
  std::vector<PduTriggering*> getPduTriggerings() const { return pduTriggerings_; }
  std::vector<ISignalTriggering*> getISignalTriggerings() const { return pointersOf(iSignalTriggerings_); }
  std::vector<SocketAddress*> getSocketAddresses() const { return pointersOf(socketAddresses_); }
  std::vector<SocketConnectionBundle*> getSocketConnectionBundles() const { return pointersOf(bundles_); }
  ChildView<SocketConnectionBundle> socketConnectionBundles() const {
    return ChildView<SocketConnectionBundle>(bundles_);
  }
  std::vector<NetworkEndpoint*> getNetworkEndpoints() const { return networkEndpoints_; }

 private:
  std::unique_ptr<Vlan> vlan_;
  std::vector<PduTriggering*> pduTriggerings_;  // held by the ID map
  std::vector<std::unique_ptr<ISignalTriggering>> iSignalTriggerings_;
  std::vector<std::unique_ptr<SocketAddress>> socketAddresses_;
  std::vector<std::unique_ptr<SocketConnectionBundle>> bundles_;
  std::vector<NetworkEndpoint*> networkEndpoints_;  // held by the ID map
  mutable std::unordered_map<std::string_view, PduTriggering*> pduTriggeringsById_;
  mutable size_t indexed_ = 0;  // triggerings in the index
};

}  // namespace KRNXClientParser::Autosar
