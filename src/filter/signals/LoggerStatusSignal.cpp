#include "filter/signals/LoggerStatusSignal.h"

#include <set>

#include "filter/signals/PseudoSignalTables.h"

namespace LoggerStatusSignalDetail {

// The live logger-status signals of every registry. Never destroyed, like the input container.
std::set<LoggerStatusSignal*>& liveSignals() {
  static auto* set = new std::set<LoggerStatusSignal*>();
  return *set;
}

}  // namespace LoggerStatusSignalDetail

LoggerStatusSignal::LoggerStatusSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry)
    : InputSignal(def, sharedMemory, registry) {
  const uint64_t* key = findPseudoId(loggerSignalIds(), "LoggerStatusSignal");
  if (key != nullptr) {
    if (!takeInputId(kLoggerStatusSignalIdBase, "LoggerStatusSignal")) return;
    enterInputContainer(*key);
  }
  const std::string& name = d_inputDef.instance;
  if (name == "Logger.Status") {
    // Only the copy the descriptions are read from; the input copy stays as configured.
    if (d_def.valueDescriptionTable.empty()) d_def.valueDescriptionTable = loggerStatusTexts();
  } else if (name == "Logger.IntMemory" || name == "Logger.ExtMemory") {
    if (d_def.valueDescriptionTable.empty()) d_def.valueDescriptionTable = memoryUsageTexts();
    if (d_inputDef.unit.empty()) setUnit("%");
  } else if (name == "Logger.Timer") {
    setUnit("s");
  }
  LoggerStatusSignalDetail::liveSignals().insert(this);
}

LoggerStatusSignal::~LoggerStatusSignal() { LoggerStatusSignalDetail::liveSignals().erase(this); }

void LoggerStatusSignal::setAllTimestamps(uint64_t timestamp) {
  for (LoggerStatusSignal* signal : LoggerStatusSignalDetail::liveSignals()) signal->setTimestamp(timestamp);
}
