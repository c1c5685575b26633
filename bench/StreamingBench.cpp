// The streaming library against the simulated logger's streaming port, on a mixed recording of
// CAN, CAN FD, LIN, FlexRay and Ethernet records (seeded), each beside its limit in the same run:
//   - records a second to a raw listener, beside a plain recv loop draining the same byte stream
//     from the same peer and handing each record framed in place to a call (target: at most 3
//     times as long);
//   - records a second to a text listener, beside the maker's ASCII writer formatting the same
//     messages into a file in memory (target: at most 1.5 times as long); and, for comparison,
//     beside the writer decoding each record itself first;
//   - the delivery latency at 20,000 records a second with no forwarding delay: the 99th
//     percentile from the logger's send to the listener (target: under 10 ms).
// The two listener rows: the logger sends the whole recording as fast as the connection takes
// it, into a port whose receive buffer is set (through the library's own buffer setting) to its
// largest size, which holds the whole recording, so that nothing is discarded and every record
// reaches the listener. The rate is timed from the first record delivered to the last one
// (records_timed of them, over window_ms). Each row runs kPasses passes, the listener and its
// limit taking turns at going first; rate, limit and window are the medians of the passes, the
// ratio is the median limit over the median rate. A pass that lost records to a full buffer
// shows in discarded_bytes (the sum over the passes), which should stay 0.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "BenchRecords.h"
#include "BenchSupport.h"
#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"
#include "device/base/ChannelTypeCodes.h"
#include "formats/text/QdASCIIFile.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageRecycler.h"
#include "simlogger/SimLoggerProcess.h"
#include "streaming/FakeLoggerAccess.h"
#include "streaming/KRNXStreaming.h"
#include "streaming/StreamingMessageTypes.h"

namespace {

using namespace benchrecords;
using benchsupport::Clock;
using benchsupport::secondsSince;

constexpr const char* kAddress = "127.0.0.81";
constexpr uint16_t kPort = 11301;  // a data port: the first one also serves the configuration
constexpr uint64_t kFileTime = 1700000000000000;
// About 31 MB on the link: the streaming port's largest receive buffer (40 MiB) holds it all.
constexpr size_t kRecords = 600000;
constexpr int kPasses = 5;

struct Recording {
  std::vector<Bytes> records;  // from the length word
  std::string file;
};

// The mixed recording as a plain trace file the simulated logger streams.
const Recording& recording() {
  static const Recording made = [] {
    Recording r;
    std::mt19937 random(20261219);
    uint64_t time = kFileTime;
    std::string content = "OstrelinLogFile";
    content.resize(32, ' ');
    content += std::string("\x03\x09\x01\x00", 4);
    Bytes fileTime;
    put32(fileTime, static_cast<uint32_t>(kFileTime >> 32));
    put32(fileTime, static_cast<uint32_t>(kFileTime));
    const Bytes first = record(0x88, 0, fileTime);
    content.append(first.begin(), first.end());
    for (size_t i = 0; i < kRecords; ++i) {
      time += 50 + random() % 400;
      const unsigned kind = random() % 10;
      Bytes payload;
      uint16_t id = 0x0B;
      if (kind < 4) {
        payload = classicCanPayload(random, static_cast<uint8_t>(kind % 2));
      } else if (kind < 5) {
        payload = canFdPayload(random, 1);
      } else if (kind < 7) {
        id = 0x06;
        payload = linPayload(random, 0);
      } else if (kind < 9) {
        id = 0x15;
        payload = flexRayPayload(random);
      } else {
        id = 0x04;
        payload = ethernetPayload(random, 0);
      }
      Bytes bytes = record(id, time - kFileTime, payload);
      content.append(bytes.begin(), bytes.end());
      r.records.push_back(std::move(bytes));
    }
    r.file = (benchsupport::scratchFolder("streaming_bench") / "recording.qdt").string();
    std::ofstream(r.file, std::ios::binary) << content;
    return r;
  }();
  return made;
}

// The channels of the recording, all on one data port: CAN 0 and 1, LIN 0, FlexRay 0 and 1,
// Ethernet 0.
const std::vector<std::pair<int32_t, uint8_t>> kChannels = {{BUSID_CAN, 0},     {BUSID_CAN, 1},
                                                            {BUSID_LIN, 0},     {BUSID_FLEXRAY, 0},
                                                            {BUSID_FLEXRAY, 1}, {BUSID_ETHERNET, 0}};

std::unique_ptr<simlogger::SimLoggerProcess> startLogger(const std::string& pace) {
  simlogger::SimLoggerOptions options;
  options.address = kAddress;
  auto sim = std::make_unique<simlogger::SimLoggerProcess>(options);
  sim->command("stream listen 11300");
  for (const auto& [bus, channel] : kChannels)
    sim->command("stream channel " + std::to_string(bus) + " " + std::to_string(channel) + " 1 " + std::to_string(kPort));
  sim->command("stream recording " + recording().file);
  sim->command("stream pace " + pace);
  return sim;
}

// The plain limit's listener: takes a record as a raw listener does, out of line.
[[gnu::noinline]] void takeRecord(const uint8_t* data, size_t length) {
  benchmark::DoNotOptimize(data);
  benchmark::DoNotOptimize(length);
}

// The plain limit: a socket that asks the port for every channel and drains what comes.
double plainDrainSeconds() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(kPort);
  ::inet_pton(AF_INET, kAddress, &peer.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) return 0;
  Bytes setUp{0x55, 0xAA};
  Bytes body;
  put16(body, 0);
  put16(body, static_cast<uint16_t>(kChannels.size()));
  for (const auto& [bus, channel] : kChannels) body.insert(body.end(), {static_cast<uint8_t>(bus), channel, 1});
  const Bytes r = record(0x801C, 0, body);
  setUp.insert(setUp.end(), r.begin(), r.end());
  ::send(fd, setUp.data(), setUp.size(), MSG_NOSIGNAL);
  uint8_t time[24];
  if (::recv(fd, time, sizeof time, MSG_WAITALL) != sizeof time) return 0;
  const Bytes start = [] {
    Bytes s{0x55, 0xAA};
    const Bytes header = record(0x8020, 0, {});
    s.insert(s.end(), header.begin(), header.end());
    return s;
  }();
  // The same work as the raw listener's path at its physical best: every record framed by its
  // sync word and length word straight in the receive buffer and handed to a listener call.
  std::vector<uint8_t> buffer(1 << 20);
  const auto begin = Clock::now();
  ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
  size_t held = 0;
  uint64_t records = 0;
  while (records < kRecords) {
    const ssize_t n = ::recv(fd, buffer.data() + held, buffer.size() - held, 0);
    if (n <= 0) break;
    held += static_cast<size_t>(n);
    size_t at = 0;
    while (held - at >= 4) {
      if (buffer[at] != 0x55 || buffer[at + 1] != 0xAA) {
        ++at;
        continue;
      }
      const size_t length = 2 + (static_cast<size_t>(buffer[at + 2]) << 8 | buffer[at + 3]);
      if (held - at < 2 + length) break;
      takeRecord(&buffer[at + 2], length);
      ++records;
      at += 2 + length;
    }
    std::memmove(buffer.data(), buffer.data() + at, held - at);
    held -= at;
  }
  const double seconds = secondsSince(begin);
  ::close(fd);
  return records == kRecords ? seconds : 0;
}

