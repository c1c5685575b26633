#include "busdb/model/autosar/IntegerType.h"

#include "busdb/model/ReferrableMap.h"
#include "busdb/model/autosar/SwBaseType.h"

namespace KRNXClientParser::Autosar {

IntegerType::IntegerType() : MappedAbstractReferrableNoChilds(TypeId::AUTOSAR_INTEGER_TYPE) {}

IntegerType::~IntegerType() = default;

const CompuMethod* IntegerType::getCompuMethod(const ReferrableMap& map) const {
  return map.getReferrableById<CompuMethod>(compuMethodRef_);
}

double IntegerType::getFactor(const ReferrableMap& map) const {
  const CompuMethod* method = getCompuMethod(map);
  return method != nullptr ? method->getFactor() : 1.0;
}

double IntegerType::getOffset(const ReferrableMap& map) const {
  const CompuMethod* method = getCompuMethod(map);
  return method != nullptr ? method->getOffset() : 0.0;
}

std::string IntegerType::getUnitName(const ReferrableMap& map) const {
  const CompuMethod* method = getCompuMethod(map);
  return method != nullptr ? method->getUnitName(map) : std::string();
}

TextTable IntegerType::getTextTable(const ReferrableMap& map) const {
  const CompuMethod* method = getCompuMethod(map);
  return method != nullptr ? method->getTextTable() : TextTable();
}

double IntegerType::getMinimum() const { return lowerBound(); }

double IntegerType::getMaximum() const { return upperBound(); }

bool IntegerType::isUnsigned(const ReferrableMap& map) const {
  return isUnsignedCoding(map.getReferrableById<SwBaseType>(baseTypeRef_), getMinimum());
}

}  // namespace KRNXClientParser::Autosar
