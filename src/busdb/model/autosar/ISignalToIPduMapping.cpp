#include "busdb/model/autosar/ISignalToIPduMapping.h"

#include <stdexcept>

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
  appendAutosarSignals(map, signals, Prefetched{prefetchSignal(map), nullptr, {}});
}

void ISignalToIPduMapping::appendAutosarSignals(const ReferrableMap& map, std::vector<AutosarSignal*>& signals,
                                                const Prefetched& prefetched) const {
  if (map.isAutosar3()) {
    for (SystemSignalAr3* signal : map.resolveReference<ISignalAr3>(signalRef_.view())->getSystemSignals(map)) {
      signals.push_back(signal);
    }
  } else if (!signalRef_.empty()) {
    if (ISignalAr4* signal = prefetched.iSignal) {
      if (signal->hasStaticLengthSystemSignal(map, prefetched.sources.systemSignal)) signals.push_back(signal);
      return;
    }
    ISignalAr4* signal = map.getReferrableById<ISignalAr4>(signalRef_.view(), prefetched.signal);
    if (signal == nullptr) throw std::invalid_argument(ReferrableMap::kUnresolvedReference);
    if (signal->hasStaticLengthSystemSignal(map)) signals.push_back(signal);
  } else if (!iSignalGroupRef_.empty()) {
    auto* group = map.getReferrableById<ISignalGroupAr4>(iSignalGroupRef_, prefetched.signal);
    if (group == nullptr) throw std::invalid_argument(ReferrableMap::kUnresolvedReference);
    for (ISignalAr4* signal : group->getISignals(map)) {
      signals.push_back(signal);
    }
  }
}

ReferrableMap::IdHash ISignalToIPduMapping::prefetchSignal(const ReferrableMap& map) const {
  return map.prefetch(signalRef_.empty() ? std::string_view(iSignalGroupRef_) : signalRef_.view());
}

const ISignalAr4* ISignalToIPduMapping::findISignalAr4(const ReferrableMap& map) const {
  if (signalRef_.empty() || map.isAutosar3()) return nullptr;
  return map.getReferrableById<ISignalAr4>(signalRef_.view());
}

ISignalAr4* ISignalToIPduMapping::findISignalAr4(const ReferrableMap& map, ReferrableMap::IdHash signalHash) const {
  if (signalRef_.empty() || map.isAutosar3()) return nullptr;
  return map.getReferrableById<ISignalAr4>(signalRef_.view(), signalHash);
}

}  // namespace KRNXClientParser::Autosar
