#include "busdb/model/fibex/Pdu.h"

#include <algorithm>

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

Pdu::Pdu() : MappedAbstractReferrableWithChilds(TypeId::FIBEX_PDU) {}

Pdu::~Pdu() {
  signalInstances_.clear();
  multiplexers_.clear();
}

bool Pdu::keepChild(IValidateable* child) {
  if (child == nullptr) return false;
  switch (child->getTypeId()) {
    case TypeId::FIBEX_SIGNAL_INSTANCE:
      return keepOwned(signalInstances_, child);
    case TypeId::FIBEX_MULTIPLEXER:
      return keepOwned(multiplexers_, child);
    default:
      return false;
  }
}

void Pdu::reserveSignalInstances(size_t more) {
  const size_t size = signalInstances_.size();
  if (more == 0 || more <= signalInstances_.capacity() - size) return;
  signalInstances_.reserve(std::max(size + more, 2 * signalInstances_.capacity()));
}

std::vector<SignalInstance*> Pdu::getSignalInstances() const { return pointersOf(signalInstances_); }

std::vector<Multiplexer*> Pdu::getMultiplexers() const { return pointersOf(multiplexers_); }

}  // namespace KRNXClientParser::FIBEX
