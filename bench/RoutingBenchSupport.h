#pragma once

// What the routing benchmarks share: a writer that keeps per message only what a writer keeps
// (count, times, a checksum of what it saw) and the mixed CAN stream they route. Include after
// BenchSupport.h.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/base/IConversionFile.h"
#include "messages/can/CANExtTraceMessage.h"

namespace routingbench {

// Its size stays 0, so no size split happens; nothing is allocated per message.
class CountingWriter final : public ostrelin::IConversionFile {
 public:
  explicit CountingWriter(const std::string& formatId) {
    info_.setId(formatId);
    info_.setExtension(".rec");
    info_.setMultipleChannelSupport(true);
  }
  bool open(const std::string&) override { return true; }
  bool close() override { return true; }
  uint64_t getFileSize() const override { return 0; }
  bool hasData() const override { return count_ > 0; }
  void write(const MessageBase& message) override {
    if (count_ == 0) first_ = message.getTimeStamp();
    last_ = message.getTimeStamp();
    checksum_ = checksum_ * 31 + static_cast<uint64_t>(message.getChannelKey()) + last_;
    ++count_;
  }
  void setTimeZone(const std::string&) override {}
  void setTimeSpan(uint64_t, uint64_t) override {}
  uint64_t getFirstTimeStamp() const override { return first_; }
  uint64_t getLastTimeStamp() const override { return last_; }
  const IFormatInfo& getFormatInfo() const override { return info_; }

  void restart() { count_ = first_ = last_ = checksum_ = 0; }
  uint64_t count() const { return count_; }
  uint64_t checksum() const { return checksum_; }

 private:
  FormatInfo info_;
  uint64_t count_ = 0;
  uint64_t first_ = 0;
  uint64_t last_ = 0;
  uint64_t checksum_ = 0;
};

// The writers the registered format made, in the order they were made.
inline std::vector<CountingWriter*>& madeWriters() {
  static std::vector<CountingWriter*> writers;
  return writers;
}

// The registry's factory for a format of the given id.
template <const char* FormatId>
ostrelin::IConversionFile* makeWriter() {
  auto* writer = new CountingWriter(FormatId);
  madeWriters().push_back(writer);
  return writer;
}

// Registers the counting writer under the id, once per program.
template <const char* FormatId>
void registerCountingFormat() {
  static const bool registered = [] {
    FormatInfo info;
    info.setId(FormatId);
    info.setExtension(".rec");
    info.setMultipleChannelSupport(true);
    registerFormat(info, &makeWriter<FormatId>);
    return true;
  }();
  (void)registered;
}

// The checksums and message counts of every writer made, summed.
struct WriterTotals {
  uint64_t checksum = 0;
  uint64_t count = 0;
};
inline WriterTotals totalsOfWriters() {
  WriterTotals totals;
  for (const CountingWriter* w : madeWriters()) {
    totals.checksum += w->checksum();
    totals.count += w->count();
  }
  return totals;
}
inline void restartWriters() {
  for (CountingWriter* w : madeWriters()) w->restart();
}

// Distinct frames cycled to make up a benchmark's messages: enough that the mix sits in neither the
// first- nor the second-level cache and no branch learns its order, few enough (about 5 MB in their
// heap blocks) to stay in the shared last-level cache, as a frame just decoded does. A pool larger
// than that cache (2^18 frames took 38 MB) made both loops stream the frames from memory: they then
// ran at the machine's memory traffic, not at the routing's cost.
constexpr size_t kCachedPool = 1 << 15;

// A mixed stream: busy and quiet channels (channel i gets weight channels - i), standard and
// extended identifiers, 0 to 8 data bytes, time stamps rising from start by irregular steps.
inline std::vector<std::unique_ptr<MessageBase>> framePool(uint64_t seed, size_t frames, size_t channels,
                                                          uint64_t start) {
  std::mt19937_64 rng(seed);
  std::vector<std::unique_ptr<MessageBase>> pool;
  pool.reserve(frames);
  uint64_t time = start;
  for (size_t i = 0; i < frames; ++i) {
    size_t pick = rng() % (channels * (channels + 1) / 2);
    uint8_t channel = 0;
    while (pick >= channels - channel) pick -= channels - channel++;
    const bool extended = rng() % 4 == 0;
    const uint32_t id = extended ? static_cast<uint32_t>(rng() % 0x1FFFFFFF) : static_cast<uint32_t>(rng() % 0x7FF);
    uint8_t data[8];
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    const auto length = static_cast<uint8_t>(rng() % 9);
    time += 1 + rng() % 200;
    pool.push_back(std::make_unique<CANExtTraceMessage>(time, channel, 0, 0, extended ? 1 : 0, length,
                                                        id | (extended ? 0x80000000u : 0u), data));
  }
  return pool;
}

// The rounds of a routing benchmark: each round's limit and routed time and the allocations
// of the routed part, reported beside the limit with the median of the rounds' ratios.
class Rounds {
 public:
  void add(double limitSeconds, double seconds, uint64_t allocations) {
    limitSeconds_ += limitSeconds;
    seconds_ += seconds;
    allocations_ += allocations;
    if (limitSeconds > 0) ratios_.push_back(seconds / limitSeconds);
  }
  void report(benchmark::State& state, uint64_t messagesPerRound, double target) {
    const double messages = static_cast<double>(state.iterations()) * static_cast<double>(messagesPerRound);
    state.SetItemsProcessed(static_cast<int64_t>(messages));
    state.counters["allocs_per_msg"] = messages > 0 ? static_cast<double>(allocations_) / messages : 0;
    benchsupport::reportLimit(state, limitSeconds_ > 0 ? messages / limitSeconds_ : 0,
                              seconds_ > 0 ? messages / seconds_ : 0, target);
    state.counters["ratio"] = benchsupport::medianOf(std::move(ratios_));
  }

 private:
  std::vector<double> ratios_;
  double seconds_ = 0;
  double limitSeconds_ = 0;
  uint64_t allocations_ = 0;
};

}  // namespace routingbench
