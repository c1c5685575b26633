#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "client/base/LoggerConnectionInfo.h"
#include "common/StdMutex.h"
#include "device/base/SimpleQLXCluster.h"
#include "device/base/Singleton.h"

class QLXMember;

// The process-wide record through which the members of one client restart together after a
// firmware update: who takes part, who is ready for the restart, who has come back. Clients
// and members are identities only (never dereferenced), except that addMember copies the
// member's connection data. Every operation holds the map's lock for its whole run, the
// discovery query of isClusterStable included (lock order: map, then discovery).
class QLXFirmwareUpdateStatusMap : public Singleton<QLXFirmwareUpdateStatusMap> {
 public:
  struct RebootStatus {
    bool readyForReboot = false;
    bool rebooted = false;
  };
  // The clusters discovery sees now (ascending network id); replaceable for tests.
  using ClusterSource = std::function<std::vector<SimpleQLXCluster>()>;

  static QLXFirmwareUpdateStatusMap* getInstance();

  // The client is any identity of the client (its address); nothing is read through it.
  void addMember(const void* client, const QLXMember* member);
  void removeMember(const QLXMember* member);
  void setReadyForReboot(const QLXMember* member);
  void setRebooted(const QLXMember* member);
  // True also for a member that is not entered.
  bool areAllReadyForReboot(const QLXMember* member);
  bool areAllRebooted(const QLXMember* member);
  bool isInClusterUpdate(const QLXMember* member);
  bool isClusterStable(const QLXMember* member);

  // Empty: back to the process's logger detector.
  void setClusterSource(ClusterSource source);

  // For tests: the same decisions on a given entry set, without the singleton.
  QLXFirmwareUpdateStatusMap() = default;

 private:
  using MemberStates = std::map<const QLXMember*, RebootStatus>;
  using MemberInfos = std::map<const QLXMember*, LoggerConnectionInfo>;

  bool areAllRebootedLocked(const QLXMember* member) const;
  std::vector<SimpleQLXCluster> currentClusters();

  StdMutex mutex_;
  std::map<const void*, MemberStates> rebootStates_;
  std::map<const void*, MemberInfos> loggerInfos_;
  ClusterSource clusterSource_;
};
