#include "common/StdMutex.h"

#if defined(__SANITIZE_THREAD__)

#include <pthread.h>
#include <sanitizer/tsan_interface.h>

namespace lockcheck {

void forgetEarlierLock(void* nativeHandle) noexcept { __tsan_mutex_destroy(nativeHandle, 0); }

void announceEnd(void* nativeHandle) noexcept {
  // Destroying an unlocked system mutex that is not used again is allowed and changes nothing
  // else; the checker's interceptor forgets the lock and its orders.
  ::pthread_mutex_destroy(static_cast<pthread_mutex_t*>(nativeHandle));
}

}  // namespace lockcheck

#endif
