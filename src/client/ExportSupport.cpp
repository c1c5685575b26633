#include "client/ExportSupport.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <unordered_map>

#include "client/KRNXClient.h"
#include "common/ClientLogHandler.h"

namespace ExportSupport {

namespace {

thread_local const char* tOperation = nullptr;

// The clients handed out and not released, found by either of their views. Every export looks
// its handle up, from whatever threads the host calls on, while clients are made and released
// rarely: the table is read under one of several reader locks, the one of the calling thread's
// slot, and changed only while every reader lock is held. Host threads calling at once each take
// a lock of their own, so the check costs them what an uncontended lock costs.
class LiveClients {
 public:
  KRNXClient* find(const void* view) {
    const std::lock_guard<std::mutex> lock(slots_[slotOfThisThread()].mutex);
    const auto found = byView_.find(view);
    return found != byView_.end() ? found->second : nullptr;
  }

  // Runs the visit with the table held still: a release waits until it is done.
  template <class Visit>
  bool visitAll(Visit&& visit) {
    const std::lock_guard<std::mutex> lock(slots_[slotOfThisThread()].mutex);
    for (const auto& [view, client] : byView_)
      if (visit(view, *client)) return true;
    return false;
  }

  // Runs the change with the table to itself.
  template <class Change>
  auto change(Change&& body) {
    const std::lock_guard<std::mutex> writer(writerMutex_);
    // Always in slot order: a reader holds one slot at most, so nobody waits in a circle.
    struct AllSlots {
      Slot* slots;
      size_t locked = 0;
      ~AllSlots() {
        while (locked > 0) slots[--locked].mutex.unlock();
      }
    } all{slots_};
    for (; all.locked < kSlots; ++all.locked) slots_[all.locked].mutex.lock();
    return body(byView_);
  }

 private:
  static constexpr size_t kSlots = 16;
  // One cache line each, so that readers of different slots do not share one.
  struct alignas(64) Slot {
    std::mutex mutex;
  };
  static size_t slotOfThisThread() {
    static std::atomic<size_t> next{0};
    thread_local const size_t slot = next.fetch_add(1, std::memory_order_relaxed) % kSlots;
    return slot;
  }

  Slot slots_[kSlots];
  std::mutex writerMutex_;
  std::unordered_map<const void*, KRNXClient*> byView_;
};

// Never destroyed: it is first made inside a call (the first client's creation), so at exit it
// would be destroyed before the exit handlers registered earlier had run, while a call still
// under way on another thread (a connect waiting for its logger) goes on looking clients up.
LiveClients& liveClients() {
  static LiveClients* const l = new LiveClients;
  return *l;
}

KRNXClient* lookUp(const void* view, const char* method) {
  if (view) {
    if (KRNXClient* client = liveClients().find(view)) return client;
  }
  logRefused(method, "Not a live client handle");
  return nullptr;
}

}  // namespace

void logRefused(const char* method, const std::string& what) {
  try {
    ClientLogHandler::log(LogLevel::Error, method, what);
  } catch (...) {
  }
}

IKRNXClient* registerClient(KRNXClient* client) {
  if (!client) return nullptr;
  IKRNXClient* handle = client;
  const IKRNXFunctions* functions = client;
  try {
    liveClients().change([&](auto& byView) {
      byView[handle] = client;
      byView[functions] = client;
    });
  } catch (...) {
    client->release();
    return nullptr;
  }
  return handle;
}

bool unregisterClient(const IKRNXClient* client) {
  if (!client) return false;
  return liveClients().change([&](auto& byView) {
    const auto found = byView.find(client);
    // Only the main view releases: a functions view passed here is not a client handle.
    if (found == byView.end() || static_cast<const IKRNXClient*>(found->second) != client) return false;
    const IKRNXFunctions* functions = found->second;
    byView.erase(found);
    byView.erase(functions);
    return true;
  });
}

KRNXClient* clientOf(const IKRNXClient* client, const char* method) { return lookUp(client, method); }

KRNXClient* clientOf(const IKRNXFunctions* functions, const char* method) { return lookUp(functions, method); }

bool anyLiveClient(const std::function<bool(KRNXClient&)>& visit) {
  return liveClients().visitAll([&](const void* view, KRNXClient& client) {
    // Each client is entered under both views: visited through its main one only.
    return view == static_cast<const void*>(static_cast<const IKRNXClient*>(&client)) && visit(client);
  });
}

const char* currentOperation() { return tOperation; }

OperationScope::OperationScope(const char* method) : outer_(tOperation) { tOperation = method; }
OperationScope::~OperationScope() { tOperation = outer_; }

}  // namespace ExportSupport
