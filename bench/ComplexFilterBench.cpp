// The complex filter's hot paths, each beside a limit measured in the same run:
//   - evaluation of a 10-operator event expression over 10 M value sets (1 M distinct sets,
//     each written into the signals first), beside the same expression as a plain C++ loop over
//     the same doubles, each set stored first where the loop reads it (target 5x), with the
//     part of our time that goes to storing the values into the signals;
//   - a whole filter run (one CAN-signal level filter into CSV) over a set of trace files,
//     beside the sequencer alone taking every message of the same set (target 2x), with the
//     peak resident memory of runs over sets of two sizes (it must not grow with the set);
//   - the CSV and sorted MDF writers, beside a buffered write of the bytes they produced
//     (target 2x).
// The sets are written in set-up and removed when the program ends. KRNX_BENCH_SET_MB sets the
// size of the large set (default 1024; the peak-memory pair is 256 MB and twice the large set,
// at most 2048), for machines with little disk.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "BenchSupport.h"
#include "TraceRecordWriter.h"
#include "filter/complex/ComplexFilterLevel.h"
#include "filter/complex/ComplexFilterTraceWorker.h"
#include "filter/expression/ExpParser.h"
#include "filter/signals/BaseSignal.h"
#include "filter/signals/CANSignal.h"
#include "filter/signals/SignalRegistry.h"
#include "filter/writers/FileWriterCSV.h"
#include "filter/writers/FileWriterListener.h"
#include "filter/writers/FileWriterSortedMDF.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "tracefiles/TraceFileFormat.h"
#include "tracefiles/TraceSequencer2.h"

namespace {

namespace fs = std::filesystem;
namespace F = TraceFileFormat;

constexpr uint64_t kStart = 1700000000000000;

// ---- expression evaluation ----------------------------------------------------------------

constexpr const char* kExpression = "a > 10 && b < 20 || c + d * e > f && !(g == 3)";
constexpr size_t kSets = 1000000;
constexpr size_t kEvaluations = 10000000;

// ((a > 10 && b < 20) || c + d * e > f) && !(g == 3): && and || share one level, left to right.
bool plain(const double* v) { return ((v[0] > 10 && v[1] < 20) || v[2] + v[3] * v[4] > v[5]) && !(v[6] == 3); }

void BM_ExpressionEvaluate(benchmark::State& state) {
  signalRegistry_t registry;
  std::vector<std::unique_ptr<BaseSignal>> signals;
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
    signalDef_t def;
    def.instance = def.signal = name;
    def.type = SVT_DOUBLE;
    def.bits = 64;
    def.scale = 1.0;
    signals.push_back(std::make_unique<BaseSignal>(def, false, &registry));
  }
  ExpParser parser(kExpression, &registry);
  if (!parser.isCompiled()) {
    state.SkipWithError(parser.getCompileError().c_str());
    return;
  }
  std::mt19937_64 rng(20261220);
  std::uniform_int_distribution<int> small(0, 30);
  std::vector<double> values(kSets * 7);
  for (double& v : values) v = small(rng) + 0.5 * (rng() % 2);
  std::vector<uint64_t> raw(values.size());
  for (size_t i = 0; i < values.size(); ++i) raw[i] = std::bit_cast<uint64_t>(values[i]);

  // The limit: the expression compiled into the program, over the same doubles. Like ours it
  // first stores each set where the expression reads it (seven plain doubles, the least a
  // store can be), then evaluates from there.
  uint64_t plainTrue = 0;
  double current[7];
  const auto limitStart = benchsupport::Clock::now();
  for (size_t n = 0; n < kEvaluations; ++n) {
    std::memcpy(current, &values[(n % kSets) * 7], sizeof current);
    benchmark::DoNotOptimize(current);
    benchmark::ClobberMemory();
    plainTrue += plain(current);
  }
  const double limitSeconds = benchsupport::secondsSince(limitStart);
  benchmark::DoNotOptimize(plainTrue);

  // What of our time goes to storing the values into the signals, which the plain loop does
  // not have to do: the same stores without an evaluation.
  const auto feedStart = benchsupport::Clock::now();
  for (size_t n = 0; n < kEvaluations; ++n) {
    const uint64_t* set = &raw[(n % kSets) * 7];
    for (size_t s = 0; s < 7; ++s) signals[s]->writeRaw(set[s], n);
    benchmark::ClobberMemory();
  }
  const double feedSeconds = benchsupport::secondsSince(feedStart);

