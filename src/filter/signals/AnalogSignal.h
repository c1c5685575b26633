#pragma once

#include "filter/signals/InputSignal.h"

// An analog input port, written from the first entry of analog records (0x12). It stands
// under the key of its definition's qlxId and channel (the port number; 0 to 255 only).
class AnalogSignal : public InputSignal {
 public:
  AnalogSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry);
  ~AnalogSignal() override;
};
