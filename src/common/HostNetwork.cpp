#include "common/HostNetwork.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <vector>

#include "common/ConsoleOutput.h"

namespace {

std::string dottedDecimal(const struct sockaddr* address) {
  if (!address || address->sa_family != AF_INET) return {};
  char text[INET_ADDRSTRLEN];
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
  if (!inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text))) return {};
  return text;
}

}  // namespace

std::string getHostIpAddress(const char* /*interfaceName*/) {
  char name[256] = {};
  if (::gethostname(name, sizeof(name) - 1) != 0) return {};
  // The resolver's own order (no address sorting), so the first address is the one the name
  // resolves to first.
  struct hostent entry {};
  struct hostent* result = nullptr;
  int error = 0;
  std::vector<char> buffer(1024);
  for (;;) {
    int rc = ::gethostbyname_r(name, &entry, buffer.data(), buffer.size(), &result, &error);
    if (rc == ERANGE && buffer.size() < 1024 * 1024) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || !result) return {};
    break;
  }
  if (result->h_addrtype != AF_INET || !result->h_addr_list || !result->h_addr_list[0]) return {};
  char text[INET_ADDRSTRLEN];
  if (!inet_ntop(AF_INET, result->h_addr_list[0], text, sizeof(text))) return {};
  return text;
}

std::string hostnetwork::netmaskOfAddress(const struct ifaddrs* interfaces, const std::string& address) {
  if (address.empty()) return {};
  for (const ifaddrs* i = interfaces; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (dottedDecimal(i->ifa_addr) == address) return dottedDecimal(i->ifa_netmask);
  }
  return {};
}

std::string getSubNetMask() {
  const std::string host = getHostIpAddress("eth0");
  if (host.empty()) return {};
  struct ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) {
    writeConsoleLine("[ERROR] getSubNetMask: getifaddrs fails with error " + std::to_string(errno));
    return {};
  }
  std::string mask = hostnetwork::netmaskOfAddress(interfaces, host);
  ::freeifaddrs(interfaces);
  return mask;
}
