#include "streaming/StreamingLibrary.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include "KRNXClientLib/KRNXClientLib.h"
#include "common/ClientLogHandler.h"
#include "streaming/KRNXStreaming.h"
#include "streaming/StreamingLog.h"
#include "streaming/StreamingMessageTypes.h"

namespace StreamingLibrary {
namespace {

std::atomic<bool> usable{false};

// The objects hosts hold. Never destroyed: at process exit the static destructors run before
// the library's unload routine, which still looks here.
struct LiveObjects {
  std::mutex mutex;
  std::set<KRNXStreaming*> objects;
  // Set by the exit handler: from then on nothing is freed (see stopAllAtExit).
  bool exiting = false;
  // In a child made by fork: the parent's objects, whose threads stayed with the parent. They
  // are never used, stopped or freed here (kept, so that they stay reachable).
  std::set<KRNXStreaming*> ofTheParent;
  bool forkedChild = false;
};
LiveObjects& liveObjects() {
  static LiveObjects* const instance = new LiveObjects;
  return *instance;
}

// The list's lock is held across a fork, so that the child finds it free and the list whole.
// In the child the objects are the parent's: their threads are not there, and the locks their
// threads held may stay taken for good; so none of them is live there, and the child's exit
// stops nothing (the parent's streaming goes on, its sockets untouched).
std::once_flag forkHandlersOnce;
void beforeFork() { liveObjects().mutex.lock(); }
void afterForkInParent() { liveObjects().mutex.unlock(); }
void afterForkInChild() {
  LiveObjects& live = liveObjects();
  // Moved, not copied: nothing is allocated between a fork and the child's first steps.
  live.ofTheParent.merge(live.objects);
  live.forkedChild = true;
  live.mutex.unlock();
}

// Runs at process exit: the objects a host did not release stop their threads there, while
// what those threads use still exists. They are not freed: their destruction releases their
// client objects through the client library, whose statics may be gone by then, and a host's
// own exit code may still hold them. The process ends with them.
void stopAllAtExit() {
  std::vector<KRNXStreaming*> left;
  {
    LiveObjects& live = liveObjects();
    const std::lock_guard<std::mutex> lock(live.mutex);
    live.exiting = true;
    left.assign(live.objects.begin(), live.objects.end());
  }
  for (KRNXStreaming* streaming : left) {
    try {
      streaming->stopForExit();
    } catch (...) {
      // The next object still stops; an exit handler must not throw.
    }
  }
}

// The numbers of the dot-separated parts: the text after the last dot makes a part only when it
// is not empty; empty parts between dots count.
std::vector<long> versionParts(const std::string& text) {
  std::vector<long> parts;
  size_t start = 0;
  while (start < text.size()) {
    const size_t dot = text.find('.', start);
    const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    parts.push_back(std::strtol(part.c_str(), nullptr, 10));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Exit handlers run in the reverse order of their registration, and static destructors are
// among them: the handler has to be registered after every static that the objects' threads
// use. Registered once after the first object, it would run after the destructors of statics
// made later (a cache made by the first record, say), while the threads still use them. So a
// thread that made, connected or started an object registers it again when it ends: exit ends
// the exiting thread's thread-local objects before it runs any exit handler, so the handler
// registered there runs first. A thread that ends while the process goes on leaves one more
// registration, which runs at exit like the first. (The system does not unload a library while
// a thread-local object of its own waits for its thread's end: an unload meanwhile leaves the
// library and its objects in place.)
std::once_flag exitHandlerOnce;

struct ExitWatch {
  ExitWatch() = default;
  ExitWatch(const ExitWatch&) = delete;
  ExitWatch& operator=(const ExitWatch&) = delete;
  ~ExitWatch() {
    bool any = false;
    {
      LiveObjects& live = liveObjects();
      const std::lock_guard<std::mutex> lock(live.mutex);
      any = !live.objects.empty() && !live.exiting;
    }
    if (any) std::atexit(&stopAllAtExit);
  }
};
thread_local ExitWatch exitWatch;

}  // namespace

int compareVersions(const std::string& a, const std::string& b) {
  const std::vector<long> first = versionParts(a);
  const std::vector<long> second = versionParts(b);
  size_t i = 0;
  for (; i < first.size() && i < second.size(); ++i) {
    if (first[i] > second[i]) return 1;
    if (first[i] < second[i]) return 2;
    if (i == 2) return 0;
  }
  if (first.size() == second.size()) return 0;
  return first.size() > second.size() ? 1 : 2;
}

bool startup() {
  const char* version = ::getLibVersion();
  return startup(version != nullptr ? version : "");
}

bool startup(const std::string& clientVersion) {
  // Once per load: an unload takes the handlers away with the library.
  std::call_once(forkHandlersOnce, [] { ::pthread_atfork(&beforeFork, &afterForkInParent, &afterForkInChild); });
  StreamingLog::setClientLogWriter(&::writeLog);
  registerStreamingMessageTypes();
  if (compareVersions(clientVersion, kRequiredClientVersion) == 2) {
    StreamingLog::error({}, "StreamingLibrary::startup",
                        std::string("Failed to load streaming lib. Version of depended KRNXClientLib too old, at "
                                    "least ") +
                            kRequiredClientVersion + " required (found \"" + clientVersion + "\")");
    usable.store(false);
    return false;
  }
  usable.store(true);
  return true;
}

void shutdown() {
  std::set<KRNXStreaming*> left;
  bool forkedChild = false;
  {
    LiveObjects& live = liveObjects();
    const std::lock_guard<std::mutex> lock(live.mutex);
    // Unloaded while the process goes on (dlclose): what hosts did not give back is freed. At
    // process exit the exit handler has stopped them, and their destruction would reach statics
    // already destroyed.
    if (!live.exiting) left.swap(live.objects);
    forkedChild = live.forkedChild;
  }
  for (KRNXStreaming* streaming : left) delete streaming;
  // A forked child's log is its parent's open file: its closing lines would land amid what the
  // parent goes on writing, and the log's locks may have been held by a parent thread.
  if (forkedChild) return;
  ClientLogHandler::clearLogListeners();
  ClientLogHandler::closeLogFile();
}

bool isUsable() { return usable.load(); }

KRNXStreaming* create(uint32_t forwardingDelayMs, bool addTimeBase) {
  auto* streaming = new KRNXStreaming(forwardingDelayMs, addTimeBase);
  {
    LiveObjects& live = liveObjects();
    const std::lock_guard<std::mutex> lock(live.mutex);
    live.objects.insert(streaming);
  }
  // For an exit from another thread: after what the object made on its way, at least.
  std::call_once(exitHandlerOnce, [] { std::atexit(&stopAllAtExit); });
  watchExitOfThisThread();
  return streaming;
}

void watchExitOfThisThread() {
  // Made on the thread's first call; its end registers the handler again.
  (void)&exitWatch;
}

bool release(KRNXStreaming* streaming) {
  {
    LiveObjects& live = liveObjects();
    const std::lock_guard<std::mutex> lock(live.mutex);
    if (live.objects.count(streaming) == 0) return false;
    // From inside a listener call the object would be freed under the thread that called.
    if (streaming->isCallbackThread()) return false;
    // The exit handler may be stopping it right now.
    if (live.exiting) return false;
    live.objects.erase(streaming);
  }
  delete streaming;
  return true;
}

KRNXStreaming* live(const void* handle) {
  LiveObjects& live = liveObjects();
  const std::lock_guard<std::mutex> lock(live.mutex);
  for (KRNXStreaming* streaming : live.objects)
    if (static_cast<const void*>(static_cast<IKRNXStreaming*>(streaming)) == handle) return streaming;
  return nullptr;
}

}  // namespace StreamingLibrary
