// The process-wide coordination of a cluster's joint restart after a firmware update.
#include "device/QLXFirmwareUpdateStatusMap.h"

#include <atomic>
#include <set>

#include "device/base/CommonLoggerDetector.h"
#include "device/QLXMember.h"

namespace {

std::atomic<QLXFirmwareUpdateStatusMap*> qlxStatusMapInstance{nullptr};

std::mutex& qlxStatusMapCreationMutex() {
  static std::mutex mutex;
  return mutex;
}

// The first client (in key order) whose map holds the member.
template <class Map>
auto qlxStatusMapFindClient(Map& byClient, const QLXMember* member) {
  for (auto it = byClient.begin(); it != byClient.end(); ++it) {
    if (it->second.count(member) != 0) return it;
  }
  return byClient.end();
}

template <class Map>
void qlxStatusMapErase(Map& byClient, const QLXMember* member) {
  const auto it = qlxStatusMapFindClient(byClient, member);
  if (it == byClient.end()) return;
  it->second.erase(member);
  if (it->second.empty()) byClient.erase(it);
}

}  // namespace

QLXFirmwareUpdateStatusMap* QLXFirmwareUpdateStatusMap::getInstance() {
  QLXFirmwareUpdateStatusMap* instance = qlxStatusMapInstance.load(std::memory_order_acquire);
  if (instance != nullptr) return instance;
  const std::lock_guard<std::mutex> lock(qlxStatusMapCreationMutex());
  instance = qlxStatusMapInstance.load(std::memory_order_relaxed);
  if (instance == nullptr) {
    // Lives until process exit; a function-local static deletes it then.
    static QLXFirmwareUpdateStatusMap map;
    instance = &map;
    qlxStatusMapInstance.store(instance, std::memory_order_release);
  }
  return instance;
}

void QLXFirmwareUpdateStatusMap::addMember(const void* client, const QLXMember* member) {
  const std::lock_guard<std::mutex> lock(mutex_);
  rebootStates_[client][member] = RebootStatus{};
  loggerInfos_[client][member] = member->copyLoggerInfo();
}

void QLXFirmwareUpdateStatusMap::removeMember(const QLXMember* member) {
  const std::lock_guard<std::mutex> lock(mutex_);
  qlxStatusMapErase(rebootStates_, member);
  qlxStatusMapErase(loggerInfos_, member);
}

void QLXFirmwareUpdateStatusMap::setReadyForReboot(const QLXMember* member) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = qlxStatusMapFindClient(rebootStates_, member);
  if (it != rebootStates_.end()) it->second[member].readyForReboot = true;
}

void QLXFirmwareUpdateStatusMap::setRebooted(const QLXMember* member) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = qlxStatusMapFindClient(rebootStates_, member);
  if (it != rebootStates_.end()) it->second[member].rebooted = true;
}

bool QLXFirmwareUpdateStatusMap::areAllReadyForReboot(const QLXMember* member) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = qlxStatusMapFindClient(rebootStates_, member);
  if (it == rebootStates_.end()) return true;
  for (const auto& [m, status] : it->second) {
    if (!status.readyForReboot) return false;
  }
  return true;
}

bool QLXFirmwareUpdateStatusMap::areAllRebooted(const QLXMember* member) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return areAllRebootedLocked(member);
}

bool QLXFirmwareUpdateStatusMap::areAllRebootedLocked(const QLXMember* member) const {
  const auto it = qlxStatusMapFindClient(rebootStates_, member);
  if (it == rebootStates_.end()) return true;
  for (const auto& [m, status] : it->second) {
    if (!status.rebooted) return false;
  }
  return true;
}

bool QLXFirmwareUpdateStatusMap::isInClusterUpdate(const QLXMember* member) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = qlxStatusMapFindClient(loggerInfos_, member);
  return it != loggerInfos_.end() && it->second.size() >= 2;
}

bool QLXFirmwareUpdateStatusMap::isClusterStable(const QLXMember* member) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!areAllRebootedLocked(member)) return false;
  const auto it = qlxStatusMapFindClient(loggerInfos_, member);
  if (it == loggerInfos_.end()) return false;
  const MemberInfos& infos = it->second;
  if (infos.size() == 1) return true;
  std::multiset<std::string> numbers;
  for (const auto& [m, info] : infos) numbers.insert(info.mainboardNumber);
  for (const SimpleQLXCluster& group : currentClusters()) {
    if (group.members.size() != infos.size()) continue;
    bool matches = true;
    for (const LoggerConnectionInfo& logger : group.members) {
      if (numbers.count(logger.mainboardNumber) == 0) {
        matches = false;
        break;
      }
    }
    if (!matches) continue;
    std::set<std::string> addresses;
    for (const LoggerConnectionInfo& logger : group.members) addresses.insert(logger.ipAddress);
    return addresses.size() == group.members.size();
  }
  return false;
}

void QLXFirmwareUpdateStatusMap::setClusterSource(ClusterSource source) {
  const std::lock_guard<std::mutex> lock(mutex_);
  clusterSource_ = std::move(source);
}

std::vector<SimpleQLXCluster> QLXFirmwareUpdateStatusMap::currentClusters() {
  if (clusterSource_) return clusterSource_();
  return CommonLoggerDetector::getInstance()->getDetectedClusters(false);
}
