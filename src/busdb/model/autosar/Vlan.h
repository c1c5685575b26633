/*
 * Keeps one VLAN number beside what the referrable base class holds.
 */
#pragma once

#include <cstdint>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// The VLAN of an Ethernet channel.
class Vlan : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_VLAN;
  Vlan();
  ~Vlan() override;

  int32_t getVlanIdentifier() const { return vlanIdentifier_; }
  // Stores the number as given, without a range check; 0 can mean either unset or explicitly set.
  void setVlanIdentifier(int32_t identifier) { vlanIdentifier_ = identifier; }

 private:
  int32_t vlanIdentifier_ = 0;
};

}  // namespace KRNXClientParser::Autosar
