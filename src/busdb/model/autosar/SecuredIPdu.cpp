#include "busdb/model/autosar/SecuredIPdu.h"

namespace KRNXClientParser::Autosar {

SecuredIPdu::SecuredIPdu() : IPdu(TypeId::AUTOSAR_SECURED_I_PDU) {}

SecuredIPdu::~SecuredIPdu() = default;

}  // namespace KRNXClientParser::Autosar
