// Walking lists through the exported accessors (each call checks its handle) beside the same
// walk through the interfaces, on the same objects in the same run:
// - the events of a client's reference database, 1000 and 20000 of them: the per-event cost
//   stays flat, so a host walking a long list pays per event, not per event times the list;
// - the columns of mixed trace messages (CAN, CAN FD, Ethernet, system), each list made by the
//   converter, read entry by entry and released.
// Reported: nanoseconds per element both ways, the export's rate beside the interface's (limit).

#include <benchmark/benchmark.h>

#include <KRNXClientLib/KRNXClientLib.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "client/ClientMessageConverter.h"
#include "client/KRNXClient.h"
#include "client/LibraryStartup.h"
#include "client/base/IKeyValue.h"
#include "client/base/IKeyValueList.h"
#include "client/base/IMessageConverter.h"
#include "client/base/LibraryTempFolder.h"
#include "conversion/converter/QDTMessageConverter.h"
#include "device/ClusterTestSupport.h"
#include "device/DeviceInterface.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageFactory.h"
#include "rdb/IRdbEventList.h"
#include "rdb/RdbWrapper.h"

namespace {

using Clock = std::chrono::steady_clock;

void startOnce() {
  static const bool started = [] {
    libraryStartup();
    LibraryTempFolder::set(benchsupport::scratchFolder("accessor_export_bench").string() + "/lib/");
    return true;
  }();
  (void)started;
}

// A client initialised from an offline member set whose database holds `count` events of mixed
// types, comments and time zones.
IKRNXClient* clientWithEvents(size_t count) {
  startOnce();
  const std::string folder =
      benchsupport::scratchFolder("accessor_export_bench").string() + "/set" + std::to_string(count) + "/";
  clustertest::makeMemberFolderSet(folder, "7", "4.2.0.901", 1, {{2, "b2.qdt"}}, 3);
  IKRNXClient* client = getKRNXClient3("bench", "").client;
  setOfflineData(client, folder.c_str());
  initialize(client);
  std::mt19937_64 rng(20240611);
  RdbEventTbl events(count);
  const eventid_t types[] = {EVENT_STARTUP, EVENT_SHUTDOWN, EVENT_MARKER, EVENT_INFO};
  uint64_t t = 1614953229ULL * 1000000ULL;
  for (size_t i = 0; i < count; ++i) {
    events[i].DataBaseEntryId = i + 1;
    events[i].Type = types[rng() % 4];
    t += 1 + rng() % 5000000;
    events[i].EventTimeUTC = t;
    events[i].Comment = i % 3 == 0 ? "" : "comment " + std::to_string(rng() % 100000);
    events[i].EventTimeZone = i % 2 == 0 ? "UTC0" : "CET-1CEST,M3.5.0,M10.5.0/3";
  }
  static_cast<KRNXClient*>(client)->session().deviceInterface()->getRdbWrapper()->setTables(RdbTraceBlockTbl{}, events);
  return client;
}

void BM_EventListWalk(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  IKRNXClient* client = clientWithEvents(count);
  // The host's handle, and the same list through the interface.
  const IRdbEventList* handle = getEventList(client);
  const IRdbEventList* list = client->getEventList();
  if (handle == nullptr || list == nullptr || list->getSize() != count) {
    state.SkipWithError("no event list");
    return;
  }
  Clock::duration throughExports{}, direct{};
  uint64_t sum = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const uint64_t n = eventListGetSize(handle);
    for (uint64_t i = 0; i < n; ++i) {
      const IRdbEvent* event = eventListGetEvent(handle, i);
      sum += rdbEventGetTimeStamp(event) + static_cast<uint64_t>(rdbEventGetType(event));
      benchmark::DoNotOptimize(rdbEventGetComment(event));
    }
    const auto middle = Clock::now();
    const uint64_t m = list->getSize();
    for (uint64_t i = 0; i < m; ++i) {
      const IRdbEvent* event = list->getEvent(i);
      sum += event->getTimeStamp() + static_cast<uint64_t>(event->getType());
      benchmark::DoNotOptimize(event->getComment());
    }
    const auto end = Clock::now();
    throughExports += middle - start;
    direct += end - middle;
  }
  benchmark::DoNotOptimize(sum);
  const double events = static_cast<double>(state.iterations()) * static_cast<double>(count);
  const double exportNs = std::chrono::duration<double, std::nano>(throughExports).count() / events;
  const double directNs = std::chrono::duration<double, std::nano>(direct).count() / events;
  state.counters["export_ns_per_event"] = exportNs;
  state.counters["interface_ns_per_event"] = directNs;
  benchsupport::reportLimit(state, 1e9 / directNs, 1e9 / exportNs);
  release(client);
}
BENCHMARK(BM_EventListWalk)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Mixed trace records as a host receives them.
std::vector<std::vector<uint8_t>> mixedRecords(size_t count) {
  std::mt19937_64 rng(20240612);
  std::vector<std::vector<uint8_t>> records;
  uint64_t t = 1614953229ULL * 1000000ULL;
  for (size_t i = 0; i < count; ++i) {
    t += 1 + rng() % 400;
    std::vector<uint8_t> payload;
    uint16_t id = 0x0B;
    switch (rng() % 8) {
      case 0: {  // an Ethernet frame: port, kind, destination, source, IPv4 and its bytes
        id = 0x04;
        payload = {1, 1, 2, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 2, 8, 0};
        const size_t n = 46 + rng() % 400;
        for (size_t b = 0; b < n; ++b) payload.push_back(static_cast<uint8_t>(rng()));
        break;
      }
      case 1:  // logging started
        id = 0x84;
        break;
      default: {  // CAN, CAN FD or extended
        const bool fd = rng() % 4 == 0;
        const size_t n = fd ? 12 + rng() % 53 : rng() % 9;
        const uint32_t word = (rng() % 3 == 0 ? 0x80000000u | static_cast<uint32_t>(rng() % 0x20000000)
                                              : static_cast<uint32_t>(rng() % 0x800)) |
                              (fd ? 0x40000000u : 0u);
        payload = {static_cast<uint8_t>(rng() % 4), 0, 0, static_cast<uint8_t>(n), 0, 0, 0, 0};
        writeUInt32BE(&payload[4], word);
        for (size_t b = 0; b < n; ++b) payload.push_back(static_cast<uint8_t>(rng()));
      }
    }
    std::vector<uint8_t> record(14 + payload.size());
    writeUInt16BE(&record[0], static_cast<uint16_t>(12 + payload.size()));
    writeUInt16BE(&record[2], id);
    writeUInt16BE(&record[4], 0);
    writeUInt64BE(&record[6], t);
    std::copy(payload.begin(), payload.end(), record.begin() + 14);
    records.push_back(std::move(record));
  }
  return records;
}

