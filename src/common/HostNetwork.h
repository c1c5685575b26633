#pragma once

#include <string>

struct ifaddrs;

// The host's own IPv4 address and the netmask of the interface that carries it, as
// dotted-decimal texts.

// The first IPv4 address to which the host's own name resolves, or "" when it does not
// resolve. The interface name is accepted for callers that pass one, and not used.
std::string getHostIpAddress(const char* interfaceName);

// The netmask of the local interface whose address is getHostIpAddress, or "" when no
// interface carries that address.
std::string getSubNetMask();

namespace hostnetwork {
// The netmask of the first IPv4 entry of the list whose address is `address`, or "".
std::string netmaskOfAddress(const struct ifaddrs* interfaces, const std::string& address);
}  // namespace hostnetwork
