/*
 * Answers for a computation method by passing questions on: factor and offset go to its section,
 * texts come from the single-value scales, and the unit is looked up in the ID map.
 */
#include "busdb/model/autosar/CompuMethod.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/ReferrableMap.h"

namespace KRNXClientParser::Autosar {

CompuMethod::CompuMethod() : MappedAbstractReferrableWithChilds(TypeId::AUTOSAR_COMPU_METHOD) {}

CompuMethod::~CompuMethod() = default;

bool CompuMethod::keepChild(IValidateable* child) {
  auto* section = asModelClass<CompuInternalToPhys>(child);
  if (section == nullptr) return false;
  // The method owns the section from here on. An earlier one is destroyed, and pointers to it or
  // its scales become invalid.
  compuInternalToPhys_.reset(section);
  return true;
}

double CompuMethod::getFactor() const { return compuInternalToPhys_ ? compuInternalToPhys_->getFactor() : 1.0; }

double CompuMethod::getOffset() const { return compuInternalToPhys_ ? compuInternalToPhys_->getOffset() : 0.0; }

TextTable CompuMethod::getTextTable() const {
  TextTable table;
  // emplace keeps the entry already there: with "On" and then "Off" for 3, the table says "On".
  forEachValueText([&table](double value, const std::string& text) { table.emplace(value, text); });
  return table;
}

const Unit* CompuMethod::getUnit(const ReferrableMap& map) const { return map.getReferrableById<Unit>(unitRef_); }

std::string CompuMethod::getUnitName(const ReferrableMap& map) const {
  const Unit* unit = getUnit(map);
  return unit != nullptr ? unit->getDisplayName() : std::string();
}

}  // namespace KRNXClientParser::Autosar
