#include "ccpxcp/setup/CCPCommandShop.h"

#include <sstream>
#include <utility>

#include "ccpxcp/CCPDAQTransport.h"
#include "ccpxcp/setup/SetupLog.h"
#include "common/ClientLogHandler.h"

using ccp_xcp::CCPDeviceConfig;
using ccp_xcp::CCPSequence;
using ccp_xcp::CcpDaqList;
using ccp_xcp::CRO;
using Cmd = CCP_CRO_Message;

using namespace ccpxcp_setup;

namespace {

constexpr uint8_t kResourceDaq = 0x02;      // GET_SEED resource mask and SET_S_STATUS bit: DAQ
constexpr uint8_t kSessionStatusNone = 0x00;
constexpr uint8_t kEndOfSession = 0x01;     // DISCONNECT: end the session, not a temporary break



// ", deviceId=D." closing most lines.
std::string deviceSuffix(const CCPDeviceConfig& device) { return ", deviceId=" + number(device.deviceId) + "."; }
std::string daqAndDevice(uint64_t daqNo, const CCPDeviceConfig& device) {
  return "daqNo=" + number(daqNo) + deviceSuffix(device);
}

// The station address goes least significant byte first whatever the protocol byte order.
void appendStationAddress(uint16_t address, std::vector<uint8_t>& bytes) {
  bytes.push_back(static_cast<uint8_t>(address & 0xFF));
  bytes.push_back(static_cast<uint8_t>(address >> 8));
}

}  // namespace

void CCPCommandShop::appendCro(CCPSequence& sequence, Cmd::cmdCode_t command, std::vector<uint8_t> data) {
  if (data.size() < 6) addZerosToVector(6 - data.size(), data);
  CRO cro;
  cro.number = static_cast<uint16_t>(sequence.cros.size());
  cro.command = command;
  cro.data = std::move(data);
  sequence.cros[cro.number] = std::move(cro);
}

bool CCPCommandShop::optionalCommandAllowed(const CCPDeviceConfig& device, uint8_t code, const char* name,
                                            const char* method) const {
  if (device.isOptCmdSupported(code)) return true;
  if (forceFlag) {
    logWarning(method, std::string(name) + " isn't supported, but force flag == true" + deviceSuffix(device));
    return true;
  }
  logError(method, std::string(name) + " isn't supported" + deviceSuffix(device));
  return false;
}

bool CCPCommandShop::createLoginSeq(const CCPDeviceConfig& device, const ccp_xcp::CCPTransport& transport,
                                    CCPSequence& sequence) const {
  constexpr const char* kMethod = "CCPCommandShop::createLoginSeq";
  resetSequence(sequence, device.deviceId, device.startCondition, "Session_Connect");

  std::vector<uint8_t> connect;
  appendStationAddress(device.ecuAddress, connect);
  appendCro(sequence, Cmd::CCP_CONNECT, std::move(connect));

  if (device.protocolVersion != ccp_xcp::V2_1) {
    std::ostringstream text;
    text << "Protocol version ";
    ccp_xcp::printProtocolVersion(text, device.protocolVersion);
    text << " is not supported" << deviceSuffix(device);
    logError(kMethod, text.str());
    return false;
  }
  appendCro(sequence, Cmd::CCP_GET_CCP_VERSION,
            {getMainVersion(device.protocolVersion), getReleaseVersion(device.protocolVersion)});
  appendCro(sequence, Cmd::CCP_EXCHANGE_ID, {});

  if (device.sakActive) {
    if (!optionalCommandAllowed(device, Cmd::CCP_GET_SEED, "GET_SEED", kMethod)) return false;
    appendCro(sequence, Cmd::CCP_GET_SEED, {kResourceDaq});
    // Checked only: the key answers the seed the ECU sends at run time, so UNLOCK is the
    // executor's.
    if (!optionalCommandAllowed(device, Cmd::CCP_UNLOCK, "UNLOCK", kMethod)) return false;
  }
  return addDAQInitCROs(device, transport, sequence);
}

