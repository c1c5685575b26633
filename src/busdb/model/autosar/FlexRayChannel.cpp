#include "busdb/model/autosar/FlexRayChannel.h"

namespace KRNXClientParser::Autosar {

FlexRayChannel::FlexRayChannel() : MappedAbstractReferrableWithChilds(TypeId::AUTOSAR_FLEXRAY_CHANNEL) {}

FlexRayChannel::~FlexRayChannel() = default;

}  // namespace KRNXClientParser::Autosar
