/*
 * Keeps one display text beside what the mapped base class holds; the text is empty until it is
 * set.
 */
#pragma once

#include <string>
#include <utility>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// A UNIT with the text shown for it.
class Unit : public MappedAbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_UNIT;
  Unit();
  ~Unit() override;

  // Refers to the stored text, so a later setDisplayName changes what the caller sees.
  const std::string& getDisplayName() const { return displayName_; }
  void setDisplayName(std::string name) { displayName_ = std::move(name); }

 private:
  std::string displayName_;
};

}  // namespace KRNXClientParser::Autosar
