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
const FewOwned<CompuScale>& identityScales() {
  static const FewOwned<CompuScale> shared = [] {
    FewOwned<CompuScale> list;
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
  const FewOwnedView<CompuScale> scales = compuScales();
  return category_ != kUnsupported && !scales.empty() && scales.front()->isValid();
}

FewOwnedView<CompuScale> CompuMethod::compuScales() const {
  if (sharesIdentity(category_, compuScales_)) return FewOwnedView<CompuScale>(identityScales());
  return FewOwnedView<CompuScale>(compuScales_);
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
  return compuScales_.keep(child);
}

std::vector<CompuScale*> CompuMethod::getCompuScales() const {
  return sharesIdentity(category_, compuScales_) ? identityScales().pointers() : compuScales_.pointers();
}

}  // namespace KRNXClientParser::FIBEX
