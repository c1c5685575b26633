#include "busdb/model/autosar/SystemSignalDataTypeDefault.h"

namespace KRNXClientParser::Autosar {

std::string SystemSignalDataTypeDefault::getUnitName(const SystemSignalWithDataTypeRef&, const ReferrableMap&) const {
  return std::string();
}
double SystemSignalDataTypeDefault::getMaximum(const SystemSignalWithDataTypeRef&, const ReferrableMap&) const {
  return 0.0;
}
double SystemSignalDataTypeDefault::getMinimum(const SystemSignalWithDataTypeRef&, const ReferrableMap&) const {
  return 0.0;
}
double SystemSignalDataTypeDefault::getFactor(const SystemSignalWithDataTypeRef&, const ReferrableMap&) const {
  return 1.0;
}
double SystemSignalDataTypeDefault::getOffset(const SystemSignalWithDataTypeRef&, const ReferrableMap&) const {
  return 0.0;
}
bool SystemSignalDataTypeDefault::isUnsigned(const SystemSignalWithDataTypeRef&, const ReferrableMap&) const {
  return true;
}
TextTable SystemSignalDataTypeDefault::getTextTable(const SystemSignalWithDataTypeRef&, const ReferrableMap&) const {
  return TextTable();
}

}  // namespace KRNXClientParser::Autosar
