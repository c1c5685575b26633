#pragma once

#include <string>

#include "busdb/model/autosar/SystemSignalWithDataTypeRef.h"
#include "busdb/model/autosar/TextTable.h"

namespace KRNXClientParser {
class ReferrableMap;
}

namespace KRNXClientParser::Autosar {

// How a release 3 system signal decodes, chosen by the element its data type reference names
// (SystemSignalDataTypeRegistry). The behaviours hold no state.
class SystemSignalDataType {
 public:
  virtual ~SystemSignalDataType() = default;
  virtual std::string getUnitName(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const = 0;
  virtual double getMaximum(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const = 0;
  virtual double getMinimum(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const = 0;
  virtual double getFactor(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const = 0;
  virtual double getOffset(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const = 0;
  virtual bool isUnsigned(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const = 0;
  virtual TextTable getTextTable(const SystemSignalWithDataTypeRef& signal, const ReferrableMap& map) const = 0;

 protected:
  SystemSignalDataType() = default;
  SystemSignalDataType(const SystemSignalDataType&) = default;
  SystemSignalDataType& operator=(const SystemSignalDataType&) = default;
};

}  // namespace KRNXClientParser::Autosar
