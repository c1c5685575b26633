// The writer manager's routing: 10 million CAN frames of 16 channels, each found in the routing
// table by its channel key and written to the writers of that key (forEachChannelFile), beside a
// loop that hands the same frames to the same writers through an index known in advance (the
// dispatch a conversion could not do better). Target: at most 1.5 times the loop's time, no
// allocation per message.

#include <cstdint>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "RoutingBenchSupport.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/ChannelTypeCodes.h"

namespace routingbench {

constexpr size_t kMessages = 10'000'000;
constexpr size_t kChannels = 16;
constexpr size_t kPool = kCachedPool;
constexpr double kTarget = 1.5;
constexpr uint64_t kSeed = 20240611;
inline constexpr char kFormatId[] = "BENCH_RECORDING";

// Each timed loop is a function of its own, so that neither is compiled with the registers the
// benchmark's bookkeeping around it holds, and each starts on a 64-byte line, so that where the
// linker happens to place them (code elsewhere grew or shrank) does not move the ratio: started
// 48 bytes into a line, the routing loop alone lost 4 % from one build to the next. Both go
// through the pool once per pass, so that the count of messages is no value the loop keeps
// across the writers' calls.
[[gnu::noinline, gnu::aligned(64)]] void writeDirect(const std::vector<ConversionFileWrapper*>& direct,
                                   const std::vector<const MessageBase*>& frames) {
  for (size_t done = 0; done < kMessages;) {
    const size_t n = std::min(kPool, kMessages - done);
    // Both lists' starts held in registers: the writers' calls could change the vectors as far as
    // the compiler knows, and reloading them would be no work of the dispatch.
    ConversionFileWrapper* const* const writers = direct.data();
    const MessageBase* const* const messages = frames.data();
    for (size_t k = 0; k < n; ++k) writers[k]->write(*messages[k]);
    done += n;
  }
}

[[gnu::noinline, gnu::aligned(64)]] void route(TraceFileManager& manager, const std::vector<const MessageBase*>& frames) {
  for (size_t done = 0; done < kMessages;) {
    const size_t n = std::min(kPool, kMessages - done);
    const MessageBase* const* const end = frames.data() + n;
    for (const MessageBase* const* next = frames.data(); next != end; ++next) {
      const MessageBase& frame = **next;
      manager.forEachChannelFile(0, static_cast<uint64_t>(frame.channelKey()),
                                 [&frame](ConversionFileWrapper* file) {
                                   file->write(frame);
                                   return true;
                                 });
    }
    done += n;
  }
}

}  // namespace routingbench

static void BM_ManagerRouting(benchmark::State& state) {
  namespace rb = routingbench;
  rb::registerCountingFormat<rb::kFormatId>();
  rb::madeWriters().clear();

  ConversionSet set;
  for (uint8_t c = 0; c < rb::kChannels; ++c) set.addChannel(CH_CAN, c, rb::kFormatId, -1, 1, 0, false, 0);
  set.addTimeSpan(0, ~uint64_t{0} - 1, 0);
  TraceFileManager manager(nullptr, ClientPropertiesWrapper(), nullptr, nullptr);
  if (!manager.createTraceFiles(set, benchsupport::scratchFolder("routing_bench").string())) {
    state.SkipWithError("no writers");
    return;
  }
  const std::vector<std::unique_ptr<MessageBase>> pool = rb::framePool(rb::kSeed, rb::kPool, rb::kChannels, 1700000000000000);
  std::vector<const MessageBase*> frames;
  std::vector<ConversionFileWrapper*> direct;  // the wrapper of each frame's channel
  for (const auto& frame : pool) {
    frames.push_back(frame.get());
    const ConversionFileContainer* files = manager.findChannelFiles(0, static_cast<uint64_t>(frame->channelKey()));
    direct.push_back(files != nullptr && files->size() == 1 ? files->at(0) : nullptr);
  }
  if (std::count(direct.begin(), direct.end(), nullptr) != 0 || rb::madeWriters().size() != rb::kChannels) {
    state.SkipWithError("a channel without its writer");
    return;
  }

  rb::Rounds rounds;
  for (auto _ : state) {
    rb::restartWriters();
    const auto start = benchsupport::Clock::now();
    rb::writeDirect(direct, frames);
    const double limitTook = benchsupport::secondsSince(start);
    const uint64_t directChecksum = rb::totalsOfWriters().checksum;

    rb::restartWriters();
    const uint64_t before = benchsupport::allocations();
    const auto middle = benchsupport::Clock::now();
    rb::route(manager, frames);
    const double took = benchsupport::secondsSince(middle);
    const uint64_t allocations = benchsupport::allocations() - before;
    const rb::WriterTotals routed = rb::totalsOfWriters();
    if (routed.checksum != directChecksum || routed.count != rb::kMessages) {
      state.SkipWithError("the routing reached other writers than the direct loop");
      return;
    }
    rounds.add(limitTook, took, allocations);
    state.SetIterationTime(took);
  }
  rounds.report(state, rb::kMessages, rb::kTarget);
}
BENCHMARK(BM_ManagerRouting)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
