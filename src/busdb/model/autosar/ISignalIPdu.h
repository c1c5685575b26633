#pragma once

#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/SignalMappingIPdu.h"

namespace KRNXClientParser::Autosar {

// A signal PDU (release 3 SIGNAL-I-PDU, release 4 I-SIGNAL-I-PDU) with its signal mappings.
class ISignalIPdu : public SignalMappingIPdu {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_I_SIGNAL_I_PDU;
  ISignalIPdu();
  ~ISignalIPdu() override;
};

}  // namespace KRNXClientParser::Autosar
