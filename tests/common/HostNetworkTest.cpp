#include "common/HostNetwork.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <deque>

#include <gtest/gtest.h>

#include "platform/Process.h"

namespace {

// An interface list as getifaddrs gives it, built from (family, address, netmask) rows.
class FakeInterfaces {
 public:
  struct Row {
    int family;
    const char* address;
    const char* netmask;
  };
  explicit FakeInterfaces(std::initializer_list<Row> rows) {
    ifaddrs* previous = nullptr;
    for (const Row& row : rows) {
      ifaddrs& entry = entries_.emplace_back();
      entry = ifaddrs{};
      entry.ifa_name = const_cast<char*>("if");
      entry.ifa_addr = make(row.family, row.address);
      entry.ifa_netmask = make(row.family, row.netmask);
      if (previous) previous->ifa_next = &entry;
      previous = &entry;
    }
  }
  const ifaddrs* list() const { return entries_.empty() ? nullptr : &entries_.front(); }

 private:
  sockaddr* make(int family, const char* text) {
    if (!text) return nullptr;
    sockaddr_storage& s = addresses_.emplace_back();
    s = sockaddr_storage{};
    s.ss_family = static_cast<sa_family_t>(family);
    if (family == AF_INET)
      inet_pton(AF_INET, text, &reinterpret_cast<sockaddr_in*>(&s)->sin_addr);
    else
      inet_pton(AF_INET6, text, &reinterpret_cast<sockaddr_in6*>(&s)->sin6_addr);
    return reinterpret_cast<sockaddr*>(&s);
  }
  std::deque<ifaddrs> entries_;
  std::deque<sockaddr_storage> addresses_;
};

std::string python(const std::string& script) {
  platform::ProcessOptions options;
  options.arguments = {"/usr/bin/python3", "-c", script};
  std::string out = platform::runProcess(options).standardOutput;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

TEST(NetmaskOfAddress, FirstInterfaceThatCarriesTheAddress) {
  FakeInterfaces interfaces{
      {AF_INET6, "fe80::1", "ffff:ffff:ffff:ffff::"},
      {AF_INET, nullptr, nullptr},  // an interface without address
      {AF_INET, "127.0.0.1", "255.0.0.0"},
      {AF_INET, "10.1.2.3", "255.255.0.0"},
      {AF_INET, "10.1.2.3", "255.255.255.0"},
      {AF_INET, "192.168.7.9", nullptr},
  };
  struct {
    std::string address, mask;
  } cases[] = {
      {"10.1.2.3", "255.255.0.0"}, {"127.0.0.1", "255.0.0.0"}, {"192.168.7.9", ""},
      {"10.9.9.9", ""},  // resolves to an address no interface carries
      {"", ""},          {"fe80::1", ""},
  };
  for (auto& c : cases) EXPECT_EQ(hostnetwork::netmaskOfAddress(interfaces.list(), c.address), c.mask) << c.address;
  EXPECT_EQ(hostnetwork::netmaskOfAddress(nullptr, "10.1.2.3"), "");
}

TEST(NetmaskOfAddress, ManyInterfacesAreAllSearched) {
  FakeInterfaces interfaces{{AF_INET, "10.0.0.1", "255.0.0.0"},   {AF_INET, "10.0.0.2", "255.0.0.0"},
                            {AF_INET, "10.0.0.3", "255.0.0.0"},   {AF_INET, "10.0.0.4", "255.0.0.0"},
                            {AF_INET, "10.0.0.5", "255.0.0.0"},   {AF_INET, "10.0.0.6", "255.0.0.0"},
                            {AF_INET, "10.0.0.7", "255.0.0.0"},   {AF_INET, "10.0.0.8", "255.0.0.0"},
                            {AF_INET, "10.0.0.9", "255.0.0.0"},   {AF_INET, "10.0.0.10", "255.0.0.0"},
                            {AF_INET, "10.0.0.11", "255.0.0.0"},  {AF_INET, "172.16.0.12", "255.240.0.0"}};
  EXPECT_EQ(hostnetwork::netmaskOfAddress(interfaces.list(), "172.16.0.12"), "255.240.0.0");
}

TEST(HostNetwork, AgreesWithTheSystemResolverAndInterfaces) {
  const std::string expectedAddress = python("import socket; print(socket.gethostbyname(socket.gethostname()))");
  EXPECT_EQ(getHostIpAddress("eth0"), expectedAddress);
  EXPECT_EQ(getHostIpAddress(nullptr), expectedAddress);  // the interface name plays no part

  // The netmask of the interface whose (first) address is the host's, read with ioctl.
  const std::string expectedMask = python(
      "import socket, fcntl, struct\n"
      "host = socket.gethostbyname(socket.gethostname())\n"
      "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
      "for i, name in socket.if_nameindex():\n"
      "    req = struct.pack(\"256s\", name.encode()[:15])\n"
      "    try:\n"
      "        a = socket.inet_ntoa(fcntl.ioctl(s.fileno(), 0x8915, req)[20:24])\n"
      "        m = socket.inet_ntoa(fcntl.ioctl(s.fileno(), 0x891b, req)[20:24])\n"
      "    except OSError:\n"
      "        continue\n"
      "    if a == host:\n"
      "        print(m)\n"
      "        break\n");
  testing::internal::CaptureStderr();
  std::string mask = getSubNetMask();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(mask, expectedMask);
}
