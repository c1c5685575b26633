#include "busdb/model/autosar/SystemSignalAr3.h"

#include "busdb/model/autosar/SystemSignalDataTypeRegistry.h"

namespace KRNXClientParser::Autosar {

namespace systemsignalar3_detail {

const SystemSignalDataType& dataTypeOf(const std::string& dest) {
  return SystemSignalDataTypeRegistry::getInstance().getDataType(dest);
}

}  // namespace systemsignalar3_detail

using systemsignalar3_detail::dataTypeOf;

SystemSignalAr3::SystemSignalAr3() : MappedAbstractReferrableNoChilds(TypeId::AUTOSAR_SYSTEM_SIGNAL_AR3) {}

SystemSignalAr3::~SystemSignalAr3() = default;

double SystemSignalAr3::getFactor(const ReferrableMap& map) const {
  return dataTypeOf(dataTypeRefDest_).getFactor(*this, map);
}

double SystemSignalAr3::getMaximum(const ReferrableMap& map) const {
  return dataTypeOf(dataTypeRefDest_).getMaximum(*this, map);
}

double SystemSignalAr3::getMinimum(const ReferrableMap& map) const {
  return dataTypeOf(dataTypeRefDest_).getMinimum(*this, map);
}

double SystemSignalAr3::getOffset(const ReferrableMap& map) const {
  return dataTypeOf(dataTypeRefDest_).getOffset(*this, map);
}

std::string SystemSignalAr3::getUnitName(const ReferrableMap& map) const {
  return dataTypeOf(dataTypeRefDest_).getUnitName(*this, map);
}

bool SystemSignalAr3::isUnsigned(const ReferrableMap& map) const {
  return dataTypeOf(dataTypeRefDest_).isUnsigned(*this, map);
}

TextTable SystemSignalAr3::getTextTable(const ReferrableMap& map) const {
  return dataTypeOf(dataTypeRefDest_).getTextTable(*this, map);
}

}  // namespace KRNXClientParser::Autosar
