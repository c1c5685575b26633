#include "busdb/model/autosar/ISignal.h"

namespace KRNXClientParser::Autosar {

ISignal::~ISignal() = default;

}  // namespace KRNXClientParser::Autosar
