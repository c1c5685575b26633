#include "busdb/model/autosar/Frame.h"

#include "busdb/model/ChildList.h"

namespace KRNXClientParser::Autosar {

Frame::Frame() : MappedAbstractReferrableWithChilds(TypeId::AUTOSAR_FRAME) {}

Frame::~Frame() = default;

bool Frame::keepChild(IValidateable* child) {
  auto* mapping = asModelClass<PduToFrameMapping>(child);
  if (mapping == nullptr) return false;
  pduToFrameMappings_.push_back(mapping);
  return true;
}

}  // namespace KRNXClientParser::Autosar
