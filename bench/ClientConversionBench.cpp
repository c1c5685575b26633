// Converting an offline data set through the client (convertData: the sequencer reading the
// set's trace files, the routing to the writers of the spans, the writers) compared with the
// writers alone fed the same messages from memory, measured in the same run on the same data:
//   BM_ClientToBlf        one BLF file; limit: the BLF writer alone
//   BM_ClientToFormats    BLF, ASC and MDF 4.1 bus logging of the CAN channels and pcapng of the
//                         Ethernet port in one pass; limit: the sum of the four writers alone,
//                         and beside it ("slowest_writer_ratio") the slowest of them alone,
//                         since each output writes on a thread of its own: at most 1.3 times
//                         that ("slowest_writer_target")
// The disk's part ("disk_s") is the conversion's output files stored again as they are, as
// durably as the conversion must store them (each under a temporary name, synced, renamed, its
// folder synced),
// in the fastest way to do that on one disk: every file on a thread of its own, written in 8 MiB
// pieces with the disk's write-back of every 8 MiB started as it goes, synced, renamed and its
// folder synced as soon as its own bytes are written; seconds from the first write to the last
// folder sync (plainWriteOf).
// The slowest writer alone writes its own file only, and where the outputs together take the
// disk longer than it takes that writer, the disk sets the pace ("ratio_to_bound": the
// conversion over the larger of the two, the median of the passes; "ratio_to_disk": over the
// disk's part). Beside them, the pace of the conversion's reading thread on its own: the
// read-ahead that the conversion reads the set through, handing its messages to nobody
// ("read_ahead_s"), since the writers alone are fed messages decoded outside the timed part.
// The data set holds classic CAN frames of random identifiers and lengths on CAN channel 0 (the
// configuration maps channel 1 to another number) and, one record in eight, Ethernet frames of
// 60 to 1514 bytes recorded in spy mode (whole frames, which pcapng stores) on the logger's port
// 100, at random gaps, in trace files of 32 MiB; the conversion set names the channels as the
// logger's image does.
// KRNX_BENCH_CONVERSION_MB sets its size (default 1024). Beside the rates, the conversion's peak
// resident set beyond the process's before it ("client_peak_growth_MiB"), which stays the same
// for any size of the set.
// Rates are MB of trace data per second of wall time: "rate" through the client, "limit" the
// writers alone, "ratio" limit / rate (the median of three passes), to stay at or below
// "target".

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>

#include "BenchSupport.h"
#include "OfflineClientBenchSupport.h"
#include "TraceRecordWriter.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/ClusterTestSupport.h"
#include "device/base/ChannelTypeCodes.h"
#include "device/base/IChannelList.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageFactory.h"
#include "tracefiles/SequencerReadAhead.h"
#include "tracefiles/TraceFileFormat.h"
#include "tracefiles/TraceSequencer2.h"

namespace clientconversionbench {

namespace fs = std::filesystem;
namespace F = TraceFileFormat;

constexpr uint64_t kStart = 1700000000000000;
constexpr uint64_t kFileBytes = 32ull << 20;
constexpr int32_t kMainboard = 77;
// The Ethernet port of the data set's configuration.
constexpr uint8_t kEthernetPort = 100;
constexpr uint8_t kSpyModeCapture = 5;
constexpr uint16_t kCanRecord = 0x0B;
constexpr uint16_t kEthernetRecord = 0x04;

uint64_t setBytes() {
  const char* text = std::getenv("KRNX_BENCH_CONVERSION_MB");
  const uint64_t mb = text != nullptr ? std::strtoull(text, nullptr, 10) : 1024;
  return (mb == 0 ? 1 : mb) << 20;
}

struct DataSet {
  std::string folder;       // the offline member set the client is initialised from
  std::string traceFolder;  // the trace files
  RdbTraceBlockTbl rows;
  uint64_t bytes = 0;
};

// One file of CAN and Ethernet frames from t on; returns the time after its last frame.
uint64_t writeFile(const std::string& path, uint64_t t, std::mt19937_64& rng, uint64_t& last) {
  std::vector<uint8_t> out;
  out.reserve(kFileBytes + 64);
  const uint64_t fileTime = F::fileTimeFor(t);
  benchsupport::putTraceFileStart(out, fileTime);
  uint8_t payload[1600];
  while (out.size() < kFileBytes) {
    t += 1 + rng() % 400;
    if (rng() % 8 == 0) {
      // A spied frame: port, capture kind 5 (spy mode), then destination, source, type IPv4 and
      // its bytes. A kind that carries no whole frame (raw datagrams, text) is refused by
      // pcapng and goes, as hex text, into the conversion's side file instead.
      const size_t n = 60 + rng() % 1455;
      payload[0] = kEthernetPort;
      payload[1] = kSpyModeCapture;
      const uint8_t head[14] = {2, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 2, 8, 0};
      std::memcpy(&payload[2], head, sizeof head);
      for (size_t i = sizeof head; i < n; ++i) payload[2 + i] = static_cast<uint8_t>(rng());
      benchsupport::putTraceRecord(out, kEthernetRecord, t - fileTime, payload, 2 + n);
      continue;
    }
    const size_t n = rng() % 9;
    const bool extended = rng() % 3 == 0;
    const uint32_t id = static_cast<uint32_t>(rng() % (extended ? 0x20000000 : 0x800));
    payload[0] = 0;  // channel 0
    payload[1] = 0;
    payload[2] = 0;
    payload[3] = static_cast<uint8_t>(n);
    writeUInt32BE(&payload[4], id);
    for (size_t i = 0; i < n; ++i) payload[8 + i] = static_cast<uint8_t>(rng());
    benchsupport::putTraceRecord(out, kCanRecord, t - fileTime, payload, 8 + n);
  }
  uint8_t checksum[4] = {0, 0, 0, 0};
  benchsupport::putTraceRecord(out, 0xFF, t - fileTime, checksum, 4);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                               static_cast<std::streamsize>(out.size()));
  last = t;
  return t;
}

