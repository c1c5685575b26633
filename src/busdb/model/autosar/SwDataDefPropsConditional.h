#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/KeptText.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// One SW-DATA-DEF-PROPS-CONDITIONAL of a release 4 signal: the paths of its base type,
// computation method, data constraint and unit, with the DEST of each reference.
class SwDataDefPropsConditional : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_SW_DATA_DEF_PROPS_CONDITIONAL;
  SwDataDefPropsConditional();
  ~SwDataDefPropsConditional() override;

  bool hasBaseTypeRef() const { return !baseTypeRef_.empty(); }
  bool hasCompuMethodRef() const { return !compuMethodRef_.empty(); }
  bool hasDataConstrRef() const { return !dataConstrRef_.empty(); }
  bool hasUnitRef() const { return !unitRef_.empty(); }

  const std::string& getBaseTypeRef() const { return baseTypeRef_; }
  void setBaseTypeRef(std::string reference) { baseTypeRef_ = std::move(reference); }
  const std::string& getBaseTypeRefDest() const { return baseTypeRefDest_; }
  void setBaseTypeRefDest(std::string dest) { baseTypeRefDest_ = std::move(dest); }
  std::string_view getCompuMethodRef() const { return compuMethodRef_.view(); }
  void setCompuMethodRef(std::string reference) { compuMethodRef_.assign(std::move(reference)); }
  // A reference kept elsewhere that outlives the properties (see KeptText); so for the others.
  void setCompuMethodRefView(std::string_view reference) { compuMethodRef_.assignView(reference); }
  const std::string& getCompuMethodRefDest() const { return compuMethodRefDest_; }
  void setCompuMethodRefDest(std::string dest) { compuMethodRefDest_ = std::move(dest); }
  std::string_view getDataConstrRef() const { return dataConstrRef_.view(); }
  void setDataConstrRef(std::string reference) { dataConstrRef_.assign(std::move(reference)); }
  void setDataConstrRefView(std::string_view reference) { dataConstrRef_.assignView(reference); }
  const std::string& getDataConstrRefDest() const { return dataConstrRefDest_; }
  void setDataConstrRefDest(std::string dest) { dataConstrRefDest_ = std::move(dest); }
  // The unit of the signal's physical values where its computation method names none.
  const std::string& getUnitRef() const { return unitRef_; }
  void setUnitRef(std::string reference) { unitRef_ = std::move(reference); }

 private:
  std::string baseTypeRef_;
  std::string baseTypeRefDest_;
  KeptText compuMethodRef_;
  std::string compuMethodRefDest_;
  KeptText dataConstrRef_;
  std::string dataConstrRefDest_;
  std::string unitRef_;
};

}  // namespace KRNXClientParser::Autosar
