// Firmware and power-backup updates of one logger of a client.
#include "clientops/FirmwareUpdate.h"

#include <charconv>

#include "common/CommonFunc.h"
#include "common/LogInstance.h"
#include "device/QLXFirmwareUpdateStatusMap.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"

namespace FirmwareUpdateSteps {

// compareVersions: 0 equal, 1 first greater, 2 second greater.
bool atLeast(const std::string& version, const char* limit) { return CommonFunc::compareVersions(version, limit) != 2; }

// The member the request names, its stale error dropped; null when there is none.
QLXMember* findMember(QLXMemberList& members, const std::string& mainboardNumber) {
  const std::optional<int32_t> number = FirmwareUpdate::requestedMainboardNumber(mainboardNumber);
  if (!number) return nullptr;
  QLXMember* member = members.findByMainboardNumber(*number);
  if (member != nullptr) {
    std::string stale;
    member->takeLastError(stale);
  }
  return member;
}

// The member's failure, or where it left none its link's.
FirmwareUpdate::Error memberFailure(QLXMember& member) {
  FirmwareUpdate::Error error;
  error.code = member.takeLastError(error.text);
  if (error.code == 0) error.code = member.getLoggerCommunication().getLastError(error.text);
  return error;
}

}  // namespace FirmwareUpdateSteps

bool FirmwareUpdate::suppressesRestart(const std::string& version, size_t memberCount) {
  using FirmwareUpdateSteps::atLeast;
  if (memberCount > 1 && atLeast(version, kClusterSuppressFrom)) return true;
  return atLeast(version, kSingleSuppressFrom) && !atLeast(version, kSingleSuppressBelow);
}

std::optional<int32_t> FirmwareUpdate::requestedMainboardNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (*begin == '+') ++begin;
  int32_t value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

FirmwareUpdate::Outcome FirmwareUpdate::updateFirmware(const void* client, QLXMemberList& members,
                                                       const std::string& mainboardNumber, const std::string& package,
                                                       int32_t option, const LogInstance& log) {
  Outcome outcome;
  QLXMember* member = FirmwareUpdateSteps::findMember(members, mainboardNumber);
  if (member == nullptr) return outcome;
  const std::string version = member->getFirmwareVersion();
  const bool suppressRestart = suppressesRestart(version, members.size());
  QLXFirmwareUpdateStatusMap& map = *QLXFirmwareUpdateStatusMap::getInstance();
  if (suppressRestart) {
    log.logInfo("KRNXClient::updateFirmware", "QLX-FW Update: FW on Device = " + version + ", suppress reboot");
    map.addMember(client, member);
  } else {
    map.removeMember(member);
  }
  member->getLoggerCommunication().sendControlUnitText("Firmware update...");
  if (!member->ensureConnected()) {
    map.removeMember(member);
    outcome.lastError = Error{kErrorNotConnected, ""};
    member->getLoggerCommunication().sendControlUnitText(kCancelText);
    return outcome;
  }
  const bool ok = member->updateFirmware(package, option == 1, members.size() >= 2, suppressRestart);
  if (!ok) outcome.lastError = FirmwareUpdateSteps::memberFailure(*member);
  map.removeMember(member);
  outcome.result = ok ? 1 : 0;
  return outcome;
}

FirmwareUpdate::Outcome FirmwareUpdate::updatePBFirmware(QLXMemberList& members, const std::string& mainboardNumber,
                                                         const std::string& package, int32_t option) {
  Outcome outcome;
  QLXMember* member = FirmwareUpdateSteps::findMember(members, mainboardNumber);
  if (member == nullptr) return outcome;
  const bool ok = member->updatePBFirmware(package, option == 1, members.size() >= 2, false);
  // A failure is told like the logger update's, never left at the member for a later
  // operation to report as its own.
  if (!ok) outcome.lastError = FirmwareUpdateSteps::memberFailure(*member);
  QLXFirmwareUpdateStatusMap::getInstance()->removeMember(member);
  outcome.result = ok ? 1 : 0;
  return outcome;
}
