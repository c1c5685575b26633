#pragma once

#include <cstdint>
#include <ostream>

#include "filter/records/SignalDef.h"

// A signal carried in a LIN frame.
struct linSignalDef_t : signalDef_t {
  uint32_t msgId = 0;  // frame identifier; its low 6 bits take part in matching
};

// The definition text, then ",msgId=...".
std::ostream& operator<<(std::ostream& os, const linSignalDef_t& def);
