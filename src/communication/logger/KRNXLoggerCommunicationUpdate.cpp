// Firmware and power-backup update and the wait for the logger's restart.
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/base/ClientErrorTexts.h"
#include "common/Mutex.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/RSProgressRequest.h"
#include "communication/logger/RSVerifyRequest.h"
#include "communication/logger/RequestStateBase.h"
#include "device/base/CommonLoggerDetector.h"
#include "platform/Clock.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPRequestFWUpdatePrepare.h"
#include "protocol/QDPRequestPBUUpdate.h"

namespace {

using namespace std::chrono_literals;

// Time-out of the prepare, update and power-backup requests; each progress report restarts it.
constexpr int32_t kUpdateTimeoutSeconds = 180;
// Each phase of the restart wait of a firmware update.
constexpr uint32_t kUpdateRestartSeconds = 420;
constexpr int32_t kUpdateRestartRequestSeconds = 30;
// The upload may stall while the logger writes its flash.
constexpr int32_t kUpdateLowSpeedSeconds = 300;
constexpr int kUpdateUploadTries = 5;
constexpr auto kUpdateUploadPause = 5s;
constexpr auto kUpdateMkdirPause = 500ms;
constexpr auto kUpdateBusReconnectLimit = 10s;
constexpr auto kUpdateBusReconnectPause = 500ms;
// A protocol text carries at most 255 bytes behind its length byte.
constexpr size_t kUpdateMaxPathLength = 255;
constexpr const char* kUpdateControlUnitCanceled = "Firmware update     canceled (error)";

std::string updateText(int32_t textId) { return ClientErrorTexts::clientText(textId); }

std::string updateJoin(const std::string& a, const std::string& b) { return a + "\n" + b; }

// "/tmp/fwu<seconds since 1970><suffix>"; the retry folder has suffix "2/".
std::string updateFolderName(const char* suffix) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(platform::clock().systemNow().time_since_epoch()).count();
  return "/tmp/fwu" + std::to_string(seconds) + suffix;
}

}  // namespace

std::string KRNXLoggerCommunication::firmwareFileName(const std::string& localPath) {
  // Paths may come from either platform's conventions: both separators end a folder.
  const size_t cut = localPath.find_last_of("/\\");
  return cut == std::string::npos ? localPath : localPath.substr(cut + 1);
}

void KRNXLoggerCommunication::setClientErrorCode(int32_t code) {
  clientErrors_.update([code](ClientError& error) { error.code = code; });
}

void KRNXLoggerCommunication::setClientErrorText(const std::string& text) {
  clientErrors_.update([&text](ClientError& error) { error.text = text; });
}

std::string KRNXLoggerCommunication::peekClientErrorText() { return clientErrors_.peek(true).text; }

bool KRNXLoggerCommunication::uploadFirmwarePacket(const std::string& localPath, const char* method,
                                                   std::string& remotePath) {
  const std::string methodName = std::string("KRNXLoggerCommunication::") + method;
  const std::string fileName = firmwareFileName(localPath);
  // Checked against the longer folder form before anything is created on the logger: the
  // prepare request could not carry the path.
  if (updateFolderName("2/").size() + fileName.size() > kUpdateMaxPathLength) {
    return refuseRequest(method, "firmware path on the logger longer than " + std::to_string(kUpdateMaxPathLength) +
                             " bytes: " + fileName);
  }
  std::string folder = updateFolderName("/");
  if (!mkDir(folder)) {
    logInfo(methodName, "1. mkdir failed attempt to retry");
    const bool paused = pauseFor(kUpdateMkdirPause);
    folder = updateFolderName("2/");
    if (!paused || !mkDir(folder)) {
      setClientErrorText(updateJoin(updateText(ClientErrorTexts::TEXT_FW_UPDATE_FAILED),
                                    updateText(ClientErrorTexts::TEXT_FW_FOLDER_NOT_CREATED)));
      sendControlUnitText(kUpdateControlUnitCanceled);
      return false;
    }
  }
  const std::string remote = folder + fileName;
  logInfo(methodName, "created temp directory " + folder + " on device " + getConnectionInfo().toString());

  const int32_t savedLowSpeed = getLowSpeedTimeOut();
  setLowSpeedTimeOut(kUpdateLowSpeedSeconds);
  logInfo(methodName, "Upload FW packet");
  bool uploaded = uploadFile(localPath, remote);
  for (int attempt = 2; !uploaded && attempt <= kUpdateUploadTries; ++attempt) {
    logWarning(methodName, "Upload of FW packet failed, " + std::to_string(attempt) + ". try");
    if (!pauseFor(kUpdateUploadPause)) break;
    uploaded = uploadFile(localPath, remote);
  }
  setLowSpeedTimeOut(savedLowSpeed);
  if (!uploaded) {
    setClientErrorText(updateJoin(updateText(ClientErrorTexts::TEXT_FW_UPDATE_FAILED),
                                  updateText(ClientErrorTexts::TEXT_FW_NOT_UPLOADED)));
    sendControlUnitText(kUpdateControlUnitCanceled);
    return false;
  }
  logInfo(methodName, "Upload FW packet done");
  remotePath = remote;
  return true;
}

