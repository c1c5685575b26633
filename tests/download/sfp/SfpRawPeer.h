#pragma once

// A bare UDP socket on a loopback address that stands in for a logger where a test needs
// datagrams the simulated logger never sends on its own (hand-made sizes and kinds, status
// codes it does not give to control messages). It answers control messages on request and
// keeps what it received.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sfptest {

class SfpRawPeer {
 public:
  explicit SfpRawPeer(const std::string& address = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
      throw std::runtime_error("cannot bind a peer socket on " + address);
    socklen_t length = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  }
  ~SfpRawPeer() {
    stopAnswering();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::close(fd_);
  }
  SfpRawPeer(const SfpRawPeer&) = delete;
  SfpRawPeer& operator=(const SfpRawPeer&) = delete;

  uint16_t port() const { return port_; }

  void sendTo(uint16_t port, const std::vector<uint8_t>& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

  // From now on every control message (0x51) is answered with an SM of this status (none: left
  // unanswered), from a thread of the peer; everything received is kept.
  void answerControlMessages(std::optional<uint16_t> status) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  void stopAnswering() {
    if (!thread_.joinable()) return;
    const char byte = 1;
    (void)!::write(stopPipe_[1], &byte, 1);
    thread_.join();
  }

  // Waits until `count` datagrams have come (at most `timeout`); returns all so far.
  std::vector<std::vector<uint8_t>> waitForReceived(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
    return received_;
  }

  static std::vector<uint8_t> sm(uint16_t id, uint16_t answered, uint16_t status) {
    std::vector<uint8_t> m(16, 0);
    m[0] = 0x50;
    put16(&m[1], id);
    put16(&m[3], answered);
    put16(&m[5], status);
    return m;
  }
  static std::vector<uint8_t> cc(uint16_t id, uint16_t rcId, uint32_t fileId, uint32_t chunk, size_t dataSize,
                                 uint8_t fill = 0x5A) {
    std::vector<uint8_t> m(16 + dataSize, fill);
    std::memset(m.data(), 0, 16);
    m[0] = 0x21;
    put16(&m[1], id);
    put16(&m[3], rcId);
    put32(&m[5], fileId);
    put32(&m[9], chunk);
    return m;
  }
  static void put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
  }
  static void put32(uint8_t* at, uint32_t v) {
    put16(at, static_cast<uint16_t>(v >> 16));
    put16(at + 2, static_cast<uint16_t>(v));
  }

 private:
  void run() {
    std::vector<uint8_t> buffer(70000);
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) return;
      if (fds[1].revents) return;
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 0) continue;
      std::optional<uint16_t> status;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.emplace_back(buffer.begin(), buffer.begin() + n);
        status = status_;
      }
      changed_.notify_all();
      if (n >= 16 && buffer[0] == 0x51 && status) {
        const uint16_t id = static_cast<uint16_t>(buffer[1] << 8 | buffer[2]);
        const std::vector<uint8_t> answer = sm(nextId_++, id, *status);
        ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
      }
    }
  }

  int fd_ = -1;
  int stopPipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  uint16_t nextId_ = 0x7000;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<uint16_t> status_;
  std::vector<std::vector<uint8_t>> received_;
  std::thread thread_;
};

}  // namespace sfptest
