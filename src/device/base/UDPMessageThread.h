#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/LogInstance.h"
#include "common/StdMutex.h"
#include "common/Thread.h"

class MessageBase;
class UdpSocket;

// Keeps a logger alive: while it runs it sends the logger one ping a second naming the user
// who runs the client. It only sends. The same object can send one given message on request.
//
// The second between pings is a wait on a condition variable with the clock in force, so
// close() ends the thread at once instead of after its sleep.
class UDPMessageThread : private Thread, public LogInstance {
 public:
  static constexpr std::chrono::milliseconds kInterval{1000};

  // Opens a socket on any local port and starts the thread; without a socket there is no
  // thread and nothing is sent.
  UDPMessageThread(const std::string& address, uint16_t port, const LogInstance* owner);
  ~UDPMessageThread() override;
  UDPMessageThread(const UDPMessageThread&) = delete;
  UDPMessageThread& operator=(const UDPMessageThread&) = delete;

  // Stops the thread and frees the socket; a second call does nothing.
  void close();
  // Sends the message (with the sync word) to the target at once; true when it went out.
  bool sendMessageOnce(const MessageBase& message);
  // The name in the ping, taken as given. A name longer than its length byte allows is
  // refused (false, logged) and the ping keeps the previous one.
  bool setUserName(const std::string& userName);
  void setPeriodicSending(bool periodic);
  void setTarget(const std::string& address, uint16_t port);

  bool isSending() const;
  // The login name of the process's user with blanks replaced by '_'.
  static std::string currentUserName();
  // The ping datagram for a user name.
  static std::vector<uint8_t> pingBytes(const std::string& userName);

 private:
  void threadCode() override;

  mutable StdMutex mutex_;
  std::condition_variable wake_;
  std::string userName_;
  std::unique_ptr<UdpSocket> socket_;
  std::string targetAddress_;
  uint16_t targetPort_ = 0;
  std::vector<uint8_t> ping_;
  bool running_ = true;
  bool periodicSending_ = true;
  bool threadStarted_ = false;
};
