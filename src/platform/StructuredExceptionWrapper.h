#pragma once

// A thread that must survive faults in the code it runs (the bus proxy's thread) wraps its
// body into a catch of StructuredExceptionWrapper. Linux turns no processor fault into a C++
// exception: a real fault still reaches the crash guard, which writes its report and lets the
// process die. The wrapper is thrown by code that detects a fault it cannot recover from
// (and by tests), so the thread's "record it and end" path stays reachable.

#include <exception>
#include <string>

#include "platform/CrashGuard.h"

class StructuredExceptionWrapper : public std::exception {
 public:
  explicit StructuredExceptionWrapper(unsigned code, void* exceptionPointers = nullptr)
      : code_(code), exceptionPointers_(exceptionPointers) {}

  unsigned getCode() const { return code_; }
  // Whatever context the thrower had; null when none.
  void* getExceptionPointers() const { return exceptionPointers_; }
  const char* what() const noexcept override { return "structured exception"; }

 private:
  unsigned code_;
  void* exceptionPointers_;
};

// Prepares the calling thread for the crash guard (its own signal stack, so that even a stack
// overflow of this thread gets a report).
inline void installStructuredExceptionTranslator() { platform::prepareCrashGuardThread(); }

// Writes a crash report of the calling thread now; returns its path, or the empty text when
// none could be written. The context pointer is not needed for the report's back trace.
inline std::string writeMiniDump(void* /*exceptionPointers*/) {
  return platform::writeCrashReport("unhandled structured exception");
}
