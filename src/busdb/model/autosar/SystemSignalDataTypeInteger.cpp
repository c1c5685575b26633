#include "busdb/model/autosar/SystemSignalDataTypeInteger.h"

#include "busdb/model/ReferrableMap.h"
#include "busdb/model/autosar/IntegerType.h"

namespace KRNXClientParser::Autosar {

namespace integertype_detail {

const IntegerType* typeOf(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) {
  return map.getReferrableById<IntegerType>(signal.getDataTypeRef());
}

}  // namespace integertype_detail

using integertype_detail::typeOf;

std::string SystemSignalDataTypeInteger::getUnitName(const SystemSignalWithDataTypeRef& signal,
                                                     const ReferrableMap& map) const {
  const IntegerType* type = typeOf(signal, map);
  return type != nullptr ? type->getUnitName(map) : std::string();
}

double SystemSignalDataTypeInteger::getMaximum(const SystemSignalWithDataTypeRef& signal,
                                               const ReferrableMap& map) const {
  const IntegerType* type = typeOf(signal, map);
  return type != nullptr ? type->getMaximum() : 0.0;
}

double SystemSignalDataTypeInteger::getMinimum(const SystemSignalWithDataTypeRef& signal,
                                               const ReferrableMap& map) const {
  const IntegerType* type = typeOf(signal, map);
  return type != nullptr ? type->getMinimum() : 0.0;
}

double SystemSignalDataTypeInteger::getFactor(const SystemSignalWithDataTypeRef& signal,
                                              const ReferrableMap& map) const {
  const IntegerType* type = typeOf(signal, map);
  return type != nullptr ? type->getFactor(map) : 1.0;
}

double SystemSignalDataTypeInteger::getOffset(const SystemSignalWithDataTypeRef& signal,
                                              const ReferrableMap& map) const {
  const IntegerType* type = typeOf(signal, map);
  return type != nullptr ? type->getOffset(map) : 0.0;
}

bool SystemSignalDataTypeInteger::isUnsigned(const SystemSignalWithDataTypeRef& signal,
                                             const ReferrableMap& map) const {
  const IntegerType* type = typeOf(signal, map);
  return type != nullptr ? type->isUnsigned(map) : true;
}

TextTable SystemSignalDataTypeInteger::getTextTable(const SystemSignalWithDataTypeRef& signal,
                                                    const ReferrableMap& map) const {
  const IntegerType* type = typeOf(signal, map);
  return type != nullptr ? type->getTextTable(map) : TextTable();
}

}  // namespace KRNXClientParser::Autosar
