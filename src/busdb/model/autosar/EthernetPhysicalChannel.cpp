#include "busdb/model/autosar/EthernetPhysicalChannel.h"

namespace KRNXClientParser::Autosar {

EthernetPhysicalChannel::EthernetPhysicalChannel()
    : MappedAbstractReferrableWithChilds(TypeId::AUTOSAR_ETHERNET_PHYSICAL_CHANNEL) {}

EthernetPhysicalChannel::~EthernetPhysicalChannel() = default;

bool EthernetPhysicalChannel::keepChild(IValidateable* child) {
  if (child == nullptr) return false;
  switch (child->getTypeId()) {
    case TypeId::AUTOSAR_VLAN:
      vlan_.reset(asModelClass<Vlan>(child));
      return true;
    case TypeId::AUTOSAR_PDU_TRIGGERING:
      pduTriggerings_.push_back(asModelClass<PduTriggering>(child));
      return true;
    case TypeId::AUTOSAR_NETWORK_ENDPOINT:
      networkEndpoints_.push_back(asModelClass<NetworkEndpoint>(child));
      return true;
    case TypeId::AUTOSAR_I_SIGNAL_TRIGGERING:
      return keepOwned(iSignalTriggerings_, child);
    case TypeId::AUTOSAR_SOCKET_ADDRESS:
      return keepOwned(socketAddresses_, child);
    case TypeId::AUTOSAR_SOCKET_CONNECTION_BUNDLE:
      return keepOwned(bundles_, child);
    default:
      return false;
  }
}

PduTriggering* EthernetPhysicalChannel::findPduTriggeringById(std::string_view id) const {
  // The keys view the triggerings' own IDs, which do not change once the document is read.
  for (; indexed_ < pduTriggerings_.size(); ++indexed_) {
    PduTriggering* triggering = pduTriggerings_[indexed_];
    pduTriggeringsById_.emplace(triggering->id(), triggering);
  }
  const auto found = pduTriggeringsById_.find(id);
  return found == pduTriggeringsById_.end() ? nullptr : found->second;
}

SocketAddress* EthernetPhysicalChannel::findSocketAddressById(std::string_view id) const {
  for (const auto& address : socketAddresses_) {
    if (address->id() == id) return address.get();
  }
  return nullptr;
}

}  // namespace KRNXClientParser::Autosar
