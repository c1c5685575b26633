#include "busdb/model/fibex/Signal.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

Signal::Signal() : MappedAbstractReferrableNoChilds(TypeId::FIBEX_SIGNAL) {}

Signal::~Signal() = default;

}  // namespace KRNXClientParser::FIBEX
