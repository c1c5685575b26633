/*
 * Searches for the packet delay that gives the best data rate, by trial. The owner's side counts
 * chunks and reports the start and end of downloads; the thread turns the counts into rates, and
 * each fifth measured window yields an average that moves the delay. stateMutex_ guards the
 * running and idle flags with the end time, and countMutex_ guards only the chunk counter, so
 * counting does not wait for state changes. The delay, step and rate fields have no lock, which is
 * why the start delay and the limits must be set before the thread starts.
 */
#include "download/sfp/SFPDelayAdjustmentThread.h"

#include <string>

#include "common/HiddenSettings.h"
#include "download/sfp/SFPClient.h"
#include "download/sfp/SFPControlMessage.h"
#include "download/sfp/SFPErrorState.h"

namespace {

constexpr const char* kDelayThreadTag = "SFPDelayAdjustmentThread::threadCode";
constexpr const char* kDelayAdjustTag = "SFPDelayAdjustmentThread::adjustPacketDelay";

}  // namespace

// The step is negated, so a positive setting makes the first move shorten the delay. An upper
// limit of -1 means there is none.
SFPDelayAdjustmentThread::SFPDelayAdjustmentThread(int32_t startDelay, SFPClient& owner, SFPErrorState& errorState)
    : LogInstance(&owner),
      owner_(owner),
      errorState_(errorState),
      delay_(startDelay),
      delta_(-getSFPDelayStep(10)),
      lowerLimit_(getSFPLowerDelayLimit(0)),
      upperLimit_(getSFPUpperDelayLimit(-1)) {}

// The thread uses the members, so it must have ended before they are destroyed.
SFPDelayAdjustmentThread::~SFPDelayAdjustmentThread() {
  stop();
  join();
}

void SFPDelayAdjustmentThread::start() {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Set before the thread exists: a false left by an earlier stop would make waitForDownload end
    // the new thread at once.
    running_ = true;
  }
  Thread::start();
}

void SFPDelayAdjustmentThread::stop() {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    running_ = false;
  }
  stateChanged_.notify_all();
}

void SFPDelayAdjustmentThread::join() { Thread::join(); }

bool SFPDelayAdjustmentThread::isRunning() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return running_;
}

void SFPDelayAdjustmentThread::setIdle(bool idle) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    idle_ = idle;
    // Taken here and not when the thread wakes, so the wake-up time does not lengthen the last
    // window and lower its rate.
    if (idle) idleSince_ = platform::clock().now();
  }
  stateChanged_.notify_all();
}

bool SFPDelayAdjustmentThread::isIdle() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return idle_;
}

void SFPDelayAdjustmentThread::countChunk() {
  std::lock_guard<std::mutex> lock(countMutex_);
  ++chunkCount_;
}

// Reading and clearing under one lock means no chunk is lost or counted twice.
uint64_t SFPDelayAdjustmentThread::takeChunkCount() {
  std::lock_guard<std::mutex> lock(countMutex_);
  const uint64_t count = chunkCount_;
  chunkCount_ = 0;
  return count;
}

// 100 chunks in 200 ms give 3276800 / 200 * 1000 = 16384000 bits per second; a duration of 0 gives
// 0 instead of a division by zero.
uint64_t SFPDelayAdjustmentThread::chunkRate(uint64_t chunks, uint64_t durationMs) {
  if (durationMs == 0) return 0;
  // 4096 bytes are 32768 bits; the division truncates before the scaling to seconds.
  return chunks * 32768 / durationMs * 1000;
}

// Each shift truncates: 16384000 becomes 16000 kBits/s and then "15 MBits/s".
std::string SFPDelayAdjustmentThread::formatDataRate(uint64_t rate) {
  const char* unit = "Bits/s";
  if (rate >= 1024) {
    rate >>= 10;
    unit = "kBits/s";
    if (rate >= 1024) {
      rate >>= 10;
      unit = "MBits/s";
    }
  }
  return std::to_string(rate) + " " + unit;
}

void SFPDelayAdjustmentThread::addAverageRate(SFPClient* client, uint64_t averageRate) {
  // Rates stay in 64 bits: 32 would turn their sign from about 4.29 Gbit/s on.
  rateDelta_ = static_cast<int64_t>(averageRate) - static_cast<int64_t>(lastRate_);
  // Stored after the difference is taken and before the adjustment, which reads rateDelta_. The
  // first average is compared with 0 and so never counts as a fall.
  lastRate_ = averageRate;
  adjustPacketDelay(client, averageRate);
}