  uint64_t ourTrue = 0;
  double seconds = 0;
  for (auto _ : state) {
    ourTrue = 0;
    const auto start = benchsupport::Clock::now();
    for (size_t n = 0; n < kEvaluations; ++n) {
      const uint64_t* set = &raw[(n % kSets) * 7];
      for (size_t s = 0; s < 7; ++s) signals[s]->writeRaw(set[s], n);
      bool result = false;
      parser.evaluate(result);
      ourTrue += result;
    }
    seconds += benchsupport::secondsSince(start);
  }
  if (ourTrue != plainTrue) {
    state.SkipWithError("results differ from the plain loop");
    return;
  }
  const double rate = static_cast<double>(kEvaluations) * static_cast<double>(state.iterations()) / seconds;
  benchsupport::reportLimit(state, static_cast<double>(kEvaluations) / limitSeconds, rate, 5);
  state.counters["rate"] = rate;
  state.counters["ns_per_set"] = 1e9 / rate;
  state.counters["feed_ns_per_set"] = 1e9 * feedSeconds / static_cast<double>(kEvaluations);
}

// ---- sets of trace files --------------------------------------------------------------------

// An identifier of the other frames: never the filter's.
uint32_t otherId(std::mt19937_64& rng) {
  const auto id = static_cast<uint32_t>(0x100 + rng() % 0x600);
  return id == 0x321 ? 0x322 : id;
}

struct Set {
  fs::path folder;
  RdbTraceBlockTbl blocks;
  uint64_t bytes = 0;
  uint64_t messages = 0;
};

