/*
 * Runs an edge-triggered recording as a state machine fed one signal id of a message at a time.
 * Spans end in process or through checkPostTimeLogging, and both ways ask evaluateNow which
 * waiting state comes next. A nonzero result of process makes the trace worker read the pre-time
 * again.
 */
#include "filter/complex/ComplexFilterEdge.h"

ComplexFilterEdge::ComplexFilterEdge(const std::string& name, uint64_t samplingRate, const std::string& prefix,
                                     int32_t format, signalRegistry_t* signalRegistry,
                                     ComplexFilterRegistry* filterRegistry, FileWriterRegistry* writerRegistry)
    : ComplexFilterBase(name, samplingRate, prefix, format, signalRegistry, filterRegistry, writerRegistry) {
  logInfo("ComplexFilterEdge::ComplexFilterEdge", name + " created: samplingRate = " + std::to_string(samplingRate));
}

ComplexFilterEdge::~ComplexFilterEdge() = default;

uint64_t ComplexFilterEdge::process(uint64_t id, uint64_t timeStamp, const MessageBase* message) {
  constexpr const char* kMethod = "ComplexFilterEdge::process";
  // Equal stamps pass, since a message with several ids arrives here once per id.
  if (timeStamp < lastTimeStamp_) return 0;
  lastTimeStamp_ = timeStamp;
  switch (state_) {
    case 0:
      if (evaluateStep(id) == Evaluation::False) state_ = 1;
      return 0;
    case 1:
      if (evaluateStep(id) != Evaluation::True) return 0;
      eventStep(timeStamp, kMethod);
      // The event message is not written here: the replay brings it again, after the pre-time's
      // messages.
      if (pretime_ != 0) return rewindRequest(timeStamp, kMethod);
      writeAlways(id, timeStamp, message);
      if (posttime_ != 0) {
        state_ = 4;
      } else {
        endSpan();
      }
      return 0;
    case 3:
      record(id, timeStamp, message);
      if (timeStamp >= eventTime_) state_ = 4;
      return 0;
    case 4:
      record(id, timeStamp, message);
      if (timeStamp >= endOfLogging_) endSpan();
      return 0;
    default:
      logError(kMethod, name_ + ": Wrong state " + std::to_string(state_));
      return 0;
  }
}

void ComplexFilterEdge::checkPostTimeLogging(uint64_t timeStamp) {
  const int32_t before = state_;
  endPostTimeIfDue(timeStamp, "ComplexFilterEdge::checkPostTimeLogging");
  // Only a span that ended in this call, 4 to 0, is looked at; a filter already waiting in 0 still
  // needs its own False from evaluateStep.
  if (before == 4 && state_ == 0 && !evaluateNow()) state_ = 1;
}

void ComplexFilterEdge::endSpan() {
  closeFile();
  state_ = evaluateNow() ? 0 : 1;
}
