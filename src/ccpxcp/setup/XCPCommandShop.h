#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ccpxcp/TransportBase.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "ccpxcp/XCPSequence.h"
#include "ccpxcp/XcpDaqList.h"
#include "ccpxcp/setup/MeasureSignalSorter.h"
#include "messages/ccpxcp/XcpEnumTexts.h"

// Builds the XCP commands (CTOs) that the logger's XCP master sends to one ECU:
// the checks of the device's set-up against the protocol's limits and the
// master's abilities, the login (connect, status and the whole DAQ set-up:
// information queries, clearing, dynamic allocation, ODT entries, list modes),
// the logout, the polled uploads and the start of the DAQ lists. Command codes
// and parameter layouts are those of ASAM MCD-1 XCP; WORD and DWORD parameters
// follow the device's protocol byte order.
//
// Numbering: an operation takes the count of CTOs the sequence holds as its
// next number, so numbers run 0, 1, 2 ... through a sequence. Framing: the
// login and logout frame their whole sequence for the transport at the end, the
// measurement commands each command as it is built; the DAQ set-up leaves it to
// the login.
//
// Optional commands: one the device lists is used; one it does not list is used
// with a warning when the force flag is set, else left out with a warning (DAQ
// queries) or refused (uploads).
//
// The shop keeps no state beyond its two members. Every operation answers true
// when done and false after its error line; the callers add their own lines, so
// one fault gives a chain from the innermost rule outwards. Commands appended
// before a failure stay in the sequence.
class XCPCommandShop {
public:
  using DaqLists = std::vector<const ccp_xcp::XcpDaqList *>;

  // sorter: the generator's, not owned; it must hold the device's signals
  // before each call.
  XCPCommandShop(const MeasureSignalSorter *sorter, bool forceFlag)
      : signalSorter(sorter), forceFlag(forceFlag) {}

  // ---- login and logout
  // The device must pass checkDeviceConfiguration; the sequence is reset only
  // after the checks.
  bool createLoginSequence(const ccp_xcp::XCPDeviceConfig &config,
                           const TransportBase &transport,
                           ccp_xcp::XCPSequence &sequence) const;
  bool createLogoutSequence(const ccp_xcp::XCPDeviceConfig &config,
                            ccp_xcp::XCPSequence &sequence,
                            const TransportBase &transport) const;

  // ---- DAQ set-up, appended to a login after CONNECT and GET_STATUS (not
  // framed)
  bool addDAQInitCTOs(const ccp_xcp::XCPDeviceConfig &config,
                      ccp_xcp::XCPSequence &sequence) const;
  bool addDAQCommonInfoCTOs(const ccp_xcp::XCPDeviceConfig &config,
                            ccp_xcp::XCPSequence &sequence) const;
  bool addDAQSpecificInfoCTOs(const ccp_xcp::XCPDeviceConfig &config,
                              ccp_xcp::XCPSequence &sequence) const;
  bool addDAQEventInfoCTOs(const ccp_xcp::XCPDeviceConfig &config,
                           ccp_xcp::XCPSequence &sequence) const;
  bool addDAQClearCTOs(const ccp_xcp::XCPDeviceConfig &config,
                       ccp_xcp::XCPSequence &sequence) const;
  bool addDynamicDAQAllocCTOs(const ccp_xcp::XCPDeviceConfig &config,
                              ccp_xcp::XCPSequence &sequence) const;
  bool addAllocDaqCTO(const ccp_xcp::XCPDeviceConfig &config,
                      ccp_xcp::XCPSequence &sequence) const;
  bool addAllocOdtCTOs(const ccp_xcp::XCPDeviceConfig &config,
                       ccp_xcp::XCPSequence &sequence) const;
  bool addAllocOdtEntryCTOs(const ccp_xcp::XCPDeviceConfig &config,
                            ccp_xcp::XCPSequence &sequence) const;
  bool addOdtEntryInitCTOs(const ccp_xcp::XCPDeviceConfig &config,
                           ccp_xcp::XCPSequence &sequence) const;
  bool addDAQModeCTOs(const ccp_xcp::XCPDeviceConfig &config,
                      ccp_xcp::XCPSequence &sequence) const;

  // The device's XCP DAQ lists in ascending number, never a STIM list:
  // predefined ones when withPredefined, the others when staticDaq matches the
  // device's configuration type.
  bool getDAQListsPointer(const ccp_xcp::XCPDeviceConfig &config,
                          DaqLists &lists, bool staticDaq,
                          bool withPredefined) const;
  // Counts of the sorter's placement; the count is left alone on failure.
  bool getOdtCount(uint16_t daqNo, uint8_t &count) const;
  bool getOdtEntriesCount(uint16_t daqNo, uint8_t odtNo, uint8_t &count) const;

