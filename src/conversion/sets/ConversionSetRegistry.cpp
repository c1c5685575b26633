#include "conversion/sets/ConversionSetRegistry.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "conversion/sets/ConversionSet.h"

namespace ConversionSetRegistry {

// Named, not anonymous: the library builds in unity mode beside the other files.
namespace registrydetail {

using SetMap = std::map<const IConversionSet*, std::unique_ptr<ConversionSet>>;

struct Registry {
  std::mutex mutex;
  // By the address hosts hold: the IConversionSet view.
  SetMap sets;
};

Registry& registry() {
  // Never destroyed: the unload routine empties it explicitly, after which nothing may call.
  static Registry* const instance = new Registry;
  return *instance;
}

}  // namespace registrydetail

ConversionSet* create() {
  auto set = std::unique_ptr<ConversionSet>(new (std::nothrow) ConversionSet);
  if (!set) return nullptr;
  ConversionSet* made = set.get();
  registrydetail::Registry& r = registrydetail::registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  r.sets.emplace(static_cast<const IConversionSet*>(made), std::move(set));
  return made;
}

void free(const IConversionSet* set) {
  // Declared before the lock: the set is destroyed after the mutex is released.
  std::unique_ptr<ConversionSet> freed;
  registrydetail::Registry& r = registrydetail::registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.sets.find(set);
  if (it == r.sets.end()) return;
  freed = std::move(it->second);
  r.sets.erase(it);
}

void freeAll() {
  registrydetail::SetMap freed;
  registrydetail::Registry& r = registrydetail::registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  freed.swap(r.sets);
}

ConversionSet* find(const IConversionSet* set) {
  registrydetail::Registry& r = registrydetail::registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.sets.find(set);
  return it == r.sets.end() ? nullptr : it->second.get();
}

}  // namespace ConversionSetRegistry
