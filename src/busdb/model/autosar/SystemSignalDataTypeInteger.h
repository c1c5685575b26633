#pragma once

#include "busdb/model/autosar/SystemSignalDataType.h"

namespace KRNXClientParser::Autosar {

// An INTEGER-TYPE: what the integer type the reference names says (IntegerType), looked up at every
// question; without one, unscaled, 0 to 0 and unsigned. Signed as its base type's encoding says
// where it names one that states a sign; otherwise a type whose lower limit is negative holds
// signed values.
class SystemSignalDataTypeInteger : public SystemSignalDataType {
 public:
  std::string getUnitName(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const override;
  double getMaximum(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const override;
  double getMinimum(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const override;
  double getFactor(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const override;
  double getOffset(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const override;
  bool isUnsigned(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const override;
  TextTable getTextTable(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const override;
};

}  // namespace KRNXClientParser::Autosar
