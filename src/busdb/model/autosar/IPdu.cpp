#include "busdb/model/autosar/IPdu.h"

namespace KRNXClientParser::Autosar {

IPdu::~IPdu() = default;

}  // namespace KRNXClientParser::Autosar