const DataSet& dataSet() {
  static DataSet set = [] {
    DataSet d;
    const fs::path root = benchsupport::scratchFolder("client_conversion_bench");
    d.folder = clustertest::makeMemberFolderSet((root / "member").string() + "/", std::to_string(kMainboard),
                                                "4.2.0.901", 1, {}, 2);
    d.traceFolder = (root / "traces").string() + "/";
    fs::create_directories(d.traceFolder);
    std::mt19937_64 rng(20261218);
    uint64_t t = kStart;
    const uint64_t wanted = setBytes();
    for (uint64_t n = 0; d.bytes < wanted; ++n) {
      // Built in steps: g++ 12 warns falsely of an overlap in "t" + std::to_string(n).
      const std::string name = std::string("t").append(std::to_string(n)).append(".qdt");
      uint64_t last = 0;
      const uint64_t first = t + 1;
      t = writeFile(d.traceFolder + name, t, rng, last);
      RdbTraceBlock row;
      row.DataBaseEntryId = n + 1;
      row.LoggerModuleName = "canLogger0";
      row.FilePath = "";
      row.FileName = name;
      row.DataFileSize = row.DataSize = fs::file_size(d.traceFolder + name);
      row.DataStartTimeUTC = first;
      row.DataEndTimeUTC = last;
      row.TimeZone = "UTC0";
      row.CfgBackupFile = "cfg.zip";
      // The channels the file records, as the logger's row names them; the client's selection
      // of blocks goes by them.
      row.CAN_CANextData = "0";
      row.EthernetData = std::to_string(kEthernetPort);
      row.setDataRootPath(d.traceFolder);
      row.setMemberIndex(kMainboard);
      d.rows.push_back(row);
      d.bytes += row.DataSize;
    }
    return d;
  }();
  return set;
}

// Every message of one trace file, decoded (outside the timed part).
std::vector<std::unique_ptr<MessageBase>> messagesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::unique_ptr<MessageBase>> messages;
  size_t at = F::kQdtHeaderSize;
  uint64_t fileTime = 0;
  while (at + F::kRecordHeaderSize <= bytes.size()) {
    const size_t length = readUInt16BE(&bytes[at]) + 2;
    const uint16_t id = readUInt16BE(&bytes[at + 2]);
    if (id == 0x88) {
      fileTime = readUInt64BE(&bytes[at + F::kRecordHeaderSize]);
    } else if (id == kCanRecord || id == kEthernetRecord) {
      std::unique_ptr<MessageBase> message = createMessage(&bytes[at], length);
      if (message) {
        message->setTimeStamp(message->getTimeStamp() + fileTime);
        messages.push_back(std::move(message));
      }
    }
    at += length;
  }
  return messages;
}

// A format and the bus whose channels it takes.
struct Output {
  std::string format;
  int32_t chType;
};

