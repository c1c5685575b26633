/*
 * Collects reference strings one at a time and gives them back as a copy or as a view of the
 * stored list. Nothing is sorted, checked or resolved here.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// A SYSTEM-SIGNAL-GROUP: the paths of its system signals in document order, repeats included.
class SystemSignalGroup : public MappedAbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_SYSTEM_SIGNAL_GROUP;
  SystemSignalGroup();
  ~SystemSignalGroup() override;

  void addSystemSignalRef(std::string reference) { systemSignalRefs_.push_back(std::move(reference)); }
  // Returns a copy, which later additions do not change.
  std::vector<std::string> getSystemSignalRefs() const { return systemSignalRefs_; }
  // Refers to the live list: a later addSystemSignalRef shows up in it and may invalidate
  // iterators and element references.
  const std::vector<std::string>& systemSignalRefs() const { return systemSignalRefs_; }

 private:
  std::vector<std::string> systemSignalRefs_;
};

}  // namespace KRNXClientParser::Autosar
