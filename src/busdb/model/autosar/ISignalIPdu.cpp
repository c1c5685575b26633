#include "busdb/model/autosar/ISignalIPdu.h"

namespace KRNXClientParser::Autosar {

ISignalIPdu::ISignalIPdu() : SignalMappingIPdu(TypeId::AUTOSAR_I_SIGNAL_I_PDU) {}

ISignalIPdu::~ISignalIPdu() = default;

}  // namespace KRNXClientParser::Autosar
