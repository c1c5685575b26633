#pragma once

#include "filter/complex/ComplexFilterBase.h"

// Edge trigger: one span per rising edge of the condition. The condition has to be seen false
// before a true one counts as an event; during the post-time it is not looked at, so a second
// edge within it starts no new span.
//
// States: 0 waiting for the condition to be false, 1 waiting for it to be true, 3 the
// pre-time being read again up to the event, 4 post-time until endOfLogging.
//
// The condition is evaluated only when a value it reads changes. So when a span ends the
// filter looks at the condition as the values stand: a value that fell during the post-time
// and stays low until the next rising edge would otherwise never be seen false, and that edge
// would open no span.
class ComplexFilterEdge : public ComplexFilterBase {
 public:
  ComplexFilterEdge(const std::string& name, uint64_t samplingRate, const std::string& prefix, int32_t format,
                    signalRegistry_t* signalRegistry, ComplexFilterRegistry* filterRegistry,
                    FileWriterRegistry* writerRegistry);
  ~ComplexFilterEdge() override;

  uint64_t process(uint64_t id, uint64_t timeStamp, const MessageBase* message) override;
  void checkPostTimeLogging(uint64_t timeStamp) override;

 protected:
  int32_t stateAfterPreTime() const override { return 4; }

 private:
  // The span's file closed; waits for low, or at once for high when the condition is false now.
  void endSpan();
};
