#include "filter/signals/PseudoSignalTables.h"

#include "filter/signals/SignalRegistry.h"

const std::map<std::string, uint64_t, std::less<>>& remoteControlKeyIds() {
  static const std::map<std::string, uint64_t, std::less<>> table{
      {"RC.F1", kKeyboardSignalIdBase + 1},  {"RC.F2", kKeyboardSignalIdBase + 2},
      {"RC.F3", kKeyboardSignalIdBase + 3},  {"RC.F4", kKeyboardSignalIdBase + 4},
      {"RC.F5", kKeyboardSignalIdBase + 5},  {"RC.F6", kKeyboardSignalIdBase + 6},
      {"RC.F7", kKeyboardSignalIdBase + 7},  {"RC.F8", kKeyboardSignalIdBase + 8},
      {"RC.F9", kKeyboardSignalIdBase + 9},  {"RC.F10", kKeyboardSignalIdBase + 10},
      // The trigger key's code is 16; 11 to 15 are the cursor and menu keys, which have no signal.
      {"RC.TRG", kKeyboardSignalIdBase + 16},
  };
  return table;
}

const std::map<std::string, uint64_t, std::less<>>& loggerSignalIds() {
  static const std::map<std::string, uint64_t, std::less<>> table{
      {"Logger.Status", kLoggerStatusSignalIdBase + 0},    {"Logger.Start", kLoggerStatusSignalIdBase + 1},
      {"Logger.IntMemory", kLoggerStatusSignalIdBase + 2}, {"Logger.ExtMemory", kLoggerStatusSignalIdBase + 2},
      {"Logger.Timer", kLoggerStatusSignalIdBase + 3},
  };
  return table;
}

const std::map<uint64_t, std::string>& loggerStatusTexts() {
  static const std::map<uint64_t, std::string> table{{0, "OK"},       {1, "ERROR"},  {2, "NoSync"}, {3, "Warning"},
                                                     {4, "FWUpdate"}, {5, "Memory"}, {6, "Ring"}};
  return table;
}

const std::map<uint64_t, std::string>& memoryUsageTexts() {
  static const std::map<uint64_t, std::string> table{{255, "N/C"}};
  return table;
}
