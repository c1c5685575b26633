#include "busdb/model/autosar/ISignalAr4.h"

#include <limits>

#include "busdb/model/ReferrableMap.h"
#include "busdb/model/autosar/SystemSignalAr4.h"
#include "busdb/model/autosar/Unit.h"

namespace KRNXClientParser::Autosar {

ISignalAr4::ISignalAr4() : ISignal(TypeId::AUTOSAR_I_SIGNAL_AR4) {}

ISignalAr4::~ISignalAr4() = default;

const SwDataDefPropsConditional* ISignalAr4::findProps(const ReferrableMap& map,
                                                       bool (SwDataDefPropsConditional::*holds)() const) const {
  if (!swDataDefProps_.empty() && (swDataDefProps_.front().get()->*holds)()) return swDataDefProps_.front().get();
  const auto* systemSignal = map.getReferrableById<SystemSignalAr4>(getSystemSignalRef());
  if (systemSignal == nullptr || systemSignal->swDataDefProps().empty()) return nullptr;
  return systemSignal->swDataDefProps().front();
}

const CompuMethod* ISignalAr4::getCompuMethod(const ReferrableMap& map) const {
  const SwDataDefPropsConditional* props = findProps(map, &SwDataDefPropsConditional::hasCompuMethodRef);
  if (props == nullptr || !props->hasCompuMethodRef()) return nullptr;
  return map.getReferrableById<CompuMethod>(props->getCompuMethodRef());
}

const DataConstr* ISignalAr4::getDataConstr(const ReferrableMap& map) const {
  const SwDataDefPropsConditional* props = findProps(map, &SwDataDefPropsConditional::hasDataConstrRef);
  if (props == nullptr || !props->hasDataConstrRef()) return nullptr;
  return map.getReferrableById<DataConstr>(props->getDataConstrRef());
}

bool ISignalAr4::hasStaticLengthSystemSignal(const ReferrableMap& map) const {
  const auto* systemSignal = map.getReferrableById<SystemSignalAr4>(getSystemSignalRef());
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

std::string ISignalAr4::getUnitName(const ReferrableMap& map) const { return unitNameWith(getCompuMethod(map), map); }

std::string ISignalAr4::unitNameWith(const CompuMethod* method, const ReferrableMap& map) const {
  if (method != nullptr) {
    if (const Unit* unit = method->getUnit(map)) return unit->getDisplayName();
  }
  // Exporters that name the unit beside the computation method, in the properties.
  const SwDataDefPropsConditional* props = findProps(map, &SwDataDefPropsConditional::hasUnitRef);
  const Unit* unit = props != nullptr ? map.getReferrableById<Unit>(props->getUnitRef()) : nullptr;
  return unit != nullptr ? unit->getDisplayName() : std::string();
}

bool ISignalAr4::isUnsigned(const ReferrableMap& map) const { return getMinimum(map) >= 0.0; }

AutosarSignalCoding ISignalAr4::getCoding(const ReferrableMap& map) const {
  AutosarSignalCoding coding;
  const CompuMethod* method = getCompuMethod(map);
  if (method != nullptr) {
    coding.factor = method->getFactor();
    coding.offset = method->getOffset();
    coding.textTableMethod = method;
  }
  if (const DataConstr* constraint = getDataConstr(map)) {
    coding.minimum = constraint->getMinimum();
    coding.maximum = constraint->getMaximum();
  }
  coding.isUnsigned = coding.minimum >= 0.0;
  coding.unitName = unitNameWith(method, map);
  return coding;
}

TextTable ISignalAr4::getTextTable(const ReferrableMap& map) const {
  const CompuMethod* method = getCompuMethod(map);
  return method != nullptr ? method->getTextTable() : TextTable();
}

}  // namespace KRNXClientParser::Autosar
