// Passwords, diagnosis, XCP, measurement module, power backup and cluster requests.
#include <memory>
#include <vector>

#include "client/base/ClientErrorTexts.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/RSGetForwardedPorts.h"
#include "communication/logger/RSGetKeyForSeed.h"
#include "communication/logger/RSGetLssIP.h"
#include "communication/logger/RSGetPBInfo.h"
#include "communication/logger/RSGetPwdFile.h"
#include "communication/logger/RSPBFirmwareFiles.h"
#include "communication/logger/RSSingleStringResponse.h"
#include "communication/logger/RSSingleValueResponse.h"
#include "communication/logger/RSXCPDeviceAnalysis.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPRequestGetKeyForSeed.h"
#include "protocol/QDPRequestTemplates.h"
#include "protocol/QDPRequestXCPDeviceAnalysis.h"

namespace {

constexpr const char* kDevicesClass = "KRNXLoggerCommunication::";
// The module addresses of the logger's internal network start so; the FTP host tells on which
// side of it this client sits.
constexpr const char* kDevicesInternalNetPrefix = "10.1.";
constexpr int32_t kDevicesLssOnOffTimeoutSeconds = 10;

bool devicesStartsWithInternalNet(const std::string& text) { return text.rfind(kDevicesInternalNetPrefix, 0) == 0; }

}  // namespace

int32_t KRNXLoggerCommunication::peekClientErrorCode() { return clientErrors_.peek(true).code; }

bool KRNXLoggerCommunication::getPwdFile(std::string& path) {
  path.clear();
  auto state = std::make_shared<RequestState::RSGetPwdFile>();
  const QDPMessageRequest request(QDPMessageBase::QDPID_GET_PWFILE);
  if (!runRequest("PwdFile", request, kClientHandler, kDefaultTimeoutSeconds, state, "getPwdFile")) return false;
  if (state->hasPwdFile().value_or(false)) {
    path = state->getPwdFile();
  } else {
    logInfo(std::string(kDevicesClass) + "getPwdFile", "No password file found");
  }
  return true;
}

bool KRNXLoggerCommunication::isPasswordProtectionSupported() {
  static constexpr char kMethod[] = "KRNXLoggerCommunication::isPasswordProtectionSupported";
  auto state = std::make_shared<RequestState::RSGetPwdFile>();
  const QDPMessageRequest request(QDPMessageBase::QDPID_GET_PWFILE);
  if (!runRequest("PwdFile", request, kClientHandler, kDefaultTimeoutSeconds, state,
                  "isPasswordProtectionSupported")) {
    return false;
  }
  if (state->hasPwdFile().value_or(false)) {
    logInfo(kMethod, "Password protection supported ");
    return true;
  }
  logInfo(kMethod, "No password protection supported ");
  return false;
}

bool KRNXLoggerCommunication::getAllDiagSignals(std::string& signals) {
  // The state writes a text of its own: the caller's string changes only on success.
  std::string text;
  auto state =
      std::make_shared<RequestState::RSSingleStringResponse<QDPMessageBase::QDPID_GET_ALLDIAGSIGNALS, 2>>(&text);
  const QDPMessageRequest request(QDPMessageBase::QDPID_GET_ALLDIAGSIGNALS);
  if (!runRequest("getAllDiagSignals", request, kClientHandler, kDefaultTimeoutSeconds, state,
                  "getAllDiagSignals")) {
    return false;
  }
  signals = text;
  return true;
}

bool KRNXLoggerCommunication::getDiagSignal(const std::string& signalName, std::string& value) {
  std::string text;
  auto state = std::make_shared<RequestState::RSSingleStringResponse<QDPMessageBase::QDPID_GET_DIAGSIGNAL, 2>>(&text);
  const bool ok = runRequest(
      "getDiagSignal",
      [&] { return StringMessageRequest<QDPMessageBase::QDPID_GET_DIAGSIGNAL, 1>(signalName); }, kClientHandler,
      kDefaultTimeoutSeconds, state, "getDiagSignal");
  if (!ok) return false;
  value = text;
  return true;
}

bool KRNXLoggerCommunication::getKeyForSeed(const std::string& name, uint8_t id, uint8_t privilege,
                                            const std::string& seed, std::string& key, uint8_t& errorType) {
  // No progress listener: the logger's progress reports only keep the wait alive.
  auto state = std::make_shared<RequestState::RSGetKeyForSeed>();
  const std::vector<uint8_t> seedBytes(seed.begin(), seed.end());
  const bool ok = runRequest(
      "getKeyForSeed", [&] { return QDPRequestGetKeyForSeed(name, id, privilege, seedBytes); }, kClientHandler,
      kDefaultTimeoutSeconds, state, "getKeyForSeed");
  if (ok) {
    key = state->getKey();
    return true;
  }
  // A request that never left keeps the caller's error type; a failed wait reports the
  // logger's, or 255 when its answer carried none.
  if (peekClientErrorCode() == ClientErrorTexts::CE_REQUEST_FAILED) errorType = state->getErrorType();
  return false;
}

