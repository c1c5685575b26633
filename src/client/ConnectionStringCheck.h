#pragma once

#include <cstdint>
#include <string>

// Whether a list of logger addresses, separated by ";", can form one cluster, checked before a
// host makes a client for it. A single address always can (nothing is sent). For more, one
// discovery round runs: the addresses that answer must all belong to the same cluster network;
// an address that does not answer does not count against the list.
namespace ConnectionStringCheck {

constexpr int32_t kErrorNotOneCluster = 82;

// 0, or kErrorNotOneCluster. Writes no log line and no client error.
int32_t check(const std::string& addresses);

}  // namespace ConnectionStringCheck
