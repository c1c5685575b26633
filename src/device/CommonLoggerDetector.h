#pragma once

#include "device/Singleton.h"

// Finds loggers on the local networks. One instance per process, made on first use and
// destroyed at process exit.
class CommonLoggerDetector : public Singleton<CommonLoggerDetector> {
 public:
  // The process's detector, made on the first call. Thread-safe; once the detector exists the
  // call takes no lock. Not to be called from exit handlers: the detector is gone by then.
  static CommonLoggerDetector* getInstance();

  ~CommonLoggerDetector() override;

 private:
  CommonLoggerDetector();
};
