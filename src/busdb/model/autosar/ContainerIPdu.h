#pragma once

#include <string>
#include <utility>
#include <vector>

#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/IPdu.h"

namespace KRNXClientParser::Autosar {

// A CONTAINER-I-PDU: the paths of the PDU triggerings of the PDUs it contains. Valid with a
// length other than 0; it keeps no children.
class ContainerIPdu : public IPdu {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_CONTAINER_I_PDU;
  ContainerIPdu();
  ~ContainerIPdu() override;
  bool isValid() const override { return getLength() != 0; }
  bool addChild(IValidateable* /*child*/) override { return true; }
  bool keepChild(IValidateable* /*child*/) override { return false; }

  void addContainedPduTriggeringRef(std::string reference) {
    containedPduTriggeringRefs_.push_back(std::move(reference));
  }
  std::vector<std::string> getContainedPduTriggeringRefs() const { return containedPduTriggeringRefs_; }
  const std::vector<std::string>& containedPduTriggeringRefs() const { return containedPduTriggeringRefs_; }

 private:
  std::vector<std::string> containedPduTriggeringRefs_;
};

}  // namespace KRNXClientParser::Autosar
