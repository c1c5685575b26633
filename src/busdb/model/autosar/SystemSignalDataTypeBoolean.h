#pragma once

#include "busdb/model/autosar/SystemSignalDataTypeDefault.h"

namespace KRNXClientParser::Autosar {

// A BOOLEAN-TYPE: as the default behaviour, but from 0 to 1.
class SystemSignalDataTypeBoolean : public SystemSignalDataTypeDefault {
 public:
  double getMaximum(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const override;
};

}  // namespace KRNXClientParser::Autosar
