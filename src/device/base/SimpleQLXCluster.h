#pragma once

#include <algorithm>
#include <vector>

#include "client/base/LoggerConnectionInfo.h"

// The loggers of one cluster, in the order discovery listed them.
struct SimpleQLXCluster {
  std::vector<LoggerConnectionInfo> members;

  // The same number of members, each of this cluster's found in the other by its mainboard
  // number; the order does not matter.
  bool hasSameMembers(const SimpleQLXCluster& other) const {
    if (members.size() != other.members.size()) return false;
    return std::all_of(members.begin(), members.end(), [&other](const LoggerConnectionInfo& member) {
      return std::any_of(other.members.begin(), other.members.end(), [&member](const LoggerConnectionInfo& m) {
        return m.mainboardNumber == member.mainboardNumber;
      });
    });
  }
};
