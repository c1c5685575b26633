// The writer manager's routing: 10 million CAN frames of 16 channels, each found in the routing
// table by its channel key and written to the writers of that key, beside a loop that hands the
// same frames to the same writers through an index known in advance (the dispatch a conversion
// could not do better). Target: at most 1.5 times the loop's time, no allocation per message.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/base/IConversionFile.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/can/CANExtTraceMessage.h"

namespace routingbench {

constexpr size_t kMessages = 10'000'000;
constexpr size_t kChannels = 16;
// Distinct frames cycled to make up the 10 million: enough that the mix does not sit in the
// first-level cache, few enough to build quickly.
constexpr size_t kPool = 1 << 18;
constexpr double kTarget = 1.5;
constexpr uint64_t kSeed = 20240611;

// Records each call the way a writer keeps its state: how many messages, the last time stamp,
// whether time ever went back, and a checksum of what it saw. Nothing allocated per message.
class RecordingWriter final : public ostrelin::IConversionFile {
 public:
  RecordingWriter() {
    info_.setId("BENCH_RECORDING");
    info_.setExtension(".rec");
    info_.setMultipleChannelSupport(true);
  }
  bool open(const std::string&) override { return true; }
  bool close() override { return true; }
  uint64_t getFileSize() const override { return 0; }
  bool hasData() const override { return count_ > 0; }
  void write(const MessageBase& message) override {
    const uint64_t time = message.getTimeStamp();
    if (count_ == 0) first_ = time;
    outOfOrder_ += time < last_ ? 1 : 0;
    last_ = time;
    checksum_ = checksum_ * 31 + static_cast<uint64_t>(message.getChannelKey()) + time;
    ++count_;
  }
  void setTimeZone(const std::string&) override {}
  void setTimeSpan(uint64_t, uint64_t) override {}
  uint64_t getFirstTimeStamp() const override { return first_; }
  uint64_t getLastTimeStamp() const override { return last_; }
  const IFormatInfo& getFormatInfo() const override { return info_; }

  void restart() { count_ = first_ = last_ = outOfOrder_ = checksum_ = 0; }
  uint64_t count() const { return count_; }
  uint64_t checksum() const { return checksum_; }

 private:
  FormatInfo info_;
  uint64_t count_ = 0;
  uint64_t first_ = 0;
  uint64_t last_ = 0;
  uint64_t outOfOrder_ = 0;
  uint64_t checksum_ = 0;
};

std::vector<RecordingWriter*>& madeWriters() {
  static std::vector<RecordingWriter*> writers;
  return writers;
}

ostrelin::IConversionFile* makeWriter() {
  auto* writer = new RecordingWriter();
  madeWriters().push_back(writer);
  return writer;
}

// A mixed stream: busy and quiet channels, standard and extended identifiers, 0 to 8 data
// bytes, time stamps rising by irregular steps.
std::vector<std::unique_ptr<MessageBase>> framePool() {
  std::mt19937_64 rng(kSeed);
  std::vector<std::unique_ptr<MessageBase>> pool;
  pool.reserve(kPool);
  uint64_t time = 1700000000000000;
  for (size_t i = 0; i < kPool; ++i) {
    // Channel i gets weight 16 - i: the first channels carry most of the traffic.
    size_t pick = rng() % (kChannels * (kChannels + 1) / 2);
    uint8_t channel = 0;
    while (pick >= kChannels - channel) pick -= kChannels - channel++;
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

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace routingbench

static void BM_ManagerRouting(benchmark::State& state) {
  namespace rb = routingbench;
  static std::once_flag registered;
  std::call_once(registered, [] {
    FormatInfo info;
    info.setId("BENCH_RECORDING");
    info.setExtension(".rec");
    info.setMultipleChannelSupport(true);
    registerFormat(info, &rb::makeWriter);
  });
  rb::madeWriters().clear();

  ConversionSet set;
  for (uint8_t c = 0; c < rb::kChannels; ++c) set.addChannel(CH_CAN, c, "BENCH_RECORDING", -1, 1, 0, false, 0);
  set.addTimeSpan(0, ~uint64_t{0} - 1, 0);
  TraceFileManager manager(nullptr, ClientPropertiesWrapper(), nullptr, nullptr);
  if (!manager.createTraceFiles(set, benchsupport::scratchFolder("routing_bench").string())) {
    state.SkipWithError("no writers");
    return;
  }
  const std::vector<std::unique_ptr<MessageBase>> pool = rb::framePool();
  std::vector<const MessageBase*> frames;
  std::vector<ConversionFileWrapper*> direct;  // the wrapper of each frame's channel
  for (const auto& frame : pool) {
    frames.push_back(frame.get());
    const ConversionFileContainer* files = manager.findChannelFiles(0, static_cast<uint64_t>(frame->getChannelKey()));
    direct.push_back(files != nullptr && files->size() == 1 ? files->at(0) : nullptr);
  }
  if (std::count(direct.begin(), direct.end(), nullptr) != 0 || rb::madeWriters().size() != rb::kChannels) {
    state.SkipWithError("a channel without its writer");
    return;
  }

  std::vector<double> ratios;
  double seconds = 0;
  double limitSeconds = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    for (rb::RecordingWriter* writer : rb::madeWriters()) writer->restart();
    const auto start = rb::Clock::now();
    for (size_t i = 0, k = 0; i < rb::kMessages; ++i, k = k + 1 == rb::kPool ? 0 : k + 1) direct[k]->write(*frames[k]);
    const double limitTook = rb::secondsSince(start);
    uint64_t directChecksum = 0;
    for (rb::RecordingWriter* writer : rb::madeWriters()) directChecksum += writer->checksum();

    for (rb::RecordingWriter* writer : rb::madeWriters()) writer->restart();
    const uint64_t before = benchsupport::allocations();
    const auto middle = rb::Clock::now();
    for (size_t i = 0, k = 0; i < rb::kMessages; ++i, k = k + 1 == rb::kPool ? 0 : k + 1) {
      const MessageBase& frame = *frames[k];
      const ConversionFileContainer* files = manager.findChannelFiles(0, static_cast<uint64_t>(frame.getChannelKey()));
      for (size_t p = 0; files != nullptr && p < files->size(); ++p) files->at(p)->write(frame);
    }
    const double took = rb::secondsSince(middle);
    allocations += benchsupport::allocations() - before;
    uint64_t routedChecksum = 0;
    uint64_t routed = 0;
    for (rb::RecordingWriter* writer : rb::madeWriters()) {
      routedChecksum += writer->checksum();
      routed += writer->count();
    }
    if (routedChecksum != directChecksum || routed != rb::kMessages) {
      state.SkipWithError("the routing reached other writers than the direct loop");
      return;
    }
    limitSeconds += limitTook;
    seconds += took;
    if (limitTook > 0) ratios.push_back(took / limitTook);
    state.SetIterationTime(took);
  }
  const double messages = static_cast<double>(state.iterations()) * static_cast<double>(rb::kMessages);
  state.SetItemsProcessed(static_cast<int64_t>(messages));
  state.counters["allocs_per_msg"] = messages > 0 ? static_cast<double>(allocations) / messages : 0;
  benchsupport::reportLimit(state, limitSeconds > 0 ? messages / limitSeconds : 0,
                            seconds > 0 ? messages / seconds : 0, rb::kTarget);
  state.counters["ratio"] = rb::medianOf(std::move(ratios));
}
BENCHMARK(BM_ManagerRouting)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
