/*
 * Keeps a bounded, ageing list of the addresses heard on the gateway port. start subscribes heard
 * to a shared port listener, heard stamps each address with the current time, and the queries drop
 * stale entries before they answer. lifecycleMutex_ lets one start or stop run at a time and is
 * taken before mutex_, which guards the fields and is released around calls that may wait for the
 * callback.
 */
#include "device/base/GatewayLoggerDetector.h"

#include "device/base/GatewayPortListener.h"
#include "messages/system/LoggerIdentificationMessage.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"

GatewayLoggerDetector::GatewayLoggerDetector(uint16_t port, const LogInstance* logParent)
    : LogInstance(logParent), port_(port) {
  // Replies to the pings this list leads to are identification records; a repeated
  // registration leaves the first one in place.
  registerMessageFactory(MSGID_LOGGER_IDENTIFICATION, &LoggerIdentificationMessage::create);
}

// The subscribed callback captures this, so it has to be gone before the members are.
GatewayLoggerDetector::~GatewayLoggerDetector() { stop(); }

void GatewayLoggerDetector::start() {
  std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return;
    running_ = true;
  }
  // Acquired without our mutex: the callback takes it, and a stop waits for a running callback.
  std::shared_ptr<GatewayPortListener> listener = GatewayPortListener::acquire(port_);
  if (!listener->isListening()) {
    logError("GatewayLoggerDetector::threadCode", "Failed to create udp socket");
    // running_ stays set here with no listener: listeningPort gives 0, and a further start returns
    // early until the flag is cleared.
    return;
  }
  // Announcements may arrive before listener_ is stored below; heard does not need it.
  const int id = listener->subscribe([this](const std::string& address) { heard(address); });
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
  subscription_ = id;
}

void GatewayLoggerDetector::stop() {
  std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  std::shared_ptr<GatewayPortListener> listener;
  int id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    running_ = false;
    // Moved out under the lock and used after it: unsubscribing with mutex_ held could deadlock
    // with a heard that is waiting for it.
    listener = std::move(listener_);
    id = subscription_;
    subscription_ = 0;
  }
  if (listener) listener->unsubscribe(id);
  // The last holder's release ends the listener's thread.
  listener.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared after unsubscribing, so that a late callback cannot refill the list for the next
  // start.
  lastSeen_.clear();
}

bool GatewayLoggerDetector::isRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void GatewayLoggerDetector::setRunning(bool running) {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = running;
}

uint16_t GatewayLoggerDetector::listeningPort() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listener_ ? listener_->boundPort() : 0;
}

void GatewayLoggerDetector::heard(const std::string& address) {
  const auto now = platform::clock().now();
  std::lock_guard<std::mutex> lock(mutex_);
  auto known = lastSeen_.find(address);
  // A known address only gets a new time; the list does not grow, so neither pruning nor eviction
  // is needed.
  if (known != lastSeen_.end()) {
    known->second = now;
    heardChanged_.notify_all();
    return;
  }
  pruneLocked(now);
  // Stale entries went first; only if the list is still full does the address silent for longest
  // make way, which keeps the size within kMaxAddresses.
  if (lastSeen_.size() >= kMaxAddresses) {
    auto oldest = lastSeen_.begin();
    for (auto i = lastSeen_.begin(); i != lastSeen_.end(); ++i)
      if (i->second < oldest->second) oldest = i;
    lastSeen_.erase(oldest);
  }
  lastSeen_.emplace(address, now);
  heardChanged_.notify_all();
}

bool GatewayLoggerDetector::waitForAddresses(size_t count, platform::Clock::Duration timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Waiting does not prune, so an address past kForgetAfter counts until another call removes it.
  return platform::waitFor(heardChanged_, lock, timeout, [this, count] { return lastSeen_.size() >= count; });
}

void GatewayLoggerDetector::pruneLocked(platform::Clock::TimePoint now) {
  // The caller must hold mutex_. An entry exactly kForgetAfter old is kept.
  std::erase_if(lastSeen_, [now](const auto& entry) { return now - entry.second > kForgetAfter; });
}

std::vector<std::string> GatewayLoggerDetector::getGatewayAddresses() {
  std::lock_guard<std::mutex> lock(mutex_);
  pruneLocked(platform::clock().now());
  std::vector<std::string> addresses;
  addresses.reserve(lastSeen_.size());
  for (const auto& [address, time] : lastSeen_) addresses.push_back(address);
  return addresses;
}

bool GatewayLoggerDetector::isGatewayAddress(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Pruned first, so that the answer agrees with getGatewayAddresses at the same moment.
  pruneLocked(platform::clock().now());
  return lastSeen_.count(address) != 0;
}

bool GatewayLoggerDetector::waitForAddress(const std::string& address, platform::Clock::Duration timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return platform::waitFor(heardChanged_, lock, timeout, [this, &address] { return lastSeen_.count(address) != 0; });
}
