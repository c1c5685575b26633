#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser {
class ReferrableMap;
}

namespace KRNXClientParser::Autosar {

class ISignalIPdu;

// One DYNAMIC-PART-ALTERNATIVE of a multiplexed PDU: the signal PDU that lies in the dynamic part
// while the selector field holds the code.
class DynamicPartAlternative : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_DYNAMIC_PART_ALTERNATIVE;
  DynamicPartAlternative();
  ~DynamicPartAlternative() override;

  // The signal PDU the reference names; raises "Could not resolve XML reference" without one.
  ISignalIPdu* getIPdu(const ReferrableMap& map) const;

  const std::string& getIPduRef() const { return iPduRef_; }
  void setIPduRef(std::string reference) { iPduRef_ = std::move(reference); }
  const std::string& getDest() const { return dest_; }
  void setDest(std::string dest) { dest_ = std::move(dest); }
  int32_t getSelectorFieldCode() const { return selectorFieldCode_; }
  void setSelectorFieldCode(int32_t code) { selectorFieldCode_ = code; }

 private:
  std::string iPduRef_;
  std::string dest_;
  int32_t selectorFieldCode_ = 0;
};

}  // namespace KRNXClientParser::Autosar
