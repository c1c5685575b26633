#include "busdb/model/autosar/NmPdu.h"

namespace KRNXClientParser::Autosar {

NmPdu::NmPdu() : SignalMappingIPdu(TypeId::AUTOSAR_NM_PDU) {}

NmPdu::~NmPdu() = default;

}  // namespace KRNXClientParser::Autosar