// Files of about 64 MiB up to `megabytes`: mixed CAN frames (one in eight the filter's 0x321
// with a ramp), CAN FD frames and LIN frames at random gaps of up to 400 µs.
Set writeSet(uint64_t megabytes, const std::string& name) {
  Set set;
  set.folder = benchsupport::scratchFolder("complex_filter_bench") / name;
  fs::create_directories(set.folder);
  std::mt19937_64 rng(4711 + megabytes);
  uint64_t t = kStart;
  const uint64_t perFile = 64ull << 20;
  for (uint64_t f = 0; set.bytes < (megabytes << 20); ++f) {
    std::vector<uint8_t> out;
    out.reserve(perFile + 4096);
    const uint64_t fileTime = t;
    const uint64_t first = t;
    benchsupport::putTraceFileStart(out, fileTime);
    uint8_t payload[80];
    uint64_t step = 0;
    while (out.size() < perFile) {
      t += 1 + rng() % 400;
      for (auto& b : payload) b = static_cast<uint8_t>(rng());
      const unsigned kind = static_cast<unsigned>(rng() % 8);
      payload[1] = payload[2] = 0;
      if (kind == 0) {
        // A ramp of about a minute: a trigger window every minute of the set.
        const uint16_t speed = static_cast<uint16_t>(step++ / 64 % 600);
        payload[0] = 0;
        payload[3] = 8;
        writeUInt32BE(&payload[4], 0x321);
        payload[8] = static_cast<uint8_t>(speed);
        payload[9] = static_cast<uint8_t>(speed >> 8);
        benchsupport::putTraceRecord(out, 0x0B, t - fileTime, payload, 16);
      } else if (kind < 5) {
        const size_t n = rng() % 9;
        payload[0] = static_cast<uint8_t>(rng() % 4);
        payload[3] = static_cast<uint8_t>(n);
        writeUInt32BE(&payload[4], otherId(rng));
        benchsupport::putTraceRecord(out, 0x0B, t - fileTime, payload, 8 + n);
      } else if (kind < 7) {
        const size_t n = 12 + 4 * (rng() % 13);
        payload[0] = 1;
        payload[3] = static_cast<uint8_t>(n);
        writeUInt32BE(&payload[4], 0x40000000u | otherId(rng));
        benchsupport::putTraceRecord(out, 0x0B, t - fileTime, payload, 8 + n);
      } else {
        // LIN: channel, status, five times, identifier, count, two bytes
        uint8_t lin[18] = {0, 0, 0, 52, 4, 210, 2, 188, 0, 50, 7, 208, static_cast<uint8_t>(rng() % 60), 2,
                           payload[0], payload[1]};
        benchsupport::putTraceRecord(out, 0x06, t - fileTime, lin, 16);
      }
      ++set.messages;
    }
    uint8_t checksum[4] = {0, 0, 0, 0};
    benchsupport::putTraceRecord(out, 0xFF, t - fileTime, checksum, 4);
    const std::string file = "t" + std::to_string(f) + ".qdt";
    std::ofstream(set.folder / file, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    RdbTraceBlock b;
    b.DataBaseEntryId = f + 1;
    b.LoggerModuleName = "can0Logger0";
    b.FilePath = set.folder.string() + "/";
    b.FileName = file;
    b.DataStartTimeUTC = first;
    b.DataEndTimeUTC = t;
    b.DataSize = b.DataFileSize = out.size();
    set.blocks.push_back(b);
    set.bytes += out.size();
  }
  return set;
}

// The peak of the resident memory while it lives, sampled every 5 ms.
class PeakMemory {
 public:
  PeakMemory() : thread_([this] {
      while (!stop_.load()) {
        const double now = benchsupport::residentMiB();
        if (now > peak_.load()) peak_.store(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }) {}
  ~PeakMemory() { stop(); }
  double stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    return peak_.load();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

// Counts what the writers finish; files stay where the writers put them.
struct CountingListener : FileWriterListener {
  void fileClosed(const std::string&, uint64_t, const std::string&) override { ++files; }
  bool mayOverwrite(const std::string&) override { return true; }
  int files = 0;
};

// One filter run over the set: a level filter on the CAN signal into CSV. Messages taken.
uint64_t filterRun(const Set& set, const fs::path& out, int& files) {
  signalRegistry_t signals;
  canSignalDef_t def;
  def.instance = "CAN.signal1";
  def.signal = "Speed";
  def.bits = 16;
  def.scale = 1.0;
  def.msgId = 0x321;
  CANSignal speed(def, false, &signals);
  ComplexFilterRegistry filters;
  FileWriterRegistry writers;
  writers.enableBlockCounter();  // as a client's run numbers its files
  ComplexFilterLevel filter("speed", 0, "speed", ComplexFilterBase::kCsv, &signals, &filters, &writers);
  fs::create_directories(out);
  filter.getWriter()->setDirectories(out.string(), out.string());
  filter.addSignal(&speed);
  filter.addEvent("CAN.signal1 > 300");
  CountingListener listener;
  filter.getWriter()->addListener(&listener);
  TraceSequencer2 sequencer(nullptr, set.folder.string(), nullptr, nullptr);
  if (!sequencer.initialise({set.blocks}, false, nullptr, FtpConnectionSettings())) return 0;
  ComplexFilterTraceWorker worker(sequencer, &signals, &filters, &writers);
  worker.filterAvailableData();
  filter.getWriter()->closeNoLock();
  files = listener.files;
  return worker.messagesRead();
}

uint64_t drain(const Set& set) {
  TraceSequencer2 sequencer(nullptr, set.folder.string(), nullptr, nullptr);
  if (!sequencer.initialise({set.blocks}, false, nullptr, FtpConnectionSettings())) return 0;
  uint64_t n = 0;
  while (sequencer.hasMoreMessages()) {
    const std::unique_ptr<MessageBase> m = sequencer.getNextMessage();
    if (!m) break;
    benchmark::DoNotOptimize(m.get());
    ++n;
  }
  return n;
}

uint64_t largeSetMegabytes() {
  const char* text = std::getenv("KRNX_BENCH_SET_MB");
  const uint64_t mb = text != nullptr ? std::strtoull(text, nullptr, 10) : 1024;
  return mb == 0 ? 1024 : mb;
}

void BM_FilterRun(benchmark::State& state) {
  registerAllMessageFactories();
  const Set set = writeSet(largeSetMegabytes(), "large");
  std::vector<double> ratios;
  double seconds = 0;
  uint64_t messages = 0;
  int files = 0;
  for (auto _ : state) {
    const auto drainStart = benchsupport::Clock::now();
    const uint64_t drained = drain(set);
    const double drainSeconds = benchsupport::secondsSince(drainStart);
    const fs::path out = set.folder.parent_path() / "out";
    const auto start = benchsupport::Clock::now();
    messages = filterRun(set, out, files);
    const double runSeconds = benchsupport::secondsSince(start);
    fs::remove_all(out);
    if (drained != messages || messages != set.messages + set.blocks.size()) {
      state.SkipWithError("message counts differ");
      return;
    }
    seconds += runSeconds;
    ratios.push_back(runSeconds / drainSeconds);
  }
  fs::remove_all(set.folder);
  const double rate = static_cast<double>(set.bytes) * static_cast<double>(state.iterations()) / seconds;
  state.counters["set_MB"] = static_cast<double>(set.bytes) / (1 << 20);
  state.counters["MB_per_s"] = rate / (1 << 20);
  state.counters["files"] = files;
  state.counters["ratio"] = benchsupport::medianOf(ratios);
  state.counters["target"] = 2;
}

// The peak resident memory of filter runs over a small and a large set.
void BM_FilterRunMemory(benchmark::State& state) {
  registerAllMessageFactories();
  const uint64_t large = std::min<uint64_t>(2 * largeSetMegabytes(), 2048);
  for (auto _ : state) {
    for (const uint64_t mb : {uint64_t{256}, large}) {
      const Set set = writeSet(mb, "memory" + std::to_string(mb));
      const double before = benchsupport::residentMiB();
      PeakMemory peak;
      int files = 0;
      filterRun(set, set.folder.parent_path() / "out", files);
      const double top = peak.stop();
      fs::remove_all(set.folder.parent_path() / "out");
      fs::remove_all(set.folder);
      state.counters["rss_MiB_" + std::to_string(static_cast<int>(static_cast<double>(set.bytes) / (1 << 20)))] = top;
      state.counters["growth_MiB_" + std::to_string(static_cast<int>(static_cast<double>(set.bytes) / (1 << 20)))] =
          top - before;
    }
  }
}

// ---- writers --------------------------------------------------------------------------------

constexpr size_t kSteps = 2000000;

double processCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A buffered store of the bytes of the files a writer made: per file, 64 KiB writes into a new
// file (StoredFile: the write-back started every 8 MiB), synced, closed and renamed as the
// writers do theirs.
double plainWriteSeconds(const std::vector<std::string>& files, const fs::path& folder) {
  const auto start = benchsupport::Clock::now();
  for (size_t f = 0; f < files.size(); ++f) {
    benchsupport::StoredFile file;
    if (!file.open(folder / ("plain" + std::to_string(f))) ||
        !file.writes().write(files[f].data(), files[f].size(), 65536) || !file.finish())
      return 0;
  }
  return benchsupport::secondsSince(start);
}

template <typename Writer>
void writerBench(benchmark::State& state) {
  signalRegistry_t registry;
  std::vector<std::unique_ptr<BaseSignal>> signals;
  for (int s = 0; s < 8; ++s) {
    signalDef_t def;
    def.instance = def.signal = "signal" + std::to_string(s);
    def.unit = "V";
    def.type = s % 2 == 0 ? SVT_UNSIGNED : SVT_SIGNED;
    def.bits = static_cast<uint8_t>(8 + 8 * (s % 4));
    def.scale = 0.25;
    signals.push_back(std::make_unique<BaseSignal>(def, false, &registry));
  }
  std::mt19937_64 rng(11);
  std::vector<uint64_t> values(4096);
  for (uint64_t& v : values) v = rng() % 100000;
  const fs::path folder = benchsupport::scratchFolder("complex_filter_bench") / "writer";
  fs::create_directories(folder);
  std::vector<double> ratios;
  double seconds = 0;
  double cpuSeconds = 0;
  uint64_t bytes = 0;
  size_t fileCount = 0;
  for (auto _ : state) {
    FileWriterRegistry writers;
    Writer writer(&writers);
    CountingListener listener;
    writer.setDirectories(folder.string(), folder.string());
    writer.setSamplingInterval(10000);
    writer.addListener(&listener);
    for (auto& s : signals) writer.addSignal(s.get());
    const double cpuStart = processCpuSeconds();
    const auto start = benchsupport::Clock::now();
    for (size_t n = 0; n < kSteps; ++n) {
      // Values change between the steps; each write is due one grid point later.
      signals[n % 8]->writeRaw(values[n % values.size()], n);
      writer.write(0, kStart + 10000 * n + 1, nullptr);
    }
    writer.close();
    const double run = benchsupport::secondsSince(start);
    cpuSeconds += processCpuSeconds() - cpuStart;
    // Every file the writer made (the CSV writer splits at its size limit): the limit writes
    // them all.
    std::vector<std::string> files;
    bytes = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
      std::string& file = files.emplace_back(fs::file_size(e.path()), '\0');
      std::ifstream(e.path(), std::ios::binary).read(file.data(), static_cast<std::streamsize>(file.size()));
      fs::remove(e.path());
      bytes += file.size();
    }
    const double limit = plainWriteSeconds(files, folder);
    for (size_t f = 0; f < files.size(); ++f) fs::remove(folder / ("plain" + std::to_string(f)));
    fileCount = files.size();
    seconds += run;
    ratios.push_back(run / limit);
  }
  state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["files"] = static_cast<double>(fileCount);
  state.counters["MB_per_s"] = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / seconds / (1 << 20);
  state.counters["ratio"] = benchsupport::medianOf(ratios);
  state.counters["target"] = 2;
  // The processor time of a run (user and system): what the disk's waits do not blur.
  state.counters["cpu_ms"] = 1e3 * cpuSeconds / static_cast<double>(state.iterations());
}

void BM_CsvWriter(benchmark::State& state) { writerBench<FileWriterCSV>(state); }
void BM_SortedMdfWriter(benchmark::State& state) { writerBench<FileWriterSortedMDF>(state); }

}  // namespace

BENCHMARK(BM_ExpressionEvaluate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CsvWriter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortedMdfWriter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FilterRun)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FilterRunMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
