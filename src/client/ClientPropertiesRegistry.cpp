#include "client/ClientPropertiesRegistry.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "client/settings/ClientPropertiesWrapper.h"

namespace ClientPropertiesRegistry {
namespace {

struct Registry {
  std::mutex mutex;
  // By the address hosts hold: the IClientProperties view.
  std::map<const IClientProperties*, std::unique_ptr<ClientPropertiesWrapper>> objects;
};

Registry& registry() {
  // Never destroyed: the unload routine empties it explicitly, after which nothing may call.
  static Registry* const instance = new Registry;
  return *instance;
}

}  // namespace

ClientPropertiesWrapper* create() {
  auto object = std::unique_ptr<ClientPropertiesWrapper>(new (std::nothrow) ClientPropertiesWrapper);
  if (!object) return nullptr;
  ClientPropertiesWrapper* made = object.get();
  Registry& r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  r.objects.emplace(static_cast<const IClientProperties*>(made), std::move(object));
  return made;
}

void free(const IClientProperties* properties) {
  std::unique_ptr<ClientPropertiesWrapper> freed;
  Registry& r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.objects.find(properties);
  if (it == r.objects.end()) return;
  freed = std::move(it->second);
  r.objects.erase(it);
}

void freeAll() {
  std::map<const IClientProperties*, std::unique_ptr<ClientPropertiesWrapper>> freed;
  Registry& r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  freed.swap(r.objects);
}

bool holds(const IClientProperties* properties) {
  Registry& r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  return r.objects.count(properties) != 0;
}

}  // namespace ClientPropertiesRegistry
