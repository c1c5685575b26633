#pragma once

#include "client/base/LoggerConnectionInfo.h"

// Receiver of a logger detector's events, called on the thread that runs the cycle. Every
// operation has a harmless default.
class LoggerDetectorListener {
 public:
  // A logger the detector did not know.
  virtual void onLoggerDetected(LoggerConnectionInfo& /*logger*/) {}
  // The logger missed three cycles in a row; true asks the detector to forget it.
  virtual bool onLoggerDisappeared(LoggerConnectionInfo& /*logger*/) { return false; }
  // The logger's entry changed, or it has just missed its first reply.
  virtual void onLoggerStateChanged(LoggerConnectionInfo& /*logger*/) {}

 protected:
  // Listeners are never deleted through this interface.
  ~LoggerDetectorListener() = default;
};
