#include "busdb/model/ReferrableMap.h"

namespace KRNXClientParser {

ReferrableMap::~ReferrableMap() {
  for (auto& [id, object] : objects_) object.reset();
}

bool ReferrableMap::addReferrable(IReferrable* object) {
  if (object == nullptr) return false;
  const auto [it, inserted] = objects_.try_emplace(object->getId());
  if (!inserted) return false;
  it->second.reset(object);
  byTypeCurrent_ = false;
  return true;
}

IReferrable* ReferrableMap::findReferrableById(std::string_view id) const {
  if (id.empty()) return nullptr;
  const auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second.get();
}

std::vector<IReferrable*> ReferrableMap::getReferrablesByType(int32_t typeId) const { return objectsOfType(typeId); }

const std::vector<IReferrable*>& ReferrableMap::objectsOfType(int32_t typeId) const {
  if (!byTypeCurrent_) {
    byType_.clear();
    for (const auto& [id, object] : objects_) byType_[object->getTypeId()].push_back(object.get());
    byTypeCurrent_ = true;
  }
  static const std::vector<IReferrable*> kNone;
  const auto it = byType_.find(typeId);
  return it == byType_.end() ? kNone : it->second;
}

}  // namespace KRNXClientParser
