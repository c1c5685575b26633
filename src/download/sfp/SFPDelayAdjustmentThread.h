#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/LogInstance.h"
#include "common/StdMutex.h"
#include "common/Thread.h"
#include "platform/Clock.h"

class SFPClient;
class SFPErrorState;

// Tunes the packet delay of the logger while its owner downloads: it measures the rate of new
// chunks in windows of 200 ms, averages five windows, and moves the delay by a step that is
// halved and reversed whenever the average fell. It speaks to the logger through a client of
// its own ("Delay-Adjustment") with SET_PACKET_DELAY. The delay is in the logger's unit; the
// thread only adds, clamps (to the limits, and never below 0) and sends the numbers.
//
// Runs from the owner's connect to its disconnect; while no download runs it sleeps until
// setIdle(false) or stop wakes it.
class SFPDelayAdjustmentThread : public Thread, public LogInstance {
 public:
  static constexpr int64_t kWindowMs = 200;
  static constexpr int kWindowsPerAdjustment = 5;

  SFPDelayAdjustmentThread(int32_t startDelay, SFPClient& owner, SFPErrorState& errorState);
  ~SFPDelayAdjustmentThread() override;
  SFPDelayAdjustmentThread(const SFPDelayAdjustmentThread&) = delete;
  SFPDelayAdjustmentThread& operator=(const SFPDelayAdjustmentThread&) = delete;

  void start();
  void stop();
  void join();
  bool isRunning() const;

  // False while a download of the owner runs. Setting it true notes when the download ended.
  void setIdle(bool idle);
  bool isIdle() const;

  // One chunk stored as new (on the owner's reader thread).
  void countChunk();
  // The chunks counted since the last call.
  uint64_t takeChunkCount();

  // Set before the owner connects.
  void setStartDelay(int32_t delay) { delay_ = delay; }
  void setLowerDelayLimit(int32_t limit) { lowerLimit_ = limit; }
  void setUpperDelayLimit(int32_t limit) { upperLimit_ = limit; }

  // One averaged rate (bits per second): notes how it changed against the previous one and
  // adjusts the delay. The new delay goes out through the client when there is one.
  void addAverageRate(SFPClient* client, uint64_t averageRate);
  // Moves the delay by the step (halved and reversed when the rate fell), clamps it, and sends
  // it through the client (when there is one) when it changed.
  void adjustPacketDelay(SFPClient* client, uint64_t rate);
  // "<n> Bits/s", "<n> kBits/s" or "<n> MBits/s", in steps of 1024.
  static std::string formatDataRate(uint64_t rate);
  // Bits per second of `chunks` chunks of 4096 bytes in `durationMs`.
  static uint64_t chunkRate(uint64_t chunks, uint64_t durationMs);

  int32_t getDelay() const { return delay_; }
  int32_t getDelta() const { return delta_; }
  int64_t getRateDelta() const { return rateDelta_; }

 protected:
  void threadCode() override;

 private:
  void runLoop();
  // Waits until a download runs or the thread stops; false on stop.
  bool waitForDownload();

  SFPClient& owner_;
  SFPErrorState& errorState_;

  mutable StdMutex stateMutex_;
  std::condition_variable stateChanged_;
  bool running_ = true;
  bool idle_ = true;
  platform::Clock::TimePoint idleSince_{};

  StdMutex countMutex_;
  uint64_t chunkCount_ = 0;

  int32_t delay_;
  int32_t delta_;
  uint64_t lastRate_ = 0;
  int64_t rateDelta_ = 0;
  int32_t lowerLimit_;
  int32_t upperLimit_;
  uint64_t rateSum_ = 0;
  int windows_ = 0;
  std::unique_ptr<SFPClient> ownClient_;
};
