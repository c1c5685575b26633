#include "filter/signals/SignalClassFactory.h"

#include "filter/signals/AnalogSignal.h"
#include "filter/signals/BaseSignal.h"
#include "filter/signals/CANSignal.h"
#include "filter/signals/DigitalSignal.h"
#include "filter/signals/EthernetSignal.h"
#include "filter/signals/FlexRaySignal.h"
#include "filter/signals/GPSSignal.h"
#include "filter/signals/LINSignal.h"
#include "filter/signals/LoggerStatusSignal.h"

BaseSignal* SignalClassFactory::findSignal(const std::string& instance, signalRegistry_t* registry) {
  return BaseSignal::findSignal(instance, registry);
}

BaseSignal* SignalClassFactory::createCANSignal(const canSignalDef_t& def, bool sharedMemory,
                                                signalRegistry_t* registry) {
  return new CANSignal(def, sharedMemory, registry);
}

BaseSignal* SignalClassFactory::createLINSignal(const linSignalDef_t& def, bool sharedMemory,
                                                signalRegistry_t* registry) {
  return new LINSignal(def, sharedMemory, registry);
}

BaseSignal* SignalClassFactory::createFlexRaySignal(const flexRaySignalDef_t& def, bool sharedMemory,
                                                    signalRegistry_t* registry) {
  return new FlexRaySignal(def, sharedMemory, registry);
}

BaseSignal* SignalClassFactory::createEthernetSignal(const ethernetSignalDef_t& def, bool sharedMemory,
                                                     signalRegistry_t* registry) {
  return new EthernetSignal(def, sharedMemory, registry);
}

BaseSignal* SignalClassFactory::createDigitalSignal(const inputSignalDef_t& def, bool sharedMemory,
                                                    signalRegistry_t* registry) {
  return new DigitalSignal(def, sharedMemory, registry);
}

BaseSignal* SignalClassFactory::createAnalogSignal(const inputSignalDef_t& def, bool sharedMemory,
                                                   signalRegistry_t* registry) {
  return new AnalogSignal(def, sharedMemory, registry);
}

BaseSignal* SignalClassFactory::createLoggerStatusSignal(const inputSignalDef_t& def, bool sharedMemory,
                                                         signalRegistry_t* registry) {
  return new LoggerStatusSignal(def, sharedMemory, registry);
}

BaseSignal* SignalClassFactory::createGPSSignal(const inputSignalDef_t& def, bool sharedMemory,
                                                signalRegistry_t* registry) {
  return new GPSSignal(def, sharedMemory, registry);
}

void SignalClassFactory::destroySignal(BaseSignal* signal) { delete signal; }

void SignalClassFactory::installProcessFactory() {
  // Never destroyed: readers may give signals back to it up to the very end of the process.
  static SignalClassFactory* const factory = new SignalClassFactory();
  SignalFactory::install(factory);
}
