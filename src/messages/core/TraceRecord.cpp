#include "messages/core/TraceRecord.h"

#include <string>

#include "common/ConsoleOutput.h"

uint8_t getMessageBaseVersion() { return 1; }

bool setMessageBaseVersion(uint8_t version) {
  if (version == 1) return true;
  // A wrong version is a caller's mistake; refusing it keeps the host process alive, and the
  // layout stays the one every record in the system uses.
  writeConsoleLine("[ERROR] Trying to set an invalid QDTrace version of " + std::to_string(version));
  return false;
}
