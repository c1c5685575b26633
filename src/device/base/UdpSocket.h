#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Clock.h"

// An IPv4 datagram socket for discovery, keep-alive and the gateway listener: bound at
// construction, non-blocking, closed by the destructor. Waits go through poll with the
// duration converted by the clock in force, so tests with a fast clock wait less.
class UdpSocket {
 public:
  struct Received {
    // Bytes the datagram really had; larger than the buffer when it was cut.
    size_t size = 0;
    bool truncated = false;
    std::string sender;
    uint16_t senderPort = 0;
  };

  // Binds to the given local address ("" for any) and port (0 for any free one). Address reuse
  // is allowed and broadcasts may be sent. isOpen() tells whether it worked; error() why not.
  UdpSocket(const std::string& localAddress, uint16_t localPort);
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int error() const { return error_; }
  uint16_t localPort() const;

  // One datagram to an IPv4 address text and port; false (error() set) when it did not go.
  bool sendTo(const std::string& address, uint16_t port, const uint8_t* data, size_t size);
  // Waits up to the clock's duration for a datagram; false when none came.
  bool waitReadable(platform::Clock::Duration timeout) const;
  // Reads one waiting datagram without blocking. False when there was none or reading failed.
  // A datagram longer than the buffer is reported truncated and must not be parsed.
  bool receive(uint8_t* buffer, size_t capacity, Received& received);

  // Parses a dotted IPv4 text; false when it is not one.
  static bool parseAddress(const std::string& text, in_addr& address);

 private:
  int fd_ = -1;
  int error_ = 0;
};
