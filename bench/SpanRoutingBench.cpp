// The conversion's routing of messages to the files of their time span (span check, midnight
// check, open and size check of each writer, then the write), over 5 million CAN frames of 16
// channels, beside the writer manager's bare routing of the same frames to the same writers
// (lookup by channel key and write): the least a conversion has to do per message. Target: at
// most 1.5 times the bare routing's time, no allocation per message.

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
#include "clientops/OutputFileWriter.h"
#include "clientops/SpanFileRouter.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/base/IConversionFile.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/can/CANExtTraceMessage.h"

namespace spanroutingbench {

constexpr size_t kMessages = 5'000'000;
constexpr size_t kChannels = 16;
constexpr size_t kPool = 1 << 18;
constexpr double kTarget = 1.5;
constexpr uint64_t kSeed = 20261218;
constexpr uint64_t kStart = 1700000000000000;  // 2023-11-14 22:13:20 UTC

// Keeps what a writer keeps per message (count, times, a checksum); its size stays 0, so no
// size split happens. Nothing allocated per message.
class CountingWriter final : public ostrelin::IConversionFile {
 public:
  CountingWriter() {
    info_.setId("BENCH_SPANS");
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

std::vector<CountingWriter*>& madeWriters() {
  static std::vector<CountingWriter*> writers;
  return writers;
}

ostrelin::IConversionFile* makeWriter() {
  auto* writer = new CountingWriter();
  madeWriters().push_back(writer);
  return writer;
}

class Host final : public OutputFilesHost {
 public:
  int32_t maxOutputSizeMB() override { return 30; }
  bool isMidnightSplittingActive() override { return true; }
  bool isConversionCancelled() override { return false; }
  void setLastError(int32_t, const std::string&) override {}
  std::string lastErrorText() override { return {}; }
  void onStatusText(const std::string&) override {}
  void writeLog(LogLevel, std::string_view, std::string_view) override {}
};

// Busy and quiet channels, standard and extended identifiers, 0 to 8 data bytes, time stamps
// rising by irregular steps within one hour.
std::vector<std::unique_ptr<MessageBase>> framePool() {
  std::mt19937_64 rng(kSeed);
  std::vector<std::unique_ptr<MessageBase>> pool;
  pool.reserve(kPool);
  uint64_t time = kStart;
  for (size_t i = 0; i < kPool; ++i) {
    size_t pick = rng() % (kChannels * (kChannels + 1) / 2);
    uint8_t channel = 0;
    while (pick >= kChannels - channel) pick -= kChannels - channel++;
    const bool extended = rng() % 4 == 0;
    const uint32_t id = extended ? static_cast<uint32_t>(rng() % 0x1FFFFFFF) : static_cast<uint32_t>(rng() % 0x7FF);
    uint8_t data[8];
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    time += 1 + rng() % 200;
    pool.push_back(std::make_unique<CANExtTraceMessage>(time, channel, 0, 0, extended ? 1 : 0,
                                                        static_cast<uint8_t>(rng() % 9),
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

}  // namespace spanroutingbench

static void BM_SpanRouting(benchmark::State& state) {
  namespace sb = spanroutingbench;
  static std::once_flag registered;
  std::call_once(registered, [] {
    FormatInfo info;
    info.setId("BENCH_SPANS");
    info.setExtension(".rec");
    info.setMultipleChannelSupport(true);
    registerFormat(info, &sb::makeWriter);
  });
  sb::madeWriters().clear();

  const std::vector<ConversionSpan> spans = {{ConversionSpan::TIME, sb::kStart, sb::kStart + 3600000000ull, 0}};
  ConversionSet set;
  for (uint8_t c = 0; c < sb::kChannels; ++c) set.addChannel(CH_CAN, c, "BENCH_SPANS", -1, 1, 0, false, 0);
  set.addTimeSpan(spans[0].start, spans[0].end, 0);
  TraceFileManager manager(nullptr, ClientPropertiesWrapper(), nullptr, nullptr);
  if (!manager.createTraceFiles(set, benchsupport::scratchFolder("span_routing_bench").string()) ||
      sb::madeWriters().size() != sb::kChannels) {
    state.SkipWithError("no writers");
    return;
  }
  const std::vector<std::unique_ptr<MessageBase>> pool = sb::framePool();
  sb::Host host;
  OutputFileWriter writer(host);
  SpanFileRouter router(writer, host);
  std::vector<bool> closed(1, false);
  std::vector<uint64_t> nextSplit(1, 0);
  // Every writer open and the first midnight set, as after the conversion's first messages.
  for (size_t k = 0; k < sb::kPool; ++k)
    router.writeMessageToSpanFiles(*pool[k], spans, manager, closed, nextSplit, "UTC0");

  std::vector<double> ratios;
  double seconds = 0;
  double limitSeconds = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    for (sb::CountingWriter* w : sb::madeWriters()) w->restart();
    const auto start = sb::Clock::now();
    for (size_t i = 0, k = 0; i < sb::kMessages; ++i, k = k + 1 == sb::kPool ? 0 : k + 1) {
      const MessageBase& frame = *pool[k];
      const ConversionFileContainer* files = manager.findChannelFiles(0, static_cast<uint64_t>(frame.getChannelKey()));
      for (size_t p = 0; files != nullptr && p < files->size(); ++p) files->at(p)->write(frame);
    }
    const double limitTook = sb::secondsSince(start);
    uint64_t bareChecksum = 0;
    for (sb::CountingWriter* w : sb::madeWriters()) bareChecksum += w->checksum();

    for (sb::CountingWriter* w : sb::madeWriters()) w->restart();
    const uint64_t before = benchsupport::allocations();
    const auto middle = sb::Clock::now();
    for (size_t i = 0, k = 0; i < sb::kMessages; ++i, k = k + 1 == sb::kPool ? 0 : k + 1)
      router.writeMessageToSpanFiles(*pool[k], spans, manager, closed, nextSplit, "UTC0");
    const double took = sb::secondsSince(middle);
    allocations += benchsupport::allocations() - before;
    uint64_t routedChecksum = 0;
    uint64_t routed = 0;
    for (sb::CountingWriter* w : sb::madeWriters()) {
      routedChecksum += w->checksum();
      routed += w->count();
    }
    if (routedChecksum != bareChecksum || routed != sb::kMessages) {
      state.SkipWithError("the span routing reached other writers than the bare routing");
      return;
    }
    limitSeconds += limitTook;
    seconds += took;
    if (limitTook > 0) ratios.push_back(took / limitTook);
    state.SetIterationTime(took);
  }
  const double messages = static_cast<double>(state.iterations()) * static_cast<double>(sb::kMessages);
  state.SetItemsProcessed(static_cast<int64_t>(messages));
  state.counters["allocs_per_msg"] = messages > 0 ? static_cast<double>(allocations) / messages : 0;
  benchsupport::reportLimit(state, limitSeconds > 0 ? messages / limitSeconds : 0,
                            seconds > 0 ? messages / seconds : 0, sb::kTarget);
  state.counters["ratio"] = sb::medianOf(std::move(ratios));
}
BENCHMARK(BM_SpanRouting)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
