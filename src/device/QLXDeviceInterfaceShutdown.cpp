#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "client/base/ClientErrorTexts.h"
#include "device/MemberTaskRunner.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"

namespace {

// The communication object's code for an FTP link that is not connected.
constexpr int32_t kQLXDeviceInterfaceFtpNotConnected = 6;

}  // namespace

// The master goes last and only once every other logger has accepted: it keeps the cluster
// together while the others go down.
bool QLXDeviceInterface::shutdownDevice() {
  static constexpr const char* kMethod = "QLXDeviceInterface::shutdownDevice";
  if (members_ == nullptr) return true;
  if (refuseOfflineMembers()) return false;
  QLXMember* master = nullptr;
  for (const auto& member : *members_) {
    if (member->isMaster()) master = member.get();
  }

  std::vector<QLXMember*> others;
  for (const auto& member : *members_) {
    if (member.get() != master) others.push_back(member.get());
  }
  const std::vector<MemberTaskRunner::Outcome> outcomes =
      MemberTaskRunner::run(others, [&others](size_t i) { return others[i]->shutdownDevice(); });

  bool result = true;
  for (const MemberTaskRunner::Outcome& outcome : outcomes) {
    if (outcome.ok) continue;
    logError(kMethod, "Shutdown device " + outcome.member->getLoggerInfo().ipAddress + " failed.");
    result = false;
    if (outcome.threw) {
      setLastError(kErrorException, MemberTaskRunner::exceptionText(outcome.exceptionText));
    } else {
      takeMemberFailure(*outcome.member);
    }
  }
  if (result && master != nullptr) {
    try {
      if (!master->shutdownDevice()) {
        result = false;
        takeMemberFailure(*master);
      }
    } catch (const std::exception& e) {
      result = false;
      setLastError(kErrorException, MemberTaskRunner::exceptionText(e.what()));
    }
  }
  return result;
}

// The communication objects report a bus that cannot be connected as 4 and one that did not
// come back as 5, an FTP link that cannot be connected as 3 and one that is not connected as
// 6: each pair is one reason.
bool QLXDeviceInterface::validateConnection() {
  if (members_ != nullptr && members_->ensureAllConnected()) return true;
  std::string reason;
  if (members_ != nullptr) {
    for (const int32_t code : members_->getLastErrorCodes()) {
      if (code == ClientErrorTexts::CE_BUS_CONNECT_FAILED || code == ClientErrorTexts::CE_BUS_NOT_RECONNECTED) {
        reason = "No QDP-Bus connection.";
        break;
      }
      if (code == ClientErrorTexts::CE_FTP_CONNECT_FAILED || code == kQLXDeviceInterfaceFtpNotConnected) {
        reason = "No FTP connection.";
        break;
      }
    }
  }
  logError("QLXDeviceInterface::validateConnection", "QLX not connected");
  setLastError(kErrorNotConnected, reason);
  return false;
}