  // ---- measurement control, each command framed for the transport
  bool addPollingCTOs(const MeasureSignalSorter::SignalMap &signals,
                      ccp_xcp::XCPSequence &sequence,
                      const ccp_xcp::XCPDeviceConfig &config,
                      const TransportBase &transport) const;
  // One SHORT_UPLOAD, not framed.
  bool addPollingCTO(const ccp_xcp::MeasureSignal &signal,
                     ccp_xcp::XCPSequence &sequence,
                     const ccp_xcp::XCPDeviceConfig &config) const;
  bool addStartStopDAQListCTO(const ccp_xcp::XCPDeviceConfig &config,
                              const TransportBase &transport, uint16_t daqNo,
                              uint8_t mode,
                              ccp_xcp::XCPSequence &sequence) const;
  bool addStartStopSynchCTO(const ccp_xcp::XCPDeviceConfig &config,
                            const TransportBase &transport, uint8_t mode,
                            ccp_xcp::XCPSequence &sequence) const;
  // Nothing (and true) unless the device's time stamps are fixed and it lists
  // GET_DAQ_CLOCK.
  bool addGetDAQClockCTO(const ccp_xcp::XCPDeviceConfig &config,
                         const TransportBase &transport,
                         ccp_xcp::XCPSequence &sequence) const;

  // ---- checks before a login; they only read
  bool checkDeviceConfiguration(const ccp_xcp::XCPDeviceConfig &config,
                                const TransportBase &transport) const;
  bool checkDeviceLevel(const ccp_xcp::XCPDeviceConfig &config,
                        const TransportBase &transport) const;
  bool checkEventChannelLevel(const ccp_xcp::XCPDeviceConfig &config) const;
  bool checkEventChannelMaxDaqNumber(const ccp_xcp::XCPDeviceConfig &config,
                                     uint16_t evChNo) const;
  // Whether the channel serves the direction (BOTH serves every one); logs
  // lookup failures only.
  bool checkEventChannelDirection(const ccp_xcp::XCPDeviceConfig &config,
                                  uint16_t evChNo,
                                  xcp::daqDirection_t daqDirection) const;
  bool checkDaqLevel(const ccp_xcp::XCPDeviceConfig &config) const;
  bool checkSignalLevel(const ccp_xcp::XCPDeviceConfig &config) const;
  bool checkDaqAddressExtensionType(const ccp_xcp::XCPDeviceConfig &config,
                                    uint16_t daqNo) const;
  bool checkOdt(const ccp_xcp::XCPDeviceConfig &config, uint16_t daqNo,
                uint16_t odtNo,
                const MeasureSignalSorter::OdtElementMap &entries) const;
  bool checkOdtEntry(const ccp_xcp::XCPDeviceConfig &config,
                     const ccp_xcp::MeasureSignal &signal) const;
  bool checkOdtDtoSize(const ccp_xcp::XCPDeviceConfig &config, uint16_t daqNo,
                       uint32_t dtoSize, uint16_t odtNo) const;

private:
  // Appends the command under the next number.
  static void appendCto(ccp_xcp::XCPSequence &sequence, xcp::cmdCode_t pid,
                        std::vector<uint8_t> data);
  // A WORD or DWORD parameter in the device's byte order.
  static void appendWord(const ccp_xcp::XCPDeviceConfig &config,
                         std::vector<uint8_t> &data, uint16_t value);
  static void appendDword(const ccp_xcp::XCPDeviceConfig &config,
                          std::vector<uint8_t> &data, uint32_t value);
  // Listed, or forced (warning): true. Neither: the not-supported warning and
  // false.
  bool optionalCommandUsed(const ccp_xcp::XCPDeviceConfig &config,
                           xcp::cmdCode_t code, const char *forcedText,
                           const char *unsupportedText,
                           const char *method) const;
  // Frames one CTO and appends it; false (nothing appended) when the framing
  // fails.
  bool appendFramed(const ccp_xcp::XCPDeviceConfig &config,
                    const TransportBase &transport,
                    ccp_xcp::XCPSequence &sequence, xcp::cmdCode_t pid,
                    std::vector<uint8_t> data, const char *method) const;
  // visit(list, its ODT count) for every list a dynamic allocation covers, in
  // ascending number.
  bool forEachAllocatedList(
      const ccp_xcp::XCPDeviceConfig &config, const char *method,
      const std::function<bool(const ccp_xcp::XcpDaqList &, uint8_t)> &visit)
      const;
  bool sameTransport(const ccp_xcp::XCPDeviceConfig &config,
                     const TransportBase &transport, const char *method) const;

  const MeasureSignalSorter *signalSorter;
  bool forceFlag;
};
