#pragma once

#include "config/SignalFactory.h"

// The signal classes of this folder behind the configuration readers' factory interface: each
// create operation constructs the class of its bus, which enters the registry itself.
class SignalClassFactory : public SignalFactory {
 public:
  BaseSignal* findSignal(const std::string& instance, signalRegistry_t* registry) override;
  BaseSignal* createCANSignal(const canSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry) override;
  BaseSignal* createLINSignal(const linSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry) override;
  BaseSignal* createFlexRaySignal(const flexRaySignalDef_t& def, bool sharedMemory,
                                  signalRegistry_t* registry) override;
  BaseSignal* createEthernetSignal(const ethernetSignalDef_t& def, bool sharedMemory,
                                   signalRegistry_t* registry) override;
  BaseSignal* createDigitalSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry) override;
  BaseSignal* createAnalogSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry) override;
  BaseSignal* createLoggerStatusSignal(const inputSignalDef_t& def, bool sharedMemory,
                                       signalRegistry_t* registry) override;
  BaseSignal* createGPSSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry) override;
  void destroySignal(BaseSignal* signal) override;

  // Installs the process-wide instance as the readers' factory; run at library start-up.
  static void installProcessFactory();
};
