#include "device/base/UdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

UdpSocket::UdpSocket(const std::string& localAddress, uint16_t localPort) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  const int on = 1;
  // Several programs on one host listen for discovery traffic; the broadcast option is what
  // Linux needs before a datagram may go to a directed broadcast address.
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(localPort);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!localAddress.empty() && !parseAddress(localAddress, local.sin_addr)) {
    error_ = EINVAL;
    ::close(fd);
    return;
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    error_ = errno;
    ::close(fd);
    return;
  }
  fd_ = fd;
}

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) ::close(fd_);
}

uint16_t UdpSocket::localPort() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

bool UdpSocket::parseAddress(const std::string& text, in_addr& address) {
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool UdpSocket::sendTo(const std::string& address, uint16_t port, const uint8_t* data, size_t size) {
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  if (!parseAddress(address, target.sin_addr)) {
    error_ = EINVAL;
    return false;
  }
  for (;;) {
    const ssize_t sent =
        ::sendto(fd_, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent >= 0) return static_cast<size_t>(sent) == size;
    if (errno == EINTR) continue;
    error_ = errno;
    return false;
  }
}

bool UdpSocket::waitReadable(platform::Clock::Duration timeout) const {
  if (fd_ < 0) return false;
  using namespace std::chrono;
  const auto real = platform::clock().toRealDuration(timeout);
  // Round up, so that a short wait still gives the datagram a chance.
  int64_t ms = duration_cast<milliseconds>(real + milliseconds(1) - nanoseconds(1)).count();
  if (ms < 0) ms = 0;
  if (ms > INT_MAX) ms = INT_MAX;
  pollfd entry{fd_, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, static_cast<int>(ms));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (entry.revents & POLLIN) != 0;
  }
}

bool UdpSocket::receive(uint8_t* buffer, size_t capacity, Received& received) {
  if (fd_ < 0) return false;
  sockaddr_in from{};
  socklen_t length = sizeof from;
  ssize_t count;
  do {
    // MSG_TRUNC makes the call report the datagram's real length, so a cut one is recognised.
    count = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    error_ = errno;
    return false;
  }
  received.size = static_cast<size_t>(count);
  received.truncated = received.size > capacity;
  char text[INET_ADDRSTRLEN] = {};
  received.sender = ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text) ? text : "";
  received.senderPort = ntohs(from.sin_port);
  return true;
}