void BM_ColumnWalk(benchmark::State& state) {
  startOnce();
  constexpr size_t kMessages = 2000;
  IMessageConverter* converter = getMessageConverter();
  // The host's handles, and the same messages and converter for the walk through the interfaces.
  const auto inside = newClientMessageConverter();
  std::vector<MessageBase*> messages;
  std::vector<std::unique_ptr<MessageBase>> objects;
  for (const auto& record : mixedRecords(kMessages)) {
    messages.push_back(getQDLibMsgBase(record.data(), static_cast<int>(record.size())));
    objects.push_back(createMessage(record.data(), record.size()));
  }
  Clock::duration throughExports{}, direct{};
  uint64_t entries = 0;
  size_t chars = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (MessageBase* message : messages) {
      IKeyValueList* list = columnizeMessage(converter, message);
      if (list == nullptr) continue;
      const int n = keyValueListGetSize(list);
      for (int i = 0; i < n; ++i) {
        const IKeyValue* entry = keyValueListGetEntry(list, static_cast<unsigned>(i));
        chars += keyValueGetKey(entry)[0] + keyValueGetVal(entry)[0];
      }
      entries += static_cast<uint64_t>(n);
      keyValueListRelease(list);
    }
    const auto middle = Clock::now();
    for (const std::unique_ptr<MessageBase>& message : objects) {
      IKeyValueList* list = inside->columnizeMessage(message.get());
      if (list == nullptr) continue;
      const int n = list->getSize();
      for (int i = 0; i < n; ++i) {
        const IKeyValue* entry = list->getEntry(i);
        chars += entry->getKey()[0] + entry->getVal()[0];
      }
      list->release();
    }
    const auto end = Clock::now();
    throughExports += middle - start;
    direct += end - middle;
  }
  benchmark::DoNotOptimize(chars);
  const double perRound = static_cast<double>(entries) / static_cast<double>(state.iterations());
  const double total = static_cast<double>(state.iterations()) * perRound;
  const double exportNs = std::chrono::duration<double, std::nano>(throughExports).count() / total;
  const double directNs = std::chrono::duration<double, std::nano>(direct).count() / total;
  state.counters["columns_per_message"] = perRound / kMessages;
  state.counters["export_ns_per_column"] = exportNs;
  state.counters["interface_ns_per_column"] = directNs;
  benchsupport::reportLimit(state, 1e9 / directNs, 1e9 / exportNs);
  for (MessageBase* message : messages) releaseQDLibMsgBase(message);
  releaseMessageConverter(converter);
}
BENCHMARK(BM_ColumnWalk)->Unit(benchmark::kMillisecond);

}  // namespace
