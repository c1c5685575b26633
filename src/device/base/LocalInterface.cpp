/*
 * Lists the host's IPv4 adapters as address and mask texts and does the subnet arithmetic
 * discovery needs on them. The texts are parsed into host-order integers for the masking and
 * formatted back afterwards. A text that does not parse yields an empty string or false instead of
 * an error.
 */
#include "device/base/LocalInterface.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <set>

namespace {

std::string localInterfaceText(const sockaddr* address) {
  if (!address || address->sa_family != AF_INET) return {};
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text)) return {};
  return text;
}

bool localInterfaceParse(const std::string& text, uint32_t& value) {
  in_addr address{};
  if (inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
  value = ntohl(address.s_addr);
  return true;
}

}  // namespace

std::vector<LocalInterface> LocalInterface::queryHost() {
  std::vector<LocalInterface> result;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return result;
  // One entry per adapter, its first IPv4 address, as the adapter table gives them.
  std::set<std::string> seen;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_name) continue;
    if (!seen.insert(i->ifa_name).second) continue;
    LocalInterface adapter{localInterfaceText(i->ifa_addr), localInterfaceText(i->ifa_netmask)};
    if (adapter.address.empty() || adapter.address == "0.0.0.0") continue;
    result.push_back(std::move(adapter));
  }
  freeifaddrs(list);
  return result;
}

std::string LocalInterface::broadcastAddress(const LocalInterface& adapter) {
  uint32_t address = 0;
  uint32_t mask = 0;
  if (!localInterfaceParse(adapter.address, address) || !localInterfaceParse(adapter.mask, mask)) return {};
  in_addr broadcast{};
  broadcast.s_addr = htonl(address | ~mask);
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &broadcast, text, sizeof text) ? text : "";
}

bool LocalInterface::contains(const LocalInterface& adapter, const std::string& address) {
  uint32_t own = 0;
  uint32_t mask = 0;
  uint32_t other = 0;
  if (!localInterfaceParse(adapter.address, own) || !localInterfaceParse(adapter.mask, mask) ||
      !localInterfaceParse(address, other))
    return false;
  return (own & mask) == (other & mask);
}
