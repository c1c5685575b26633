#pragma once

#include <string_view>

#include "busdb/model/autosar/SystemSignalDataType.h"
#include "busdb/model/autosar/SystemSignalDataTypeBoolean.h"
#include "busdb/model/autosar/SystemSignalDataTypeDefault.h"
#include "busdb/model/autosar/SystemSignalDataTypeInteger.h"

namespace KRNXClientParser::Autosar {

// The data type behaviour of a release 3 system signal by the DEST of its data type reference:
// "BOOLEAN-TYPE" and "INTEGER-TYPE" have their own, any other text the default. Made on first
// use and never changed, so any thread may ask.
class SystemSignalDataTypeRegistry {
 public:
  static const SystemSignalDataTypeRegistry& getInstance();

  const SystemSignalDataType& getDataType(std::string_view dest) const;

 private:
  SystemSignalDataTypeRegistry() = default;

  SystemSignalDataTypeBoolean boolean_;
  SystemSignalDataTypeInteger integer_;
  SystemSignalDataTypeDefault default_;
};

}  // namespace KRNXClientParser::Autosar
