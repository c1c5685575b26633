#pragma once

#include <cstdint>

#include "filter/signals/InputSignal.h"

// A value the logger reports about itself in system records: "Logger.Status", "Logger.Start",
// "Logger.Timer" (the numbers of their texts) and "Logger.IntMemory", "Logger.ExtMemory" (the
// percentages of a usage record). A name outside loggerSignalIds still gives an object, with id
// 0, that never receives a value. Construction completes the definition: the status texts as
// value descriptions of "Logger.Status", "N/C" and the unit "%" for the memories, the unit "s"
// for the timer.
class LoggerStatusSignal : public InputSignal {
 public:
  LoggerStatusSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry);
  ~LoggerStatusSignal() override;

  // Sets the time stamp of every live logger-status signal, of every registry.
  static void setAllTimestamps(uint64_t timestamp);
};