// The writers of the formats alone: each fed the messages of its bus from memory, as the client
// routes them; seconds of writing (open, writes, close) summed over the writers, and into
// *slowest those of the slowest writer.
double writersAlone(const std::vector<Output>& outputs, const std::string& folder, double* slowest) {
  const DataSet& d = dataSet();
  std::vector<std::unique_ptr<ostrelin::IConversionFile>> writers;
  std::vector<double> seconds(outputs.size(), 0);
  for (size_t f = 0; f < outputs.size(); ++f) {
    writers.push_back(createOutputFormat(outputs[f].format));
    // As on the conversion's lanes, a large file's bytes are written on a thread of their own.
    if (auto* file = dynamic_cast<TraceFileBase*>(writers[f].get())) file->setWriteBehind(true);
    const auto begin = std::chrono::steady_clock::now();
    writers[f]->setTimeZone("UTC0");
    // The set's span, as the conversion gives it its writers: text formats count their line
    // times from its start, so that both sides write lines of the same width.
    writers[f]->setTimeSpan(d.rows.front().DataStartTimeUTC, d.rows.back().DataEndTimeUTC);
    writers[f]->open(folder + "alone_" + std::to_string(f) + writers[f]->getFormatInfo().getExtension());
    seconds[f] += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  for (const RdbTraceBlock& row : d.rows) {
    const std::vector<std::unique_ptr<MessageBase>> messages = messagesOf(d.traceFolder + row.FileName);
    std::vector<const MessageBase*> can, ethernet;
    for (const auto& message : messages)
      (message->getMessageId() == kCanRecord ? can : ethernet).push_back(message.get());
    for (size_t f = 0; f < outputs.size(); ++f) {
      const std::vector<const MessageBase*>& mine = outputs[f].chType == CH_CAN ? can : ethernet;
      const auto begin = std::chrono::steady_clock::now();
      for (const MessageBase* message : mine) writers[f]->write(*message);
      // What its thread writes is the writer's work too, not the next writer's.
      if (auto* file = dynamic_cast<TraceFileBase*>(writers[f].get())) file->flush();
      seconds[f] += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
  }
  for (size_t f = 0; f < writers.size(); ++f) {
    const auto begin = std::chrono::steady_clock::now();
    writers[f]->close();
    seconds[f] += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  *slowest = *std::max_element(seconds.begin(), seconds.end());
  return std::accumulate(seconds.begin(), seconds.end(), 0.0);
}

// The client's conversion of the whole set into the formats; seconds of wall time, -1 when it
// failed (with the client's error in *error).
double throughClient(const std::vector<Output>& outputs, const std::string& folder, std::string* error) {
  const DataSet& d = dataSet();
  benchsupport::OfflineClient client("client_conversion_bench", d.folder, d.rows);
  // The channels as the logger's image names them: CAN 0 and the Ethernet port.
  ConversionSet* set = ConversionSetRegistry::create();
  IChannelList* channels = client->getLoggerChannels();
  for (const Output& output : outputs) {
    for (size_t c = 0; channels != nullptr && c < channels->size(); ++c) {
      const IChannel* channel = channels->getChannel(static_cast<int32_t>(c));
      if (channel->getChType() == output.chType && channel->getIndex() == (output.chType == CH_CAN ? 0 : kEthernetPort))
        benchsupport::addImageChannel(*set, *channel, output.format.c_str(), 1);
    }
  }
  set->addRdbIdRange(0, ~uint64_t{0});
  const double seconds = client.convert(set, folder, error);
  ConversionSetRegistry::free(set);
  return seconds;
}

// The set read through the read-ahead as the conversion reads it, every message dropped at once:
// seconds of the reading thread's pace, -1 when the sequencer could not start.
double readAheadAlone() {
  const DataSet& d = dataSet();
  benchsupport::OfflineClient client("client_conversion_bench", d.folder, d.rows);
  TraceSequencer2 sequencer(nullptr, client->session().workingFolder(), nullptr, nullptr);
  const auto begin = benchsupport::Clock::now();
  if (!sequencer.initialise({d.rows}, true, nullptr, FtpConnectionSettings())) return -1;
  SequencerReadAhead reader(sequencer);
  reader.start();
  while (SequencerReadAhead::Item* item = reader.next())
    if (!item->message) break;
  reader.stop();
  return benchsupport::secondsSince(begin);
}

// Passes of each comparison. The machine is shared: the two sides take turns in going first,
// so that a load that rises or falls during the run weighs on both alike, and the ratio is the
// median of the passes' ratios, so that one disturbed pass does not move it.
constexpr int kPasses = 3;

void runComparison(benchmark::State& state, const std::vector<Output>& outputs, double target,
                   double slowestTarget = 0) {
  const DataSet& d = dataSet();
  const double mb = static_cast<double>(d.bytes) / 1e6;
  const fs::path out = benchsupport::scratchFolder("client_conversion_bench") / "out";
  std::vector<double> ratios;
  std::vector<double> slowestRatios;
  std::vector<double> boundRatios;
  double clientSeconds = 0;
  double diskSeconds = 0;
  double readAheadSeconds = 0;
  double aloneSeconds = 0;
  double peakGrowth = 0;
  double residentBefore = 0;
  bool peakReset = true;
  uint64_t clientBytes = 0;
  uint64_t aloneBytes = 0;
  for (auto _ : state) {
    const bool clientFirst = ratios.size() % 2 == 0;
    double client = 0;
    double alone = 0;
    double slowest = 0;
    double disk = 0;
    for (const bool clientSide : {clientFirst, !clientFirst}) {
      fs::remove_all(out);
      fs::create_directories(out);
      if (clientSide) {
        std::string error;
        // Memory freed before (an earlier benchmark's) goes back to the system first, so that
        // the peak shows what the conversion itself needs.
        ::malloc_trim(0);
        peakReset = benchsupport::resetPeakResident() && peakReset;
        const double before = benchsupport::residentMiB();
        client = throughClient(outputs, out.string(), &error);
        // What the conversion held at its peak beyond what the process held before it.
        if (benchsupport::peakResidentSinceResetMiB() - before > peakGrowth) {
          peakGrowth = benchsupport::peakResidentSinceResetMiB() - before;
          residentBefore = before;
        }
        if (client < 0) {
          state.SkipWithError(error.c_str());
          return;
        }
        clientBytes = benchsupport::bytesIn(out);
        disk = benchsupport::plainWriteOf(out);
        if (disk < 0) {
          state.SkipWithError("the plain write of the conversion's outputs failed");
          return;
        }
      } else {
        alone = writersAlone(outputs, out.string() + "/", &slowest);
        aloneBytes = benchsupport::bytesIn(out);
      }
    }
    fs::remove_all(out);
    const double readAhead = readAheadAlone();
    if (readAhead < 0) {
      state.SkipWithError("the sequencer of the read-ahead alone did not start");
      return;
    }
    state.SetIterationTime(client);
    clientSeconds += client;
    aloneSeconds += alone;
    diskSeconds += disk;
    readAheadSeconds += readAhead;
    ratios.push_back(client / alone);
    slowestRatios.push_back(client / slowest);
    boundRatios.push_back(client / std::max(slowest, disk));
  }
  const double passes = static_cast<double>(ratios.size());
  state.counters["MB"] = mb;
  // Both sides write the same outputs: their sizes tell when one does less than the other.
  state.counters["outMB"] = static_cast<double>(clientBytes) / 1e6;
  state.counters["aloneOutMB"] = static_cast<double>(aloneBytes) / 1e6;
  // The client's rate (MB/s) beside the limit, the writers alone on the same messages, over all
  // passes; the ratio is the passes' median.
  state.counters["rate"] = passes * mb / clientSeconds;
  benchsupport::reportLimit(state, passes * mb / aloneSeconds, passes * mb / clientSeconds, target);
  state.counters["ratio"] = benchsupport::medianOf(std::move(ratios));
  // The writers write on threads of their own: beside the sum, the conversion against its
  // slowest writer alone (the median of the passes), and against the disk's part.
  state.counters["slowest_writer_ratio"] = benchsupport::medianOf(std::move(slowestRatios));
  if (slowestTarget > 0) state.counters["slowest_writer_target"] = slowestTarget;
  state.counters["ratio_to_bound"] = benchsupport::medianOf(std::move(boundRatios));
  state.counters["client_s"] = clientSeconds / passes;
  state.counters["disk_s"] = diskSeconds / passes;
  state.counters["ratio_to_disk"] = diskSeconds > 0 ? clientSeconds / diskSeconds : 0;
  state.counters["read_ahead_s"] = readAheadSeconds / passes;
  // The conversion's memory, bounded whatever the set's size: its peak resident set beyond the
  // process's before it (the largest of the passes; 0 where the peak cannot be reset).
  state.counters["client_rss_before_MiB"] = residentBefore;
  state.counters["client_peak_growth_MiB"] = peakReset ? peakGrowth : 0;
}

void BM_ClientToBlf(benchmark::State& state) { runComparison(state, {{"BLF", CH_CAN}}, 1.3); }
void BM_ClientToFormats(benchmark::State& state) {
  runComparison(state, {{"BLF", CH_CAN}, {"CANOE", CH_CAN}, {"MDF_BUS_LOG_4_10", CH_CAN}, {"PCAPNG", CH_ETHERNET}},
                1.1, 1.3);
}

BENCHMARK(BM_ClientToBlf)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ClientToFormats)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace clientconversionbench
