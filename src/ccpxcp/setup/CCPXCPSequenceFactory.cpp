#include "ccpxcp/setup/CCPXCPSequenceFactory.h"

#include <set>
#include <string>

#include "ccpxcp/setup/SetupLog.h"

using ccp_xcp::CCPSequence;
using ccp_xcp::CCPXCPCondition;
using ccp_xcp::Execution;
using ccp_xcp::SequenceExecution;
using ccp_xcp::XCPSequence;
using namespace ccpxcp_setup;

namespace {

// Sequence numbers are 16-bit: a table that would need a 65,537th number is refused instead of
// wrapping round onto sequence 0.
constexpr size_t kMaxSequences = 65536;

template <class Map>
bool nextSequenceId(const Map& sequences, uint8_t deviceId, const char* method, uint16_t& id) {
  if (sequences.size() >= kMaxSequences) {
    logError(method, "Too many sequences (more than 65536), deviceId=" + number(deviceId) + ".");
    return false;
  }
  id = static_cast<uint16_t>(sequences.size());
  return true;
}

// The header of a measure sequence: name from the condition word, start condition from the key.
template <class Sequence>
void setMeasureHeader(Sequence& sequence, MeasureSignalSorter::ConditionKey key, uint8_t deviceId,
                      const std::string& modeText, SequenceExecution::mode_t mode, uint16_t period) {
  const CCPXCPCondition start = MeasureSignalSorter::conditionOfKey(key);
  resetSequence(sequence, deviceId, start, std::string(ccp_xcp::conditionEventName(start.event)) + modeText, mode,
                period);
}

// Login then logout, each numbered as it is stored; a failing logout keeps the login.
template <class Sequence, class Map, class Login, class Logout>
bool loginLogout(Map& sequences, uint8_t deviceId, const char* method, Login login, Logout logout) {
  Sequence work;
  uint16_t id = 0;
  if (!login(work)) {
    logError(method, "Can't create login sequence, deviceId=" + number(deviceId) + ".");
    return false;
  }
  if (!nextSequenceId(sequences, deviceId, method, id)) return false;
  work.sequenceId = id;
  sequences[id] = work;
  if (!logout(work)) {
    logError(method, "Can't create logout sequence, deviceId=" + number(deviceId) + ".");
    return false;
  }
  if (!nextSequenceId(sequences, deviceId, method, id)) return false;
  work.sequenceId = id;
  sequences[id] = work;
  return true;
}

// One periodic sequence per polling interval of the key, ascending.
template <class Sequence, class Map, class Add>
bool pollingSequences(const MeasureSignalSorter& sorter, MeasureSignalSorter::ConditionKey key, uint8_t deviceId,
                      Map& sequences, const char* method, Add addUploads) {
  const MeasureSignalSorter::IntervalMap* intervals = sorter.getSignalsByPeriod(key, Execution::POLLING);
  if (intervals == nullptr) return true;
  for (const auto& [interval, signals] : *intervals) {
    Sequence work;
    uint16_t id = 0;
    if (!nextSequenceId(sequences, deviceId, method, id)) return false;
    setMeasureHeader(work, key, deviceId, " polling " + number(interval), SequenceExecution::PERIODIC, interval);
    work.sequenceId = id;
    if (!addUploads(signals, work)) {
      logError(method, "Can't add polling CRO, deviceId=" + number(deviceId) + ".");
      return false;
    }
    sequences[id] = work;
  }
  return true;
}

template <class Sequence, class Map, class Add>
bool singleSequence(const MeasureSignalSorter& sorter, MeasureSignalSorter::ConditionKey key, uint8_t deviceId,
                    Map& sequences, const char* method, Add addUploads) {
  const MeasureSignalSorter::SignalMap* signals = sorter.getSignals(key, Execution::SINGLE, 0);
  if (signals == nullptr) return true;
  Sequence work;
  uint16_t id = 0;
  if (!nextSequenceId(sequences, deviceId, method, id)) return false;
  setMeasureHeader(work, key, deviceId, " single", SequenceExecution::ONE_TIME, 0);
  work.sequenceId = id;
  if (!addUploads(*signals, work)) {
    logError(method, "Can't add polling CRO, deviceId=" + number(deviceId) + ".");
    return false;
  }
  sequences[id] = work;
  return true;
}

// Every key in ascending order: polling, single, cyclic.
template <class Polling, class Single, class Cyclic>
bool measureSequences(const MeasureSignalSorter& sorter, uint8_t deviceId, const char* method, Polling polling,
                      Single single, Cyclic cyclic) {
  for (const auto& entry : sorter.getSignalsByCondition()) {
    const MeasureSignalSorter::ConditionKey key = entry.first;
    if (!polling(key) || !single(key) || !cyclic(key)) {
      logError(method, "Can't create X measure sequence(s), deviceId=" + number(deviceId) + ".");
      return false;
    }
  }
  return true;
}

}  // namespace

