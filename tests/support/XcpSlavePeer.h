#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace testsupport {

// The XCP slave of tests/support/xcpslave.py (an XCP-on-Ethernet peer written from the public
// frame layout) as its own process, with the script given as JSON text. It binds the address
// and a free port (or the port asked for) and logs every datagram it receives.
class XcpSlavePeer {
 public:
  // One datagram the slave received, as it logged it.
  struct Frame {
    std::string sender;
    uint16_t senderPort = 0;
    size_t size = 0;
    int len = -1;  // -1: the datagram was too short for the field
    int ctr = -1;
    int pid = -1;
    std::vector<uint8_t> params;
  };

  // Starts the slave and waits until it listens; throws std::runtime_error when it cannot.
  explicit XcpSlavePeer(const std::string& scriptJson, const std::string& address = "127.0.0.2", uint16_t port = 0);
  ~XcpSlavePeer();
  XcpSlavePeer(const XcpSlavePeer&) = delete;
  XcpSlavePeer& operator=(const XcpSlavePeer&) = delete;

  const std::string& address() const { return address_; }
  uint16_t port() const { return port_; }
  // The datagrams received so far, in order.
  std::vector<Frame> frames() const;
  // Waits until the slave has ended (it ends after answering DISCONNECT), at most 10 s.
  bool waitForEnd();

 private:
  void stop();

  TempDir state_;
  std::string address_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace testsupport
