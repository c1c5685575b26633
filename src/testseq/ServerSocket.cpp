/*
 * Wraps a non-blocking TCP socket so that connecting, sending and receiving are bounded by a
 * deadline. Each of them tries the system call first, goes to waitFor only when it would block,
 * and then carries on. The deadline is fixed before the first wait, so many short waits cannot add
 * up to more than the time-out. The descriptor is -1 while no socket is held, and transfers then
 * fail with ENOTCONN.
 */
#include "testseq/ServerSocket.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testseq {

namespace {

// Gives poll the whole milliseconds left, kept between 0 and 1000000000. A negative value would
// make poll wait without end, and a very large one might not fit an int. Once the deadline has
// passed the result is 0, and poll checks the socket without waiting.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 1000000000 ? 1000000000 : static_cast<int>(left.count());
}

// Waits for `events` on the socket; 1 ready, 0 timed out, -1 error (errno set).
int waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, remainingMs(deadline));
    // A signal only restarts the wait; the time left is worked out anew, so signals do not prolong
    // it.
    if (rc < 0 && errno == EINTR) continue;
    return rc;
  }
}

}  // namespace

bool ServerSocket::connectLoopback(uint16_t port, Milliseconds timeout) {
  close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (::getaddrinfo("127.0.0.1", std::to_string(port).c_str(), &hints, &list) != 0 || list == nullptr) return false;

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool connected = false;
  fd_ = ::socket(list->ai_family, list->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, list->ai_protocol);
  if (fd_ >= 0) {
    if (::connect(fd_, list->ai_addr, list->ai_addrlen) == 0) {
      connected = true;
    } else if (errno == EINPROGRESS && waitFor(fd_, POLLOUT, deadline) == 1) {
      // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
      int error = 0;
      socklen_t len = sizeof error;
      connected = ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    }
  }
  ::freeaddrinfo(list);
  if (!connected) close();
  return connected;
}

int ServerSocket::sendAll(const std::string& bytes, Milliseconds timeout) {
  if (fd_ < 0) return ENOTCONN;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int rc = waitFor(fd_, POLLOUT, deadline);
      // Ready also covers an error or hang-up on the socket, which the next send then reports.
      if (rc == 1) continue;
      return rc == 0 ? ETIMEDOUT : errno;
    }
    return n < 0 ? errno : EPIPE;
  }
  return 0;
}

ReadResult ServerSocket::readSome(char* buffer, size_t size, size_t& got, int& error,
                                  std::chrono::steady_clock::time_point deadline) {
  if (fd_ < 0) {
    error = ENOTCONN;
    return ReadResult::Failed;
  }
  for (;;) {
    // Reading comes before the look at the deadline, so bytes that have already arrived are
    // returned even when it has passed.
    const ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n > 0) {
      got = static_cast<size_t>(n);
      return ReadResult::Ok;
    }
    if (n == 0) return ReadResult::Closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      error = errno;
      return ReadResult::Failed;
    }
    const int rc = waitFor(fd_, POLLIN, deadline);
    if (rc == 0) return ReadResult::TimedOut;
    if (rc < 0) {
      error = errno;
      return ReadResult::Failed;
    }
  }
}

int ServerSocket::shutdownBoth() {
  if (fd_ < 0) return ENOTCONN;
  return ::shutdown(fd_, SHUT_RDWR) == 0 ? 0 : errno;
}

int ServerSocket::close() {
  if (fd_ < 0) return 0;
  // The descriptor is gone whatever close reports, so it is never closed twice.
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}

}  // namespace testseq
