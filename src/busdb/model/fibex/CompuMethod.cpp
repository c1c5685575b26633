#include "busdb/model/fibex/CompuMethod.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

CompuMethod::CompuMethod() : AbstractReferrableWithChilds(TypeId::FIBEX_COMPU_METHOD) {}

CompuMethod::~CompuMethod() = default;

namespace compumethod_detail {

std::unique_ptr<CompuScale> identityScale() {
  auto numerator = std::make_unique<CompuNumerator>();
  numerator->addV(0.0);
  numerator->addV(1.0);
  return std::make_unique<CompuScale>(std::move(numerator));
}

// The list of the one shared scale of offset 0 and factor 1.
const OwnedChildren<CompuScale>& identityScales() {
  static const OwnedChildren<CompuScale> shared = [] {
    OwnedChildren<CompuScale> list;
    list.push_back(identityScale());
    return list;
  }();
  return shared;
}

// Whether an IDENTICAL method with an empty list of its own answers with the shared scale: it
// became IDENTICAL while its list was empty, and nothing was added since (which would have
// given it a scale of its own first).
template <class List>
bool sharesIdentity(int32_t category, const List& ownScales) {
  return category == CompuMethod::kIdentical && ownScales.empty();
}

}  // namespace compumethod_detail

using namespace compumethod_detail;

bool CompuMethod::isValid() const {
  const ChildView<CompuScale> scales = compuScales();
  return category_ != kUnsupported && !scales.empty() && scales.front()->isValid();
}

ChildView<CompuScale> CompuMethod::compuScales() const {
  if (sharesIdentity(category_, compuScales_)) return ChildView<CompuScale>(identityScales());
  return ChildView<CompuScale>(compuScales_);
}

void CompuMethod::setCategory(int32_t category) {
  // The shared scale becomes the method's own before the category changes or another follows.
  if (sharesIdentity(category_, compuScales_)) compuScales_.push_back(identityScale());
  const bool wasEmpty = compuScales_.empty();
  category_ = category;
  if (category == kIdentical && !wasEmpty) compuScales_.push_back(identityScale());
}

bool CompuMethod::keepChild(IValidateable* child) {
  if (child == nullptr || child->getTypeId() != TypeId::FIBEX_COMPU_SCALE) return false;
  if (sharesIdentity(category_, compuScales_)) compuScales_.push_back(identityScale());
  return keepOwned(compuScales_, child);
}

std::vector<CompuScale*> CompuMethod::getCompuScales() const {
  return sharesIdentity(category_, compuScales_) ? pointersOf(identityScales()) : pointersOf(compuScales_);
}

}  // namespace KRNXClientParser::FIBEX
