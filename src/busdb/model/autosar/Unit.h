#pragma once

#include <string>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// A UNIT with the text shown for it.
class Unit : public MappedAbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_UNIT;
  Unit();
  ~Unit() override;

  const std::string& getDisplayName() const { return displayName_; }
  void setDisplayName(const std::string& name) { displayName_ = name; }

 private:
  std::string displayName_;
};

}  // namespace KRNXClientParser::Autosar
