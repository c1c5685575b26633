// Logger control, configuration and file requests; plain messages to the logger's handlers.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/base/ClientErrorTexts.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/RSSingleStringResponse.h"
#include "communication/logger/RequestStateBase.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/system/SystemFileMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPRequestReConfig.h"
#include "protocol/QDPRequestTemplates.h"
#include "protocol/QDPRequestUpdateRecoveredBlock.h"
#include "protocol/QDPRequestUpdateSummary.h"
#include "rdb/RdbTraceSummary.h"

namespace {

constexpr int32_t kControlReconfigTimeoutSeconds = 50;
constexpr const char* kControlTafHandler = "TAFHandler";
constexpr const char* kControlRemoteControl = "RemoteControl";

// A request of the ID carrying the payload as it is.
QDPMessageRequest controlRequestWith(QDPMessageBase::qdpMsgID_t id, const std::vector<uint8_t>& payload) {
  return QDPMessageRequest(id, payload.data(), payload.size());
}

// The payload of a request that carries one text behind a one-byte length; a text over 255 bytes
// throws std::length_error, so the request is refused rather than sent with a wrong length.
std::vector<uint8_t> controlTextPayload(const std::string& text) {
  std::vector<uint8_t> payload;
  appendString(payload, text);
  return payload;
}

}  // namespace

// ---- requests without payload ---------------------------------------------------------------

bool KRNXLoggerCommunication::setDefaultConfig() {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_SET_DEFAULT_CONFIG>>();
  return runRequest("setDefaultConfig", QDPMessageRequest(QDPMessageBase::QDPID_SET_DEFAULT_CONFIG), kClientHandler,
                    kDefaultTimeoutSeconds, state, "setDefaultConfig");
}

bool KRNXLoggerCommunication::shutdownLogger() {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_SHUTDOWN>>();
  return runRequest("shutdown", QDPMessageRequest(QDPMessageBase::QDPID_SHUTDOWN), kClientHandler,
                    kDefaultTimeoutSeconds, state, "shutdownLogger");
}

bool KRNXLoggerCommunication::startDataLogging() {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_DLSTART>>();
  // The lock name is the one every client uses for this request, shortened as it is.
  return runRequest("startDataLoggin", QDPMessageRequest(QDPMessageBase::QDPID_DLSTART), kClientHandler,
                    kDefaultTimeoutSeconds, state, "startDataLogging");
}

bool KRNXLoggerCommunication::stopDataLogging() {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_DLSTOP>>();
  return runRequest("stopDataLogging", QDPMessageRequest(QDPMessageBase::QDPID_DLSTOP), kClientHandler,
                    kDefaultTimeoutSeconds, state, "stopDataLogging");
}

bool KRNXLoggerCommunication::startQRZPackage() {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_RUN_QRZ_PACKAGE>>();
  return runRequest("runQRZPackage", SimpleMessageRequest<QDPMessageBase::QDPID_RUN_QRZ_PACKAGE>(), kClientHandler,
                    kDefaultTimeoutSeconds, state, "startQRZPackage");
}

bool KRNXLoggerCommunication::stopQRZPackage() {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_STOP_QRZ_PACKAGE>>();
  return runRequest("stopQRZPackage", SimpleMessageRequest<QDPMessageBase::QDPID_STOP_QRZ_PACKAGE>(), kClientHandler,
                    kDefaultTimeoutSeconds, state, "stopQRZPackage");
}

bool KRNXLoggerCommunication::resetPasswordProtectionToDefault() {
  static constexpr char kMethod[] = "resetPasswordProtectionToDefault";
  logInfo(std::string("KRNXLoggerCommunication::") + kMethod, "");
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_RESET_PWD_TO_DEFAULT>>();
  return runRequest("resetPwdFile", QDPMessageRequest(QDPMessageBase::QDPID_RESET_PWD_TO_DEFAULT), kClientHandler,
                    kDefaultTimeoutSeconds, state, kMethod);
}

// ---- requests with values -------------------------------------------------------------------

