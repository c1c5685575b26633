#pragma once

#include <string>
#include <vector>

// One local network adapter as discovery sees it: its first IPv4 address and mask, as dotted
// texts.
struct LocalInterface {
  std::string address;
  std::string mask;

  // The host's adapters (getifaddrs), the first IPv4 address of each, "0.0.0.0" skipped;
  // empty when the query fails.
  static std::vector<LocalInterface> queryHost();
  // Octet by octet (address OR NOT mask) AND 255; "" when either text is not an IPv4 address.
  static std::string broadcastAddress(const LocalInterface& adapter);
  // Whether the address lies in the adapter's subnet.
  static bool contains(const LocalInterface& adapter, const std::string& address);
};