bool KRNXLoggerCommunication::startFirmwareUpdate(const std::string& localPath, int32_t deviceType,
                                                  bool suppressReboot) {
  static const std::string kMethod = "KRNXLoggerCommunication::startFirmwareUpdate";
  logInfo(kMethod, kMethod);
  RequestGuard guard(*this);
  if (!guard.entered()) return refuseRequest("startFirmwareUpdate", "communication is closing");

  std::string remotePath;
  if (!uploadFirmwarePacket(localPath, "startFirmwareUpdate", remotePath)) return false;

  // The FTP phase above runs outside the lock; the protocol phases of two updates never mix.
  MutexLocker lock(getRequestMutex(buildLockKey("startFirmwareUpdate")));

  // Prepare: progress keeps the wait alive but is not shown to the listeners.
  auto prepare = std::make_shared<RequestState::RSProgressRequest>(QDPMessageBase::QDPID_FWUPDATE_PREPARE);
  prepare->addListener(this);
  registerRequestState(QDPMessageBase::QDPID_FWUPDATE_PREPARE, prepare);
  prepare->setStateID(RequestState::RS_WAITING);
  logInfo(kMethod, "Send QDPID_FWUPDATE_PREPARE request");
  if (!sendRequest(QDPRequestFWUpdatePrepare(remotePath, false), kClientHandler)) {
    setClientErrorCode(ClientErrorTexts::CE_FW_UPDATE_FAILED);
    prepare->setStateID(RequestState::RS_UNUSED);
    return false;
  }
  logInfo(kMethod, "Sent QDPID_FWUPDATE_PREPARE with " + remotePath + " to QDPBus at " + getConnectionInfo().toString());
  logInfo(kMethod, "Wait for FW Update Prepare response");
  if (!waitForResponse(kUpdateTimeoutSeconds, prepare)) {
    setClientErrorCode(ClientErrorTexts::CE_FW_UPDATE_FAILED);
    return false;
  }

  // The restart waited for below is the one of the logger the update goes to.
  const uint64_t opens = opensSoFar();
  // Update: byte 3 tells the logger whether to restart by itself.
  auto update = std::make_shared<RequestState::RSProgressRequest>(QDPMessageBase::QDPID_FWUPDATE);
  update->addListener(this);
  registerRequestState(QDPMessageBase::QDPID_FWUPDATE, update);
  update->setStateID(RequestState::RS_WAITING);
  const uint8_t payload[4] = {1, 0, 25, static_cast<uint8_t>(suppressReboot ? 1 : 0)};
  logInfo(kMethod, "Send QDPID_FWUPDATE request");
  if (!sendRequest(QDPMessageRequest(QDPMessageBase::QDPID_FWUPDATE, payload, sizeof payload), kClientHandler)) {
    setClientErrorCode(ClientErrorTexts::CE_FW_UPDATE_FAILED);
    update->setStateID(RequestState::RS_UNUSED);
    return false;
  }
  logInfo(kMethod, "Wait for firmware update response");
  bool timedOut = false;
  bool lost = false;
  if (!waitForResponse(kUpdateTimeoutSeconds, update, &timedOut, &lost)) {
    if (lost) {
      // The logger may be writing its flash: the user must not cut its power now.
      const bool longUpdate = deviceType == 1 || deviceType == 7;
      setClientError(ClientErrorTexts::CE_FW_UPDATE_FAILED,
                     updateJoin(peekClientErrorText(),
                                updateText(longUpdate ? ClientErrorTexts::TEXT_FW_CONNECTION_INTERRUPTED_WAIT
                                                      : ClientErrorTexts::TEXT_FW_CONNECTION_INTERRUPTED)));
    } else {
      listenerContainer_.onFirmwareUpdateFailed();
    }
    return false;
  }

  if (suppressReboot) {
    listenerContainer_.onFirmwareUpdateWaitForJointRestart();
    restartLogger(false);
  }

  if (!waitForRestartSince(kUpdateRestartSeconds, true, opens)) {
    setClientError(ClientErrorTexts::CE_FW_UPDATE_FAILED,
                   updateText(ClientErrorTexts::TEXT_REBOOT_AND_RESTART_UPDATE));
    return false;
  }

  listenerContainer_.onFirmwareUpdateWaitForStableQLX();
  const std::string mainboardNumber = getMainboardNumber();
  for (const LoggerConnectionInfo& entry : CommonLoggerDetector::getInstance()->getDetectedLoggers(false)) {
    if (entry.mainboardNumber != mainboardNumber) continue;
    if (!adoptRestartedLogger(entry, opens)) {
      logError(kMethod, "Another logger was opened while the updated one restarted");
      setClientError(ClientErrorTexts::CE_FW_UPDATE_FAILED, updateText(ClientErrorTexts::TEXT_REBOOT_AND_RESTART_UPDATE));
      return false;
    }
    break;
  }
  if (!openConnection(getConnectionInfo())) {
    logError(kMethod, "Reconnect after firmware update failed. Timeout reached.");
    setClientError(ClientErrorTexts::CE_FW_UPDATE_FAILED,
                   updateText(ClientErrorTexts::TEXT_REBOOT_AND_RESTART_UPDATE));
    return false;
  }

  listenerContainer_.onFirmwareUpdateReconnected();
  auto verify = std::make_shared<RequestState::RSVerifyRequest>();
  registerRequestState(QDPMessageBase::QDPID_FWUPDATE_VERIFY, verify);
  const QDPMessageRequest verifyRequest(QDPMessageBase::QDPID_FWUPDATE_VERIFY);
  platform::Clock& clock = platform::clock();
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const auto reconnectStart = clock.now();
    while (!isQDPBusConnected()) {
      if (reconnectBus()) {
        logInfo(kMethod, "QDPBusServer was gone, reconnect succeeds");
        break;
      }
      // Nothing announces the bus server's return: a connect attempt is the only test.
      if (clock.now() - reconnectStart >= kUpdateBusReconnectLimit || !pauseFor(kUpdateBusReconnectPause)) {
        logError(kMethod, "Not able to reconnect to QDPBusServer. Timeout reached");
        setClientError(ClientErrorTexts::CE_BUS_NOT_RECONNECTED, "");
        return false;
      }
    }
    // Armed for each attempt: a failed wait leaves the state unused, and an unused state
    // would drop the second attempt's answer.
    verify->setStateID(RequestState::RS_WAITING);
    if (!sendRequest(verifyRequest, kClientHandler)) {
      if (attempt == 1) continue;
      setClientError(ClientErrorTexts::CE_FW_VERIFY_FAILED,
                     updateJoin(updateText(ClientErrorTexts::TEXT_FW_UPDATE_FAILED), peekClientErrorText()));
      verify->setStateID(RequestState::RS_UNUSED);
      return false;
    }
    logInfo(kMethod, "Verification request has been sent");
    timedOut = false;
    lost = false;
    if (waitForResponse(getRestartTimeOut(), verify, &timedOut, &lost)) {
      if (verify->isVerified()) return true;
      logError(kMethod, "Version check failed");
      setClientError(ClientErrorTexts::CE_FW_VERIFY_FAILED,
                     updateJoin(updateText(ClientErrorTexts::TEXT_FW_VERIFICATION_FAILED), verify->getVerifyText()));
      return false;
    }
    if (lost && attempt == 1) continue;
    setClientError(ClientErrorTexts::CE_FW_VERIFY_FAILED,
                   updateJoin(updateJoin(updateText(ClientErrorTexts::TEXT_FW_VERIFICATION_FAILED), peekClientErrorText()),
                              updateText(ClientErrorTexts::TEXT_REBOOT_AND_RESTART_UPDATE)));
    return false;
  }
  return false;
}

