#include "busdb/model/autosar/ISignalToIPduMapping.h"

#include "busdb/model/ReferrableMap.h"
#include "busdb/model/autosar/ISignalAr3.h"
#include "busdb/model/autosar/ISignalAr4.h"
#include "busdb/model/autosar/ISignalGroupAr4.h"

namespace KRNXClientParser::Autosar {

ISignalToIPduMapping::ISignalToIPduMapping() : AbstractReferrableNoChilds(TypeId::AUTOSAR_I_SIGNAL_TO_I_PDU_MAPPING) {}

ISignalToIPduMapping::~ISignalToIPduMapping() = default;

std::vector<AutosarSignal*> ISignalToIPduMapping::getAutosarSignals(const ReferrableMap& map) const {
  std::vector<AutosarSignal*> signals;
  appendAutosarSignals(map, signals);
  return signals;
}

void ISignalToIPduMapping::appendAutosarSignals(const ReferrableMap& map, std::vector<AutosarSignal*>& signals) const {
  if (map.isAutosar3()) {
    for (SystemSignalAr3* signal : map.resolveReference<ISignalAr3>(signalRef_.view())->getSystemSignals(map)) {
      signals.push_back(signal);
    }
  } else if (!signalRef_.empty()) {
    ISignalAr4* signal = map.resolveReference<ISignalAr4>(signalRef_.view());
    if (signal->hasStaticLengthSystemSignal(map)) signals.push_back(signal);
  } else if (!iSignalGroupRef_.empty()) {
    for (ISignalAr4* signal : map.resolveReference<ISignalGroupAr4>(iSignalGroupRef_)->getISignals(map)) {
      signals.push_back(signal);
    }
  }
}

void ISignalToIPduMapping::prefetchSignal(const ReferrableMap& map) const {
  map.prefetch(signalRef_.empty() ? std::string_view(iSignalGroupRef_) : signalRef_.view());
}

const ISignalAr4* ISignalToIPduMapping::findISignalAr4(const ReferrableMap& map) const {
  if (signalRef_.empty() || map.isAutosar3()) return nullptr;
  return map.getReferrableById<ISignalAr4>(signalRef_.view());
}

}  // namespace KRNXClientParser::Autosar