CCPXCPSequenceFactory::CCPXCPSequenceFactory(bool forceFlag, const MeasureSignalSorter* sorter)
    : signalSorter(sorter),
      ccpCommandShop(std::make_unique<CCPCommandShop>(sorter, forceFlag)),
      xcpCommandShop(std::make_unique<XCPCommandShop>(sorter, forceFlag)) {}

// ---- CCP

bool CCPXCPSequenceFactory::createCcpLoginLogoutSequences(const ccp_xcp::CCPDeviceConfig& config,
                                                          const ccp_xcp::CCPTransport& transport,
                                                          CCPSequenceMap& sequences) const {
  return loginLogout<CCPSequence>(
      sequences, config.deviceId, "CCPXCPSequenceFactory::createCcpLoginLogoutSequences",
      [&](CCPSequence& s) { return ccpCommandShop->createLoginSeq(config, transport, s); },
      [&](CCPSequence& s) { return ccpCommandShop->createLogoutSeq(config, s); });
}

bool CCPXCPSequenceFactory::createCcpMeasureSequences(const ccp_xcp::CCPDeviceConfig& config,
                                                      CCPSequenceMap& sequences) const {
  return measureSequences(
      *signalSorter, config.deviceId, "CCPXCPSequenceFactory::createCcpMeasureSequences",
      [&](ConditionKey key) { return createCcpPollingMeasureSequences(key, config, sequences); },
      [&](ConditionKey key) { return createCcpSingleMeasureSequences(key, config, sequences); },
      [&](ConditionKey key) { return createCcpCyclicMeasureSequences(key, config, sequences); });
}

bool CCPXCPSequenceFactory::createCcpPollingMeasureSequences(ConditionKey key, const ccp_xcp::CCPDeviceConfig& config,
                                                             CCPSequenceMap& sequences) const {
  return pollingSequences<CCPSequence>(
      *signalSorter, key, config.deviceId, sequences, "CCPXCPSequenceFactory::createCcpPollingMeasureSequences",
      [&](const MeasureSignalSorter::SignalMap& signals, CCPSequence& s) {
        return ccpCommandShop->addPollingCROs(signals, s, config);
      });
}

bool CCPXCPSequenceFactory::createCcpSingleMeasureSequences(ConditionKey key, const ccp_xcp::CCPDeviceConfig& config,
                                                            CCPSequenceMap& sequences) const {
  return singleSequence<CCPSequence>(
      *signalSorter, key, config.deviceId, sequences, "CCPXCPSequenceFactory::createCcpSingleMeasureSequences",
      [&](const MeasureSignalSorter::SignalMap& signals, CCPSequence& s) {
        return ccpCommandShop->addPollingCROs(signals, s, config);
      });
}

bool CCPXCPSequenceFactory::createCcpCyclicMeasureSequences(ConditionKey key, const ccp_xcp::CCPDeviceConfig& config,
                                                            CCPSequenceMap& sequences) const {
  constexpr const char* kMethod = "CCPXCPSequenceFactory::createCcpCyclicMeasureSequences";
  const MeasureSignalSorter::SignalMap* signals = signalSorter->getSignals(key, Execution::CYCLIC, 0);
  if (signals == nullptr) return true;
  // CCP numbers DAQ lists in one byte: a larger number is refused before any command is made.
  std::set<uint8_t> daqNumbers;
  for (const auto& [signalNo, signal] : *signals) {
    if (signal->mDaqNo > 255) {
      logError(kMethod, "Invalid DAQ number (daqNo > 255), deviceId=" + number(config.deviceId) + ".");
      return false;
    }
    daqNumbers.insert(static_cast<uint8_t>(signal->mDaqNo));
  }
  CCPSequence work;
  uint16_t id = 0;
  if (!nextSequenceId(sequences, config.deviceId, kMethod, id)) return false;
  setMeasureHeader(work, key, config.deviceId, " cyclic", SequenceExecution::ONE_TIME, 0);
  work.sequenceId = id;
  for (uint8_t daqNo : daqNumbers) {
    if (!ccpCommandShop->addStartStopDAQListCRO(config, daqNo, 1, work)) {
      logError(kMethod, "Can't add start/stop DAQ list CRO, deviceId=" + number(config.deviceId) + ".");
      return false;
    }
  }
  sequences[id] = work;
  return true;
}

