#pragma once

#include <cstdint>
#include <string>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

// A PDU-TRIGGERING of a channel: the PDU it names. Read and kept; the builders use frames.
class PduTriggering : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_PDU_TRIGGERING;
  PduTriggering();
  ~PduTriggering() override;

  const std::string& getPduRef() const { return pduRef_; }
  void setPduRef(const std::string& value) { pduRef_ = value; }

 private:
  std::string pduRef_;
};

}  // namespace KRNXClientParser::FIBEX
