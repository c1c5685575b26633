/*
 * Carries one truth value under an ID in the document's map.
 */
#pragma once

#include <cstdint>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// A release 3 BOOLEAN-LITERAL.
class BooleanLiteral : public MappedAbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_BOOLEAN_LITERAL;
  BooleanLiteral();
  ~BooleanLiteral() override;

  bool getValue() const { return value_; }
  void setValue(bool value) { value_ = value; }

 private:
  // An unset literal reads as false, the same as one set to false.
  bool value_ = false;
};

}  // namespace KRNXClientParser::Autosar