// ---- XCP

bool CCPXCPSequenceFactory::createXcpLoginLogoutSequences(const ccp_xcp::XCPDeviceConfig& config,
                                                          const TransportBase& transport,
                                                          XCPSequenceMap& sequences) const {
  return loginLogout<XCPSequence>(
      sequences, config.deviceId, "CCPXCPSequenceFactory::createXcpLoginLogoutSequences",
      [&](XCPSequence& s) { return xcpCommandShop->createLoginSequence(config, transport, s); },
      [&](XCPSequence& s) { return xcpCommandShop->createLogoutSequence(config, s, transport); });
}

bool CCPXCPSequenceFactory::createXcpMeasureSequences(const ccp_xcp::XCPDeviceConfig& config,
                                                      const TransportBase& transport,
                                                      XCPSequenceMap& sequences) const {
  return measureSequences(
      *signalSorter, config.deviceId, "CCPXCPSequenceFactory::createXcpMeasureSequences",
      [&](ConditionKey key) { return createXcpPollingMeasureSequences(key, config, transport, sequences); },
      [&](ConditionKey key) { return createXcpSingleMeasureSequences(key, config, transport, sequences); },
      [&](ConditionKey key) { return createXcpCyclicMeasureSequences(key, config, transport, sequences); });
}

bool CCPXCPSequenceFactory::createXcpPollingMeasureSequences(ConditionKey key, const ccp_xcp::XCPDeviceConfig& config,
                                                             const TransportBase& transport,
                                                             XCPSequenceMap& sequences) const {
  return pollingSequences<XCPSequence>(
      *signalSorter, key, config.deviceId, sequences, "CCPXCPSequenceFactory::createXcpPollingMeasureSequences",
      [&](const MeasureSignalSorter::SignalMap& signals, XCPSequence& s) {
        return xcpCommandShop->addPollingCTOs(signals, s, config, transport);
      });
}

bool CCPXCPSequenceFactory::createXcpSingleMeasureSequences(ConditionKey key, const ccp_xcp::XCPDeviceConfig& config,
                                                            const TransportBase& transport,
                                                            XCPSequenceMap& sequences) const {
  return singleSequence<XCPSequence>(
      *signalSorter, key, config.deviceId, sequences, "CCPXCPSequenceFactory::createXcpSingleMeasureSequences",
      [&](const MeasureSignalSorter::SignalMap& signals, XCPSequence& s) {
        return xcpCommandShop->addPollingCTOs(signals, s, config, transport);
      });
}

bool CCPXCPSequenceFactory::createXcpCyclicMeasureSequences(ConditionKey key, const ccp_xcp::XCPDeviceConfig& config,
                                                            const TransportBase& transport,
                                                            XCPSequenceMap& sequences) const {
  constexpr const char* kMethod = "CCPXCPSequenceFactory::createXcpCyclicMeasureSequences";
  const MeasureSignalSorter::SignalMap* signals = signalSorter->getSignals(key, Execution::CYCLIC, 0);
  if (signals == nullptr) return true;
  std::set<uint16_t> daqNumbers;
  for (const auto& [signalNo, signal] : *signals) daqNumbers.insert(signal->mDaqNo);
  XCPSequence work;
  uint16_t id = 0;
  if (!nextSequenceId(sequences, config.deviceId, kMethod, id)) return false;
  setMeasureHeader(work, key, config.deviceId, " cyclic", SequenceExecution::ONE_TIME, 0);
  work.sequenceId = id;
  const std::string device = number(config.deviceId) + ".";
  for (uint16_t daqNo : daqNumbers) {
    if (!xcpCommandShop->addStartStopDAQListCTO(config, transport, daqNo, 2, work)) {
      logError(kMethod, "Can't add start/stop DAQ list CTO, deviceId=" + device);
      return false;
    }
  }
  if (!xcpCommandShop->addGetDAQClockCTO(config, transport, work)) {
    logError(kMethod, "Can't add get DAQ clock CTO, deviceId=" + device);
    return false;
  }
  if (!xcpCommandShop->addStartStopSynchCTO(config, transport, 1, work)) {
    logError(kMethod, "Can't add start/stop synch DAQ list CTO, deviceId=" + device);
    return false;
  }
  sequences[id] = work;
  return true;
}
