#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/base/LoggerConnectionInfo.h"
#include "common/StdMutex.h"
#include "device/base/DiscoverySettings.h"
#include "device/base/SimpleQLXCluster.h"
#include "device/base/Singleton.h"
#include "platform/Clock.h"

class LoggerDetector;

// Finds loggers on the local networks. One instance per process, made on first use and
// destroyed at process exit. It keeps the result of its last scan, and the clusters built from
// it, for kCacheTime; the firmware update's restart wait and the cluster code read it.
//
// A child made by fork does not use or destroy the instance it inherits (its gateway thread
// stayed with the parent): its first call makes it an instance of its own, and its exit leaves
// the inherited one alone.
class CommonLoggerDetector : public Singleton<CommonLoggerDetector> {
 public:
  static constexpr std::chrono::seconds kCacheTime{2};

  // The process's detector, made on the first call. Thread-safe; once the detector exists the
  // call takes no lock. Not to be called from exit handlers: the detector is gone by then.
  static CommonLoggerDetector* getInstance();

  ~CommonLoggerDetector() override;

  // The loggers of the last scan; scans first when asked to or when the last scan is more
  // than kCacheTime old. However often callers ask, scans come at most every kCacheTime.
  std::vector<LoggerConnectionInfo> getDetectedLoggers(bool refresh);
  // The clusters (loggers with a network number) grouped by network, in ascending network
  // number read unsigned, each in list order: always those of the loggers the cache holds,
  // scanned first as getDetectedLoggers would.
  std::vector<SimpleQLXCluster> getDetectedClusters(bool refresh);

  // For the restart wait. A key matches a logger by its mainboard number or its address.
  // The logger as the (possibly cached) scan lists it, or nothing.
  std::optional<LoggerConnectionInfo> findLogger(const std::string& key);
  // Scans afresh, again and again, until the logger is listed or the time-out of the clock in
  // force has passed.
  std::optional<LoggerConnectionInfo> waitForLogger(const std::string& key, platform::Clock::Duration timeout);
  // Scans afresh until two scans in a row no longer list the logger (true) or the time-out has
  // passed.
  bool waitForLoggerGone(const std::string& key, platform::Clock::Duration timeout);

  // Whether the detector could open its socket; scans find nothing otherwise.
  bool isUsable();

  // Replaces the detector by one with these settings and forgets the caches (tests point the
  // process's detector at loopback this way).
  void reconfigure(const DiscoverySettings& settings);

 private:
  CommonLoggerDetector();
  // Registered with atexit by the first getInstance.
  static void destroyAtExit();
  std::vector<LoggerConnectionInfo> loggersLocked(bool refresh);
  static std::optional<LoggerConnectionInfo> findIn(const std::vector<LoggerConnectionInfo>& loggers,
                                                    const std::string& key);

  // The process that made the instance.
  const pid_t owner_;
  StdMutex mutex_;
  std::vector<LoggerConnectionInfo> cachedLoggers_;
  std::vector<SimpleQLXCluster> cachedClusters_;
  std::unique_ptr<LoggerDetector> detector_;
  std::optional<platform::Clock::TimePoint> lastScan_;
  // Scans so far, and the scan the clusters were built from.
  uint64_t scans_ = 0;
  uint64_t clusterScan_ = 0;
};
