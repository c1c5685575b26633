#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/PduRefContainer.h"

namespace KRNXClientParser::Autosar {

// A PDU triggering of a channel (release 3 I-PDU-TRIGGERING, release 4 PDU-TRIGGERING): the PDU
// it triggers, its signal triggerings and the ports that send and receive the PDU.
class PduTriggering : public PduRefContainer {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_PDU_TRIGGERING;
  PduTriggering();
  ~PduTriggering() override;

  // LENGTH and SHORT-NAME of the PDU the reference names (of any PDU class); raise "Could not
  // resolve XML reference" without one.
  int64_t getPduLength(const ReferrableMap& map) const;
  std::string getPduShortName(const ReferrableMap& map) const;

  void addISignalTriggeringRef(std::string reference) { iSignalTriggeringRefs_.push_back(std::move(reference)); }
  std::vector<std::string> getISignalTriggeringRefs() const { return iSignalTriggeringRefs_; }
  void addIPduPortRef(std::string reference) { iPduPortRefs_.push_back(std::move(reference)); }
  std::vector<std::string> getIPduPortRefs() const { return iPduPortRefs_; }
  const std::vector<std::string>& iPduPortRefs() const { return iPduPortRefs_; }

 private:
  std::vector<std::string> iSignalTriggeringRefs_;
  std::vector<std::string> iPduPortRefs_;
};

}  // namespace KRNXClientParser::Autosar