// A listener that counts and, for the latency, keeps how late each record came.
class Counter : public IKRNXStreamingListener {
 public:
  explicit Counter(bool text) : text_(text) {}
  void onMessage(const uint8_t* data, uint32_t length, const char*) override {
    bytes_ += length;
    // The clock is read for the first record, then every 256th and the last one wanted, with the
    // count it was read at: a reading per record would cost the listener as much as a third of
    // the plain limit's time per record, work the limit's own call does not do.
    const uint64_t at = count_.load(std::memory_order_relaxed) + 1;
    if (at == 1 || at % 256 == 0 || at == wanted_.load(std::memory_order_relaxed)) {
      const Clock::rep now = Clock::now().time_since_epoch().count();
      if (at == 1) first_.store(now, std::memory_order_relaxed);
      last_.store(now, std::memory_order_relaxed);
      lastAt_.store(at, std::memory_order_relaxed);
    }
    if (latencies_ != nullptr) {
      const uint64_t now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                     .count());
      uint64_t stamp = 0;
      for (int i = 0; i < 8; ++i) stamp = stamp << 8 | data[6 + i];
      latencies_->push_back(static_cast<double>(now - stamp) / 1000.0);
    }
    const uint64_t n = ++count_;
    if (n == wanted_) {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_all();
    }
  }
  void onError(StreamingError) override {}
  void onDataDiscarded(uint32_t count, const IChannelList*) override { discarded_ += count; }
  bool isAsciiListener() override { return text_; }
  void onLoggerDropped(int32_t) override {}

  // The records the run sends, the last of them timed; before the streaming starts.
  void expect(uint64_t wanted) { wanted_ = wanted; }
  bool waitFor(uint64_t wanted, std::chrono::seconds timeout) {
    wanted_ = wanted;
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, timeout, [&] { return count_.load() >= wanted; });
  }
  uint64_t count() const { return count_.load(); }
  // Waits until the records stop coming (none for the quiet time) or all have come; returns the
  // time of the last one.
  Clock::time_point waitUntilQuiet(uint64_t all, std::chrono::milliseconds quiet) {
    for (;;) {
      const uint64_t before = count_.load();
      if (before >= all) break;
      std::this_thread::sleep_for(quiet);
      if (count_.load() == before) break;
    }
    return Clock::time_point(Clock::duration(last_.load()));
  }
  Clock::time_point first() const { return Clock::time_point(Clock::duration(first_.load())); }
  // The count of records at the last clock reading (waitUntilQuiet's time).
  uint64_t countAtLast() const { return lastAt_.load(); }
  uint64_t discarded() const { return discarded_.load(); }
  std::vector<double>* latencies_ = nullptr;

 private:
  bool text_;
  std::atomic<uint64_t> count_{0};
  std::atomic<uint64_t> wanted_{0};
  std::atomic<uint64_t> discarded_{0};
  std::atomic<Clock::rep> first_{0};
  std::atomic<Clock::rep> last_{0};
  std::atomic<uint64_t> lastAt_{0};
  uint64_t bytes_ = 0;
  std::mutex mutex_;
  std::condition_variable done_;
};

