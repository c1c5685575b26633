#include "busdb/model/fibex/CompuMethod.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

CompuMethod::CompuMethod() : AbstractReferrableWithChilds(TypeId::FIBEX_COMPU_METHOD) {}

CompuMethod::~CompuMethod() = default;

bool CompuMethod::isValid() const {
  return category_ != kUnsupported && !compuScales_.empty() && compuScales_.front()->isValid();
}

void CompuMethod::setCategory(int32_t category) {
  category_ = category;
  if (category != kIdentical) return;
  auto numerator = std::make_unique<CompuNumerator>();
  numerator->addV(0.0);
  numerator->addV(1.0);
  compuScales_.push_back(std::make_unique<CompuScale>(std::move(numerator)));
}

bool CompuMethod::keepChild(IValidateable* child) {
  if (child == nullptr || child->getTypeId() != TypeId::FIBEX_COMPU_SCALE) return false;
  return keepOwned(compuScales_, child);
}

std::vector<CompuScale*> CompuMethod::getCompuScales() const { return pointersOf(compuScales_); }

}  // namespace KRNXClientParser::FIBEX
