#include "device/base/CommonLoggerDetector.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>

#include "common/Mutex.h"
#include "device/base/LoggerDetector.h"
#include "device/base/LoggerReplyDecoder.h"

namespace {

// Constant-initialised, so no start-up order is involved.
std::atomic<CommonLoggerDetector*> g_instance{nullptr};
std::once_flag g_exitActionOnce;

Mutex& instanceMutex() {
  static Mutex mutex;
  return mutex;
}

// Instances a child made by fork inherited: they stay, reachable, until the process ends.
std::vector<CommonLoggerDetector*>& instancesOfTheParent() {
  static std::vector<CommonLoggerDetector*> instances;
  return instances;
}

bool commonLoggerDetectorMatches(const LoggerConnectionInfo& logger, const std::string& key) {
  return !key.empty() && (logger.mainboardNumber == key || logger.ipAddress == key);
}

}  // namespace

CommonLoggerDetector::CommonLoggerDetector()
    : owner_(::getpid()), detector_(LoggerDetector::create(nullptr, false)) {}

CommonLoggerDetector::~CommonLoggerDetector() = default;

CommonLoggerDetector* CommonLoggerDetector::getInstance() {
  // The mutex is made before the exit action is registered, so it is destroyed after the
  // action has run.
  Mutex& mutex = instanceMutex();
  std::call_once(g_exitActionOnce, [] { std::atexit(&CommonLoggerDetector::destroyAtExit); });

  CommonLoggerDetector* detector = g_instance.load(std::memory_order_acquire);
  if (detector != nullptr && detector->owner_ == ::getpid()) return detector;
  MutexLocker lock(mutex);
  detector = g_instance.load(std::memory_order_relaxed);
  if (detector != nullptr && detector->owner_ != ::getpid()) {
    // A child made by fork: the inherited detector's gateway thread is the parent's and its
    // socket is shared with the parent. The child gets one of its own.
    instancesOfTheParent().push_back(detector);
    detector = nullptr;
  }
  if (detector == nullptr) {
    detector = new CommonLoggerDetector();
    g_instance.store(detector, std::memory_order_release);
  }
  return detector;
}

void CommonLoggerDetector::destroyAtExit() {
  // In a child made by fork that did not make its own, the instance is the parent's: its
  // destruction would join a thread that is not there and wake the parent's to end. It is left
  // to go with the process.
  CommonLoggerDetector* detector = g_instance.load(std::memory_order_acquire);
  if (detector == nullptr || detector->owner_ != ::getpid()) return;
  MutexLocker lock(instanceMutex());
  delete g_instance.exchange(nullptr, std::memory_order_acq_rel);
}

std::vector<LoggerConnectionInfo> CommonLoggerDetector::loggersLocked(bool refresh) {
  const auto now = platform::clock().now();
  if (refresh || !lastScan_ || now - *lastScan_ > kCacheTime) {
    cachedLoggers_ = detector_->scan(0);
    lastScan_ = platform::clock().now();
    ++scans_;
  }
  return cachedLoggers_;
}

std::vector<LoggerConnectionInfo> CommonLoggerDetector::getDetectedLoggers(bool refresh) {
  std::lock_guard<std::mutex> lock(mutex_);
  return loggersLocked(refresh);
}

std::vector<SimpleQLXCluster> CommonLoggerDetector::getDetectedClusters(bool refresh) {
  std::lock_guard<std::mutex> lock(mutex_);
  loggersLocked(refresh);
  // Built again whenever the loggers came from a newer scan: clusters and loggers always agree,
  // and asking for both costs one scan.
  if (clusterScan_ != scans_) {
    // Network numbers are mainboard numbers: ordered as the unsigned values they are.
    std::map<uint32_t, SimpleQLXCluster> groups;
    for (const LoggerConnectionInfo& logger : cachedLoggers_)
      if (logger.qlxNetworkId != -1) groups[static_cast<uint32_t>(logger.qlxNetworkId)].members.push_back(logger);
    cachedClusters_.clear();
    for (auto& [id, cluster] : groups) cachedClusters_.push_back(std::move(cluster));
    clusterScan_ = scans_;
  }
  return cachedClusters_;
}

std::optional<LoggerConnectionInfo> CommonLoggerDetector::findIn(const std::vector<LoggerConnectionInfo>& loggers,
                                                                 const std::string& key) {
  const auto found = std::find_if(loggers.begin(), loggers.end(),
                                  [&key](const LoggerConnectionInfo& l) { return commonLoggerDetectorMatches(l, key); });
  if (found == loggers.end()) return std::nullopt;
  return *found;
}

std::optional<LoggerConnectionInfo> CommonLoggerDetector::findLogger(const std::string& key) {
  return findIn(getDetectedLoggers(false), key);
}

std::optional<LoggerConnectionInfo> CommonLoggerDetector::waitForLogger(const std::string& key,
                                                                        platform::Clock::Duration timeout) {
  const auto end = platform::clock().now() + timeout;
  // Each scan waits for replies itself, so the loop needs no sleep of its own.
  for (;;) {
    if (auto logger = findIn(getDetectedLoggers(true), key)) return logger;
    // Without a socket a scan returns at once: waiting on would only spin.
    if (platform::clock().now() >= end || !isUsable()) return std::nullopt;
  }
}

bool CommonLoggerDetector::waitForLoggerGone(const std::string& key, platform::Clock::Duration timeout) {
  // One lost reply is no restart: the logger counts as gone only when consecutive scans miss it.
  constexpr int kMissedScansForGone = 2;
  const auto end = platform::clock().now() + timeout;
  int missed = 0;
  for (;;) {
    missed = findIn(getDetectedLoggers(true), key) ? 0 : missed + 1;
    if (missed >= kMissedScansForGone || (missed > 0 && !isUsable())) return isUsable();
    if (platform::clock().now() >= end) return false;
  }
}

void CommonLoggerDetector::reconfigure(const DiscoverySettings& settings) {
  auto detector = std::make_unique<LoggerDetector>(settings);
  detector->setLogging(false);
  detector->setReceiveTime(100);
  detector->init(settings.primaryPort, 0);
  detector->startThread();
  std::lock_guard<std::mutex> lock(mutex_);
  detector_.swap(detector);
  cachedLoggers_.clear();
  cachedClusters_.clear();
  lastScan_.reset();
  clusterScan_ = ++scans_;
}

bool CommonLoggerDetector::isUsable() {
  std::lock_guard<std::mutex> lock(mutex_);
  return detector_->isInitialised();
}
