// The client's firmware and power-backup updates of one logger and the reset of every logger's
// marker counter.
#include <exception>
#include <optional>

#include "client/KRNXClient.h"
#include "clientops/FirmwareUpdate.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "device/base/PasswordHandler.h"

namespace ClientFirmwareUpdate {

constexpr int32_t kErrorInvalidParameter = 59;
constexpr int32_t kErrorException = 51;

using Run = FirmwareUpdate::Outcome (*)(KRNXClient&, QLXMemberList&, const FirmwareUpdateRequest&, int32_t);

// The steps both updates share: the request checked, the loggers of the moment held, the work's
// failure made the client's last error, and no exception let out.
int32_t runUpdate(KRNXClient& client, const char* method, const FirmwareUpdateRequest* request, int32_t option,
                  Run run) {
  if (request == nullptr || request->mainboardNumber == nullptr || request->packagePath == nullptr) {
    client.setLastError(kErrorInvalidParameter, "No update request given");
    return 0;
  }
  const std::shared_ptr<ClientSession::Device> snapshot = client.session().device();
  if (snapshot == nullptr || snapshot->members == nullptr) return 0;
  try {
    const FirmwareUpdate::Outcome outcome = run(client, *snapshot->members, *request, option);
    if (outcome.lastError) client.setLastError(outcome.lastError->code, outcome.lastError->text);
    return outcome.result;
  } catch (const std::exception& e) {
    client.session().logError(method, e.what());
    client.setLastError(kErrorException, std::string("exception occurred! - ") + e.what());
    return 0;
  }
}

}  // namespace ClientFirmwareUpdate

int32_t KRNXClient::updateFirmware(const FirmwareUpdateRequest* request, int32_t option) {
  return ClientFirmwareUpdate::runUpdate(
      *this, "KRNXClient::updateFirmware", request, option,
      [](KRNXClient& client, QLXMemberList& members, const FirmwareUpdateRequest& r, int32_t o) {
        const LogInstance log = client.session().logIdentity();
        return FirmwareUpdate::updateFirmware(&client, members, r.mainboardNumber, r.packagePath, o, log);
      });
}

int32_t KRNXClient::updatePBFirmware(const FirmwareUpdateRequest* request, int32_t option) {
  return ClientFirmwareUpdate::runUpdate(
      *this, "KRNXClient::updatePBFirmware", request, option,
      [](KRNXClient&, QLXMemberList& members, const FirmwareUpdateRequest& r, int32_t o) {
        return FirmwareUpdate::updatePBFirmware(members, r.mainboardNumber, r.packagePath, o);
      });
}

int32_t KRNXClient::resetMarkerCounter() {
  std::optional<ClientSession::Lock> lock(std::in_place, session_);
  if (!*lock) return 0;
  session_.logInfo("KRNXClient::resetMarkerCounter", "");
  const std::shared_ptr<ClientSession::Device> snapshot = session_.device();
  if (snapshot == nullptr || snapshot->members == nullptr || snapshot->members->empty()) {
    session_.setLastError(ClientSession::kErrorInvalidCall, "No logger given");
    return 0;
  }
  try {
    // Every right first: a logger that refuses leaves every counter as it was. The login is
    // asked with the client lock let go, as the host's dialog may use the client meanwhile.
    for (const auto& member : *snapshot->members) {
      if (!PasswordHandler::isPasswordProtectionActive(QLXMember::getPasswordFiles(), member->getMainboardNumber())) {
        continue;
      }
      if (!session_.checkUserRightOutsideLock(lock, *member, PWD_SET_EVENT)) return 0;
    }
    for (const auto& member : *snapshot->members) {
      if (member->resetMarkerCounter()) continue;
      if (session_.takeLastErrorFromMember(*member) == 0) {
        session_.takeLastErrorFromCommunication(member->getLoggerCommunication());
      }
      return 0;
    }
    return 1;
  } catch (const std::exception& e) {
    session_.logError("KRNXClient::resetMarkerCounter", e.what());
    session_.setLastError(ClientFirmwareUpdate::kErrorException, std::string("exception occurred! - ") + e.what());
    return 0;
  }
}