bool CCPCommandShop::addDAQInitCROs(const CCPDeviceConfig& device, const ccp_xcp::CCPTransport& transport,
                                    CCPSequence& sequence) const {
  constexpr const char* kMethod = "CCPCommandShop::addDAQInitCROs";
  if (device.daqLists.empty()) return true;
  if (device.transportId != transport.id) {
    logError(kMethod, "CAN transport IDs are different" + deviceSuffix(device));
    return false;
  }
  const bool withStatus = device.isOptCmdSupported(Cmd::CCP_SET_S_STATUS);
  if (withStatus)
    appendCro(sequence, Cmd::CCP_SET_S_STATUS, {kSessionStatusNone});
  else
    logWarning(kMethod, "SET_S_STATUS isn't supported" + deviceSuffix(device));

  for (const auto& [key, list] : device.daqLists) {
    const auto* ccpList = dynamic_cast<const CcpDaqList*>(list.get());
    if (ccpList == nullptr) {
      logError(kMethod, "CCP DAQ list cast error, " + daqAndDevice(key, device));
      return false;
    }
    if (signalSorter->getOdtMap(ccpList->daqNo) == nullptr) continue;
    const auto* dto = dynamic_cast<const ccp_xcp::CCPDAQTransport*>(device.getDaqTransport(ccpList->transportId));
    if (dto == nullptr) {
      logError(kMethod, "CAN DAQ transport error, " + daqAndDevice(ccpList->daqNo, device));
      return false;
    }
    if (ccpList->daqNo > 255) {
      logError(kMethod, "Invalid DAQ number (daqNo > 255), " + daqAndDevice(ccpList->daqNo, device));
      return false;
    }
    std::vector<uint8_t> data{static_cast<uint8_t>(ccpList->daqNo), 0x00};
    if (!addValueToVector(dto->getCanIdCoded(), 4, data, device.protocolByteOrderLE)) {
      logError(kMethod, "Can't copy CAN ID, " + daqAndDevice(ccpList->daqNo, device));
      return false;
    }
    appendCro(sequence, Cmd::CCP_GET_DAQ_SIZE, std::move(data));
  }

  for (const auto& [key, list] : device.daqLists) {
    const auto* ccpList = dynamic_cast<const CcpDaqList*>(list.get());
    if (ccpList == nullptr) {
      logError(kMethod, "CCP DAQ list cast error 2, " + daqAndDevice(key, device));
      return false;
    }
    if (signalSorter->getOdtMap(ccpList->daqNo) == nullptr) continue;
    if (!addDAQElementsInitCROs(device, *ccpList, sequence)) {
      logError(kMethod, "Can't add CROs for DAQ element init, " + daqAndDevice(ccpList->daqNo, device));
      return false;
    }
  }
  if (withStatus) appendCro(sequence, Cmd::CCP_SET_S_STATUS, {kResourceDaq});
  return true;
}

bool CCPCommandShop::addDAQElementsInitCROs(const CCPDeviceConfig& device, const CcpDaqList& list,
                                            CCPSequence& sequence) const {
  constexpr const char* kMethod = "CCPCommandShop::addDAQElementsInitCROs";
  const MeasureSignalSorter::OdtMap* odts = signalSorter->getOdtMap(list.daqNo);
  if (odts == nullptr) {
    logError(kMethod, "Invalid DAQ number, " + daqAndDevice(list.daqNo, device));
    return false;
  }
  if (list.daqNo > 255) {
    logError(kMethod, "Invalid DAQ number (daqNo > 255), " + daqAndDevice(list.daqNo, device));
    return false;
  }
  for (const auto& [odtNo, elements] : *odts) {
    // SET_DAQ_PTR carries one byte per number and a DTO seven data bytes: an element past
    // either would be set up where the file does not put it.
    size_t bytes = 0;
    for (const auto& [elementNo, signal] : elements) {
      const std::string where = "daqNo=" + number(list.daqNo) + ", odtNumber=" + number(odtNo) +
                                ", odtEntryNumber=" + number(elementNo) + deviceSuffix(device);
      if (elementNo > 255) {
        logError(kMethod, "Invalid ODT element number (> 255), " + where);
        return false;
      }
      bytes += signal->getDataTypeSize();
      if (bytes > kOdtDataBytes) {
        logError(kMethod, "ODT holds more than 7 data bytes, " + where);
        return false;
      }
    }
    for (const auto& [elementNo, signal] : elements) {
      appendCro(sequence, Cmd::CCP_SET_DAQ_PTR,
                {static_cast<uint8_t>(list.daqNo), static_cast<uint8_t>(odtNo), static_cast<uint8_t>(elementNo)});
      std::vector<uint8_t> data{signal->getDataTypeSize(), signal->address.addressExt};
      if (!addValueToVector(signal->address.address, 4, data, device.protocolByteOrderLE)) {
        logError(kMethod, "Can't copy ODT element address, " + daqAndDevice(list.daqNo, device));
        return false;
      }
      appendCro(sequence, Cmd::CCP_WRITE_DAQ, std::move(data));
    }
  }
  return true;
}

