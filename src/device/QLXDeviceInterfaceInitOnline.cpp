// Online initialisation of a cluster: every member in parallel, the firmware check, the merged
// database, the cluster image, the channel offsets and the channel check.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "common/CommonFunc.h"
#include "common/HiddenSettings.h"
#include "common/IniFile.h"
#include "device/MemberTaskRunner.h"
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
    const std::string text = MemberTaskRunner::exceptionText(e.what());
    logError(kQLXDeviceInterfaceInitOnline, text);
    setLastError(kErrorException, text);
    return false;
  }
}

bool QLXDeviceInterface::initSingleDevices(bool full) {
  // The members make their folders below the cluster folder, never below the root folder.
  if (tmpImageFolder_.empty()) createClusterFolder();
  const std::string folder = tmpImageFolder_;
  std::vector<QLXMember*> members;
  if (members_ != nullptr) {
    for (const auto& entry : *members_) members.push_back(entry.get());
  }
  // The members initialise side by side; each gets its own copy of the folder and its
  // position in the list (from 1).
  const std::vector<MemberTaskRunner::Outcome> outcomes =
      MemberTaskRunner::run(members, [&members, folder, full](size_t i) {
        const std::string ownFolder = folder;
        return members[i]->initOnline(ownFolder, full, static_cast<int32_t>(i + 1));
      });

  // Collected in list order; only this thread writes the interface's last error, so the member
  // awaited last among those that failed leaves its error.
  bool failed = false;
  for (const MemberTaskRunner::Outcome& outcome : outcomes) {
    if (outcome.threw) {
      const std::string text = MemberTaskRunner::exceptionText(outcome.exceptionText);
      logError(kQLXDeviceInterfaceInitOnlineSingle, text);
      setLastError(kErrorException, text);
      failed = true;
    } else if (!outcome.ok) {
      logError(kQLXDeviceInterfaceInitOnlineSingle,
               "Init QLXMember " + outcome.member->copyLoggerInfo().ipAddress + " failed.");
      takeMemberError(*outcome.member);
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
