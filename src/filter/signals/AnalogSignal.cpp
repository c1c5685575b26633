/*
 * Takes an id for an analog input and, only if that succeeds, enters it for look-up.
 */
#include "filter/signals/AnalogSignal.h"

AnalogSignal::AnalogSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry)
    : InputSignal(def, sharedMemory, registry) {
  if (!takeInputId(kAnalogSignalIdBase, "AnalogSignal")) return;
  // qlxId 2 and channel 5 give the base plus 0x20005.
  enterInputContainer(kAnalogSignalIdBase + (static_cast<uint64_t>(d_inputDef.qlxId) << 16) + d_inputDef.channel);
}

AnalogSignal::~AnalogSignal() = default;
