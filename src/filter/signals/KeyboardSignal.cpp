#include "filter/signals/KeyboardSignal.h"

#include "filter/signals/PseudoSignalTables.h"

KeyboardSignal::KeyboardSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry)
    : InputSignal(def, sharedMemory, registry) {
  const uint64_t* key = findPseudoId(remoteControlKeyIds(), "KeyboardSignal");
  if (key == nullptr) return;
  if (!takeInputId(kKeyboardSignalIdBase, "KeyboardSignal")) return;
  enterInputContainer(*key);
}

KeyboardSignal::~KeyboardSignal() = default;
