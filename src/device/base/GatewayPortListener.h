#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/Thread.h"
#include "device/base/UdpSocket.h"

// The one socket on a gateway announcement port, shared by every gateway detector of the
// process. Linux hands a unicast datagram to only one of several sockets bound to the same
// port with address reuse, so each detector opening its own would leave all but one deaf;
// instead one listener receives and tells every subscriber the sender's address.
//
// The listener lives while someone holds it: acquire() makes it on first use and the last
// holder's release ends its thread and closes the socket.
class GatewayPortListener : private Thread {
 public:
  using Callback = std::function<void(const std::string& senderAddress)>;

  // The listener of the port, shared with the other holders; port 0 gives a private one on a
  // free port. Never null; isListening() tells whether the socket could be opened.
  static std::shared_ptr<GatewayPortListener> acquire(uint16_t port);

  ~GatewayPortListener() override;

  bool isListening() const { return socket_.isOpen(); }
  uint16_t boundPort() const { return socket_.localPort(); }

  // Callbacks run on the listener's thread. After unsubscribe() returns, the callback is not
  // running and is never called again.
  int subscribe(Callback callback);
  void unsubscribe(int id);

  explicit GatewayPortListener(uint16_t port);

 private:
  void threadCode() override;

  UdpSocket socket_;
  int wakeFd_ = -1;
  std::mutex subscribersMutex_;
  std::map<int, Callback> subscribers_;
  int nextId_ = 1;
};
