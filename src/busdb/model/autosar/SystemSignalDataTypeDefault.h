#pragma once

#include "busdb/model/autosar/SystemSignalDataType.h"

namespace KRNXClientParser::Autosar {

// Any other data type, and the base of the boolean one: unscaled, 0 to 0, unsigned, no unit or
// texts.
class SystemSignalDataTypeDefault : public SystemSignalDataType {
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
