#include "streaming/StreamingSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace StreamingSocket {

std::string errorText(std::string_view words, const std::string& address, int port, int error) {
  std::string text(words);
  text += ' ';
  if (!address.empty()) {
    text += address;
    if (port >= 0) text += ":" + std::to_string(port);
    text += ' ';
  } else if (port >= 0) {
    text += "port " + std::to_string(port) + " ";
  }
  text += " - Error #" + std::to_string(error);
  char buffer[256];
  // The GNU form: the text may be a constant rather than the buffer.
  const char* message = strerror_r(error, buffer, sizeof buffer);
  if (message != nullptr && *message != '\0') text += std::string(" (") + message + ")";
  return text;
}

int open() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

void close(int& socket) {
  if (socket >= 0) ::close(socket);
  socket = -1;
}

Wait wait(int socket, short events, platform::Clock::Duration timeout, short* revents) {
  using namespace std::chrono;
  const bool unlimited = timeout < platform::Clock::Duration::zero();
  const auto end = platform::clock().now() + (unlimited ? platform::Clock::Duration::zero() : timeout);
  for (;;) {
    int wait = -1;
    if (!unlimited) {
      const auto left = end - platform::clock().now();
      const auto real = duration_cast<milliseconds>(platform::clock().toRealDuration(left) + microseconds(999));
      wait = left <= platform::Clock::Duration::zero() ? 0 : static_cast<int>(std::min<int64_t>(real.count(), 60000));
    }
    pollfd entry{socket, events, 0};
    const int result = ::poll(&entry, 1, wait);
    if (result < 0) {
      if (errno == EINTR) continue;
      return Wait::Failed;
    }
    if (result > 0) {
      if (revents != nullptr) *revents = entry.revents;
      return Wait::Ready;
    }
    if (!unlimited && platform::clock().now() >= end) return Wait::TimedOut;
  }
}

bool setBlocking(int socket, bool blocking) {
  const int flags = ::fcntl(socket, F_GETFL, 0);
  if (flags < 0) return false;
  return ::fcntl(socket, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

int startConnect(int socket, const std::string& address, uint16_t port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) return EINVAL;
  if (!setBlocking(socket, false)) return errno;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) return 0;
  return errno == EINPROGRESS ? 0 : errno;
}

int connect(int socket, const std::string& address, uint16_t port, platform::Clock::Duration timeout) {
  const int started = startConnect(socket, address, port);
  if (started != 0) return started;
  short revents = 0;
  switch (wait(socket, POLLOUT, timeout, &revents)) {
    case Wait::Failed: return errno;
    case Wait::TimedOut: return ETIMEDOUT;
    case Wait::Ready: break;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  if (error != 0) return error;
  if ((revents & (POLLERR | POLLHUP)) != 0) return ECONNREFUSED;
  return setBlocking(socket, true) ? 0 : errno;
}

bool sendAll(int socket, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t sent = ::send(socket, bytes, count, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += sent;
    count -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace StreamingSocket
