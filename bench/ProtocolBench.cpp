// Logger protocol messages: requests built from values and serialised, and response records
// decoded through the registry into their classes, per message, with the heap allocations each
// one costs (counter "allocs_per_item"). The request benchmark measures its limit in the same
// process: writeToByteArray of the same requests, built beforehand, into a buffer of the caller's.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "messages/core/MessageFactory.h"
#include "protocol/ProtocolMessageFactories.h"
#include "protocol/QDPMessageResponse.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPRequestReConfig.h"
#include "protocol/QDPRequestSetAudioFile.h"
#include "protocol/QDPRequestTemplates.h"

namespace {

using Q = QDPMessageBase;

void reportAllocations(benchmark::State& state, uint64_t before, size_t messagesPerIteration) {
  const double messages = static_cast<double>(state.iterations()) * static_cast<double>(messagesPerIteration);
  state.SetItemsProcessed(static_cast<int64_t>(messages));
  state.counters["allocs_per_item"] =
      static_cast<double>(benchsupport::allocations() - before) / (messages > 0 ? messages : 1);
}

// One request as a client's caller hands it over: the shape, its values and texts, and the time
// stamp it goes out with.
struct RequestInput {
  enum Kind : uint8_t {
    kGetTime,
    kSetTime,
    kErrorList,
    kEventIndex,
    kCopyRdb,
    kFirmwareUpdate,
    kLogText,
    kFileSize,
    kReConfig,
    kAudioFile,
    kKinds
  };
  Kind kind = kGetTime;
  uint64_t stamp = 0;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  std::string text;
  std::string text2;
  std::vector<uint8_t> options;
};

// Heap blocks a request of this input cannot do without: its payload, and its own copy of each
// text too long for the string's inline buffer and of each list.
size_t neededAllocations(const RequestInput& in) {
  const auto heapText = [](const std::string& text) { return text.size() > std::string().capacity() ? 1u : 0u; };
  switch (in.kind) {
    case RequestInput::kGetTime:
      return 0;
    case RequestInput::kFirmwareUpdate:
      return 2;
    case RequestInput::kCopyRdb:
    case RequestInput::kLogText:
    case RequestInput::kFileSize:
      return 1 + heapText(in.text);
    case RequestInput::kReConfig:
    case RequestInput::kAudioFile:
      return 1 + heapText(in.text) + heapText(in.text2);
    default:
      return 1;
  }
}

// A client session's worth of requests: queries, settings, paths of changing length, log lines
// and update options, each with its own time stamp.
std::vector<RequestInput> requestMix() {
  std::vector<RequestInput> inputs;
  uint64_t stamp = 1700000000000000ULL;
  for (uint32_t i = 0; i < 240; ++i) {
    RequestInput in;
    in.kind = static_cast<RequestInput::Kind>(i % RequestInput::kKinds);
    stamp += 1000 + (i * 7919) % 50000;
    in.stamp = stamp;
    in.value1 = i * 2654435761U;
    in.value2 = i % 3;
    const std::string day = "2023-11-" + std::to_string(10 + i % 20);
    switch (in.kind) {
      case RequestInput::kCopyRdb:
        in.text = "/data/rdb/" + day + "/events_" + std::to_string(i) + ".rdb";
        break;
      case RequestInput::kFirmwareUpdate:
        in.options = {static_cast<uint8_t>(i & 1), 0, static_cast<uint8_t>(10 + i % 50), 1};
        if (i % 4 == 0) in.options.resize(2);
        break;
      case RequestInput::kLogText:
        in.text = "client " + std::to_string(i) + ": measurement " + (i % 2 ? "started" : "stopped by user request");
        break;
      case RequestInput::kFileSize:
        in.text = "/data/traces/" + day + "/trace_" + std::to_string(1000 + i) + ".qdt";
        break;
      case RequestInput::kReConfig:
        in.text = "/config/" + std::to_string(i) + ".zip";
        if (i % 3 == 0) in.text2 = "keep";
        break;
      case RequestInput::kAudioFile:
        in.text = "note_" + std::to_string(i) + ".wav";
        in.text2 = i % 2 ? "" : "comment on measurement " + std::to_string(i);
        break;
      default:
        break;
    }
    inputs.push_back(std::move(in));
  }
  return inputs;
}

// Builds the request of an input and hands it to use.
template <typename Use>
void withRequest(const RequestInput& in, Use&& use) {
  const auto send = [&](QDPMessageRequest& request) {
    request.setTimeStamp(in.stamp);
    use(request);
  };
  switch (in.kind) {
    case RequestInput::kGetTime: {
      SimpleMessageRequest<Q::QDPID_GETTIME> r;
      return send(r);
    }
    case RequestInput::kSetTime: {
      Simple1MessageRequest<Q::QDPID_SETTIME, uint64_t> r(in.stamp / 1000000);
      return send(r);
    }
    case RequestInput::kErrorList: {
      Simple2MessageRequest<Q::QDPID_GET_ERRORLIST, uint8_t, uint16_t> r(in.value2, in.value1 & 0xFFFF);
      return send(r);
    }
    case RequestInput::kEventIndex: {
      Simple2MessageRequest<Q::QDPID_SET_EVENT_INDEX, uint8_t, uint32_t> r(in.value2, in.value1);
      return send(r);
    }
    case RequestInput::kCopyRdb: {
      Simple2SMessageRequest<Q::QDPID_COPYRDB, uint8_t> r(in.value2, in.text);
      return send(r);
    }
    case RequestInput::kFirmwareUpdate: {
      SimpleVectorMessageRequest<Q::QDPID_FWUPDATE, uint8_t> r(in.options);
      return send(r);
    }
    case RequestInput::kLogText: {
      StringMessageRequest<Q::QDPID_WRITE_LOGTEXT, 1> r(in.text);
      return send(r);
    }
    case RequestInput::kFileSize: {
      StringMessageRequest<Q::QDPID_GET_FILESIZE, 1> r(in.text);
      return send(r);
    }
    case RequestInput::kReConfig: {
      QDPRequestReConfig r(static_cast<uint8_t>(in.value2), true, false, in.text, in.text2);
      return send(r);
    }
    case RequestInput::kAudioFile: {
      QDPRequestSetAudioFile r(in.value1, in.value1 + 60, in.text, in.text2);
      return send(r);
    }
    case RequestInput::kKinds:
      break;
  }
}

// The limit: the same requests, built beforehand, written by writeToByteArray into one buffer
// of the caller's. Messages per second, the best of a few rounds.
double writeOnlyRate(const std::vector<RequestInput>& inputs) {
  std::vector<std::unique_ptr<MessageBase>> built;
  for (const RequestInput& in : inputs) withRequest(in, [&](QDPMessageRequest& r) { built.push_back(r.clone()); });
  std::vector<uint8_t> buffer(70000);
  constexpr int kPasses = 2000;
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    const auto begin = std::chrono::steady_clock::now();
    for (int pass = 0; pass < kPasses; ++pass) {
      for (const std::unique_ptr<MessageBase>& message : built) {
        uint8_t* cursor = buffer.data();
        benchmark::DoNotOptimize(message->writeToByteArray(cursor, buffer.size(), false));
        benchmark::DoNotOptimize(cursor);
      }
      benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - begin;
    const double rate = static_cast<double>(kPasses) * static_cast<double>(built.size()) / seconds.count();
    if (rate > best) best = rate;
  }
  return best;
}

// Requests built from their values and serialised into the caller's record vector, as a
// client does before each send.
void BM_RequestBuildSerialise(benchmark::State& state) {
  const std::vector<RequestInput> inputs = requestMix();
  size_t needed = 0;
  for (const RequestInput& in : inputs) needed += neededAllocations(in);
  std::vector<uint8_t> record;
  record.reserve(512);
  const uint64_t before = benchsupport::allocations();
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const RequestInput& in : inputs) {
      withRequest(in, [&](QDPMessageRequest& request) {
        benchmark::DoNotOptimize(request.serialize(record, false, false));
        benchmark::DoNotOptimize(record.data());
      });
    }
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - begin;
  const double messages = static_cast<double>(state.iterations()) * static_cast<double>(inputs.size());
  const double allocs = static_cast<double>(benchsupport::allocations() - before);
  state.SetItemsProcessed(static_cast<int64_t>(messages));
  state.counters["allocs_per_item"] = allocs / (messages > 0 ? messages : 1);
  state.counters["allocs_needed_per_item"] = static_cast<double>(needed) / static_cast<double>(inputs.size());
  const double limit = writeOnlyRate(inputs);
  // What is asked of this path is allocations: no more than the payloads need (compare the two
  // counters). The ratio shows what building costs on top of writing; it has no target.
  benchsupport::reportLimit(state, limit, seconds.count() > 0 ? messages / seconds.count() : 0, 0);
}
BENCHMARK(BM_RequestBuildSerialise);

