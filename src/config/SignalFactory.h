#pragma once

#include <string>

#include "filter/records/CANSignalDef.h"
#include "filter/records/EthernetSignalDef.h"
#include "filter/records/FlexRaySignalDef.h"
#include "filter/records/InputSignalDef.h"
#include "filter/records/LINSignalDef.h"

// Defined with the signal classes, above this library.
class BaseSignal;
struct signalRegistry_t;

// How a signal configuration turns its definitions into signal objects. The signal classes
// live above the configuration readers, so they plug in here at start-up (install) and the
// readers only ever see this interface. A null registry stands for the process-wide one.
class SignalFactory {
 public:
  virtual ~SignalFactory() = default;

  // The signal entered under instance in registry, or null.
  virtual BaseSignal* findSignal(const std::string& instance, signalRegistry_t* registry) = 0;
  // Each constructs one signal, which enters registry itself; the caller owns it and gives it
  // back through destroySignal. A refused definition still gives an object (the signal class
  // marks it); null only when no object was made.
  virtual BaseSignal* createCANSignal(const canSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry) = 0;
  virtual BaseSignal* createLINSignal(const linSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry) = 0;
  virtual BaseSignal* createFlexRaySignal(const flexRaySignalDef_t& def, bool sharedMemory,
                                          signalRegistry_t* registry) = 0;
  virtual BaseSignal* createEthernetSignal(const ethernetSignalDef_t& def, bool sharedMemory,
                                           signalRegistry_t* registry) = 0;
  virtual BaseSignal* createDigitalSignal(const inputSignalDef_t& def, bool sharedMemory,
                                          signalRegistry_t* registry) = 0;
  virtual BaseSignal* createAnalogSignal(const inputSignalDef_t& def, bool sharedMemory,
                                         signalRegistry_t* registry) = 0;
  virtual BaseSignal* createLoggerStatusSignal(const inputSignalDef_t& def, bool sharedMemory,
                                               signalRegistry_t* registry) = 0;
  virtual BaseSignal* createGPSSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry) = 0;
  // Destroys a signal made by one of the create operations; it leaves its registry.
  virtual void destroySignal(BaseSignal* signal) = 0;

  // The process-wide factory (null until the signal classes install theirs). install returns
  // the previous one; the factory must outlive every reader that created signals through it.
  static SignalFactory* installed();
  static SignalFactory* install(SignalFactory* factory);
};
