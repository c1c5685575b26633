#include "device/CommonLoggerDetector.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "common/Mutex.h"

namespace {

// Constant-initialised, so no start-up order is involved.
std::atomic<CommonLoggerDetector*> g_instance{nullptr};
std::once_flag g_exitActionOnce;

Mutex& instanceMutex() {
  static Mutex mutex;
  return mutex;
}

void destroyInstanceAtExit() {
  MutexLocker lock(instanceMutex());
  delete g_instance.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace

CommonLoggerDetector::CommonLoggerDetector() = default;

CommonLoggerDetector::~CommonLoggerDetector() = default;

CommonLoggerDetector* CommonLoggerDetector::getInstance() {
  // The mutex is made before the exit action is registered, so it is destroyed after the
  // action has run.
  Mutex& mutex = instanceMutex();
  std::call_once(g_exitActionOnce, [] { std::atexit(destroyInstanceAtExit); });

  if (CommonLoggerDetector* detector = g_instance.load(std::memory_order_acquire)) return detector;
  MutexLocker lock(mutex);
  CommonLoggerDetector* detector = g_instance.load(std::memory_order_relaxed);
  if (detector == nullptr) {
    detector = new CommonLoggerDetector();
    g_instance.store(detector, std::memory_order_release);
  }
  return detector;
}
