#pragma once

#include <vector>

#include "client/base/LoggerConnectionInfo.h"

// The loggers of one cluster, in the order discovery listed them.
struct SimpleQLXCluster {
  std::vector<LoggerConnectionInfo> members;
};
