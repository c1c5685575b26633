#include "busdb/model/IValidateable.h"

#include <cstddef>
#include <new>

#include "busdb/model/ReferrableMap.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace KRNXClientParser {

namespace ivalidateable_detail {

// Before each object: where it came from (none for the heap). As wide as the heap's alignment,
// so that the object after it is aligned as one from the heap is.
struct alignas(alignof(std::max_align_t)) Origin {
  const ReferrableMap* store;
};

}  // namespace ivalidateable_detail

using ivalidateable_detail::Origin;

void* IValidateable::operator new(std::size_t size) {
  ReferrableMap* store = ReferrableMap::objectStore();
  void* memory = store != nullptr ? store->objectSpace(sizeof(Origin) + size) : ::operator new(sizeof(Origin) + size);
  Origin* origin = new (memory) Origin{store};
  return origin + 1;
}

void IValidateable::operator delete(void* object, std::size_t size) noexcept {
  if (object == nullptr) return;
  Origin* origin = static_cast<Origin*>(object) - 1;
  if (origin->store == nullptr) {
    ::operator delete(origin);
    return;
  }
  // The store's memory goes with its map; until then nothing may touch a freed object's bytes.
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(origin, sizeof(Origin) + size);
#else
  static_cast<void>(size);
#endif
}

}  // namespace KRNXClientParser
