#include "config/SignalFactory.h"

#include <atomic>

namespace {

std::atomic<SignalFactory*> signalFactoryInstalled{nullptr};

}  // namespace

SignalFactory* SignalFactory::installed() { return signalFactoryInstalled.load(); }

SignalFactory* SignalFactory::install(SignalFactory* factory) { return signalFactoryInstalled.exchange(factory); }
