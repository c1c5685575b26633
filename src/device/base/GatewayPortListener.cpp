#include "device/base/GatewayPortListener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::mutex& gatewayPortListenerRegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<uint16_t, std::weak_ptr<GatewayPortListener>>& gatewayPortListenerRegistry() {
  static std::map<uint16_t, std::weak_ptr<GatewayPortListener>> registry;
  return registry;
}

// Listeners a child made by fork inherited and let go of: they stay, reachable, until the
// process ends.
std::vector<GatewayPortListener*>& gatewayPortListenersOfTheParent() {
  static std::vector<GatewayPortListener*> listeners;
  return listeners;
}

constexpr size_t kGatewayPortListenerBuffer = 2048;
constexpr int kGatewayPortListenerBatch = 64;

}  // namespace

std::shared_ptr<GatewayPortListener> GatewayPortListener::make(uint16_t port) {
  return std::shared_ptr<GatewayPortListener>(new GatewayPortListener(port), [](GatewayPortListener* listener) {
    if (listener->ownedByThisProcess()) {
      delete listener;
      return;
    }
    std::lock_guard<std::mutex> lock(gatewayPortListenerRegistryMutex());
    gatewayPortListenersOfTheParent().push_back(listener);
  });
}

std::shared_ptr<GatewayPortListener> GatewayPortListener::acquire(uint16_t port) {
  if (port == 0) return make(0);
  std::lock_guard<std::mutex> lock(gatewayPortListenerRegistryMutex());
  auto& registry = gatewayPortListenerRegistry();
  if (auto existing = registry[port].lock(); existing && existing->ownedByThisProcess()) return existing;
  auto listener = make(port);
  registry[port] = listener;
  return listener;
}

GatewayPortListener::GatewayPortListener(uint16_t port)
    : owner_(::getpid()), socket_("", port), buffer_(kGatewayPortListenerBuffer) {
  if (!socket_.isOpen()) return;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0 || start() != 0) {
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
  }
}

GatewayPortListener::~GatewayPortListener() {
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    join();
    ::close(wakeFd_);
  }
}

bool GatewayPortListener::ownedByThisProcess() const { return owner_ == ::getpid(); }

int GatewayPortListener::subscribe(Callback callback) {
  auto shared = std::make_shared<const Callback>(std::move(callback));
  std::lock_guard<std::mutex> lock(subscribersMutex_);
  const int id = nextId_++;
  subscribers_.emplace(id, std::move(shared));
  return id;
}

void GatewayPortListener::unsubscribe(int id) {
  std::unique_lock<std::mutex> lock(subscribersMutex_);
  subscribers_.erase(id);
  // A callback cannot wait for itself; in a child made by fork no callback is running, even if
  // one was when the parent forked.
  if (std::this_thread::get_id() == listenerThread_ || !ownedByThisProcess()) return;
  callbackDone_.wait(lock, [this, id] { return running_ != id; });
}

void GatewayPortListener::dispatch(const std::string& sender) {
  std::unique_lock<std::mutex> lock(subscribersMutex_);
  if (subscribers_.empty()) return;
  // Those subscribed now; one subscribed by a callback hears from the next datagram on.
  const int last = subscribers_.rbegin()->first;
  for (auto next = subscribers_.begin(); next != subscribers_.end() && next->first <= last;) {
    const int id = next->first;
    const std::shared_ptr<const Callback> callback = next->second;
    running_ = id;
    // Called without the lock, so that it may subscribe and unsubscribe.
    lock.unlock();
    (*callback)(sender);
    lock.lock();
    running_ = 0;
    callbackDone_.notify_all();
    next = subscribers_.upper_bound(id);
  }
}

void GatewayPortListener::threadCode() {
  {
    std::lock_guard<std::mutex> lock(subscribersMutex_);
    listenerThread_ = std::this_thread::get_id();
  }
  pollfd fds[2] = {{socket_.fd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  for (;;) {
    // Blocks until a datagram or the wake-up of the destructor: nothing to poll for meanwhile.
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) return;
    // Take a bounded batch, then look at the wake-up again: a stream of datagrams must not keep
    // the destructor waiting. The content does not matter, only who sent it.
    UdpSocket::Received received;
    for (int batch = 0; batch < kGatewayPortListenerBatch && socket_.receive(buffer_.data(), buffer_.size(), received);
         ++batch) {
      if (!received.sender.empty()) dispatch(received.sender);
    }
  }
}
