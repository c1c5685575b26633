#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

class IKRNXClient;
class IKRNXFunctions;
class KRNXClient;

// What every exported function shares: the handles the library handed out and has not taken
// back, the refusal of any other handle with a log line, and the barrier that keeps exceptions
// on this side of the boundary.
namespace ExportSupport {

inline constexpr const char* kEmpty = "";
inline constexpr int32_t kErrorInvalidParameter = 47;

// A text handed in; null counts as the empty text.
inline std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// An ERROR line of the client log naming the export; never throws.
void logRefused(const char* method, const std::string& what);

// Client handles: entered when a client is made, taken out by release. A client is entered with
// both of its views.
IKRNXClient* registerClient(KRNXClient* client);
// Takes the client out; false when the handle was not a live client.
bool unregisterClient(const IKRNXClient* client);

// The client behind a handle, or null with a log line naming the export when the handle is not
// a live client's (null, released, or never handed out).
KRNXClient* clientOf(const IKRNXClient* client, const char* method);
KRNXClient* clientOf(const IKRNXFunctions* functions, const char* method);

// Calls visit for each live client, once each, until it answers true; true when one did. The
// registry's lock is held throughout, so no client visited can be released meanwhile: visit
// must be short and must not call back into this registry.
bool anyLiveClient(const std::function<bool(KRNXClient&)>& visit);

// The export the calling thread is in (its name), null outside any: error texts of a logger's
// failures name the operation the host called.
const char* currentOperation();

// Names the export for the calling thread while it lives; the outer name comes back after it.
class OperationScope {
 public:
  explicit OperationScope(const char* method);
  ~OperationScope();
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

 private:
  const char* outer_;
};

// Runs body and hands back its result; an exception becomes failed, with a log line naming
// the export. The handle checks come first, inside body.
template <typename Result, typename Body>
Result guarded(const char* method, Result failed, Body&& body) noexcept {
  const OperationScope operation(method);
  try {
    return body();
  } catch (const std::exception& e) {
    logRefused(method, std::string("Unknown exception occurred! ") + e.what());
  } catch (...) {
    logRefused(method, "Unknown exception occurred! ");
  }
  return failed;
}

// The same for exports without a result.
template <typename Body>
void guardedVoid(const char* method, Body&& body) noexcept {
  const OperationScope operation(method);
  try {
    body();
  } catch (const std::exception& e) {
    logRefused(method, std::string("Unknown exception occurred! ") + e.what());
  } catch (...) {
    logRefused(method, "Unknown exception occurred! ");
  }
}

}  // namespace ExportSupport
