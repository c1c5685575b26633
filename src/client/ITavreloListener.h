#pragma once

#include <cstdint>

// A listener object offered by a listener plug-in. The library keeps such objects in a
// process-wide registry and passes each of them what its host reports of loggers that a
// terminal detected; it never owns nor deletes them. Plug-ins build against this layout: the
// operation stays first.
class ITavreloListener {
 public:
  // The three values the host passed, unread and unchanged.
  virtual void onLoggerDetectedByTerminal(uintptr_t first, uintptr_t second, uintptr_t third) = 0;

 protected:
  ITavreloListener() = default;
  ITavreloListener(const ITavreloListener&) = default;
  ITavreloListener& operator=(const ITavreloListener&) = default;
  ~ITavreloListener() = default;
};
