#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/StdMutex.h"
#include "common/Thread.h"
#include "device/base/UdpSocket.h"

// The one socket on a gateway announcement port, shared by every gateway detector of the
// process. Linux hands a unicast datagram to only one of several sockets bound to the same
// port with address reuse, so each detector opening its own would leave all but one deaf;
// instead one listener receives and tells every subscriber the sender's address.
//
// The listener lives while someone holds it: acquire() makes it on first use and the last
// holder's release ends its thread and closes the socket. A child made by fork inherits the
// holds but not the thread: there, the release leaves the listener alone (the parent's thread
// would otherwise be woken to end, and a thread that is not there joined), and acquire() makes
// the child a listener of its own.
class GatewayPortListener : private Thread {
 public:
  using Callback = std::function<void(const std::string& senderAddress)>;

  // The listener of the port, shared with the other holders; port 0 gives a private one on a
  // free port. Never null; isListening() tells whether the socket could be opened.
  static std::shared_ptr<GatewayPortListener> acquire(uint16_t port);

  ~GatewayPortListener() override;
  GatewayPortListener(const GatewayPortListener&) = delete;
  GatewayPortListener& operator=(const GatewayPortListener&) = delete;

  bool isListening() const { return socket_.isOpen(); }
  uint16_t boundPort() const { return socket_.localPort(); }

  // Callbacks run one at a time on the listener's thread, without any lock of the listener
  // held: a callback may subscribe (the new one hears from the next datagram on) and
  // unsubscribe, itself included, but must not release the last hold of the listener. After
  // unsubscribe() returns, the callback is never called again and, unless unsubscribe() was
  // called from a callback, is not running.
  int subscribe(Callback callback);
  void unsubscribe(int id);

 private:
  explicit GatewayPortListener(uint16_t port);
  static std::shared_ptr<GatewayPortListener> make(uint16_t port);
  bool ownedByThisProcess() const;
  void threadCode() override;
  void dispatch(const std::string& sender);

  const pid_t owner_;
  UdpSocket socket_;
  int wakeFd_ = -1;
  // Announcements are not read; the buffer only has to take one datagram off the queue. Kept
  // here rather than on the thread's stack, which a child made by fork does not have.
  std::vector<uint8_t> buffer_;
  StdMutex subscribersMutex_;
  std::condition_variable callbackDone_;
  std::map<int, std::shared_ptr<const Callback>> subscribers_;
  int nextId_ = 1;
  // The subscription whose callback runs now; 0 when none.
  int running_ = 0;
  std::thread::id listenerThread_;
};
