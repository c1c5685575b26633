#include "busdb/model/autosar/SystemSignalAr4.h"

namespace KRNXClientParser::Autosar {

SystemSignalAr4::SystemSignalAr4() : MappedAbstractReferrableWithChilds(TypeId::AUTOSAR_SYSTEM_SIGNAL_AR4) {}

SystemSignalAr4::~SystemSignalAr4() = default;

}  // namespace KRNXClientParser::Autosar