bool KRNXLoggerCommunication::setTime(int64_t time) {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_SETTIME>>();
  std::vector<uint8_t> payload;
  appendUInt64(payload, static_cast<uint64_t>(time));
  return runRequest("setTime", controlRequestWith(QDPMessageBase::QDPID_SETTIME, payload), kClientHandler,
                    kDefaultTimeoutSeconds, state, "setTime");
}

bool KRNXLoggerCommunication::setEvent(uint8_t kind, const char* text) {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_SETEVENT>>();
  const std::string eventText = text != nullptr ? text : "";
  return runRequest(
      "setEvent",
      [&] {
        std::vector<uint8_t> payload{kind};
        appendString(payload, eventText);
        return controlRequestWith(QDPMessageBase::QDPID_SETEVENT, payload);
      },
      kClientHandler, kDefaultTimeoutSeconds, state, "setEvent");
}

bool KRNXLoggerCommunication::writeLogText(const std::string& text) {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_WRITE_LOGTEXT>>();
  return runRequest(
      "writeLogText", [&] { return controlRequestWith(QDPMessageBase::QDPID_WRITE_LOGTEXT, controlTextPayload(text)); },
      kClientHandler, kDefaultTimeoutSeconds, state, "writeLogText");
}

bool KRNXLoggerCommunication::reconfigLogger(const char* configName, const std::string& extraText) {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_RECONFIG>>();
  const std::string name = configName != nullptr ? configName : "";
  // Type 1 (an archive), neither "rm" nor "temp".
  return runRequest(
      "reconfigLogger", [&] { return QDPRequestReConfig(1, false, false, name, extraText); }, kClientHandler,
      kControlReconfigTimeoutSeconds, state, "reconfigLogger");
}

bool KRNXLoggerCommunication::setWLANEAPFile(const std::string& path) {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_SET_WLAN_CERTIFICATE>>();
  return runRequest(
      "setWLANEAPFile", [&] { return StringMessageRequest<QDPMessageBase::QDPID_SET_WLAN_CERTIFICATE, 1>(path); },
      kClientHandler, kDefaultTimeoutSeconds, state, "setWLANEAPFile");
}

bool KRNXLoggerCommunication::removeWLANEAPFile(const std::string& name) {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_RM_WLAN_CERTIFICATE>>();
  return runRequest(
      "removeWLANEAPFile", [&] { return StringMessageRequest<QDPMessageBase::QDPID_RM_WLAN_CERTIFICATE, 1>(name); },
      kClientHandler, kDefaultTimeoutSeconds, state, "removeWLANEAPFile");
}

bool KRNXLoggerCommunication::setPwdFile(std::string& path) {
  std::string answer;
  auto state = std::make_shared<RequestState::RSSingleStringResponse<QDPMessageBase::QDPID_SET_PWFILE, 1>>(&answer);
  const bool ok = runRequest(
      "setPwdFile", [&] { return controlRequestWith(QDPMessageBase::QDPID_SET_PWFILE, controlTextPayload(path)); },
      kClientHandler, kDefaultTimeoutSeconds, state, "setPwdFile");
  // An OK answer without a text says nothing about the path: the caller's stays.
  if (ok && !answer.empty()) path = answer;
  return ok;
}

bool KRNXLoggerCommunication::recoverTraceBlock(const std::string& fileName, const SystemFileMessage& systemFile) {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_UPDATE_RECOVERED_BLOCK>>();
  return runRequest(
      "recoverTraceBlock",
      [&] { return QDPRequestUpdateRecoveredBlock(fileName, systemFile.getDataBaseEntryId(), systemFile); },
      kClientHandler, kDefaultTimeoutSeconds, state, "recoverTraceBlock");
}

