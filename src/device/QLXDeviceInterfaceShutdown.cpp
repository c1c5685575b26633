#include <exception>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "device/QLXDeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"

namespace {

// How one member's shutdown task ended.
struct QLXDeviceInterfaceShutdownOutcome {
  bool ok = false;
  bool threw = false;
  std::string exceptionText;
};

// Runs on a task thread; nothing escapes it (an exception is reported by the waiting thread).
QLXDeviceInterfaceShutdownOutcome qlxDeviceInterfaceShutdownMember(QLXMember* member) {
  try {
    return QLXDeviceInterfaceShutdownOutcome{member->shutdownDevice(), false, {}};
  } catch (const std::exception& e) {
    return QLXDeviceInterfaceShutdownOutcome{false, true, e.what()};
  } catch (...) {
    return QLXDeviceInterfaceShutdownOutcome{false, true, "unknown exception"};
  }
}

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

  // Every task is started before any result is taken and every one is waited for (the future
  // of std::async also waits when destroyed), so no task outlives this call.
  std::vector<std::pair<QLXMember*, std::future<QLXDeviceInterfaceShutdownOutcome>>> tasks;
  std::string launchFailure;
  try {
    tasks.reserve(members_->size());
    for (const auto& member : *members_) {
      if (member.get() == master) continue;
      tasks.emplace_back(member.get(), std::async(std::launch::async, qlxDeviceInterfaceShutdownMember, member.get()));
    }
  } catch (const std::exception& e) {
    launchFailure = e.what();
  }
  std::vector<std::pair<QLXMember*, QLXDeviceInterfaceShutdownOutcome>> outcomes;
  outcomes.reserve(tasks.size());
  for (auto& [member, task] : tasks) outcomes.emplace_back(member, task.get());

  bool result = true;
  for (const auto& [member, outcome] : outcomes) {
    if (outcome.ok) continue;
    logError(kMethod, "Shutdown device " + member->getLoggerInfo().ipAddress + " failed.");
    result = false;
    if (outcome.threw) {
      setLastError(kErrorException, "exception occurred! - " + outcome.exceptionText);
    } else {
      takeMemberFailure(*member);
    }
  }
  if (!launchFailure.empty()) {
    setLastError(kErrorException, "exception occurred! - " + launchFailure);
    result = false;
  }
  if (result && master != nullptr) {
    const QLXDeviceInterfaceShutdownOutcome outcome = qlxDeviceInterfaceShutdownMember(master);
    if (!outcome.ok) {
      result = false;
      if (outcome.threw) {
        setLastError(kErrorException, "exception occurred! - " + outcome.exceptionText);
      } else {
        takeMemberFailure(*master);
      }
    }
  }
  return result;
}

bool QLXDeviceInterface::validateConnection() {
  if (members_ != nullptr && members_->ensureAllConnected()) return true;
  std::string reason;
  if (members_ != nullptr) {
    for (const int32_t code : members_->getLastErrorCodes()) {
      if (code == 5) {
        reason = "No QDP-Bus connection.";
        break;
      }
      if (code == 6) {
        reason = "No FTP connection.";
        break;
      }
    }
  }
  logError("QLXDeviceInterface::validateConnection", "QLX not connected");
  setLastError(kErrorNotConnected, reason);
  return false;
}