// With a delay of 100 and a step of -10, a fallen rate turns the step into 5 and the delay into
// 105; another fall makes it -2 and 103. An equal or higher rate keeps the direction.
void SFPDelayAdjustmentThread::adjustPacketDelay(SFPClient* client, uint64_t rate) {
  if (rateDelta_ < 0) {
    // A step of 1 is only reversed, never halved to 0.
    if (delta_ >= 2 || delta_ <= -2) delta_ /= 2;
    delta_ = -delta_;
  }
  // Added in 64 bits so that the sum cannot overflow before it is clamped.
  int64_t newDelay = static_cast<int64_t>(delay_) + delta_;
  if (newDelay < lowerLimit_) {
    newDelay = lowerLimit_;
  } else if (upperLimit_ != -1 && newDelay > upperLimit_) {
    newDelay = upperLimit_;
  }
  // A negative delay means nothing to a logger (and would go out as a huge unsigned value).
  if (newDelay < 0) newDelay = 0;
  if (newDelay > INT32_MAX) newDelay = INT32_MAX;

  const std::string head = "Delay: " + std::to_string(delay_) + " - Datarate: " + formatDataRate(rate);
  // At a limit the delay can stay put, and then nothing is sent; the step is kept until a falling
  // rate reverses it.
  if (newDelay == delay_) {
    logInfo(kDelayAdjustTag, head);
    return;
  }
  logInfo(kDelayAdjustTag,
          head + " - Delay-Delta: " + std::to_string(delta_) + " - New Delay: " + std::to_string(newDelay));
  delay_ = static_cast<int32_t>(newDelay);
  // The delay keeps its new value even when the logger does not acknowledge it.
  if (client) client->sendControlMessage(SFPControlMessage::createSetPacketDelay(static_cast<uint32_t>(delay_)), true);
}

void SFPDelayAdjustmentThread::threadCode() {
  SFPErrorState::runGuarded(*this, kDelayThreadTag, "SFPDelayAdjustmentThread", errorState_, [&] { runLoop(); });
  // Reached after an exception too, because runGuarded does not let it through, so the client is
  // destroyed on this thread.
  ownClient_.reset();
}

bool SFPDelayAdjustmentThread::waitForDownload() {
  std::unique_lock<std::mutex> lock(stateMutex_);
  // The condition is tested before sleeping, so a change made before the wait is not missed.
  stateChanged_.wait(lock, [&] { return !running_ || !idle_; });
  return running_;
}

void SFPDelayAdjustmentThread::runLoop() {
  const std::string name = owner_.getClientName();
  logInfo(kDelayThreadTag, "SFPDelayAdjustmentThread thread started for SFPClient" +
                               (name.empty() ? std::string() : " (" + name + ")") + " " + owner_.getHost());

  ownClient_ = std::make_unique<SFPClient>(false, this);
  ownClient_->setClientName("Delay-Adjustment");
  ownClient_->connect(owner_.getHost(), owner_.getPort());
  ownClient_->sendControlMessage(SFPControlMessage::createSetPacketDelay(static_cast<uint32_t>(delay_)), true);

  // Cleared only here and after a full set of windows, so windows of a short download count
  // together with those of the next.
  rateSum_ = 0;
  windows_ = 0;
  while (waitForDownload()) {
    takeChunkCount();  // what came before the window does not count
    const platform::Clock::TimePoint start = platform::clock().now();
    platform::Clock::TimePoint end;
    {
      std::unique_lock<std::mutex> lock(stateMutex_);
      // The window ends early only when the thread stops or the download ends.
      platform::waitFor(stateChanged_, lock, std::chrono::milliseconds(kWindowMs), [&] { return !running_ || idle_; });
      // A window cut off by stop is thrown away.
      if (!running_) break;
      end = idle_ ? idleSince_ : platform::clock().now();
    }
    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
    // The download can end before start is taken, which makes the duration zero or negative; such
    // a window is not counted.
    if (duration <= 0) continue;
    const uint64_t rate = chunkRate(takeChunkCount(), static_cast<uint64_t>(duration));
    rateSum_ += rate;
    if (++windows_ == kWindowsPerAdjustment) {
      const uint64_t average = rateSum_ / kWindowsPerAdjustment;
      rateSum_ = 0;
      windows_ = 0;
      addAverageRate(ownClient_.get(), average);
    }
  }
}
