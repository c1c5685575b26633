#pragma once

#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/SignalMappingIPdu.h"

namespace KRNXClientParser::Autosar {

// A network-management NM-PDU with its signal mappings.
class NmPdu : public SignalMappingIPdu {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_NM_PDU;
  NmPdu();
  ~NmPdu() override;
};

}  // namespace KRNXClientParser::Autosar
