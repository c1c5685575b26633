#include "busdb/model/autosar/SwBaseType.h"

#include <string_view>

namespace KRNXClientParser::Autosar {

SwBaseType::SwBaseType() : MappedAbstractReferrableNoChilds(TypeId::AUTOSAR_SW_BASE_TYPE) {}

SwBaseType::~SwBaseType() = default;

SwBaseType::Sign SwBaseType::sign() const {
  const std::string_view encoding = encoding_;
  if (encoding == "2C" || encoding == "1C" || encoding == "SM" || encoding == "DSP-FRACTIONAL") return Sign::kSigned;
  if (encoding == "NONE" || encoding == "BOOLEAN" || encoding == "BCD-P" || encoding == "BCD-UP") {
    return Sign::kUnsigned;
  }
  return Sign::kUnstated;
}

bool isUnsignedCoding(const SwBaseType* baseType, double minimum) {
  const SwBaseType::Sign sign = baseType != nullptr ? baseType->sign() : SwBaseType::Sign::kUnstated;
  if (sign != SwBaseType::Sign::kUnstated) return sign == SwBaseType::Sign::kUnsigned;
  return minimum >= 0.0;
}

}  // namespace KRNXClientParser::Autosar
