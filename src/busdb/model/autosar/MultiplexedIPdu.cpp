#include "busdb/model/autosar/MultiplexedIPdu.h"

namespace KRNXClientParser::Autosar {

MultiplexedIPdu::MultiplexedIPdu() : IPdu(TypeId::AUTOSAR_MULTIPLEXED_I_PDU) {}

MultiplexedIPdu::~MultiplexedIPdu() = default;

}  // namespace KRNXClientParser::Autosar
