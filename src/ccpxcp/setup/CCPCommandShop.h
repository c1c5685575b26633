#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ccpxcp/CCPDeviceConfig.h"
#include "ccpxcp/CCPSequence.h"
#include "ccpxcp/CCPTransport.h"
#include "ccpxcp/CcpDaqList.h"
#include "ccpxcp/setup/MeasureSignalSorter.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"

// Builds the CCP 2.1 commands with which the logger drives one ECU: the login (connect,
// version, identification, seed request, DAQ list set-up), the logout (DAQ lists stopped,
// disconnect), the start of DAQ lists and the uploads of polled signals. Talks to no bus: every
// command becomes a CRO appended to a sequence, numbered from the count it holds.
//
// A CRO holds the command code and the six parameter bytes 2 to 7 of the frame; the executor
// adds the command counter. Multi-byte parameters follow the device's protocol byte order,
// except the station address, which CCP always sends least significant byte first.
//
// Seed and key: the login holds GET_SEED and nothing more of the exchange; the key depends on
// the seed the ECU answers at run time, so the executor computes it and sends UNLOCK.
//
// The shop keeps no state beyond its two members. Every operation answers true when done and
// false after one error line; commands appended before a failure stay in the sequence.
class CCPCommandShop {
 public:
  // The DTO of a CCP ODT: one packet identifier byte and seven data bytes.
  static constexpr size_t kOdtDataBytes = 7;

  // sorter: the generator's, not owned; it must hold the device's signals before each call.
  CCPCommandShop(const MeasureSignalSorter* sorter, bool forceFlag) : signalSorter(sorter), forceFlag(forceFlag) {}

  bool createLoginSeq(const ccp_xcp::CCPDeviceConfig& device, const ccp_xcp::CCPTransport& transport,
                      ccp_xcp::CCPSequence& sequence) const;
  bool createLogoutSeq(const ccp_xcp::CCPDeviceConfig& device, ccp_xcp::CCPSequence& sequence) const;
  bool addPollingCROs(const MeasureSignalSorter::SignalMap& signals, ccp_xcp::CCPSequence& sequence,
                      const ccp_xcp::CCPDeviceConfig& device) const;
  // mode is written as given: 0 stop, 1 start. A DAQ list without cyclic signals gets nothing.
  bool addStartStopDAQListCRO(const ccp_xcp::CCPDeviceConfig& device, uint8_t daqNo, uint8_t mode,
                              ccp_xcp::CCPSequence& sequence) const;
  bool addDAQInitCROs(const ccp_xcp::CCPDeviceConfig& device, const ccp_xcp::CCPTransport& transport,
                      ccp_xcp::CCPSequence& sequence) const;
  bool addDAQElementsInitCROs(const ccp_xcp::CCPDeviceConfig& device, const ccp_xcp::CcpDaqList& list,
                              ccp_xcp::CCPSequence& sequence) const;
  bool addPollingCRO(const ccp_xcp::MeasureSignal& signal, ccp_xcp::CCPSequence& sequence,
                     const ccp_xcp::CCPDeviceConfig& device) const;

  // Appends the size lowest-order bytes of value, least significant first when littleEndian;
  // false (nothing appended) for a size above 8. The one byte appender of CCP and XCP commands.
  static bool addValueToVector(uint64_t value, uint8_t size, std::vector<uint8_t>& bytes, bool littleEndian);
  static void addZerosToVector(size_t count, std::vector<uint8_t>& bytes);
  // The GET_CCP_VERSION bytes of a protocol version; 0xFF for an unknown one.
  static uint8_t getMainVersion(int32_t protocolVersion);
  static uint8_t getReleaseVersion(int32_t protocolVersion);

 private:
  // Appends the command under the next number, its parameters filled up to six bytes.
  static void appendCro(ccp_xcp::CCPSequence& sequence, CCP_CRO_Message::cmdCode_t command,
                        std::vector<uint8_t> data);
  // An optional command the device does not list: with the force flag a warning and true,
  // without it an error and false.
  bool optionalCommandAllowed(const ccp_xcp::CCPDeviceConfig& device, uint8_t code, const char* name,
                              const char* method) const;

  const MeasureSignalSorter* signalSorter;
  bool forceFlag;
};
