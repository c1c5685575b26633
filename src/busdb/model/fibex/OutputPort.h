#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

// An OUTPUT-PORT of an ECU connector: the frame triggering the ECU sends.
class OutputPort : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_OUTPUT_PORT;
  OutputPort();
  ~OutputPort() override;

  // Set by a COMPLETE-FRAME element, whatever it holds.
  bool getCompleteFrame() const { return completeFrame_; }
  void setCompleteFrame(bool value) { completeFrame_ = value; }
  const std::string& getFrameTriggeringRef() const { return frameTriggeringRef_; }
  void setFrameTriggeringRef(std::string_view value) { frameTriggeringRef_.assign(value); }

 private:
  bool completeFrame_ = false;
  std::string frameTriggeringRef_;
};

}  // namespace KRNXClientParser::FIBEX
