#include "ccpxcp/setup/MeasureSignalSorter.h"

#include <string>

#include "common/ClientLogHandler.h"

using ccp_xcp::CCPXCPCondition;
using ccp_xcp::Execution;
using ccp_xcp::MeasureSignal;

MeasureSignalSorter::ConditionKey MeasureSignalSorter::conditionKey(const CCPXCPCondition& condition) {
  if (condition.event == CCPXCPCondition::COMPLEX_TRIGGER)
    return kComplexTriggerBase + static_cast<ConditionKey>(condition.complexTriggerId);
  return static_cast<ConditionKey>(condition.event);
}

CCPXCPCondition MeasureSignalSorter::conditionOfKey(ConditionKey key) {
  CCPXCPCondition condition;
  if (key >= kComplexTriggerBase) {
    condition.event = CCPXCPCondition::COMPLEX_TRIGGER;
    condition.complexTriggerId = static_cast<uint16_t>(key - kComplexTriggerBase);
  } else {
    condition.event = static_cast<CCPXCPCondition::event_t>(key);
  }
  return condition;
}

bool MeasureSignalSorter::sortDeviceSignals(const ccp_xcp::DeviceConfigBase& device, bool withConditions) {
  clear();
  return addSignalsSorted(device.signals, withConditions);
}

bool MeasureSignalSorter::addSignalsSorted(const ccp_xcp::DeviceConfigBase::SignalMap& signals, bool withConditions) {
  for (const auto& [number, signal] : signals) {
    if (withConditions) {
      if (!addSignalSorted(signal)) return false;
    } else if (bool indexed = false; !acceptSignal(signal, indexed)) {
      return false;
    }
    if (signal.executionMode.mode == Execution::CYCLIC && !addCyclicSignalSorted(signal)) return false;
  }
  return true;
}

bool MeasureSignalSorter::acceptSignal(const MeasureSignal& signal, bool& indexed) {
  constexpr const char* kMethod = "MeasureSignalSorter::addSignalSorted";
  indexed = false;
  const CCPXCPCondition::event_t event = signal.startCondition.event;
  if (event == CCPXCPCondition::UNKNOWN) {
    ClientLogHandler::log(LogLevel::Error, kMethod, "Condition event = E_UNKNOWN");
    return false;
  }
  // Switched off: no sequence measures it, whatever its mode.
  if (event == CCPXCPCondition::OFF) return true;
  if (signal.executionMode.mode == Execution::UNKNOWN) {
    ClientLogHandler::log(LogLevel::Error, kMethod, "Execution mode = M_UNKNOWN");
    return false;
  }
  indexed = true;
  return true;
}

bool MeasureSignalSorter::addSignalSorted(const MeasureSignal& signal) {
  bool indexed = false;
  if (!acceptSignal(signal, indexed)) return false;
  if (!indexed) return true;
  const Execution::mode_t mode = signal.executionMode.mode;
  const uint16_t interval = mode == Execution::POLLING ? signal.executionMode.interval : 0;
  const ConditionKey key = conditionKey(signal.startCondition);
  // Signals come in ascending number and mostly in runs of one condition, mode and interval:
  // the map of the last run is kept, and a number above its last goes straight to its end.
  if (lastSignals_ == nullptr || key != lastKey_ || mode != lastMode_ || interval != lastInterval_) {
    lastSignals_ = &signalsByCondition[key][mode][interval];
    lastKey_ = key;
    lastMode_ = mode;
    lastInterval_ = interval;
  }
  lastSignals_->insert_or_assign(appendHint(*lastSignals_, signal.signalNo), signal.signalNo, &signal);
  return true;
}

bool MeasureSignalSorter::addCyclicSignalSorted(const MeasureSignal& signal) {
  constexpr const char* kMethod = "MeasureSignalSorter::addCyclicSignalSorted";
  if (signal.executionMode.mode != Execution::CYCLIC) {
    ClientLogHandler::log(LogLevel::Error, kMethod, "Signal isn't cyclic.");
    return false;
  }
  if (lastElements_ == nullptr || signal.mDaqNo != lastDaqNo_ || signal.mOdtNo != lastOdtNo_) {
    lastElements_ = &daqMap[signal.mDaqNo][signal.mOdtNo];
    lastDaqNo_ = signal.mDaqNo;
    lastOdtNo_ = signal.mOdtNo;
  }
  OdtElementMap& elements = *lastElements_;
  const size_t before = elements.size();
  elements.emplace_hint(appendHint(elements, signal.mOdtElementNo), signal.mOdtElementNo, &signal);
  if (elements.size() == before) {
    ClientLogHandler::log(LogLevel::Error, kMethod,
                          "ODT element number = " + std::to_string(signal.mOdtElementNo) + " already in use.");
    return false;
  }
  return true;
}

void MeasureSignalSorter::clear() {
  signalsByCondition.clear();
  daqMap.clear();
  lastSignals_ = nullptr;
  lastElements_ = nullptr;
}

const MeasureSignalSorter::IntervalMap* MeasureSignalSorter::getSignalsByPeriod(ConditionKey key,
                                                                                Execution::mode_t mode) const {
  const auto byKey = signalsByCondition.find(key);
  if (byKey == signalsByCondition.end()) return nullptr;
  const auto byMode = byKey->second.find(mode);
  return byMode == byKey->second.end() ? nullptr : &byMode->second;
}

const MeasureSignalSorter::SignalMap* MeasureSignalSorter::getSignals(ConditionKey key, Execution::mode_t mode,
                                                                      uint16_t interval) const {
  const IntervalMap* intervals = getSignalsByPeriod(key, mode);
  if (intervals == nullptr) return nullptr;
  const auto byInterval = intervals->find(interval);
  return byInterval == intervals->end() ? nullptr : &byInterval->second;
}

const MeasureSignalSorter::OdtMap* MeasureSignalSorter::getOdtMap(uint16_t daqNo) const {
  const auto found = daqMap.find(daqNo);
  return found == daqMap.end() ? nullptr : &found->second;
}
