#pragma once

// Keeps the XML library's platform initialised while at least one guard lives. The library's
// start-up holds one for the whole time it is loaded; readers and tests hold their own, so the
// platform is never terminated under a parser that still runs. Initialisation failures throw
// std::runtime_error from the constructor.
class XercesPlatformGuard {
 public:
  XercesPlatformGuard();
  ~XercesPlatformGuard();
  XercesPlatformGuard(const XercesPlatformGuard&) = delete;
  XercesPlatformGuard& operator=(const XercesPlatformGuard&) = delete;

  // Number of guards alive in the process (for tests).
  static int activeGuards();
};
