#pragma once

#include "filter/signals/InputSignal.h"

// A remote-control key ("RC.F1" ... "RC.F10", "RC.TRG"), written with the key state of the
// keyboard records (0x8031) of its key. A name outside remoteControlKeyIds still gives an
// object, with id 0, that never receives a value.
class KeyboardSignal : public InputSignal {
 public:
  KeyboardSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry);
  ~KeyboardSignal() override;
};
