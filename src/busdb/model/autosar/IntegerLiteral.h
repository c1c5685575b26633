#pragma once

#include <cstdint>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// A release 3 INTEGER-LITERAL. Nothing reads its value; it is kept as the document has it.
class IntegerLiteral : public MappedAbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_INTEGER_LITERAL;
  IntegerLiteral();
  ~IntegerLiteral() override;

  int64_t getValue() const { return value_; }
  void setValue(int64_t value) { value_ = value; }

 private:
  int64_t value_ = 0;
};

}  // namespace KRNXClientParser::Autosar
