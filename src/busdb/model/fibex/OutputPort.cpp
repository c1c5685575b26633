#include "busdb/model/fibex/OutputPort.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

OutputPort::OutputPort() : AbstractReferrableNoChilds(TypeId::FIBEX_OUTPUT_PORT) {}

OutputPort::~OutputPort() = default;

}  // namespace KRNXClientParser::FIBEX
