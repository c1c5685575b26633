#include "platform/DebugOutput.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

struct DebugOutputState {
  std::mutex mutex;
  DebugOutputSink sink;
};

// Never destroyed: the library's unload routine may still log after static destructors ran.
DebugOutputState& state() {
  static DebugOutputState* s = new DebugOutputState;
  return *s;
}

}  // namespace

void writeDebugOutput(const std::string& text) {
  DebugOutputState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.sink) {
    s.sink(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

DebugOutputSink setDebugOutputSink(DebugOutputSink sink) {
  DebugOutputState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  DebugOutputSink previous = std::move(s.sink);
  s.sink = std::move(sink);
  return previous;
}

}  // namespace platform
