#include "busdb/model/autosar/SystemSignalDataTypeBoolean.h"

namespace KRNXClientParser::Autosar {

double SystemSignalDataTypeBoolean::getMaximum(const SystemSignalWithDataTypeRef&, const ReferrableMap&) const {
  return 1.0;
}

}  // namespace KRNXClientParser::Autosar
