#pragma once

#include <string>
#include <utility>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// An I-SIGNAL-TRIGGERING of a channel: the path of its signal. Kept for the model; the builders
// do not read it.
class ISignalTriggering : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_I_SIGNAL_TRIGGERING;
  ISignalTriggering();
  ~ISignalTriggering() override;

  const std::string& getSignalRef() const { return signalRef_; }
  void setSignalRef(std::string reference) { signalRef_ = std::move(reference); }

 private:
  std::string signalRef_;
};

}  // namespace KRNXClientParser::Autosar
