#include "ccpxcp/CTO.h"

#include <string>

#include "ccpxcp/CANFDTransport.h"
#include "ccpxcp/DebugText.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "common/ClientLogHandler.h"

namespace ccp_xcp {

namespace {

void logError(const char* method, const std::string& text) { ClientLogHandler::log(LogLevel::Error, method, text); }

// A command that does not fit its frame cannot be sent as it is; the set-up is told.
void warnIfTooLong(const char* method, size_t packetBytes, size_t limit) {
  if (packetBytes > limit)
    ClientLogHandler::log(
        LogLevel::Warning, method,
        "Command of " + std::to_string(packetBytes) + " bytes does not fit " + std::to_string(limit) + " bytes.");
}

void fillTail(std::vector<uint8_t>& tail, size_t packetBytes, size_t frameBytes) {
  if (packetBytes < frameBytes) tail.assign(frameBytes - packetBytes, 0x00);
}

}  // namespace

void CTO::init() {
  number = 0;
  pid = static_cast<XCP_Message::cmdCode_t>(0);
  data.clear();
  header.clear();
  tail.clear();
}

bool CTO::setTransportSpecificStuff(const TransportBase* transport, const DeviceConfigBase* device) {
  constexpr const char* kMethod = "ccp_xcp::CTO::setTransportSpecificStuff";
  if (transport == nullptr || device == nullptr) {
    logError(kMethod, "No transport or device given.");
    return false;
  }
  const std::string deviceId = std::to_string(unsigned{device->deviceId});
  const auto* xcpDevice = dynamic_cast<const XCPDeviceConfig*>(device);
  switch (transport->getTransportType()) {
    case TK_CAN: {
      const auto* can = dynamic_cast<const CANTransport*>(transport);
      if (can == nullptr) {
        logError(kMethod, "pCanTp == nullptr, deviceId=" + deviceId + ".");
        return false;
      }
      if (xcpDevice == nullptr) break;
      const bool done = setXCPoverCANSettings(xcpDevice->maxCto, can);
      if (!done) logError(kMethod, "Can't set CAN specific settings.");
      return done;
    }
    case TK_CAN_FD: {
      const auto* canfd = dynamic_cast<const CANFDTransport*>(transport);
      if (canfd == nullptr) {
        logError(kMethod, "pCanFDTp == nullptr, deviceId=" + deviceId + ".");
        return false;
      }
      if (xcpDevice == nullptr) break;
      const bool done = setXCPoverCANFDSettings(xcpDevice->maxCto, canfd);
      if (!done) logError(kMethod, "Can't set CAN FD specific settings.");
      return done;
    }
    case TK_ETHERNET: {
      const bool done = setXCPoverEthernetSettings();
      if (!done) logError(kMethod, "Can't set Ethernet specific settings.");
      return done;
    }
    default: logError(kMethod, "Unsupported transport type."); return false;
  }
  // MAX_CTO is an XCP device's: a CCP device has none to fit the command to.
  logError(kMethod, "No XCP device, deviceId=" + deviceId + ".");
  return false;
}

bool CTO::setXCPoverCANSettings(uint8_t maxCto, const CANTransport* can) {
  constexpr const char* kMethod = "ccp_xcp::CTO::setXCPoverCANSettings";
  if (maxCto != 8) {
    logError(kMethod, "MAX_CTO != 8.");
    return false;
  }
  if (can == nullptr) {
    logError(kMethod, "No CAN transport given.");
    return false;
  }
  header.clear();
  tail.clear();
  const size_t packetBytes = data.size() + 1;
  warnIfTooLong(kMethod, packetBytes, maxCto);
  if (can->maxDlc) fillTail(tail, packetBytes, 8);
  return true;
}

bool CTO::setXCPoverCANFDSettings(uint8_t maxCto, const CANFDTransport* canfd) {
  constexpr const char* kMethod = "ccp_xcp::CTO::setXCPoverCANFDSettings";
  if (maxCto > 64) {
    logError(kMethod, "MAX_CTO > 64.");
    return false;
  }
  if (canfd == nullptr) {
    logError(kMethod, "No CAN FD transport given.");
    return false;
  }
  header.clear();
  tail.clear();
  const size_t packetBytes = data.size() + 1;
  warnIfTooLong(kMethod, packetBytes, maxCto);
  if (canfd->maxDLCRequired) fillTail(tail, packetBytes, canfd->maxDLCValue);
  return true;
}

bool CTO::setXCPoverEthernetSettings() {
  header.clear();
  tail.clear();
  const auto len = static_cast<uint16_t>(data.size() + 1);
  // LEN and CTR, little-endian; the logger counts CTR itself.
  header = {static_cast<uint8_t>(len & 0xFF), static_cast<uint8_t>(len >> 8), 0x00, 0x00};
  return true;
}

std::ostream& operator<<(std::ostream& os, const CTO& cto) {
  os << "[DEBUG] ccp_xcp::CTO" << std::endl;
  os << "number = " << cto.number << std::endl;
  os << "pid = 0x" << std::hex << std::nouppercase << static_cast<int32_t>(cto.pid) << std::dec << std::endl;
  writeVectorHexDump(os, cto.header, "header =");
  writeVectorHexDump(os, cto.data, "  data =");
  writeVectorHexDump(os, cto.tail, "  tail =");
  return os << std::dec;
}

}  // namespace ccp_xcp
