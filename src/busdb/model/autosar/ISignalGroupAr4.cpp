#include "busdb/model/autosar/ISignalGroupAr4.h"

#include "busdb/model/ReferrableMap.h"

namespace KRNXClientParser::Autosar {

ISignalGroupAr4::ISignalGroupAr4() : MappedAbstractReferrableNoChilds(TypeId::AUTOSAR_I_SIGNAL_GROUP_AR4) {}

ISignalGroupAr4::~ISignalGroupAr4() = default;

std::vector<ISignalAr4*> ISignalGroupAr4::getISignals(const ReferrableMap& map) const {
  std::vector<ISignalAr4*> signals;
  for (const std::string& reference : iSignalRefs_) {
    ISignalAr4* signal = map.resolveReference<ISignalAr4>(reference);
    if (signal->hasStaticLengthSystemSignal(map)) signals.push_back(signal);
  }
  return signals;
}

}  // namespace KRNXClientParser::Autosar
