// The streaming forwarder's queue on the records of three ports (seeded CAN, LIN and FlexRay),
// each port in time order of its own, the ports a few milliseconds apart so that a third of the
// records join out of order, and now and then a record stamped 0 (as an invalid record is; the
// port's next record is then ahead of it): the records pass through the queue in steps of a few
// hundred, as the forwarder moves them: each step queued as one batch, then released by the
// queue's rule at the step's last arrival, with a forwarding delay of 200 ms, until the rule
// holds the rest back; what is held at the end is released once all of it has waited.
// Beside it, in the same run, the limit: the same records moved through a plain first-in
// first-out ring (no order kept, no wait known), the least any queue does with them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "BenchRecords.h"
#include "BenchSupport.h"
#include "messages/core/MessageFactory.h"
#include "streaming/ForwardingQueue.h"
#include "streaming/StreamingMessageTypes.h"

namespace {

using namespace benchrecords;

constexpr size_t kRecords = 300000;
constexpr size_t kStep = 512;
constexpr int kPasses = 5;
constexpr uint64_t kDelayMs = 200;

std::vector<ForwardedMessage> makeRecords() {
  registerStreamingMessageTypes();
  std::mt19937 random(78);
  std::vector<ForwardedMessage> records;
  records.reserve(kRecords);
  uint64_t portTime[3] = {1700000000000000, 1700000000003000, 1700000000001500};
  for (size_t i = 0; i < kRecords; ++i) {
    const int port = static_cast<int>(random() % 3);
    portTime[port] += 100 + random() % 400;
    const bool reset = random() % 1000 == 0;
    Bytes payload = port == 0 ? classicCanPayload(random, 0) : port == 1 ? linPayload(random, 0) : flexRayPayload(random);
    const uint16_t id = port == 0 ? 0x0B : port == 1 ? 0x06 : 0x15;
    const Bytes bytes = record(id, reset ? 0 : portTime[port], payload);
    ForwardedMessage forwarded;
    forwarded.port = port;
    forwarded.mainboardNumber = 26;
    forwarded.message = createMessage(bytes.data(), bytes.size());
    forwarded.arrivalMs = i / 20;
    records.push_back(std::move(forwarded));
  }
  return records;
}

// Records a second through the queue; the records come back into `records` in the order they left.
double throughQueue(std::vector<ForwardedMessage>& records) {
  ForwardingQueue queue;
  queue.setPorts({{26, {0, 1, 2}}});
  queue.setDelay(kDelayMs);
  std::vector<ForwardedMessage> out;
  out.reserve(records.size());
  std::vector<ForwardedMessage> batch;
  batch.reserve(kStep);
  std::vector<ForwardedMessage> released;
  released.reserve(kStep);
  uint64_t inTurn = 0;
  const auto release = [&](uint64_t now) {
    for (;;) {
      released.clear();
      uint64_t wake = 0;
      inTurn += queue.release(now, released, kStep, wake);
      if (released.empty()) return;
      for (ForwardedMessage& record : released) out.push_back(std::move(record));
    }
  };
  uint64_t now = 0;
  const auto start = benchsupport::Clock::now();
  for (size_t at = 0; at < records.size(); at += kStep) {
    const size_t end = std::min(records.size(), at + kStep);
    batch.clear();
    for (size_t i = at; i < end; ++i) batch.push_back(std::move(records[i]));
    // A pass takes the records in the order the last one left them: their arrivals, kept from
    // the first pass, run on roughly.
    now = std::max(now, batch.back().arrivalMs);
    queue.push(batch);
    release(now);
  }
  release(now + 2 * kDelayMs);
  const double seconds = benchsupport::secondsSince(start);
  benchmark::DoNotOptimize(inTurn);
  // Every record must have left: a rate of 0 says one did not.
  const bool allLeft = out.size() == records.size() && queue.empty();
  records.swap(out);
  return allLeft && seconds > 0 ? static_cast<double>(records.size()) / seconds : 0;
}

double throughFifo(std::vector<ForwardedMessage>& records) {
  std::deque<ForwardedMessage> fifo;
  std::vector<ForwardedMessage> out;
  out.reserve(records.size());
  const auto start = benchsupport::Clock::now();
  for (size_t at = 0; at < records.size(); at += kStep) {
    const size_t end = std::min(records.size(), at + kStep);
    for (size_t i = at; i < end; ++i) fifo.push_back(std::move(records[i]));
    while (!fifo.empty()) {
      out.push_back(std::move(fifo.front()));
      fifo.pop_front();
    }
  }
  const double seconds = benchsupport::secondsSince(start);
  records.swap(out);
  return seconds > 0 ? static_cast<double>(records.size()) / seconds : 0;
}

void BM_ForwardingQueueBesidePlainFifo(benchmark::State& state) {
  std::vector<ForwardedMessage> records = makeRecords();
  std::vector<double> rates, limits;
  for (auto _ : state) {
    for (int pass = 0; pass < kPasses; ++pass) {
      // Taking turns at going first; the queue leaves the records sorted, the ring as they came,
      // and either order serves the next pass alike.
      if (pass % 2 == 0) {
        rates.push_back(throughQueue(records));
        limits.push_back(throughFifo(records));
      } else {
        limits.push_back(throughFifo(records));
        rates.push_back(throughQueue(records));
      }
    }
  }
  const double rate = benchsupport::medianOf(rates);
  state.counters["records_per_s"] = rate;
  benchsupport::reportLimit(state, benchsupport::medianOf(limits), rate);
}

}  // namespace

BENCHMARK(BM_ForwardingQueueBesidePlainFifo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