bool CCPCommandShop::addStartStopDAQListCRO(const CCPDeviceConfig& device, uint8_t daqNo, uint8_t mode,
                                            CCPSequence& sequence) const {
  constexpr const char* kMethod = "CCPCommandShop::addStartStopDAQListCRO";
  const auto* list = dynamic_cast<const CcpDaqList*>(device.getDaqList(daqNo));
  if (list == nullptr) {
    logError(kMethod, "Invalid DAQ number, " + daqAndDevice(daqNo, device));
    return false;
  }
  const MeasureSignalSorter::OdtMap* odts = signalSorter->getOdtMap(daqNo);
  // A list without cyclic signals is neither started nor stopped.
  if (odts == nullptr) return true;
  uint16_t lastOdt = 0;
  for (const auto& [odtNo, elements] : *odts)
    if (!elements.empty()) lastOdt = odtNo;
  if (list->eventChNo > 255) {
    logError(kMethod, "Invalid event channel number (eventChNo > 255), " + daqAndDevice(daqNo, device));
    return false;
  }
  std::vector<uint8_t> data{mode, daqNo, static_cast<uint8_t>(lastOdt), static_cast<uint8_t>(list->eventChNo)};
  if (!addValueToVector(list->prescaler, 2, data, device.protocolByteOrderLE)) {
    logError(kMethod, "Can't copy transmission rate prescaler, " + daqAndDevice(daqNo, device));
    return false;
  }
  appendCro(sequence, Cmd::CCP_START_STOP, std::move(data));
  return true;
}

bool CCPCommandShop::createLogoutSeq(const CCPDeviceConfig& device, CCPSequence& sequence) const {
  constexpr const char* kMethod = "CCPCommandShop::createLogoutSeq";
  resetSequence(sequence, device.deviceId, device.stopCondition, "Session_Disconnect");
  for (const auto& [key, list] : device.daqLists) {
    const auto* ccpList = dynamic_cast<const CcpDaqList*>(list.get());
    if (ccpList == nullptr) {
      logError(kMethod, "CCP DAQ list cast error, " + daqAndDevice(key, device));
      return false;
    }
    if (ccpList->daqNo > 255) {
      logError(kMethod, "Invalid DAQ number (daqNo > 255), " + daqAndDevice(ccpList->daqNo, device));
      return false;
    }
    if (!addStartStopDAQListCRO(device, static_cast<uint8_t>(ccpList->daqNo), 0, sequence)) {
      logError(kMethod, "Can't add start/stop DAQ list CRO, " + daqAndDevice(ccpList->daqNo, device));
      return false;
    }
  }
  std::vector<uint8_t> data{kEndOfSession, 0x00};
  appendStationAddress(device.ecuAddress, data);
  appendCro(sequence, Cmd::CCP_DISCONNECT, std::move(data));
  return true;
}

bool CCPCommandShop::addPollingCROs(const MeasureSignalSorter::SignalMap& signals, CCPSequence& sequence,
                                    const CCPDeviceConfig& device) const {
  for (const auto& [signalNo, signal] : signals) {
    if (!addPollingCRO(*signal, sequence, device)) {
      logError("CCPCommandShop::addPollingCROs", "Can't add polling CRO, deviceId=" + number(device.deviceId) +
                                                     ", signalNo=" + number(signalNo) + ".");
      return false;
    }
  }
  return true;
}

bool CCPCommandShop::addPollingCRO(const ccp_xcp::MeasureSignal& signal, CCPSequence& sequence,
                                   const CCPDeviceConfig& device) const {
  constexpr const char* kMethod = "CCPCommandShop::addPollingCRO";
  if (!optionalCommandAllowed(device, Cmd::CCP_SHORT_UP, "SHORT_UP", kMethod)) return false;
  std::vector<uint8_t> data{signal.getDataTypeSize(), signal.address.addressExt};
  if (!addValueToVector(signal.address.address, 4, data, device.protocolByteOrderLE)) {
    logError(kMethod, "Can't copy signal address, deviceId=" + number(device.deviceId) +
                          ", signalNo=" + number(signal.signalNo) + ".");
    return false;
  }
  appendCro(sequence, Cmd::CCP_SHORT_UP, std::move(data));
  return true;
}

bool CCPCommandShop::addValueToVector(uint64_t value, uint8_t size, std::vector<uint8_t>& bytes, bool littleEndian) {
  if (size > 8) {
    logError("CCPCommandShop::addValueToVector", "Given size is too big.");
    return false;
  }
  for (uint8_t i = 0; i < size; ++i) {
    const unsigned shift = 8u * (littleEndian ? i : size - 1u - i);
    bytes.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
  }
  return true;
}

void CCPCommandShop::addZerosToVector(size_t count, std::vector<uint8_t>& bytes) { bytes.insert(bytes.end(), count, 0x00); }

uint8_t CCPCommandShop::getMainVersion(int32_t protocolVersion) {
  if (protocolVersion >= ccp_xcp::V1_0 && protocolVersion <= ccp_xcp::V1_4) return 1;
  return protocolVersion == ccp_xcp::V2_1 ? 2 : 0xFF;
}

uint8_t CCPCommandShop::getReleaseVersion(int32_t protocolVersion) {
  if (protocolVersion >= ccp_xcp::V1_0 && protocolVersion <= ccp_xcp::V1_4) return static_cast<uint8_t>(protocolVersion);
  return protocolVersion == ccp_xcp::V2_1 ? 1 : 0xFF;
}