bool KRNXLoggerCommunication::startFirmwarePBUpdate(const std::string& path, int32_t updateType) {
  static const std::string kMethod = "KRNXLoggerCommunication::startFirmwarePBUpdate";
  logInfo(kMethod, kMethod);
  RequestGuard guard(*this);
  if (!guard.entered()) return refuseRequest("startFirmwarePBUpdate", "communication is closing");
  if (updateType < 0 || updateType > 255) {
    return refuseRequest("startFirmwarePBUpdate", "update type " + std::to_string(updateType) + " outside 0-255");
  }
  const auto type = static_cast<uint8_t>(updateType);
  std::string remotePath = path;
  if (type == 1 && !uploadFirmwarePacket(path, "startFirmwarePBUpdate", remotePath)) return false;

  MutexLocker lock(getRequestMutex(buildLockKey("startPBFirmwareUpdate")));
  std::unique_ptr<QDPRequestPBUUpdate> request;
  try {
    request = std::make_unique<QDPRequestPBUUpdate>(type, remotePath, 1, 5);
  } catch (const std::length_error& e) {
    return refuseRequest("startFirmwarePBUpdate", e.what());
  }
  auto state = std::make_shared<RequestState::RSProgressRequest>(QDPMessageBase::QDPID_PBU_UPDATE);
  state->addListener(this);
  registerRequestState(QDPMessageBase::QDPID_PBU_UPDATE, state);
  state->setStateID(RequestState::RS_WAITING);
  const std::string connection = getConnectionInfo().toString();
  logInfo(kMethod, "Sent QDPID_PBU_UPDATE " + connection);
  if (!sendRequest(*request, kClientHandler)) {
    logInfo(kMethod, "sendRequest() QDPID_PBU_UPDATE failed");
    setClientErrorCode(ClientErrorTexts::CE_FW_UPDATE_FAILED);
    state->setStateID(RequestState::RS_UNUSED);
    return false;
  }
  logInfo(kMethod, "Sent QDPID_PBU_UPDATE " + connection + " type: " + std::to_string(type) + " fileName:" +
                       remotePath + " shutdownType:1 shutdownDelay: 5");
  logInfo(kMethod, "Wait for idPBFWupdate response");
  if (!waitForResponse(kUpdateTimeoutSeconds, state)) {
    setClientErrorCode(ClientErrorTexts::CE_FW_UPDATE_FAILED);
    return false;
  }
  logInfo(kMethod, "Got idPBFWupdate response sucessfull");
  return true;
}

