// The XCP command shop's login and logout sequences and its measurement commands: polled
// uploads, DAQ list selection, synchronous start and the DAQ clock.

#include <utility>

#include "ccpxcp/CTO.h"
#include "ccpxcp/setup/XCPCommandShop.h"
#include "ccpxcp/setup/SetupLog.h"
#include "common/ClientLogHandler.h"

using ccp_xcp::XCPDeviceConfig;
using ccp_xcp::XCPSequence;
using xcp::cmdCode_t;

using namespace ccpxcp_setup;

namespace {


constexpr uint8_t kConnectNormalMode = 0x00;
constexpr uint8_t kSynchStopAll = 0x00;

}  // namespace

bool XCPCommandShop::sameTransport(const XCPDeviceConfig& config, const TransportBase& transport,
                                   const char* method) const {
  if (config.transportId == transport.id) return true;
  logError(method, "Transport IDs are different, " + deviceText(config.deviceId));
  return false;
}

bool XCPCommandShop::appendFramed(const XCPDeviceConfig& config, const TransportBase& transport, XCPSequence& sequence,
                                  cmdCode_t pid, std::vector<uint8_t> data, const char* method) const {
  ccp_xcp::CTO cto;
  cto.number = static_cast<uint16_t>(sequence.ctos.size());
  cto.pid = pid;
  cto.data = std::move(data);
  if (!cto.setTransportSpecificStuff(&transport, &config)) {
    logError(method, "Can't set transport specific stuff, " + deviceText(config.deviceId));
    return false;
  }
  sequence.ctos[cto.number] = std::move(cto);
  return true;
}

bool XCPCommandShop::createLoginSequence(const XCPDeviceConfig& config, const TransportBase& transport,
                                         XCPSequence& sequence) const {
  constexpr const char* kMethod = "XCPCommandShop::createLoginSequence";
  if (!sameTransport(config, transport, kMethod)) return false;
  if (!checkDeviceConfiguration(config, transport)) {
    logError(kMethod, "Device configuration check failed, " + deviceText(config.deviceId));
    return false;
  }
  resetSequence(sequence, config.deviceId, config.startCondition, "Session_Connect");
  appendCto(sequence, cmdCode_t::CONNECT, {kConnectNormalMode});
  appendCto(sequence, cmdCode_t::GET_STATUS, {});
  if (!addDAQInitCTOs(config, sequence)) {
    logError(kMethod, "Can't add DAQ init CTOs, " + deviceText(config.deviceId));
    return false;
  }
  if (!sequence.setTransportSpecificStuff(&transport, &config)) {
    logError(kMethod, "Can't set transport specific stuff (GET_STATUS), " + deviceText(config.deviceId));
    return false;
  }
  return true;
}

bool XCPCommandShop::createLogoutSequence(const XCPDeviceConfig& config, XCPSequence& sequence,
                                          const TransportBase& transport) const {
  constexpr const char* kMethod = "XCPCommandShop::createLogoutSequence";
  if (!sameTransport(config, transport, kMethod)) return false;
  resetSequence(sequence, config.deviceId, config.stopCondition, "Session_Disconnect");
  if (!config.daqLists.empty()) appendCto(sequence, cmdCode_t::START_STOP_SYNCH, {kSynchStopAll});
  appendCto(sequence, cmdCode_t::DISCONNECT, {});
  if (!sequence.setTransportSpecificStuff(&transport, &config)) {
    logError(kMethod, "Can't set transport specific stuff, " + deviceText(config.deviceId));
    return false;
  }
  return true;
}

bool XCPCommandShop::addPollingCTOs(const MeasureSignalSorter::SignalMap& signals, XCPSequence& sequence,
                                    const XCPDeviceConfig& config, const TransportBase& transport) const {
  constexpr const char* kMethod = "XCPCommandShop::addPollingCTOs";
  if (!sameTransport(config, transport, kMethod)) return false;
  for (const auto& [signalNo, signal] : signals) {
    if (!addPollingCTO(*signal, sequence, config)) {
      logError(kMethod, "Can't add polling CTO, deviceId=" + std::to_string(config.deviceId) +
                            ", signalNo=" + std::to_string(signalNo) + ".");
      return false;
    }
  }
  if (!sequence.setTransportSpecificStuff(&transport, &config)) {
    logError(kMethod, "Can't set transport specific stuff, " + deviceText(config.deviceId));
    return false;
  }
  return true;
}

bool XCPCommandShop::addPollingCTO(const ccp_xcp::MeasureSignal& signal, XCPSequence& sequence,
                                   const XCPDeviceConfig& config) const {
  constexpr const char* kMethod = "XCPCommandShop::addPollingCTO";
  const int32_t granularity = static_cast<int32_t>(config.ag);
  // The answer carries MAX_CTO / AG elements of AG bytes; the size byte counts bytes all the same.
  if (granularity <= 0 || signal.getDataTypeSize() > config.maxCto / granularity) {
    logError(kMethod, "Invalid signal size.");
    return false;
  }
  if (!config.isOptCmdSupported(static_cast<uint8_t>(cmdCode_t::SHORT_UPLOAD))) {
    if (!forceFlag) {
      logError(kMethod, "SHORT_UP isn't supported.");
      return false;
    }
    ClientLogHandler::log(LogLevel::Warning, kMethod, "SHORT_UP isn't supported, but force flag == true.");
  }
  std::vector<uint8_t> data{signal.getDataTypeSize(), 0x00, signal.address.addressExt};
  appendDword(config, data, signal.address.address);
  appendCto(sequence, cmdCode_t::SHORT_UPLOAD, std::move(data));
  return true;
}

bool XCPCommandShop::addStartStopDAQListCTO(const XCPDeviceConfig& config, const TransportBase& transport,
                                            uint16_t daqNo, uint8_t mode, XCPSequence& sequence) const {
  constexpr const char* kMethod = "XCPCommandShop::addStartStopDAQListCTO";
  if (!sameTransport(config, transport, kMethod)) return false;
  std::vector<uint8_t> data{mode};
  appendWord(config, data, daqNo);
  return appendFramed(config, transport, sequence, cmdCode_t::START_STOP_DAQ_LIST, std::move(data), kMethod);
}

bool XCPCommandShop::addStartStopSynchCTO(const XCPDeviceConfig& config, const TransportBase& transport, uint8_t mode,
                                          XCPSequence& sequence) const {
  constexpr const char* kMethod = "XCPCommandShop::addStartStopSynchCTO";
  if (!sameTransport(config, transport, kMethod)) return false;
  return appendFramed(config, transport, sequence, cmdCode_t::START_STOP_SYNCH, {mode}, kMethod);
}

bool XCPCommandShop::addGetDAQClockCTO(const XCPDeviceConfig& config, const TransportBase& transport,
                                       XCPSequence& sequence) const {
  constexpr const char* kMethod = "XCPCommandShop::addGetDAQClockCTO";
  if (!config.timestampFixed || !config.isOptCmdSupported(static_cast<uint8_t>(cmdCode_t::GET_DAQ_CLOCK))) {
    ClientLogHandler::log(LogLevel::Info, kMethod,
                          "Can't get DAQ clock (not supported or timestampFixed), " + deviceText(config.deviceId));
    return true;
  }
  if (!sameTransport(config, transport, kMethod)) return false;
  return appendFramed(config, transport, sequence, cmdCode_t::GET_DAQ_CLOCK, {}, kMethod);
}
