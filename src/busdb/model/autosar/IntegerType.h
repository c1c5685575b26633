#pragma once

#include <string>
#include <utility>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/CompuMethod.h"
#include "busdb/model/autosar/LimitRange.h"
#include "busdb/model/autosar/TextTable.h"

namespace KRNXClientParser {
class ReferrableMap;
}

namespace KRNXClientParser::Autosar {

// A release 3 INTEGER-TYPE: the raw range by its limits, and the computation method and base type
// of the signals of this type. Both are looked up at every question.
class IntegerType : public MappedAbstractReferrableNoChilds, public LimitRange {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_INTEGER_TYPE;
  IntegerType();
  ~IntegerType() override;

  // The computation method the reference names, or none (also for an object of another class).
  const CompuMethod* getCompuMethod(const ReferrableMap& map) const;
  // 1, 0, empty without a computation method.
  double getFactor(const ReferrableMap& map) const;
  double getOffset(const ReferrableMap& map) const;
  std::string getUnitName(const ReferrableMap& map) const;
  TextTable getTextTable(const ReferrableMap& map) const;
  // The bounds the limits set (LimitRange); 0 where a limit was not read.
  double getMinimum() const;
  double getMaximum() const;
  // As the base type says where there is one that states a sign, else by the minimum
  // (isUnsignedCoding).
  bool isUnsigned(const ReferrableMap& map) const;

  const std::string& getCompuMethodRef() const { return compuMethodRef_; }
  void setCompuMethodRef(std::string reference) { compuMethodRef_ = std::move(reference); }
  const std::string& getBaseTypeRef() const { return baseTypeRef_; }
  void setBaseTypeRef(std::string reference) { baseTypeRef_ = std::move(reference); }

 private:
  std::string compuMethodRef_;
  std::string baseTypeRef_;
};

}  // namespace KRNXClientParser::Autosar
