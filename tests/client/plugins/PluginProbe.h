#pragma once

#include <cstdint>

// What the tests pass as the first of the three values a listener plug-in receives: the test
// plug-ins' listeners report each call through it, naming themselves.
struct PluginProbe {
  void (*heard)(void* context, const char* listener, uintptr_t second, uintptr_t third);
  void* context;
};

// A second value that makes the first listener of a plug-in throw instead of reporting.
constexpr uintptr_t kProbeThrowRequest = 0xBAD;
