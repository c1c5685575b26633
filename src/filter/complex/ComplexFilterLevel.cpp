/*
 * Records for as long as a condition holds, stepping through its states once per signal id of a
 * message. The condition turning false starts the post-time or, without one, closes the file at
 * once. The post-time ends in process or, when no relevant message arrives, through
 * checkPostTimeLogging.
 */
#include "filter/complex/ComplexFilterLevel.h"

ComplexFilterLevel::ComplexFilterLevel(const std::string& name, uint64_t samplingRate, const std::string& prefix,
                                       int32_t format, signalRegistry_t* signalRegistry,
                                       ComplexFilterRegistry* filterRegistry, FileWriterRegistry* writerRegistry)
    : ComplexFilterBase(name, samplingRate, prefix, format, signalRegistry, filterRegistry, writerRegistry) {
  logInfo("ComplexFilterLevel::ComplexFilterLevel", name + " created: samplingRate = " + std::to_string(samplingRate));
}

ComplexFilterLevel::~ComplexFilterLevel() = default;

uint64_t ComplexFilterLevel::process(uint64_t id, uint64_t timeStamp, const MessageBase* message) {
  constexpr const char* kMethod = "ComplexFilterLevel::process";
  if (timeStamp < lastTimeStamp_) return 0;
  lastTimeStamp_ = timeStamp;
  switch (state_) {
    case 0:
      // No earlier False is needed, so a condition that is true at its first evaluation already
      // opens a span.
      if (evaluateStep(id) != Evaluation::True) return 0;
      eventStep(timeStamp, kMethod);
      if (pretime_ != 0) return rewindRequest(timeStamp, kMethod);
      state_ = 2;
      writeAlways(id, timeStamp, message);
      return 0;
    case 2:
      // Recorded before the condition is looked at, so the message that turns it false still goes
      // to this span.
      record(id, timeStamp, message);
      if (evaluateStep(id) == Evaluation::False) {
        if (posttime_ != 0) {
          state_ = 4;
          // Counted from the message that ended the condition, not from the event: false at
          // 7000000 with posttime_ 2000000 gives 9000000.
          endOfLogging_ = timeStamp + posttime_;
        } else {
          state_ = 0;
          closeFile();
        }
      }
      return 0;
    case 3:
      record(id, timeStamp, message);
      if (timeStamp >= eventTime_) state_ = 2;
      return 0;
    case 4:
      record(id, timeStamp, message);
      if (evaluateStep(id) == Evaluation::True) {
        logInfo(kMethod, name_ + ": re-trigger");
        state_ = 2;
      }
      if (timeStamp >= endOfLogging_) {
        closeFile();
        state_ = 0;
      }
      return 0;
    default:
      logError(kMethod, name_ + ": Wrong state " + std::to_string(state_));
      return 0;
  }
}

void ComplexFilterLevel::checkPostTimeLogging(uint64_t timeStamp) {
  endPostTimeIfDue(timeStamp, "ComplexFilterLevel::checkPostTimeLogging");
}
