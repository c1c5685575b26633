// The conversion's routing of messages to the files of their time span (span check, midnight
// check, open and size check of each writer, then the write), over 5 million CAN frames of 16
// channels, beside the writer manager's bare routing of the same frames to the same writers
// (forEachChannelFile: lookup by channel key and write), the least a conversion has to do per
// message. Target: at most 1.5 times the bare routing's time, no allocation per message.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "RoutingBenchSupport.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "clientops/OutputFileWriter.h"
#include "clientops/SpanFileRouter.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/ChannelTypeCodes.h"

namespace spanroutingbench {

constexpr size_t kMessages = 5'000'000;
constexpr size_t kChannels = 16;
constexpr size_t kPool = routingbench::kCachedPool;
constexpr double kTarget = 1.5;
constexpr uint64_t kSeed = 20261218;
constexpr uint64_t kStart = 1700000000000000;  // 2023-11-14 22:13:20 UTC

inline constexpr char kFormatId[] = "BENCH_SPANS";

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

}  // namespace spanroutingbench

static void BM_SpanRouting(benchmark::State& state) {
  namespace sb = spanroutingbench;
  namespace rb = routingbench;
  rb::registerCountingFormat<sb::kFormatId>();
  rb::madeWriters().clear();

  const std::vector<ConversionSpan> spans = {{ConversionSpan::TIME, sb::kStart, sb::kStart + 3600000000ull, 0}};
  ConversionSet set;
  for (uint8_t c = 0; c < sb::kChannels; ++c) set.addChannel(CH_CAN, c, sb::kFormatId, -1, 1, 0, false, 0);
  set.addTimeSpan(spans[0].start, spans[0].end, 0);
  TraceFileManager manager(nullptr, ClientPropertiesWrapper(), nullptr, nullptr);
  if (!manager.createTraceFiles(set, benchsupport::scratchFolder("span_routing_bench").string()) ||
      rb::madeWriters().size() != sb::kChannels) {
    state.SkipWithError("no writers");
    return;
  }
  const std::vector<std::unique_ptr<MessageBase>> pool = rb::framePool(sb::kSeed, sb::kPool, sb::kChannels, sb::kStart);
  sb::Host host;
  OutputFileWriter writer(host);
  SpanFileRouter router(writer, host);
  std::vector<bool> closed(1, false);
  std::vector<uint64_t> nextSplit(1, 0);
  // The conversion keeps the recording's zone in a string of its own; a literal here would make
  // a string for every message routed.
  const std::string zone = "UTC0";
  // Every writer open and the first midnight set, as after the conversion's first messages.
  for (size_t k = 0; k < sb::kPool; ++k)
    router.writeMessageToSpanFiles(*pool[k], spans, manager, closed, nextSplit, zone);

  rb::Rounds rounds;
  for (auto _ : state) {
    rb::restartWriters();
    const auto start = benchsupport::Clock::now();
    for (size_t i = 0, k = 0; i < sb::kMessages; ++i, k = k + 1 == sb::kPool ? 0 : k + 1) {
      const MessageBase& frame = *pool[k];
      manager.forEachChannelFile(0, static_cast<uint64_t>(frame.channelKey()), [&frame](ConversionFileWrapper* file) {
        file->write(frame);
        return true;
      });
    }
    const double limitTook = benchsupport::secondsSince(start);
    const uint64_t bareChecksum = rb::totalsOfWriters().checksum;

    rb::restartWriters();
    const uint64_t before = benchsupport::allocations();
    const auto middle = benchsupport::Clock::now();
    for (size_t i = 0, k = 0; i < sb::kMessages; ++i, k = k + 1 == sb::kPool ? 0 : k + 1)
      router.writeMessageToSpanFiles(*pool[k], spans, manager, closed, nextSplit, zone);
    const double took = benchsupport::secondsSince(middle);
    const uint64_t allocations = benchsupport::allocations() - before;
    const rb::WriterTotals routed = rb::totalsOfWriters();
    if (routed.checksum != bareChecksum || routed.count != sb::kMessages) {
      state.SkipWithError("the span routing reached other writers than the bare routing");
      return;
    }
    rounds.add(limitTook, took, allocations);
    state.SetIterationTime(took);
  }
  rounds.report(state, sb::kMessages, sb::kTarget);
}
BENCHMARK(BM_SpanRouting)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