// A streaming object connected to the simulated logger (through a stand-in client), every
// channel activated; with wholeRecording, its port's receive buffer holds the whole recording.
std::unique_ptr<KRNXStreaming> connected(uint32_t delay, bool wholeRecording) {
  auto script = std::make_shared<streamtest::FakeClientScript>();
  script->device.firmwareVersion = "4.2.0.901";
  for (const auto& [bus, channel] : kChannels) {
    Channel c(bus, channel, 0, "ch");
    c.setMainboardNumber(26, false);
    script->channels.push_back(c);
  }
  auto streaming = std::make_unique<KRNXStreaming>(delay, true, std::make_shared<streamtest::FakeLoggerAccess>(script));
  std::string ip = kAddress, mainboard = "26";
  OnlineLoggerInfo logger{};
  logger.ipAddress = ip.c_str();
  logger.mainboardNumber = mainboard.c_str();
  if (!streaming->connectLogger(1, &logger, true)) return nullptr;
  // The port carries an Ethernet channel, so this sizes its receive buffer: the whole recording
  // fits, and a listener slower than the link still gets every record.
  if (wholeRecording && !streaming->setEthernetBufferSize(KRNXStreaming::kMaximumBufferSize)) return nullptr;
  const auto* list = static_cast<const StreamingChannelList*>(streaming->getChannelList());
  for (const StreamingChannel& channel : *list)
    streaming->setChannelFilter(channel.getChType(), channel.getIndex(), true, -1);
  return streaming;
}

// One listener pass: the logger sends the whole recording as fast as the connection takes it.
struct ListenerPass {
  double rate = 0;         // records a second from the first delivered to the last timed
  double seconds = 0;      // that window
  uint64_t timed = 0;      // records in it
  uint64_t delivered = 0;
  uint64_t discarded = 0;  // bytes dropped with a full buffer
};

ListenerPass streamedPass(bool text) {
  ListenerPass pass;
  const auto sim = startLogger("fast");
  auto streaming = connected(0, true);
  if (!streaming) return pass;
  Counter counter(text);
  counter.expect(kRecords);
  streaming->addStreamingListener(&counter);
  if (!streaming->startDataStreaming()) return pass;
  const auto last = counter.waitUntilQuiet(kRecords, std::chrono::milliseconds(500));
  pass.delivered = counter.count();
  streaming->stopDataStreaming();
  pass.discarded = counter.discarded();
  streaming->removeStreamingListener(&counter);
  // From the first record delivered to the last one timed: the set-up of the port is not the
  // rate.
  pass.seconds = std::chrono::duration<double>(last - counter.first()).count();
  pass.timed = counter.countAtLast();
  pass.rate = pass.seconds > 0 && pass.timed > 1 ? static_cast<double>(pass.timed - 1) / pass.seconds : 0;
  return pass;
}

