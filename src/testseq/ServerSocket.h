#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "testseq/ReplyReader.h"

namespace testseq {

// The TCP connection to the server on the loopback address. Non-blocking underneath: every
// wait is a poll bounded by the caller's time-out, and sends never raise SIGPIPE.
class ServerSocket {
 public:
  using Milliseconds = std::chrono::milliseconds;

  ServerSocket() = default;
  ~ServerSocket() { close(); }
  ServerSocket(const ServerSocket&) = delete;
  ServerSocket& operator=(const ServerSocket&) = delete;

  // Connects to 127.0.0.1 at the port. A socket that does not connect within the time-out is
  // closed again; false then.
  bool connectLoopback(uint16_t port, Milliseconds timeout);

  bool isOpen() const { return fd_ >= 0; }

  // Sends all bytes within the time-out; 0, or the system error number.
  int sendAll(const std::string& bytes, Milliseconds timeout);

  // Reads what has arrived, waiting until the deadline for at least one byte.
  ReadResult readSome(char* buffer, size_t size, size_t& got, int& error,
                      std::chrono::steady_clock::time_point deadline);

  // Shuts both directions down; 0, or the system error number.
  int shutdownBoth();
  // Closes the socket; 0, or the system error number. The socket is closed in either case.
  int close();

 private:
  int fd_ = -1;
};

// The bytes of one reply, read from the socket until a fixed deadline.
class SocketReplySource final : public ByteSource {
 public:
  SocketReplySource(ServerSocket& socket, std::chrono::milliseconds timeout)
      : socket_(socket), deadline_(std::chrono::steady_clock::now() + timeout) {}
  ReadResult readSome(char* buffer, size_t size, size_t& got, int& error) override {
    return socket_.readSome(buffer, size, got, error, deadline_);
  }

 private:
  ServerSocket& socket_;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace testseq
