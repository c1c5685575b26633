#include "busdb/model/fibex/Multiplexer.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

namespace multiplexer_detail {

template <class T>
bool replaceHeld(std::unique_ptr<T>& held, IValidateable* child) {
  T* typed = asModelClass<T>(child);
  if (typed == nullptr) return false;
  held.reset(typed);
  return true;
}

}  // namespace multiplexer_detail

using namespace multiplexer_detail;

Multiplexer::Multiplexer() : AbstractReferrableWithChilds(TypeId::FIBEX_MULTIPLEXER) {}

Multiplexer::~Multiplexer() {
  switch_.reset();
  dynamicPart_.reset();
  staticPart_.reset();
}

bool Multiplexer::isValid() const { return switch_ != nullptr && dynamicPart_ != nullptr; }

bool Multiplexer::keepChild(IValidateable* child) {
  if (child == nullptr) return false;
  switch (child->getTypeId()) {
    case TypeId::FIBEX_SWITCH:
      return replaceHeld(switch_, child);
    case TypeId::FIBEX_DYNAMIC_PART:
      return replaceHeld(dynamicPart_, child);
    case TypeId::FIBEX_STATIC_PART:
      return replaceHeld(staticPart_, child);
    default:
      return false;
  }
}

}  // namespace KRNXClientParser::FIBEX
