#include "busdb/model/autosar/ISignalAr4.h"

#include <limits>

#include "busdb/model/ReferrableMap.h"
#include "busdb/model/autosar/SystemSignalAr4.h"
#include "busdb/model/autosar/Unit.h"

namespace KRNXClientParser::Autosar {

ISignalAr4::ISignalAr4() : ISignal(TypeId::AUTOSAR_I_SIGNAL_AR4) {}

ISignalAr4::~ISignalAr4() = default;

const SystemSignalAr4* ISignalAr4::systemSignalOf(Sources& sources) const {
  if (!sources.systemSignalSought) {
    sources.systemSignal =
        sources.hashes != nullptr
            ? sources.map.getReferrableById<SystemSignalAr4>(getSystemSignalRef(), sources.hashes->systemSignal)
            : sources.map.getReferrableById<SystemSignalAr4>(getSystemSignalRef());
    sources.systemSignalSought = true;
  }
  return sources.systemSignal;
}

const SwDataDefPropsConditional* ISignalAr4::findProps(Sources& sources,
                                                       bool (SwDataDefPropsConditional::*holds)() const) const {
  if (!swDataDefProps_.empty() && (swDataDefProps_.front().get()->*holds)()) return swDataDefProps_.front().get();
  const SystemSignalAr4* systemSignal = systemSignalOf(sources);
  if (systemSignal == nullptr || systemSignal->swDataDefProps().empty()) return nullptr;
  return systemSignal->swDataDefProps().front();
}

const CompuMethod* ISignalAr4::compuMethodOf(Sources& sources) const {
  const SwDataDefPropsConditional* props = findProps(sources, &SwDataDefPropsConditional::hasCompuMethodRef);
  if (props == nullptr || !props->hasCompuMethodRef()) return nullptr;
  // The prefetch hashed only the signal's own first properties' reference.
  if (sources.hashes != nullptr && !swDataDefProps_.empty() && props == swDataDefProps_.front().get()) {
    return sources.map.getReferrableById<CompuMethod>(props->getCompuMethodRef(), sources.hashes->compuMethod);
  }
  return sources.map.getReferrableById<CompuMethod>(props->getCompuMethodRef());
}

const DataConstr* ISignalAr4::dataConstrOf(Sources& sources) const {
  const SwDataDefPropsConditional* props = findProps(sources, &SwDataDefPropsConditional::hasDataConstrRef);
  if (props == nullptr || !props->hasDataConstrRef()) return nullptr;
  if (sources.hashes != nullptr && !swDataDefProps_.empty() && props == swDataDefProps_.front().get()) {
    return sources.map.getReferrableById<DataConstr>(props->getDataConstrRef(), sources.hashes->dataConstr);
  }
  return sources.map.getReferrableById<DataConstr>(props->getDataConstrRef());
}

const SwBaseType* ISignalAr4::baseTypeOf(Sources& sources) const {
  const SwDataDefPropsConditional* props = findProps(sources, &SwDataDefPropsConditional::hasBaseTypeRef);
  if (props == nullptr || !props->hasBaseTypeRef()) return nullptr;
  return sources.map.getReferrableById<SwBaseType>(props->getBaseTypeRef());
}

const CompuMethod* ISignalAr4::getCompuMethod(const ReferrableMap& map) const {
  Sources sources{map};
  return compuMethodOf(sources);
}

const DataConstr* ISignalAr4::getDataConstr(const ReferrableMap& map) const {
  Sources sources{map};
  return dataConstrOf(sources);
}

ISignalAr4::SourceHashes ISignalAr4::prefetchSources(const ReferrableMap& map) const {
  SourceHashes hashes;
  hashes.systemSignal = map.prefetch(getSystemSignalRef());
  if (swDataDefProps_.empty()) return hashes;
  const SwDataDefPropsConditional& props = *swDataDefProps_.front();
  if (props.hasCompuMethodRef()) hashes.compuMethod = map.prefetch(props.getCompuMethodRef());
  if (props.hasDataConstrRef()) hashes.dataConstr = map.prefetch(props.getDataConstrRef());
  return hashes;
}

bool ISignalAr4::hasStaticLengthSystemSignal(const ReferrableMap& map) const {
  const auto* systemSignal = map.getReferrableById<SystemSignalAr4>(getSystemSignalRef());
  return systemSignal != nullptr && !systemSignal->isDynamicLength();
}

bool ISignalAr4::hasStaticLengthSystemSignal(const ReferrableMap& map, ReferrableMap::IdHash systemSignalHash) const {
  const auto* systemSignal = map.getReferrableById<SystemSignalAr4>(getSystemSignalRef(), systemSignalHash);
  return systemSignal != nullptr && !systemSignal->isDynamicLength();
}

double ISignalAr4::getFactor(const ReferrableMap& map) const {
  const CompuMethod* method = getCompuMethod(map);
  return method != nullptr ? method->getFactor() : 1.0;
}

double ISignalAr4::getOffset(const ReferrableMap& map) const {
  const CompuMethod* method = getCompuMethod(map);
  return method != nullptr ? method->getOffset() : 0.0;
}

double ISignalAr4::getMaximum(const ReferrableMap& map) const {
  const DataConstr* constraint = getDataConstr(map);
  return constraint != nullptr ? constraint->getMaximum() : std::numeric_limits<double>::infinity();
}

double ISignalAr4::getMinimum(const ReferrableMap& map) const {
  const DataConstr* constraint = getDataConstr(map);
  return constraint != nullptr ? constraint->getMinimum() : 0.0;
}

std::string ISignalAr4::getUnitName(const ReferrableMap& map) const {
  Sources sources{map};
  const CompuMethod* method = compuMethodOf(sources);
  return unitNameWith(method, sources);
}

std::string ISignalAr4::unitNameWith(const CompuMethod* method, Sources& sources) const {
  if (method != nullptr) {
    if (const Unit* unit = method->getUnit(sources.map)) return unit->getDisplayName();
  }
  // Exporters that name the unit beside the computation method, in the properties.
  const SwDataDefPropsConditional* props = findProps(sources, &SwDataDefPropsConditional::hasUnitRef);
  const Unit* unit = props != nullptr ? sources.map.getReferrableById<Unit>(props->getUnitRef()) : nullptr;
  return unit != nullptr ? unit->getDisplayName() : std::string();
}

bool ISignalAr4::isUnsigned(const ReferrableMap& map) const {
  Sources sources{map};
  const DataConstr* constraint = dataConstrOf(sources);
  return isUnsignedCoding(baseTypeOf(sources), constraint != nullptr ? constraint->getMinimum() : 0.0);
}

AutosarSignalCoding ISignalAr4::getCoding(const ReferrableMap& map) const {
  Sources sources{map};
  return codingOf(sources);
}

AutosarSignalCoding ISignalAr4::getCoding(const ReferrableMap& map, const SourceHashes& hashes) const {
  Sources sources{map, &hashes};
  return codingOf(sources);
}

AutosarSignalCoding ISignalAr4::codingOf(Sources& sources) const {
  AutosarSignalCoding coding;
  const CompuMethod* method = compuMethodOf(sources);
  if (method != nullptr) {
    coding.factor = method->getFactor();
    coding.offset = method->getOffset();
    coding.textTableMethod = method;
  }
  if (const DataConstr* constraint = dataConstrOf(sources)) {
    coding.minimum = constraint->getMinimum();
    coding.maximum = constraint->getMaximum();
  }
  coding.isUnsigned = isUnsignedCoding(baseTypeOf(sources), coding.minimum);
  coding.unitName = unitNameWith(method, sources);
  return coding;
}

TextTable ISignalAr4::getTextTable(const ReferrableMap& map) const {
  const CompuMethod* method = getCompuMethod(map);
  return method != nullptr ? method->getTextTable() : TextTable();
}

}  // namespace KRNXClientParser::Autosar
