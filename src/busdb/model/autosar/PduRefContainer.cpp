#include "busdb/model/autosar/PduRefContainer.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/model/ReferrableMap.h"
#include "busdb/model/autosar/ContainerIPdu.h"
#include "busdb/model/autosar/ISignalIPdu.h"
#include "busdb/model/autosar/MultiplexedIPdu.h"
#include "busdb/model/autosar/NmPdu.h"
#include "busdb/model/autosar/SecuredIPdu.h"

namespace KRNXClientParser::Autosar {

PduRefContainer::~PduRefContainer() = default;

ContainerIPdu* PduRefContainer::getContainerIPdu(const ReferrableMap& map) const {
  return map.resolveReference<ContainerIPdu>(pduRef_);
}

ISignalIPdu* PduRefContainer::getISignalIPdu(const ReferrableMap& map) const {
  return map.resolveReference<ISignalIPdu>(pduRef_);
}

MultiplexedIPdu* PduRefContainer::getMultiplexedIPdu(const ReferrableMap& map) const {
  return map.resolveReference<MultiplexedIPdu>(pduRef_);
}

NmPdu* PduRefContainer::getNmPdu(const ReferrableMap& map) const { return map.resolveReference<NmPdu>(pduRef_); }

SecuredIPdu* PduRefContainer::getSecuredIPdu(const ReferrableMap& map) const {
  return map.resolveReference<SecuredIPdu>(pduRef_);
}

bool PduRefContainer::isContainerIPdu() const { return dest_ == AutosarNames::CONTAINER_I_PDU; }
bool PduRefContainer::isISignalIPdu() const { return dest_ == AutosarNames::I_SIGNAL_I_PDU; }
bool PduRefContainer::isMultiplexedIPdu() const { return dest_ == AutosarNames::MULTIPLEXED_I_PDU; }
bool PduRefContainer::isSecuredIPdu() const { return dest_ == AutosarNames::SECURED_I_PDU; }
bool PduRefContainer::isNmPdu() const { return dest_ == AutosarNames::NM_PDU; }

std::vector<ISignalToIPduMapping*> PduRefContainer::getISignalToIPduMappings(const ReferrableMap& map) const {
  if (isNmPdu()) return getNmPdu(map)->getISignalToIPduMappings();
  return getISignalIPdu(map)->getISignalToIPduMappings();
}

}  // namespace KRNXClientParser::Autosar
