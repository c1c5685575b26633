#include "busdb/model/autosar/ISignalAr3.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/model/ReferrableMap.h"
#include "busdb/model/autosar/SystemSignalGroup.h"

namespace KRNXClientParser::Autosar {

ISignalAr3::ISignalAr3() : ISignal(TypeId::AUTOSAR_I_SIGNAL_AR3) {}

ISignalAr3::~ISignalAr3() = default;

std::vector<SystemSignalAr3*> ISignalAr3::getSystemSignals(const ReferrableMap& map) const {
  std::vector<SystemSignalAr3*> signals;
  if (getSystemSignalRefDest() == AutosarNames::SYSTEM_SIGNAL) {
    signals.push_back(map.resolveReference<SystemSignalAr3>(getSystemSignalRef()));
  } else if (getSystemSignalRefDest() == AutosarNames::SYSTEM_SIGNAL_GROUP) {
    const auto* group = map.resolveReference<SystemSignalGroup>(getSystemSignalRef());
    for (const std::string& reference : group->systemSignalRefs()) {
      signals.push_back(map.resolveReference<SystemSignalAr3>(reference));
    }
  }
  return signals;
}

}  // namespace KRNXClientParser::Autosar