bool KRNXLoggerCommunication::restartLogger(bool waitForRestart) {
  static const std::string kMethod = "KRNXLoggerCommunication::restartLogger";
  using RestartState = RequestState::RequestStateBase<QDPMessageBase::QDPID_RESTART_LOGGER>;
  const QDPMessageRequest request(QDPMessageBase::QDPID_RESTART_LOGGER);
  if (!waitForRestart) {
    return runRequest("restart", request, kClientHandler, kUpdateRestartRequestSeconds,
                      std::make_shared<RestartState>(), "restartLogger");
  }
  RequestGuard guard(*this);
  if (!guard.entered()) return refuseRequest("restartLogger", "communication is closing");
  MutexLocker lock(getRequestMutex(buildLockKey("restart")));
  // Before the request goes out: the wait is for the logger it goes to.
  const uint64_t opens = opensSoFar();
  auto state = std::make_shared<RestartState>();
  registerRequestState(QDPMessageBase::QDPID_RESTART_LOGGER, state);
  state->setStateID(RequestState::RS_WAITING);
  if (!sendRequest(request, kClientHandler)) {
    state->setStateID(RequestState::RS_UNUSED);
    logInfo(kMethod, "sendRequest() QDPID_RESTART_LOGGER failed");
    return false;
  }
  // The logger may go down before it answers: its going and coming back is the answer. Its
  // answer, should it still come on this link, is owed to this request.
  abandonRequest(QDPMessageBase::QDPID_RESTART_LOGGER, *state);
  const int32_t timeout = getRestartTimeOut();
  return waitForRestartSince(timeout > 0 ? static_cast<uint32_t>(timeout) : 0, true, opens);
}

