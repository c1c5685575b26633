#include "device/base/UDPMessageThread.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "device/base/UdpSocket.h"
#include "messages/core/MessageBase.h"
#include "messages/system/PingMessage.h"
#include "platform/Clock.h"

UDPMessageThread::UDPMessageThread(const std::string& address, uint16_t port, const LogInstance* owner)
    : LogInstance(owner) {
  std::unique_lock<std::mutex> lock(mutex_);
  userName_ = currentUserName();
  ping_ = pingBytes(userName_);
  auto socket = std::make_unique<UdpSocket>("", 0);
  if (socket->isOpen()) {
    socket_ = std::move(socket);
  } else {
    logInfo("UDPMessageThread::UDPMessageThread", "socket is not ok ... Do not start UDPMessageThread.");
  }
  targetAddress_ = address;
  targetPort_ = port;
  lock.unlock();
  if (socket_) threadStarted_ = start() == 0;
}

UDPMessageThread::~UDPMessageThread() { close(); }

std::string UDPMessageThread::currentUserName() {
  std::string name;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name)
    name = result->pw_name;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

std::vector<uint8_t> UDPMessageThread::pingBytes(const std::string& userName) {
  const auto* first = reinterpret_cast<const uint8_t*>(userName.data());
  std::vector<uint8_t> bytes;
  // A name too long for its length byte is not cut: the ping goes without it.
  if (userName.size() <= 255)
    PingMessage(PingMessage::PING_STANDARD, first, first + userName.size(), 0).serialize(bytes, true, false);
  else
    PingMessage(PingMessage::PING_STANDARD, 0).serialize(bytes, true, false);
  return bytes;
}

void UDPMessageThread::threadCode() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (running_ && socket_) {
    if (!socket_->isOpen()) {
      logError("UDPMessageThread::Entry", "socket is not ok .... shut down UDPMessageThread.");
      return;
    }
    if (periodicSending_) socket_->sendTo(targetAddress_, targetPort_, ping_.data(), ping_.size());
    // The result of a send does not matter: the next ping follows a second later.
    platform::waitFor(wake_, lock, kInterval, [this] { return !running_; });
  }
}

void UDPMessageThread::close() {
  bool wasStarted = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    wasStarted = threadStarted_;
    threadStarted_ = false;
  }
  wake_.notify_all();
  if (wasStarted) {
    join();
    logInfo("UDPMessageThread::close", "Successfully closed");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  socket_.reset();
}

bool UDPMessageThread::sendMessageOnce(const MessageBase& message) {
  std::vector<uint8_t> bytes;
  message.serialize(bytes, true, false);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!socket_) {
    logError("UDPMessageThread::sendMessageOnce", "socket is NULL ... sendMessageOnce() failed.");
    return false;
  }
  if (!socket_->isOpen()) {
    logError("UDPMessageThread::sendMessageOnce", "socket is not ok ... sendMessageOnce() failed.");
    return false;
  }
  return !bytes.empty() && socket_->sendTo(targetAddress_, targetPort_, bytes.data(), bytes.size());
}

bool UDPMessageThread::setUserName(const std::string& userName) {
  if (userName.size() > 255) {
    logWarning("UDPMessageThread::setUserName",
               "user name of " + std::to_string(userName.size()) + " bytes does not fit the ping; kept the previous one");
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  userName_ = userName;
  ping_ = pingBytes(userName_);
  return true;
}

void UDPMessageThread::setPeriodicSending(bool periodic) {
  std::lock_guard<std::mutex> lock(mutex_);
  periodicSending_ = periodic;
}

void UDPMessageThread::setTarget(const std::string& address, uint16_t port) {
  std::lock_guard<std::mutex> lock(mutex_);
  targetAddress_ = address;
  targetPort_ = port;
}

bool UDPMessageThread::isSending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ && socket_ != nullptr;
}
