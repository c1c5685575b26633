/*
 * Takes an id first and, only if that succeeds, enters the signal under base + qlxId * 65536 +
 * channel.
 */
#include "filter/signals/DigitalSignal.h"

DigitalSignal::DigitalSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry)
    : InputSignal(def, sharedMemory, registry) {
  if (!takeInputId(kDigitalSignalIdBase, "DigitalSignal")) return;
  enterInputContainer(kDigitalSignalIdBase + (static_cast<uint64_t>(d_inputDef.qlxId) << 16) + d_inputDef.channel);
}

DigitalSignal::~DigitalSignal() = default;
