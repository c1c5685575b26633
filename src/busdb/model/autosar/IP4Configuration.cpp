#include "busdb/model/autosar/IP4Configuration.h"

namespace KRNXClientParser::Autosar {

IP4Configuration::IP4Configuration() : AbstractReferrableNoChilds(TypeId::AUTOSAR_IP4_CONFIGURATION) {}

IP4Configuration::~IP4Configuration() = default;

}  // namespace KRNXClientParser::Autosar
