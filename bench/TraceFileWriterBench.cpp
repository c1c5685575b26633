// Writing a plain and an extended trace file through the writers, beside writing the same
// record bytes with plain write calls into a file that is synced and renamed the same way.
// Both go to a tmpfs when there is one, so the disk does not hide the writers' own cost.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/buslevel/LostExtMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/core/MessageBase.h"
#include "tracefiles/QDTraceFile.h"
#include "tracefiles/XQDTraceFile.h"

namespace {

constexpr uint64_t kStart = 1'700'000'000'000'000;
constexpr size_t kMessagesPerFile = 500'000;

std::string scratchFolder() {
  const std::filesystem::path shm = "/dev/shm";
  const std::filesystem::path base = std::filesystem::exists(shm) ? shm : std::filesystem::temp_directory_path();
  return (base / ("trace_writer_bench_" + std::to_string(::getpid()))).string();
}

// A mix as a trace holds it: CAN frames of every length on four channels, now and then a
// lost-messages record and a marker.
std::vector<std::unique_ptr<MessageBase>> messageMix() {
  std::vector<std::unique_ptr<MessageBase>> mix;
  uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 4096; ++i) {
    if (i % 997 == 0) {
      mix.push_back(std::make_unique<MarkerMessage>(static_cast<uint16_t>(i), kStart));
    } else if (i % 251 == 0) {
      mix.push_back(std::make_unique<LostExtMessage>(kStart, 1, static_cast<uint8_t>(i % 4), kStart, kStart + 5, 3));
    } else {
      data[0] = static_cast<uint8_t>(i);
      mix.push_back(std::make_unique<CANExtTraceMessage>(kStart, static_cast<uint8_t>(i % 4), 0, 0, CAN_FORMAT_STANDARD,
                                                         static_cast<uint8_t>(i % 9), 0x100u + (i % 512), data));
    }
  }
  return mix;
}

// The record bytes of one file's worth of messages, as the limit writes them.
std::vector<uint8_t> recordBytes(std::vector<std::unique_ptr<MessageBase>>& mix) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < kMessagesPerFile; ++i) {
    MessageBase& m = *mix[i % mix.size()];
    m.setTimeStamp(kStart + i * 10);
    m.serialize(bytes, false, true);
  }
  return bytes;
}

// The limit: the same bytes stored in 64 KiB writes (StoredFile: a temporary file, synced, closed
// and renamed).
double plainWriteRate(const std::string& folder, const std::vector<uint8_t>& bytes) {
  const auto begin = std::chrono::steady_clock::now();
  benchsupport::StoredFile file;
  if (!file.open(folder + "/plain.qdt") || !file.writes().write(bytes.data(), bytes.size(), 64 * 1024) ||
      !file.finish())
    return 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return static_cast<double>(bytes.size()) / seconds;
}

template <typename Writer>
void BM_TraceFileWriter(benchmark::State& state) {
  const std::string folder = scratchFolder();
  std::filesystem::create_directories(folder);
  std::vector<std::unique_ptr<MessageBase>> mix = messageMix();
  const std::vector<uint8_t> bytes = recordBytes(mix);
  Writer writer;
  uint64_t written = 0;
  uint64_t allocations = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const uint64_t before = benchsupport::allocations();
    writer.open(folder + "/out");
    for (size_t i = 0; i < kMessagesPerFile; ++i) {
      MessageBase& m = *mix[i % mix.size()];
      m.setTimeStamp(kStart + i * 10);
      writer.write(m);
    }
    if (!writer.close()) state.SkipWithError("close failed");
    allocations += benchsupport::allocations() - before;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    written += bytes.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(written));
  state.counters["allocs_per_msg"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() * kMessagesPerFile);
  // The limit, measured now on the same bytes (best of three), beside the rate of the loop.
  double limit = 0;
  for (int i = 0; i < 3; ++i) limit = std::max(limit, plainWriteRate(folder, bytes));
  benchsupport::reportLimit(state, limit, seconds > 0 ? static_cast<double>(written) / seconds : 0);
  std::filesystem::remove_all(folder);
}
BENCHMARK_TEMPLATE(BM_TraceFileWriter, QDTraceFile)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TraceFileWriter, XQDTraceFile)->Unit(benchmark::kMillisecond);

}  // namespace
