#pragma once

#include "filter/records/SignalDef.h"

// Analog and digital inputs, logger-status and GPS pseudo-signals: a plain definition whose
// value is a whole 64-bit word unless the reader says otherwise.
struct inputSignalDef_t : signalDef_t {
  inputSignalDef_t() {
    bits = 64;
    scale = 1.0;
    offset = 0.0;
  }
};
