#include "streaming/StreamingLibrary.h"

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

std::mutex& objectsMutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<KRNXStreaming*>& objects() {
  static std::set<KRNXStreaming*> live;
  return live;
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
  {
    const std::lock_guard<std::mutex> lock(objectsMutex());
    left.swap(objects());
  }
  for (KRNXStreaming* streaming : left) delete streaming;
  ClientLogHandler::clearLogListeners();
  ClientLogHandler::closeLogFile();
}

bool isUsable() { return usable.load(); }

KRNXStreaming* create(uint32_t forwardingDelayMs, bool addTimeBase) {
  auto* streaming = new KRNXStreaming(forwardingDelayMs, addTimeBase);
  const std::lock_guard<std::mutex> lock(objectsMutex());
  objects().insert(streaming);
  return streaming;
}

bool release(KRNXStreaming* streaming) {
  {
    const std::lock_guard<std::mutex> lock(objectsMutex());
    if (objects().count(streaming) == 0) return false;
    // From inside a listener call the object would be freed under the thread that called.
    if (streaming->isCallbackThread()) return false;
    objects().erase(streaming);
  }
  delete streaming;
  return true;
}

KRNXStreaming* live(const void* handle) {
  const std::lock_guard<std::mutex> lock(objectsMutex());
  for (KRNXStreaming* streaming : objects())
    if (static_cast<const void*>(static_cast<IKRNXStreaming*>(streaming)) == handle) return streaming;
  return nullptr;
}

}  // namespace StreamingLibrary
