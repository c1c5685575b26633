// The raw writers of Ethernet and serial streams (the raw Ethernet dump and the VE-Rer log) over
// one million messages of a realistic mix, each beside the limit measured in the same run on
// the same messages: a plain write of the same payload bytes (the frames and serial chunks
// copied into one buffer that goes to a file with write() whenever it is full). The writer adds
// what its format needs: taking the message apart, for the VE-Rer log the stream switches, the
// doubled 0xE6 bytes, the time lines and the comments. Target: at most 2 times the plain write.
//
// The million messages are 16 passes over 65,536 distinct ones, whose time stamps move on
// before every pass (outside the timed parts). Each pass goes in batches of 256 messages; on
// each batch the limit and then the writer take their turn, each from what a conversion has in
// cache when it writes (the bytes just read, the messages just decoded; outside the
// timed parts). The ratio is the median of the passes'. Opening and closing the files (their
// sync to disk) stay outside the timed parts. Heap allocations are counted per message written.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "conversion/base/TraceFileBase.h"
#include "device/base/Channel.h"
#include "formats/text/EthRawFile.h"
#include "formats/text/GNLogFile.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"

namespace ethernetwritersbench {

constexpr size_t kDistinct = 65536;
constexpr size_t kPasses = 16;
constexpr double kTarget = 2.0;
constexpr size_t kPlainBuffer = 64 * 1024;
constexpr size_t kBatch = 256;

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// One message and the payload bytes a plain dump would hold of it.
struct Item {
  std::unique_ptr<MessageBase> message;
  Bytes payload;
};
using Items = std::vector<Item>;

Bytes randomBytes(std::mt19937& random, size_t n) {
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Frames of a vehicle network: mostly short control frames, some full-size ones, received and
// sent on three channels, a few MII frames; for the VE-Rer log also serial chunks, and now and
// then a logger text or a marker. Time stamps a few hundred microseconds apart.
Items messageMix(bool withSerial) {
  std::mt19937 random(20260604);
  Items mix;
  mix.reserve(kDistinct);
  uint64_t timeStamp = 1717171717ULL * 1000000ULL;
  uint16_t marker = 1;
  while (mix.size() < kDistinct) {
    timeStamp += 50 + random() % 400;
    const uint32_t pick = random() % 1000;
    const uint8_t channel = static_cast<uint8_t>(random() % 3);
    if (withSerial && pick == 0) {
      mix.push_back({std::make_unique<MarkerMessage>(marker++, timeStamp, timeStamp), {}});
    } else if (withSerial && pick < 4) {
      mix.push_back({std::make_unique<SystemMessage>(SYSMSG_ETHERNET, "link " + std::to_string(random() % 3) + " up",
                                                     timeStamp),
                     {}});
    } else if (withSerial && pick < 300) {
      const std::string line = "AT+CSQ=" + std::to_string(random() % 100) + ",99\r\n";
      Bytes data(line.begin(), line.end());
      if (random() % 8 == 0) data.push_back(0xE6);
      mix.push_back({std::make_unique<SerialDataTraceMessage>(timeStamp, static_cast<uint8_t>(channel % 2), 0, 0,
                                                              data.data(), data.data() + data.size()),
                     data});
    } else {
      const size_t length = random() % 10 == 0 ? 1514 : 60 + random() % 200;
      const Bytes frame = randomBytes(random, length);
      const uint8_t* first = frame.data();
      const uint8_t* last = frame.data() + frame.size();
      std::unique_ptr<MessageBase> message;
      if (!withSerial && pick >= 900)
        message = std::make_unique<MIITraceMessage>(timeStamp, 0, channel, 0, random() % 2, 0, 0, first, last);
      else if (pick % 2 == 0)
        message = std::make_unique<EthernetTraceMessage_RX>(timeStamp, channel, ETHPROTO_RAW, first, last);
      else
        message = std::make_unique<EthernetTraceMessage_TX>(timeStamp, channel, ETHPROTO_RAW, first, last);
      mix.push_back({std::move(message), frame});
    }
  }
  return mix;
}

void moveOn(Items& mix, uint64_t by) {
  for (auto& item : mix) item.message->setTimeStamp(item.message->getTimeStamp() + by);
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The limit: the payload bytes of the pass through one buffer into a file with write().
class PlainDump {
 public:
  explicit PlainDump(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)) {
    buffer_.resize(kPlainBuffer);
  }
  ~PlainDump() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0 && ok_; }
  void add(const Bytes& bytes) {
    if (used_ + bytes.size() > buffer_.size()) flush();
    if (!bytes.empty()) std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void flush() {
    size_t done = 0;
    while (done < used_) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
      if (n <= 0) {
        ok_ = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    used_ = 0;
  }

 private:
  int fd_;
  bool ok_ = true;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
};

// What a conversion holds in cache when it writes: the bytes it has just read and the messages
// it has just decoded from them. Each side takes its turn on a batch from there: the batch's
// payload bytes are read once right before the limit's turn, fresh copies of its messages (made
// as a decoder makes them) right before the writer's. Without this the writer alone paid for
// fetching 65,536 scattered message objects from memory, while the limit streamed its bytes.
uint64_t readOnce(const Items& mix, size_t begin, size_t end) {
  uint64_t sum = 0;
  for (size_t i = begin; i < end; ++i)
    for (const uint8_t b : mix[i].payload) sum += b;
  return sum;
}

void freshCopies(const Items& mix, size_t begin, size_t end, std::vector<std::unique_ptr<MessageBase>>& copies) {
  copies.clear();
  for (size_t i = begin; i < end; ++i) copies.push_back(mix[i].message->clone());
}

using WriterFactory = std::function<std::unique_ptr<TraceFileBase>()>;

void BM_RawWriter(benchmark::State& state, bool withSerial, const WriterFactory& makeWriter) {
  Items mix = messageMix(withSerial);
  const uint64_t span = mix.back().message->getTimeStamp() - mix.front().message->getTimeStamp() + 1000;
  const std::filesystem::path folder = benchsupport::scratchFolder("ethernet_writers_bench");
  const std::string path = (folder / "out.raw").string();
  const std::string plainPath = (folder / "plain.raw").string();
  std::vector<std::unique_ptr<MessageBase>> copies;
  std::vector<double> ratios;
  double seconds = 0;
  double limitSeconds = 0;
  uint64_t allocations = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    std::unique_ptr<TraceFileBase> writer = makeWriter();
    PlainDump plain(plainPath);
    if (!writer->open(path) || !plain.ok()) {
      state.SkipWithError("output not opened");
      return;
    }
    double took = 0;
    for (size_t pass = 0; pass < kPasses; ++pass) {
      moveOn(mix, span);
      double limitTook = 0;
      double passTook = 0;
      for (size_t begin = 0; begin < mix.size(); begin += kBatch) {
        const size_t end = std::min(begin + kBatch, mix.size());
        benchmark::DoNotOptimize(readOnce(mix, begin, end));
        const auto start = Clock::now();
        for (size_t i = begin; i < end; ++i) plain.add(mix[i].payload);
        limitTook += secondsSince(start);
        freshCopies(mix, begin, end, copies);
        const uint64_t before = benchsupport::allocations();
        const auto middle = Clock::now();
        for (const auto& message : copies) writer->write(*message);
        passTook += secondsSince(middle);
        allocations += benchsupport::allocations() - before;
      }
      const auto start = Clock::now();
      plain.flush();
      limitTook += secondsSince(start);
      limitSeconds += limitTook;
      took += passTook;
      if (limitTook > 0) ratios.push_back(passTook / limitTook);
    }
    copies.clear();
    bytes += writer->getFileSize();
    if (!writer->close() || !plain.ok()) {
      state.SkipWithError(("output not finished: " + writer->getLastError()).c_str());
      return;
    }
    std::filesystem::remove(path);
    seconds += took;
    state.SetIterationTime(took);
  }
  const double messages = static_cast<double>(state.iterations()) * static_cast<double>(kPasses * mix.size());
  state.SetItemsProcessed(static_cast<int64_t>(messages));
  state.counters["bytes_per_message"] = messages > 0 ? static_cast<double>(bytes) / messages : 0;
  state.counters["allocs_per_message"] = messages > 0 ? static_cast<double>(allocations) / messages : 0;
  benchsupport::reportLimit(state, limitSeconds > 0 ? messages / limitSeconds : 0,
                            seconds > 0 ? messages / seconds : 0, kTarget);
  state.counters["ratio"] = medianOf(std::move(ratios));
}

std::unique_ptr<TraceFileBase> veRerWriter() {
  auto writer = std::make_unique<GNLogFile>();
  for (uint8_t index = 0; index < 2; ++index) writer->registerChannel(Channel(BUSID_SERIAL, index, 0, "RS232"));
  for (uint8_t index = 0; index < 3; ++index) writer->registerChannel(Channel(BUSID_ETHERNET, index, 0, "ETH"));
  return writer;
}

BENCHMARK_CAPTURE(BM_RawWriter, RAW_ETHERNET, false, [] { return std::make_unique<EthRawFile>(); })
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawWriter, GNLOG, true, veRerWriter)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace ethernetwritersbench
