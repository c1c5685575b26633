#include "ccpxcp/setup/MeasureSignalSorter.h"

#include <algorithm>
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

bool MeasureSignalSorter::placeDeviceSignals(const ccp_xcp::DeviceConfigBase& device, Placements& placements) {
  placements.clear();
  // The walk stops where sortDeviceSignals would stop on a refused signal; a signal that claims
  // an ODT element taken before it is found once the list is in order.
  const MeasureSignal* refused = nullptr;
  for (const auto& [number, signal] : device.signals) {
    const CCPXCPCondition::event_t event = signal.startCondition.event;
    if (event == CCPXCPCondition::UNKNOWN ||
        (event != CCPXCPCondition::OFF && signal.executionMode.mode == Execution::UNKNOWN)) {
      refused = &signal;
      break;
    }
    if (signal.executionMode.mode == Execution::CYCLIC)
      placements.push_back({signal.mDaqNo, signal.mOdtNo, signal.mOdtElementNo,
                            static_cast<uint32_t>(placements.size()), &signal});
  }
  auto before = [](const Placement& a, const Placement& b) {
    if (a.daqNo != b.daqNo) return a.daqNo < b.daqNo;
    if (a.odtNo != b.odtNo) return a.odtNo < b.odtNo;
    return a.elementNo < b.elementNo;
  };
  // Signals mostly come in placement order already; equal placements keep the order of the walk.
  if (!std::is_sorted(placements.begin(), placements.end(), before))
    std::stable_sort(placements.begin(), placements.end(), before);
  // The first signal of the walk whose element an earlier one holds: equal placements stand
  // together in walk order, so it is the earliest of those that follow an equal one.
  const Placement* taken = nullptr;
  for (size_t i = 1; i < placements.size(); ++i) {
    const Placement& b = placements[i];
    if (!before(placements[i - 1], b) && (taken == nullptr || b.order < taken->order)) taken = &b;
  }
  if (taken != nullptr) {
    ClientLogHandler::log(LogLevel::Error, "MeasureSignalSorter::addCyclicSignalSorted",
                          "ODT element number = " + std::to_string(taken->elementNo) + " already in use.");
    return false;
  }
  if (refused != nullptr) {
    bool indexed = false;
    return acceptSignal(*refused, indexed);  // reports why
  }
  return true;
}

std::pair<MeasureSignalSorter::Placements::const_iterator, MeasureSignalSorter::Placements::const_iterator>
MeasureSignalSorter::placementsOfList(const Placements& placements, uint16_t daqNo) {
  const auto first = std::partition_point(placements.begin(), placements.end(),
                                          [daqNo](const Placement& p) { return p.daqNo < daqNo; });
  const auto last =
      std::partition_point(first, placements.end(), [daqNo](const Placement& p) { return p.daqNo == daqNo; });
  return {first, last};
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
