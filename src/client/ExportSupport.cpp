#include "client/ExportSupport.h"

#include <mutex>
#include <unordered_map>

#include "client/KRNXClient.h"
#include "common/ClientLogHandler.h"

namespace ExportSupport {

namespace {

// The clients handed out and not released, found by either of their views.
struct LiveClients {
  std::mutex mutex;
  std::unordered_map<const void*, KRNXClient*> byView;
};
LiveClients& liveClients() {
  static LiveClients l;
  return l;
}

KRNXClient* lookUp(const void* view, const char* method) {
  if (view) {
    const std::lock_guard<std::mutex> lock(liveClients().mutex);
    const auto found = liveClients().byView.find(view);
    if (found != liveClients().byView.end()) return found->second;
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
    const std::lock_guard<std::mutex> lock(liveClients().mutex);
    liveClients().byView[handle] = client;
    liveClients().byView[functions] = client;
  } catch (...) {
    client->release();
    return nullptr;
  }
  return handle;
}

bool unregisterClient(const IKRNXClient* client) {
  if (!client) return false;
  const std::lock_guard<std::mutex> lock(liveClients().mutex);
  const auto found = liveClients().byView.find(client);
  // Only the main view releases: a functions view passed here is not a client handle.
  if (found == liveClients().byView.end() || static_cast<const IKRNXClient*>(found->second) != client) return false;
  const IKRNXFunctions* functions = found->second;
  liveClients().byView.erase(found);
  liveClients().byView.erase(functions);
  return true;
}

KRNXClient* clientOf(const IKRNXClient* client, const char* method) { return lookUp(client, method); }

KRNXClient* clientOf(const IKRNXFunctions* functions, const char* method) { return lookUp(functions, method); }

bool anyLiveClient(const std::function<bool(KRNXClient&)>& visit) {
  const std::lock_guard<std::mutex> lock(liveClients().mutex);
  for (const auto& [view, client] : liveClients().byView) {
    // Each client is entered under both views: visited through its main one only.
    if (view != static_cast<const void*>(static_cast<const IKRNXClient*>(client))) continue;
    if (visit(*client)) return true;
  }
  return false;
}

}  // namespace ExportSupport
