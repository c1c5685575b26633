/*
 * Supplies the channel's type number; child handling is inline in the header.
 */
#include "busdb/model/autosar/CanChannel.h"

namespace KRNXClientParser::Autosar {

CanChannel::CanChannel() : MappedAbstractReferrableWithChilds(TypeId::AUTOSAR_CAN_CHANNEL) {}

CanChannel::~CanChannel() = default;

}  // namespace KRNXClientParser::Autosar
