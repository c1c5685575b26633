#include "device/base/GatewayPortListener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

std::mutex& gatewayPortListenerRegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<uint16_t, std::weak_ptr<GatewayPortListener>>& gatewayPortListenerRegistry() {
  static std::map<uint16_t, std::weak_ptr<GatewayPortListener>> registry;
  return registry;
}

// Announcements are not read; the buffer only has to take one datagram off the queue.
constexpr size_t kGatewayPortListenerBuffer = 2048;
constexpr int kGatewayPortListenerBatch = 64;

}  // namespace

std::shared_ptr<GatewayPortListener> GatewayPortListener::acquire(uint16_t port) {
  if (port == 0) return std::make_shared<GatewayPortListener>(0);
  std::lock_guard<std::mutex> lock(gatewayPortListenerRegistryMutex());
  auto& registry = gatewayPortListenerRegistry();
  if (auto existing = registry[port].lock()) return existing;
  auto listener = std::make_shared<GatewayPortListener>(port);
  registry[port] = listener;
  return listener;
}

GatewayPortListener::GatewayPortListener(uint16_t port) : socket_("", port) {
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

int GatewayPortListener::subscribe(Callback callback) {
  std::lock_guard<std::mutex> lock(subscribersMutex_);
  const int id = nextId_++;
  subscribers_.emplace(id, std::move(callback));
  return id;
}

void GatewayPortListener::unsubscribe(int id) {
  // Callbacks run under this mutex, so none is running once it is taken.
  std::lock_guard<std::mutex> lock(subscribersMutex_);
  subscribers_.erase(id);
}

void GatewayPortListener::threadCode() {
  std::vector<uint8_t> buffer(kGatewayPortListenerBuffer);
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
    for (int batch = 0; batch < kGatewayPortListenerBatch && socket_.receive(buffer.data(), buffer.size(), received);
         ++batch) {
      if (received.sender.empty()) continue;
      std::lock_guard<std::mutex> lock(subscribersMutex_);
      for (auto& [id, callback] : subscribers_) callback(received.sender);
    }
  }
}
