#include "busdb/model/autosar/ISignalTriggering.h"

namespace KRNXClientParser::Autosar {

ISignalTriggering::ISignalTriggering() : AbstractReferrableNoChilds(TypeId::AUTOSAR_I_SIGNAL_TRIGGERING) {}

ISignalTriggering::~ISignalTriggering() = default;

}  // namespace KRNXClientParser::Autosar