bool KRNXLoggerCommunication::updateTraceSummary(const RdbTraceSummary& summary) {
  // Keys 2 and 3 (module and data file) empty, every other text "n/a" until the lists below.
  SystemFileMessage file(0, "", "", 0, 0, 0, 0, 0, "n/a", "n/a");
  file.setDataBaseEntryId(summary.DataBaseEntryId);
  // Apix, camera, CLASS, complex filter, TTY and MII lists are not carried.
  const std::pair<SystemFileMessage::FileText, const std::string*> lists[] = {
      {SystemFileMessage::CAN_CANEXT_CH, &summary.CAN_CANextData},
      {SystemFileMessage::MOST25_CH, &summary.MOST25Data},
      {SystemFileMessage::SERIAL_CH, &summary.SerialData},
      {SystemFileMessage::ETHERNET_CH, &summary.EthernetData},
      {SystemFileMessage::FLEXRAY_CH, &summary.FlexRayData},
      {SystemFileMessage::LIN_CH, &summary.LINData},
      {SystemFileMessage::MOST150_CH, &summary.MOST150Data},
      {SystemFileMessage::ANALOG_CH, &summary.AnalogData},
      {SystemFileMessage::GPIO_CH, &summary.GpioData},
      {SystemFileMessage::AUDIO_CH, &summary.AudioData},
      {SystemFileMessage::CCPXCP_CH, &summary.CCPXCPData},
      {SystemFileMessage::DIAG_CH, &summary.DiagData},
      {SystemFileMessage::GPS_CH, &summary.GPSData},
      {SystemFileMessage::ECL_CH, &summary.ECLData},
  };
  for (const auto& [key, text] : lists) file.setFileText(key, *text);
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_UPDATE_SUMMARY>>();
  return runRequest(
      "updateTraceSummary",
      [&] {
        // A list over 255 bytes does not fit the record: the request refuses it, never cuts it.
        return QDPRequestUpdateSummary(summary.EntryId, summary.DataBaseEntryId, summary.StartUpDbIdLink,
                                       static_cast<uint32_t>(summary.Valid), summary.AllDataFileSize,
                                       summary.AllDataSize, file);
      },
      kClientHandler, kDefaultTimeoutSeconds, state, "updateTraceSummary");
}

// ---- archives the logger prepares -----------------------------------------------------------

bool KRNXLoggerCommunication::zipConfig(std::string& name, bool defaultConfig) {
  std::string answer;
  // One state for both requests, registered under the ID sent, so either answer fills the name.
  auto state = std::make_shared<RequestState::RSSingleStringResponse<QDPMessageBase::QDPID_ZIPCONFIG, 1>>(&answer);
  const QDPMessageBase::qdpMsgID_t id =
      defaultConfig ? QDPMessageBase::QDPID_ZIP_DEFAULTCONFIG : QDPMessageBase::QDPID_ZIPCONFIG;
  if (!executeRequest("zipConfig", QDPMessageRequest(id), kClientHandler, kDefaultTimeoutSeconds, state, "zipConfig",
                      static_cast<int32_t>(id))) {
    return false;
  }
  name = answer;
  return true;
}

bool KRNXLoggerCommunication::zipXsltsConfig(std::string& name) {
  std::string answer;
  auto state = std::make_shared<RequestState::RSSingleStringResponse<QDPMessageBase::QDPID_ZIP_XSLTS, 1>>(&answer);
  if (!runRequest("zipXsltsConfig", QDPMessageRequest(QDPMessageBase::QDPID_ZIP_XSLTS), kClientHandler,
                  kDefaultTimeoutSeconds, state, "zipXsltsConfig")) {
    return false;
  }
  name = answer;
  return true;
}

// ---- plain bus messages ---------------------------------------------------------------------

bool KRNXLoggerCommunication::sendCanMessageToTAF(const CANExtTraceMessage& message) {
  RequestGuard guard(*this);
  bool sent = false;
  if (guard.entered()) {
    if (!isQDPBusConnected()) {
      // One try; while the link stays down the proxy refuses the message below.
      reconnectBus();
    }
    sent = busProxy_.sendTo(kControlTafHandler, message, true);
  }
  if (sent) return true;
  logError("KRNXLoggerCommunication::sendCanMessageToTAF", "Failed to send CAN message to TAF");
  setClientError(ClientErrorTexts::CE_REQUEST_NOT_SENT, message.toString());
  return false;
}

bool KRNXLoggerCommunication::sendControlUnitText(const std::string& text) {
  RequestGuard guard(*this);
  if (!guard.entered()) return false;
  // The text is UTF-8 as every text inside the library; it goes out unconverted.
  return busProxy_.sendTo(kControlRemoteControl, SystemMessage(SYSMSG_TERMINAL, text, 0), true);
}
