#pragma once

#include "filter/signals/InputSignal.h"

// A digital (GPIO) input port, written from the first entry of GPIO records (0x13) as data AND
// mask. It stands under the key of its definition's qlxId and channel (the port number; 0 to
// 255 only).
class DigitalSignal : public InputSignal {
 public:
  DigitalSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry);
  ~DigitalSignal() override;
};
