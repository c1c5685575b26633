#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "client/KRNXClientListenerFuncWrapper.h"
#include "client/PrivListenerFuncWrapper.h"
#include "common/StdMutex.h"

// The library's adapters of hosts' function tables, process-wide, one registry for each kind:
//   - one listener adapter per table, shared by every client the table is added to, alive while
//     any client holds a registration of it;
//   - one private adapter per addPrivateListener call (a table added twice has two).
// Each registration is counted against the client it was made with, so that removing a table
// from a client that does not hold it changes nothing (and cannot free an adapter another
// client still calls). A freed adapter is deleted once no delivery can still be calling it.
//
// The exported registration functions only forward here:
//   ListenerAdapterRegistry::instance().addListener(client, table);
// where the client (IKRNXClient, IKRNXFunctions or a listener container) offers addListener
// and removeListener, or addPrivateListener and removePrivateListener. A null client or table
// does nothing. Safe to call from several threads and from inside a listener call; the
// registry's lock is never held while a removal waits for running listener calls.
class ListenerAdapterRegistry {
 public:
  static ListenerAdapterRegistry& instance();

  ListenerAdapterRegistry() = default;
  // Deletes every adapter still registered, without unregistering it (library unload).
  ~ListenerAdapterRegistry();
  ListenerAdapterRegistry(const ListenerAdapterRegistry&) = delete;
  ListenerAdapterRegistry& operator=(const ListenerAdapterRegistry&) = delete;

  template <class Client>
  void addListener(Client* client, const KRNXClientListenerFunctionPointers* table) {
    if (client == nullptr) return;
    add(client, table, [client](IKRNXClientListener* adapter) { client->addListener(adapter); });
  }
  template <class Client>
  void removeListener(Client* client, const KRNXClientListenerFunctionPointers* table) {
    if (client == nullptr) return;
    remove(client, table, [client](IKRNXClientListener* adapter) { client->removeListener(adapter); });
  }
  template <class Client>
  void addPrivateListener(Client* client, const PrivListenerFunctionPointers* table) {
    if (client == nullptr) return;
    addPrivate(client, table, [client](IKRNXClientPrivateListener* adapter) { client->addPrivateListener(adapter); });
  }
  template <class Client>
  void removePrivateListener(Client* client, const PrivListenerFunctionPointers* table) {
    if (client == nullptr) return;
    removePrivate(client, table,
                  [client](IKRNXClientPrivateListener* adapter) { client->removePrivateListener(adapter); });
  }

  // Deletes every adapter (as the destructor).
  void clear();

  // What the registry holds: the adapters, and the registrations of one table over all clients.
  size_t adapterCount() const;
  uint32_t usageCount(const KRNXClientListenerFunctionPointers* table) const;
  size_t privateAdapterCount() const;

 private:
  struct Adapter {
    std::unique_ptr<KRNXClientListenerFuncWrapper> wrapper;
    std::map<const void*, uint32_t> registrations;  // per client
  };
  struct PrivateAdapter {
    const void* client;
    std::unique_ptr<PrivListenerFuncWrapper> wrapper;
  };
  // Ordered by the adapters' addresses: a removal takes the lowest first.
  struct ByAddress {
    bool operator()(const PrivateAdapter& a, const PrivateAdapter& b) const { return a.wrapper < b.wrapper; }
  };

  void add(const void* client, const KRNXClientListenerFunctionPointers* table,
           const std::function<void(IKRNXClientListener*)>& registerWith);
  void remove(const void* client, const KRNXClientListenerFunctionPointers* table,
              const std::function<void(IKRNXClientListener*)>& unregisterFrom);
  void addPrivate(const void* client, const PrivListenerFunctionPointers* table,
                  const std::function<void(IKRNXClientPrivateListener*)>& registerWith);
  void removePrivate(const void* client, const PrivListenerFunctionPointers* table,
                     const std::function<void(IKRNXClientPrivateListener*)>& unregisterFrom);

  mutable StdMutex mutex_;
  std::map<const KRNXClientListenerFunctionPointers*, Adapter> adapters_;
  std::set<PrivateAdapter, ByAddress> privateAdapters_;
};
