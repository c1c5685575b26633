#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "ccpxcp/CCPDeviceConfig.h"
#include "ccpxcp/CCPSequence.h"
#include "ccpxcp/CCPTransport.h"
#include "ccpxcp/TransportBase.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "ccpxcp/XCPSequence.h"
#include "ccpxcp/setup/CCPCommandShop.h"
#include "ccpxcp/setup/MeasureSignalSorter.h"
#include "ccpxcp/setup/XCPCommandShop.h"

// Makes the command sequences of one device from the sorter's index: login, logout and, for
// each start condition in ascending key, its polling sequences (ascending interval), its single
// sequence and its cyclic sequence. A mode without signals under a key makes no sequence.
//
// All devices of one protocol share one table; a new sequence takes the number of sequences the
// table holds, so numbers run 0, 1, 2 ... across devices in the order they are made. Every
// operation answers true or false after an error line; sequences stored before a failure stay.
class CCPXCPSequenceFactory {
 public:
  using CCPSequenceMap = std::map<uint16_t, ccp_xcp::CCPSequence>;
  using XCPSequenceMap = std::map<uint16_t, ccp_xcp::XCPSequence>;
  using ConditionKey = MeasureSignalSorter::ConditionKey;

  // sorter: the generator's, not owned; it holds the device's signals before each call.
  CCPXCPSequenceFactory(bool forceFlag, const MeasureSignalSorter* sorter);

  bool createCcpLoginLogoutSequences(const ccp_xcp::CCPDeviceConfig& config, const ccp_xcp::CCPTransport& transport,
                                     CCPSequenceMap& sequences) const;
  bool createCcpMeasureSequences(const ccp_xcp::CCPDeviceConfig& config, CCPSequenceMap& sequences) const;
  bool createCcpPollingMeasureSequences(ConditionKey key, const ccp_xcp::CCPDeviceConfig& config,
                                        CCPSequenceMap& sequences) const;
  bool createCcpSingleMeasureSequences(ConditionKey key, const ccp_xcp::CCPDeviceConfig& config,
                                       CCPSequenceMap& sequences) const;
  bool createCcpCyclicMeasureSequences(ConditionKey key, const ccp_xcp::CCPDeviceConfig& config,
                                       CCPSequenceMap& sequences) const;

  bool createXcpLoginLogoutSequences(const ccp_xcp::XCPDeviceConfig& config, const TransportBase& transport,
                                     XCPSequenceMap& sequences) const;
  bool createXcpMeasureSequences(const ccp_xcp::XCPDeviceConfig& config, const TransportBase& transport,
                                 XCPSequenceMap& sequences) const;
  bool createXcpPollingMeasureSequences(ConditionKey key, const ccp_xcp::XCPDeviceConfig& config,
                                        const TransportBase& transport, XCPSequenceMap& sequences) const;
  bool createXcpSingleMeasureSequences(ConditionKey key, const ccp_xcp::XCPDeviceConfig& config,
                                       const TransportBase& transport, XCPSequenceMap& sequences) const;
  bool createXcpCyclicMeasureSequences(ConditionKey key, const ccp_xcp::XCPDeviceConfig& config,
                                       const TransportBase& transport, XCPSequenceMap& sequences) const;

 private:
  const MeasureSignalSorter* signalSorter;
  std::unique_ptr<CCPCommandShop> ccpCommandShop;
  std::unique_ptr<XCPCommandShop> xcpCommandShop;
};
