// Online initialisation of a cluster: every member in parallel, the firmware check, the merged
// database, the cluster image, the channel offsets and the channel check.
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "common/CommonFunc.h"
#include "common/HiddenSettings.h"
#include "common/IniFile.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "rdb/QLXRdbMerger.h"
#include "rdb/QLXRdbWrapper.h"
#include "rdb/QLXTbl.h"

namespace {

constexpr const char* kQLXDeviceInterfaceInitOnline = "QLXDeviceInterface::initOnline";
constexpr const char* kQLXDeviceInterfaceInitOnlineSingle = "QLXDeviceInterface::initSingleDevices";
constexpr const char* kQLXDeviceInterfaceInitOnlineContinue = "Continue anyway due to activated hidden switch.";

// What one member's task ended with. An exception is caught in the task, so that the waiting
// thread still collects every other task, and reported there.
struct QLXDeviceInterfaceInitOnlineOutcome {
  bool ok = false;
  bool threw = false;
  std::string what;
};

std::string qlxDeviceInterfaceInitOnlineExceptionText(const std::string& what) {
  return "exception occurred! - " + what;
}

}  // namespace

bool QLXDeviceInterface::initOnline(bool withDatabase) {
  const bool full = withDatabase;
  // An interrupt of an earlier run must not stop this one.
  rdb_->setInitInterrupted(false);
  logInfo(kQLXDeviceInterfaceInitOnline, "QLX init online");
  if (members_ == nullptr) {
    setLastError(kErrorNotConnected, "");
    return false;
  }
  if (!validateConnection()) return false;

  try {
    // Only the folder this interface made goes: after an offline initialisation the image
    // directory is the user's own data set.
    if (isOwnClusterFolder(tmpImageFolder_)) CommonFunc::removeDirectoryRecursive(tmpImageFolder_);
    createClusterFolder();

    logInfo(kQLXDeviceInterfaceInitOnline, "Init single devices");
    if (!initSingleDevices(full)) {
      logInfo(kQLXDeviceInterfaceInitOnline, "Init single devices failed");
      return false;
    }
    logInfo(kQLXDeviceInterfaceInitOnline, "Init single devices done");

    const bool enforced = isEqualFirmwareCheckEnforced();
    std::string firmwareText;
    if (!checkEqualFirmwareVersions(firmwareText)) {
      if (enforced) {
        logError(kQLXDeviceInterfaceInitOnline, "Inconsistent FW-Versions on QLX " + firmwareText);
        setLastError(kErrorUnequalFirmware, firmwareText);
        // The caller can still show the cluster.
        ownImage().init(tmpImageFolder_, *members_);
        return false;
      }
      logWarning(kQLXDeviceInterfaceInitOnline, "Inconsistent FW-Versions on QLX " + firmwareText);
      logWarning(kQLXDeviceInterfaceInitOnline, kQLXDeviceInterfaceInitOnlineContinue);
    }

    const std::string path = getMergedRdbPath();
    QLXTbl table;
    const std::unique_ptr<QLXRdbMerger> merger = makeMerger(path);
    for (const auto& member : *members_) addMemberToQLXTbl(*member, full, *merger, table);
    logInfo(kQLXDeviceInterfaceInitOnline, "Combine rdb");
    if (full && !combineRdbAndInitializeWrapper(*merger, path)) return false;

    logInfo(kQLXDeviceInterfaceInitOnline, "Init QLX image");
    QLXImage& image = ownImage();
    image.init(tmpImageFolder_, *members_);  // what the image could not read shows in its content
    if (full) image.setRdbFile(path);

    logInfo(kQLXDeviceInterfaceInitOnline, "Calculate channel offsets");
    calculateChannelOffsets(table);

    if (full) {
      logInfo(kQLXDeviceInterfaceInitOnline, "validate channel offsets");
      std::string channelText;
      if (!validateChannelOffsets(channelText)) {
        if (enforced) {
          logError(kQLXDeviceInterfaceInitOnline, "Invalid QLX casdading on " + channelText);
          setLastError(kErrorChannelCollision, channelText);
          return false;
        }
        logWarning(kQLXDeviceInterfaceInitOnline, "Invalid QLX casdading on " + channelText);
        logWarning(kQLXDeviceInterfaceInitOnline, kQLXDeviceInterfaceInitOnlineContinue);
      }
    }
    logInfo(kQLXDeviceInterfaceInitOnline, "init online done");
    return true;
  } catch (const std::exception& e) {
    const std::string text = qlxDeviceInterfaceInitOnlineExceptionText(e.what());
    logError(kQLXDeviceInterfaceInitOnline, text);
    setLastError(kErrorException, text);
    return false;
  }
}

bool QLXDeviceInterface::initSingleDevices(bool full) {
  struct Task {
    QLXMember* member;
    std::future<QLXDeviceInterfaceInitOnlineOutcome> outcome;
  };
  std::vector<Task> tasks;
  if (members_ != nullptr) tasks.reserve(members_->size());
  const std::string folder = tmpImageFolder_;

  // Every task is started before any is awaited, so that the members initialise side by side.
  // Each gets its own copies of the folder, the flag and its position.
  try {
    int32_t position = 1;
    if (members_ != nullptr) {
      for (const auto& entry : *members_) {
        QLXMember* member = entry.get();
        tasks.push_back(Task{member, std::async(std::launch::async, [member, folder, full, position] {
                               QLXDeviceInterfaceInitOnlineOutcome outcome;
                               try {
                                 outcome.ok = member->initOnline(folder, full, position);
                               } catch (const std::exception& e) {
                                 outcome.threw = true;
                                 outcome.what = e.what();
                               } catch (...) {
                                 outcome.threw = true;
                                 outcome.what = "unknown exception";
                               }
                               return outcome;
                             })});
        ++position;
      }
    }
  } catch (...) {
    // A task that could not be started: those already running end before the failure leaves.
    for (Task& task : tasks) task.outcome.wait();
    throw;
  }

  // Collected in list order; only this thread writes the interface's last error, so the member
  // awaited last among those that failed leaves its error.
  bool failed = false;
  for (Task& task : tasks) {
    const QLXDeviceInterfaceInitOnlineOutcome outcome = task.outcome.get();
    if (outcome.threw) {
      const std::string text = qlxDeviceInterfaceInitOnlineExceptionText(outcome.what);
      logError(kQLXDeviceInterfaceInitOnlineSingle, text);
      setLastError(kErrorException, text);
      failed = true;
    } else if (!outcome.ok) {
      logError(kQLXDeviceInterfaceInitOnlineSingle,
               "Init QLXMember " + task.member->copyLoggerInfo().ipAddress + " failed.");
      takeMemberError(*task.member);
      failed = true;
    }
  }
  return !failed;
}

bool QLXDeviceInterface::isEqualFirmwareCheckEnforced() {
  bool enforced = true;
  readHiddenSettings(
      [&enforced](const IniFile& settings) { enforced = settings.getBool("", "checkForEqualFWVersionForQLX", true); });
  return enforced;
}
