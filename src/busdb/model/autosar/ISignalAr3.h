#pragma once

#include <vector>

#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/ISignal.h"
#include "busdb/model/autosar/SystemSignalAr3.h"

namespace KRNXClientParser {
class ReferrableMap;
}

namespace KRNXClientParser::Autosar {

// A release 3 I-SIGNAL: it stands for one system signal, or for the signals of a group.
class ISignalAr3 : public ISignal {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_I_SIGNAL_AR3;
  ISignalAr3();
  ~ISignalAr3() override;

  // The system signal, or the group's signals in its order, by the DEST of the reference;
  // empty for another DEST. Every reference must resolve ("Could not resolve XML reference").
  std::vector<SystemSignalAr3*> getSystemSignals(const ReferrableMap& map) const;
};

}  // namespace KRNXClientParser::Autosar
