#include "busdb/model/autosar/SystemSignalDataTypeRegistry.h"

namespace KRNXClientParser::Autosar {

const SystemSignalDataTypeRegistry& SystemSignalDataTypeRegistry::getInstance() {
  static const SystemSignalDataTypeRegistry registry;
  return registry;
}

// Two names: a comparison each beats a hash map.
const SystemSignalDataType& SystemSignalDataTypeRegistry::getDataType(std::string_view dest) const {
  if (dest == "BOOLEAN-TYPE") return boolean_;
  if (dest == "INTEGER-TYPE") return integer_;
  return default_;
}

}  // namespace KRNXClientParser::Autosar
