#pragma once

#include "filter/complex/ComplexFilterBase.h"

// Level trigger: records while the condition holds, and the post-time after it stops holding;
// a condition that holds again during the post-time continues the same span.
//
// States: 0 waiting for the event, 2 logging while the condition holds, 3 the pre-time being
// read again up to the event, 4 post-time until endOfLogging unless the condition holds again.
class ComplexFilterLevel : public ComplexFilterBase {
 public:
  ComplexFilterLevel(const std::string& name, uint64_t samplingRate, const std::string& prefix, int32_t format,
                     signalRegistry_t* signalRegistry, ComplexFilterRegistry* filterRegistry,
                     FileWriterRegistry* writerRegistry);
  ~ComplexFilterLevel() override;

  uint64_t process(uint64_t id, uint64_t timeStamp, const MessageBase* message) override;
  void checkPostTimeLogging(uint64_t timeStamp) override;

 protected:
  int32_t stateAfterPreTime() const override { return 2; }
};
