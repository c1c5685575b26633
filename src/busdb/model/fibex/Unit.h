/*
 * Adds a display name, empty until set, to what the mapped base keeps.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

// A UNIT of a computation method.
class Unit : public MappedAbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_UNIT;
  Unit();
  ~Unit() override;

  const std::string& getDisplayName() const { return displayName_; }
  // Copies the characters, so the viewed text need not outlive the call.
  void setDisplayName(std::string_view value) { displayName_.assign(value); }

 private:
  std::string displayName_;
};

}  // namespace KRNXClientParser::FIBEX