uint64_t KRNXLoggerCommunication::opensSoFar() {
  std::lock_guard lock(dataMutex_);
  return opens_;
}

bool KRNXLoggerCommunication::closeLinksUnlessOpenedSince(uint64_t opens) {
  // Under the lock an open takes: none can come between the look and the close.
  std::lock_guard lock(connectionMutex_);
  if (opensSoFar() != opens) return false;
  closeLinks();
  return true;
}

bool KRNXLoggerCommunication::adoptRestartedLogger(const LoggerConnectionInfo& entry, uint64_t opens) {
  std::lock_guard connection(connectionMutex_);
  std::lock_guard lock(dataMutex_);
  if (opens_ != opens) return false;
  // A standard discovery reply carries no ports (it reads as the defaults), and a restart does
  // not move the logger's services: the ports the connection was made with stay.
  LoggerConnectionInfo info = entry;
  info.tcpPort = connectionInfo_.tcpPort;
  info.ftpPort = connectionInfo_.ftpPort;
  info.udpPort = connectionInfo_.udpPort;
  connectionInfo_ = info;
  return true;
}

bool KRNXLoggerCommunication::waitForLoggerRestart(uint32_t timeoutSeconds, bool waitForGoingDown) {
  return waitForRestartSince(timeoutSeconds, waitForGoingDown, opensSoFar());
}

bool KRNXLoggerCommunication::waitForRestartSince(uint32_t timeoutSeconds, bool waitForGoingDown, uint64_t opens) {
  static const std::string kMethod = "KRNXLoggerCommunication::waitForLoggerRestart";
  const std::string openedMeanwhile = "Another logger was opened while waiting for the restart";
  // Read after `opens`: an open between the two is seen below.
  const std::string key = getMainboardNumber();
  if (key.empty()) {
    // Without its number the restarted logger cannot be told from any other.
    logError(kMethod, "No mainboard number known: the restarted logger cannot be found again");
    closeLinksUnlessOpenedSince(opens);
    return false;
  }
  const platform::Clock::Duration limit = std::chrono::seconds(timeoutSeconds);
  CommonLoggerDetector* detector = CommonLoggerDetector::getInstance();
  if (waitForGoingDown) {
    logInfo(kMethod, "Wait for logger going down");
    // A logger that is still listed has not restarted yet; taking it as "back" would verify
    // or reconnect against the old state.
    if (!detector->waitForLoggerGone(key, limit)) {
      logError(kMethod, "Logger did not go down within " + std::to_string(timeoutSeconds) + " seconds");
      return false;
    }
    logInfo(kMethod, "Logger dissapeared");
  }
  // The logger is going: its links close, but the operation that waits here goes on.
  if (!closeLinksUnlessOpenedSince(opens)) {
    logError(kMethod, openedMeanwhile + " of " + key + ": its links stay");
    return false;
  }
  logInfo(kMethod, "Wait for logger to reappear");
  const std::optional<LoggerConnectionInfo> entry = detector->waitForLogger(key, limit);
  if (!entry) {
    logError(kMethod, "Time out reached - Logger lost for " + std::to_string(timeoutSeconds) + " seconds");
    return false;
  }
  if (!adoptRestartedLogger(*entry, opens)) {
    logError(kMethod, openedMeanwhile + " of " + key + ": its connection data stay");
    return false;
  }
  logInfo(kMethod, "Logger reappeared!");
  return true;
}
