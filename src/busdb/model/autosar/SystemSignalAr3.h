#pragma once

#include <string>
#include <utility>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/AutosarSignal.h"
#include "busdb/model/autosar/SystemSignalWithDataTypeRef.h"

namespace KRNXClientParser::Autosar {

// A release 3 SYSTEM-SIGNAL: the signal the builders read, with its length and its data type,
// whose behaviour (by the DEST of the data type reference) gives scaling, limits, unit, sign and
// texts. Valid with a length above 0.
class SystemSignalAr3 : public MappedAbstractReferrableNoChilds,
                        public AutosarSignal,
                        public SystemSignalWithDataTypeRef {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_SYSTEM_SIGNAL_AR3;
  SystemSignalAr3();
  ~SystemSignalAr3() override;
  bool isValid() const override { return length_ > 0; }

  std::string getShortName() const override { return MappedAbstractReferrableNoChilds::getShortName(); }
  std::string_view shortNameView() const override { return MappedAbstractReferrableNoChilds::shortName(); }
  std::string getId() const override { return MappedAbstractReferrableNoChilds::getId(); }
  double getFactor(const ReferrableMap& map) const override;
  double getMaximum(const ReferrableMap& map) const override;
  double getMinimum(const ReferrableMap& map) const override;
  double getOffset(const ReferrableMap& map) const override;
  std::string getUnitName(const ReferrableMap& map) const override;
  bool isUnsigned(const ReferrableMap& map) const override;
  int32_t getLength() const override { return length_; }
  TextTable getTextTable(const ReferrableMap& map) const override;

  std::string getDataTypeRef() const override { return dataTypeRef_; }
  void setDataTypeRef(std::string reference) { dataTypeRef_ = std::move(reference); }
  const std::string& getDataTypeRefDest() const { return dataTypeRefDest_; }
  void setDataTypeRefDest(std::string dest) { dataTypeRefDest_ = std::move(dest); }
  const std::string& getInitValueRef() const { return initValueRef_; }
  void setInitValueRef(std::string reference) { initValueRef_ = std::move(reference); }
  const std::string& getInitValueRefDest() const { return initValueRefDest_; }
  void setInitValueRefDest(std::string dest) { initValueRefDest_ = std::move(dest); }
  void setLength(int32_t length) { length_ = length; }

 private:
  std::string dataTypeRefDest_;
  std::string dataTypeRef_;
  std::string initValueRef_;
  std::string initValueRefDest_;
  int32_t length_ = 0;
};

}  // namespace KRNXClientParser::Autosar
