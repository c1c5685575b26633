#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The exception barrier of the client's long operations (configuration, conversion, test
// reports): whatever leaves the operation's body becomes the client's last error and a false
// result, so that no exception reaches the host application.
//
//   client exception     its own code and text; no log line
//   structured exception an ERROR line, a crash report of the calling thread, error 101 with the
//                        report's path (empty when none could be written), a second ERROR line
//                        with that path
//   anything else        error 51 with the operation's own text, logged first if it asks to
//
// A processor fault (a stray pointer, a division by zero) is no C++ exception on Linux: the
// platform crash guard writes its report and the process dies of the signal as it would have.
// The structured-exception branch serves the code that detects a fault it cannot recover from
// and throws the wrapper; the client stays usable after it.

// What the barrier needs of the client.
class IGuardedOperationHost {
 public:
  virtual ~IGuardedOperationHost() = default;
  virtual void setLastError(int32_t code, const std::string& text) = 0;
  virtual void logError(const std::string& method, const std::string& text) = 0;
};

struct GuardedOperationTexts {
  // The operation's class and method name in the log ("KRNXClient::getConfig").
  std::string method;
  // The last error's text when an unexpected exception ends the operation.
  std::string unknownText = "Unknown exception occurred!";
  // Whether that text is also logged at ERROR level.
  bool logUnknown = false;
};

class GuardedOperation {
 public:
  static constexpr int32_t kErrorUnknownException = 51;
  static constexpr int32_t kErrorStructuredException = 101;
  static constexpr const char* kStructuredExceptionText = "Unhandled Exception occurred - create mini dump";

  // Prepares the calling thread for the crash guard, then runs the body behind the barrier.
  // Returns the body's result, or 0 when an exception ended it.
  static int32_t run(IGuardedOperationHost& host, const GuardedOperationTexts& texts,
                     const std::function<int32_t()>& body);
};
