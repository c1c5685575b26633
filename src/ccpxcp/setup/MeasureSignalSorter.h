#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "ccpxcp/DeviceConfigBase.h"
#include "ccpxcp/Execution.h"
#include "ccpxcp/MeasureSignal.h"

// The index of one device's measure signals that the command builders and the DBC makers walk:
//   - by condition: start condition, execution mode, polling interval, signal number (every
//     signal that some sequence measures; signals switched off are left out);
//   - by DAQ placement: DAQ list, ODT, ODT element (every cyclic signal, whatever its start).
// Both indexes are ordered maps, and their ascending order is the order of commands, sequences
// and DBC signals downstream.
//
// The sorter points into the device configuration sorted last and owns none of the signals:
// the pointers stay valid while that configuration is neither changed nor destroyed. Each
// sortDeviceSignals replaces the whole content. Where a signal sits is the measurement file's
// word; the sorter only refuses an ODT element that two signals claim, and leaves the limits
// of the numbers to its callers. Failures are error lines of the client log and a false
// result; a failed sort keeps what was entered up to the failure.
class MeasureSignalSorter {
 public:
  // The start event (1 logger start-up, 3 device connected, 4 logger shutdown) or, for a
  // complex trigger, its number plus kComplexTriggerBase.
  using ConditionKey = int32_t;
  static constexpr ConditionKey kComplexTriggerBase = 6;

  using SignalMap = std::map<uint16_t, const ccp_xcp::MeasureSignal*>;
  using IntervalMap = std::map<uint16_t, SignalMap>;
  using ModeMap = std::map<ccp_xcp::Execution::mode_t, IntervalMap>;
  using OdtElementMap = std::map<uint16_t, const ccp_xcp::MeasureSignal*>;
  using OdtMap = std::map<uint16_t, OdtElementMap>;

  MeasureSignalSorter() = default;
  MeasureSignalSorter(const MeasureSignalSorter&) = delete;
  MeasureSignalSorter& operator=(const MeasureSignalSorter&) = delete;

  // The condition key of a start condition, and back.
  static ConditionKey conditionKey(const ccp_xcp::CCPXCPCondition& condition);
  static ccp_xcp::CCPXCPCondition conditionOfKey(ConditionKey key);

  // withConditions false builds the DAQ placement alone (what the DBC makers read); every signal
  // is checked all the same, so the sort fails where the whole one does.
  bool sortDeviceSignals(const ccp_xcp::DeviceConfigBase& device, bool withConditions = true);
  bool addSignalsSorted(const ccp_xcp::DeviceConfigBase::SignalMap& signals, bool withConditions = true);
  bool addSignalSorted(const ccp_xcp::MeasureSignal& signal);
  bool addCyclicSignalSorted(const ccp_xcp::MeasureSignal& signal);
  void clear();

  // One cyclic signal at its DAQ placement; order is its place among the device's signals.
  struct Placement {
    uint16_t daqNo;
    uint16_t odtNo;
    uint16_t elementNo;
    uint32_t order;
    const ccp_xcp::MeasureSignal* signal;
  };
  using Placements = std::vector<Placement>;
  // The DAQ placement alone (what the DBC makers read) as one list in ascending DAQ list, ODT
  // and element, built into placements (whose room is reused) without node allocations. It
  // checks, refuses and reports exactly as sortDeviceSignals(device, false) does, and leaves the
  // indexes of the sorters as they are.
  static bool placeDeviceSignals(const ccp_xcp::DeviceConfigBase& device, Placements& placements);
  // The placements of one DAQ list (a sub-range of a list placeDeviceSignals made).
  static std::pair<Placements::const_iterator, Placements::const_iterator> placementsOfList(
      const Placements& placements, uint16_t daqNo);

  const std::map<ConditionKey, ModeMap>& getSignalsByCondition() const { return signalsByCondition; }
  // Lookups only; null when no signal has that key.
  const IntervalMap* getSignalsByPeriod(ConditionKey key, ccp_xcp::Execution::mode_t mode) const;
  const SignalMap* getSignals(ConditionKey key, ccp_xcp::Execution::mode_t mode, uint16_t interval) const;
  const OdtMap* getOdtMap(uint16_t daqNo) const;
  const std::map<uint16_t, OdtMap>& getDaqMap() const { return daqMap; }

 private:
  // Whether addSignalSorted takes the signal (an error line when not); indexed tells whether it
  // belongs in the condition index (signals switched off do not).
  static bool acceptSignal(const ccp_xcp::MeasureSignal& signal, bool& indexed);

  // The end of the map when key lies above its last key (where an ascending run inserts), else
  // its own place.
  template <class Map>
  static typename Map::iterator appendHint(Map& map, uint16_t key) {
    return map.empty() || std::prev(map.end())->first < key ? map.end() : map.lower_bound(key);
  }

  std::map<ConditionKey, ModeMap> signalsByCondition;
  std::map<uint16_t, OdtMap> daqMap;
  // The maps the last signal went into (nodes of the maps above, which stay where they are
  // until clear).
  SignalMap* lastSignals_ = nullptr;
  ConditionKey lastKey_ = 0;
  ccp_xcp::Execution::mode_t lastMode_ = ccp_xcp::Execution::UNKNOWN;
  uint16_t lastInterval_ = 0;
  OdtElementMap* lastElements_ = nullptr;
  uint16_t lastDaqNo_ = 0;
  uint16_t lastOdtNo_ = 0;
};