// The passes of a listener row, the limit and the listener taking turns at going first; the
// medians go into the counters.
template <class Limit>
void runListenerRow(benchmark::State& state, bool text, Limit&& limitRate, double target) {
  std::vector<double> rates, limits, windows, timed, ratios;
  uint64_t discarded = 0;
  uint64_t delivered = kRecords;
  for (auto _ : state) {
    for (int pass = 0; pass < kPasses; ++pass) {
      double limit = 0;
      ListenerPass listened;
      if (pass % 2 == 0) {
        limit = limitRate();
        listened = streamedPass(text);
      } else {
        listened = streamedPass(text);
        limit = limitRate();
      }
      rates.push_back(listened.rate);
      limits.push_back(limit);
      windows.push_back(listened.seconds * 1000);
      timed.push_back(static_cast<double>(listened.timed));
      ratios.push_back(listened.rate > 0 ? limit / listened.rate : 0);
      discarded += listened.discarded;
      delivered = std::min(delivered, listened.delivered);
    }
  }
  const double rate = benchsupport::medianOf(rates);
  state.counters["records_per_s"] = rate;
  state.counters["window_ms"] = benchsupport::medianOf(windows);
  state.counters["records_timed"] = benchsupport::medianOf(timed);
  state.counters["delivered_min"] = static_cast<double>(delivered);
  state.counters["discarded_bytes"] = static_cast<double>(discarded);
  state.counters["passes"] = kPasses;
  state.counters["ratio_pass_median"] = benchsupport::medianOf(ratios);
  benchsupport::reportLimit(state, benchsupport::medianOf(limits), rate, target);
}

void BM_RawListenerBesidePlainRecv(benchmark::State& state) {
  registerStreamingMessageTypes();
  recording();
  runListenerRow(
      state, false,
      [] {
        const auto sim = startLogger("fast");
        const double plain = plainDrainSeconds();
        return plain > 0 ? kRecords / plain : 0;
      },
      3);
}

void BM_TextListenerBesideAsciiWriter(benchmark::State& state) {
  registerStreamingMessageTypes();
  const Recording& r = recording();
  // The writer's limit formats the same messages, decoded beforehand, into a file in memory.
  std::vector<std::unique_ptr<MessageBase>> messages;
  messages.reserve(r.records.size());
  for (const Bytes& bytes : r.records) messages.push_back(createMessage(bytes.data(), bytes.size()));
  const std::string path = std::filesystem::exists("/dev/shm")
                               ? "/dev/shm/streaming_bench_" + std::to_string(::getpid()) + ".txt"
                               : (benchsupport::scratchFolder("streaming_bench") / "ascii.txt").string();
  std::vector<double> decodingLimits;
  runListenerRow(
      state, true,
      [&] {
        QdASCIIFile file;
        const auto begin = Clock::now();
        file.open(path);
        for (const auto& message : messages) file.write(*message);
        file.close();
        const double writer = secondsSince(begin);
        std::filesystem::remove(path);
        // Beside it, for comparison only (the target stays on the writer alone): the same with
        // each record decoded inside the timing, as the streamed side decodes it, into the spent
        // message of its kind (the decoding's physical best: no allocation, the message still in
        // cache).
        MessageRecycler recycler;
        QdASCIIFile decodingFile;
        const auto decodingBegin = Clock::now();
        decodingFile.open(path);
        for (const Bytes& bytes : r.records) {
          std::unique_ptr<MessageBase> message = recycler.create(bytes.data(), bytes.size());
          decodingFile.write(*message);
          recycler.recycle(std::move(message));
        }
        decodingFile.close();
        const double decodingWriter = secondsSince(decodingBegin);
        std::filesystem::remove(path);
        decodingLimits.push_back(decodingWriter > 0 ? kRecords / decodingWriter : 0);
        return writer > 0 ? kRecords / writer : 0;
      },
      1.5);
  const double decodingLimit = benchsupport::medianOf(decodingLimits);
  const double rate = state.counters["records_per_s"];
  state.counters["limit_decoding"] = decodingLimit;
  state.counters["ratio_decoding"] = rate > 0 ? decodingLimit / rate : 0;
}

void BM_LatencyAt20000RecordsPerSecond(benchmark::State& state) {
  registerStreamingMessageTypes();
  recording();
  std::vector<double> latencies;
  for (auto _ : state) {
    const auto sim = startLogger("rate 20000");
    auto streaming = connected(0, false);
    if (!streaming) break;
    Counter counter(false);
    latencies.reserve(60000);
    counter.latencies_ = &latencies;
    streaming->addStreamingListener(&counter);
    streaming->startDataStreaming();
    counter.waitFor(40000, std::chrono::seconds(30));
    streaming->stopDataStreaming();
    streaming->removeStreamingListener(&counter);
  }
  std::sort(latencies.begin(), latencies.end());
  const double p99 = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
  const double p50 = latencies.empty() ? 0 : latencies[latencies.size() / 2];
  state.counters["records"] = static_cast<double>(latencies.size());
  state.counters["p50_ms"] = p50;
  state.counters["p99_ms"] = p99;
  state.counters["target_ms"] = 10;
}

BENCHMARK(BM_RawListenerBesidePlainRecv)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextListenerBesideAsciiWriter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LatencyAt20000RecordsPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
