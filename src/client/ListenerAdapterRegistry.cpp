#include "client/ListenerAdapterRegistry.h"

#include <utility>

#include "client/ListenerDeliveries.h"

ListenerAdapterRegistry& ListenerAdapterRegistry::instance() {
  static ListenerAdapterRegistry registry;
  return registry;
}

ListenerAdapterRegistry::~ListenerAdapterRegistry() = default;

void ListenerAdapterRegistry::clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  adapters_.clear();
  privateAdapters_.clear();
}

// Registration runs under the registry's lock, so that a removal counted after it always finds
// it in the client; adding a listener never waits.
void ListenerAdapterRegistry::add(const void* client, const KRNXClientListenerFunctionPointers* table,
                                  const std::function<void(IKRNXClientListener*)>& registerWith) {
  if (table == nullptr) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  Adapter& adapter = adapters_[table];
  if (!adapter.wrapper) adapter.wrapper = std::make_unique<KRNXClientListenerFuncWrapper>(table);
  try {
    registerWith(adapter.wrapper.get());
  } catch (...) {
    if (adapter.registrations.empty()) adapters_.erase(table);
    throw;
  }
  ++adapter.registrations[client];
}

// Unregistration waits for calls that other threads are making, so it runs outside the lock: a
// listener on such a thread may be registering a table itself.
void ListenerAdapterRegistry::remove(const void* client, const KRNXClientListenerFunctionPointers* table,
                                     const std::function<void(IKRNXClientListener*)>& unregisterFrom) {
  IKRNXClientListener* adapter = nullptr;
  std::unique_ptr<KRNXClientListenerFuncWrapper> freed;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = adapters_.find(table);
    if (found == adapters_.end()) return;
    const auto registration = found->second.registrations.find(client);
    if (registration == found->second.registrations.end()) return;
    adapter = found->second.wrapper.get();
    if (--registration->second == 0) found->second.registrations.erase(registration);
    if (found->second.registrations.empty()) {
      freed = std::move(found->second.wrapper);
      adapters_.erase(found);
    }
  }
  unregisterFrom(adapter);
  if (freed) {
    KRNXClientListenerFuncWrapper* wrapper = freed.release();
    ListenerDeliveries::retire([wrapper] { delete wrapper; });
  }
}

void ListenerAdapterRegistry::addPrivate(const void* client, const PrivListenerFunctionPointers* table,
                                         const std::function<void(IKRNXClientPrivateListener*)>& registerWith) {
  if (table == nullptr) return;
  auto wrapper = std::make_unique<PrivListenerFuncWrapper>(table);
  const std::lock_guard<std::mutex> lock(mutex_);
  registerWith(wrapper.get());
  privateAdapters_.insert(PrivateAdapter{client, std::move(wrapper)});
}

void ListenerAdapterRegistry::removePrivate(const void* client, const PrivListenerFunctionPointers* table,
                                            const std::function<void(IKRNXClientPrivateListener*)>& unregisterFrom) {
  PrivListenerFuncWrapper* wrapper = nullptr;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = privateAdapters_.begin(); it != privateAdapters_.end(); ++it) {
      if (it->client != client || it->wrapper->table() != table) continue;
      // The set's elements are constant; the node is taken out to move its adapter on.
      auto node = privateAdapters_.extract(it);
      wrapper = node.value().wrapper.release();
      break;
    }
  }
  if (wrapper == nullptr) return;
  unregisterFrom(wrapper);
  ListenerDeliveries::retire([wrapper] { delete wrapper; });
}

size_t ListenerAdapterRegistry::adapterCount() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return adapters_.size();
}

uint32_t ListenerAdapterRegistry::usageCount(const KRNXClientListenerFunctionPointers* table) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = adapters_.find(table);
  if (found == adapters_.end()) return 0;
  uint32_t count = 0;
  for (const auto& registration : found->second.registrations) count += registration.second;
  return count;
}

size_t ListenerAdapterRegistry::privateAdapterCount() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return privateAdapters_.size();
}
