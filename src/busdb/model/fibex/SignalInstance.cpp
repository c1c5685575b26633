#include "busdb/model/fibex/SignalInstance.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

SignalInstance::SignalInstance() : AbstractReferrableNoChilds(TypeId::FIBEX_SIGNAL_INSTANCE) {}

SignalInstance::~SignalInstance() = default;

}  // namespace KRNXClientParser::FIBEX