bool KRNXLoggerCommunication::makeXcpOnCanOnlineAnalysis(XCPDeviceInfo& deviceInfo,
                                                         ccp_xcp::XCPEventChannelList& eventChannels,
                                                         std::string& configText1, std::string& configText2) {
  auto state = std::make_shared<RequestState::RSXCPDeviceAnalysis>(deviceInfo, eventChannels, configText1, configText2);
  state->addListener(this);
  // The request carries a copy: the state corrects the caller's record while the request is out.
  const QDPRequestXCPDeviceAnalysis request(deviceInfo);
  if (runRequest("makeXcpOnCanOnlineAnalysis", request, kClientHandler, kDefaultTimeoutSeconds, state,
                 "makeXcpOnCanOnlineAnalysis")) {
    return true;
  }
  if (peekClientErrorCode() == ClientErrorTexts::CE_REQUEST_FAILED) {
    logInfo(std::string(kDevicesClass) + "makeXcpOnCanOnlineAnalysis",
            "waitForResponse() QDPID_XCP_DEVICE_ANALYSIS failed");
  }
  return false;
}

bool KRNXLoggerCommunication::getSFPIp(std::string& address) {
  std::vector<std::string> addresses;
  auto state = std::make_shared<RequestState::RSGetLssIP>(addresses);
  const SimpleMessageRequest<QDPMessageBase::QDPID_LSS_GET_IPADDR> request;
  if (!runRequest("lssGetIPCommand", request, kClientHandler, kDefaultTimeoutSeconds, state, "getSFPIp")) {
    return false;
  }
  std::string internal;
  std::string external;
  for (const std::string& candidate : addresses) {
    (devicesStartsWithInternalNet(candidate) ? internal : external) = candidate;
  }
  address = devicesStartsWithInternalNet(getHost()) ? internal : external;
  return true;
}

bool KRNXLoggerCommunication::lssSetCommand(uint16_t command, bool flag) {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_LSS_SET_COMMAND>>();
  // The value command goes to loggers that may lack the storage-module service; each caller
  // carries on without it.
  if (command == kLssCommandValue) state->expectUnavailable();
  const Simple2MessageRequest<QDPMessageBase::QDPID_LSS_SET_COMMAND, uint16_t, uint16_t> request(
      command, static_cast<uint16_t>(flag ? 1 : 0));
  const int32_t timeout = command == kLssCommandOnOff ? kDevicesLssOnOffTimeoutSeconds : kDefaultTimeoutSeconds;
  return runRequest("lssSetCommand", request, kClientHandler, timeout, state, "lssSetCommand");
}

std::string KRNXLoggerCommunication::getInternalPBVersion() {
  auto state = std::make_shared<RequestState::RSPBFirmwareFiles>();
  const QDPMessageRequest request(QDPMessageBase::QDPID_PBU_GET_FIRMWARE_FILES);
  if (runRequest("getFirmwareFiles", request, kClientHandler, kDefaultTimeoutSeconds, state, "getInternalPBVersion")) {
    return state->getFirmwareVersion();
  }
  // A failed wait is reported as the power-backup file request having failed; the wait's text
  // stays. A request that never left keeps its own code.
  clientErrors_.update([](ClientError& error) {
    if (error.code == ClientErrorTexts::CE_REQUEST_FAILED) error.code = ClientErrorTexts::CE_PBU_FILE_REQUEST_FAILED;
  });
  return std::string();
}

bool KRNXLoggerCommunication::getPBVersions(std::string& swVersion, std::string& hwVersion, std::string& cfgVersion,
                                            std::string& serialNumber) {
  auto state = std::make_shared<RequestState::RSGetPBInfo>(swVersion, hwVersion, cfgVersion, serialNumber);
  // A logger without power backup refuses the query; the caller leaves the entries out.
  state->expectUnavailable();
  const SimpleMessageRequest<QDPMessageBase::QDPID_PBU_CONNECTED> request;
  return runRequest("getPBSWVersion", request, kClientHandler, kDefaultTimeoutSeconds, state, "getPBVersions");
}

bool KRNXLoggerCommunication::getLoggerForwardedPortsForOnlineMonitor(std::map<int32_t, RequestState::SimpleQLXCluster>& ports,
                                                                      bool& wlanMaster) {
  auto state = std::make_shared<RequestState::RSGetForwardedPorts>();
  const SimpleMessageRequest<QDPMessageBase::QDPID_GET_FORWARDED_PORTS> request;
  if (!runRequest("getLoggerForwardedPorts", request, kClientHandler, kDefaultTimeoutSeconds, state,
                  "getLoggerForwardedPortsForOnlineMonitor")) {
    // A failed request says nothing about the cluster: the caller keeps what it knew.
    return false;
  }
  ports = state->getForwardedPorts();
  wlanMaster = state->isWlanMaster();
  return true;
}

bool KRNXLoggerCommunication::getQLXOffset(int64_t& offset) {
  auto state = std::make_shared<RequestState::RSGetQLXOffset>();
  const SimpleMessageRequest<QDPMessageBase::QDPID_GET_QLX_TIMEOFFSET> request;
  if (!runRequest("getQLXOffset", request, kRCPalmoServer, kDefaultTimeoutSeconds, state, "getQLXOffset")) {
    return false;
  }
  offset = state->getOffset().value_or(0);
  return true;
}