std::vector<uint8_t> responseRecord(uint32_t id, uint8_t status, const std::vector<uint8_t>& payload) {
  QDPMessageResponse response(static_cast<Q::qdpMsgID_t>(id), status, payload.data(), payload.size());
  std::vector<uint8_t> record;
  response.serialize(record, false, false);
  return record;
}

// A mix of answers: a time, a file size, a version text, a text list, a progress report, an
// error and an identifier without a class.
std::vector<std::vector<uint8_t>> responseMix() {
  const std::string version = "5.0.4.1002 (2023-11-14)";
  std::vector<uint8_t> text{0x00, static_cast<uint8_t>(version.size())};
  text.insert(text.end(), version.begin(), version.end());
  return {
      responseRecord(0x05, QDPSTATUS_OK, {0, 0, 0, 0, 0x65, 0x53, 0xF1, 0x00}),
      responseRecord(0x41, QDPSTATUS_OK, {0x00, 0x10, 0x00, 0x00}),
      responseRecord(0x0C, QDPSTATUS_OK, text),
      responseRecord(0xA5, QDPSTATUS_OK, {0x00, 0x02, 0x00, 0x03, '1', '.', '2', 0x00, 0x03, '3', '.', '4'}),
      responseRecord(0x0D, QDPSTATUS_PROGRESS, {0x2A, 0x07, 'c', 'o', 'p', 'y', 'i', 'n', 'g'}),
      responseRecord(0x41, QDPSTATUS_ERROR, {0x0C, 0x02, 'n', 'o'}),
      responseRecord(0xA7, QDPSTATUS_OK, {0x01, 0x02}),
  };
}

void BM_ResponseDecode(benchmark::State& state) {
  registerProtocolMessageFactories();
  const std::vector<std::vector<uint8_t>> records = responseMix();
  const uint64_t before = benchsupport::allocations();
  for (auto _ : state) {
    for (const std::vector<uint8_t>& record : records) {
      std::unique_ptr<MessageBase> message = createMessage(record.data(), record.size());
      benchmark::DoNotOptimize(message.get());
    }
  }
  reportAllocations(state, before, records.size());
}
BENCHMARK(BM_ResponseDecode);

}  // namespace
