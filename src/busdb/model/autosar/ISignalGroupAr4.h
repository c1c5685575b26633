#pragma once

#include <string>
#include <utility>
#include <vector>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/ISignalAr4.h"

namespace KRNXClientParser {
class ReferrableMap;
}

namespace KRNXClientParser::Autosar {

// A release 4 I-SIGNAL-GROUP: the paths of its I-signals in document order.
class ISignalGroupAr4 : public MappedAbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_I_SIGNAL_GROUP_AR4;
  ISignalGroupAr4();
  ~ISignalGroupAr4() override;

  void addISignalRef(std::string reference) { iSignalRefs_.push_back(std::move(reference)); }
  std::vector<std::string> getISignalRefs() const { return iSignalRefs_; }
  // The group's I-signals whose system signal is of static length, in the group's order; every
  // reference must resolve ("Could not resolve XML reference").
  std::vector<ISignalAr4*> getISignals(const ReferrableMap& map) const;

 private:
  std::vector<std::string> iSignalRefs_;
};

}  // namespace KRNXClientParser::Autosar
