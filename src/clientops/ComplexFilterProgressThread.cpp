#include "clientops/ComplexFilterProgressThread.h"

#include <exception>

#include "clientops/ComplexFilterRunHost.h"
#include "clientops/ConversionRunHost.h"
#include "common/DiskSpaceCheck.h"
#include "filter/complex/ComplexFilterTraceWorker.h"
#include "platform/Clock.h"
#include "tracefiles/TraceSequencer2.h"

ComplexFilterProgressThread::ComplexFilterProgressThread(ComplexFilterRunHost& host, TraceSequencer2& source,
                                                         uint64_t total, std::string outputFolder,
                                                         ComplexFilterTraceWorker& worker)
    : host_(host), source_(source), total_(total), outputFolder_(std::move(outputFolder)), worker_(worker) {}

ComplexFilterProgressThread::~ComplexFilterProgressThread() {
  stopReporting();
  join();
}

int32_t ComplexFilterProgressThread::percentOf(uint64_t processed, uint64_t total) {
  if (total == 0) return 0;
  const double percent = static_cast<double>(processed) / static_cast<double>(total) * 100.0;
  return percent >= 100.0 ? 100 : static_cast<int32_t>(percent);
}

void ComplexFilterProgressThread::reportProgress() {
  const uint64_t processed = source_.getProcessedBytes();
  if (!host_.conversion().showProgress(percentOf(processed, total_), "")) {
    worker_.stop();
    cancelled_.store(true);
  }
  // One check per report: a jump over several steps is caught up report by report.
  if (processed > checks_ * kCheckStep) {
    ++checks_;
    bool enough = false;
    bool goOn = false;
    try {
      goOn = checkAvailableDiskSpace(outputFolder_, kRequiredSpace, enough, "", true, host_.diskSpaceListener());
    } catch (const std::exception&) {
      goOn = false;
    }
    if (!goOn) {
      worker_.stop();
      cancelled_.store(true);
      diskFull_.store(true);
    }
  }
}

void ComplexFilterProgressThread::stopReporting() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }
  wake_.notify_all();
}

void ComplexFilterProgressThread::threadCode() {
  checks_ = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (running_) {
    lock.unlock();
    reportProgress();
    lock.lock();
    platform::waitFor(wake_, lock, std::chrono::milliseconds(kIntervalMs), [this] { return !running_; });
  }
}
