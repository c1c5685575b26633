// The demo's conversion through the client (convertData of an offline data set: the sequencer
// reading and decoding the trace files, the routing, every output writing on a thread of its
// own) into its six formats (BLF, ASC, MDF 4.1 bus logging, pcapng, GPX and the maker's ASCII
// format, every channel into each format that takes its kind, as examples/demo_host.c chooses
// them), beside its slowest writer alone on the same data in the same run: each of the
// conversion's writers, configured as the conversion configures it, fed from memory the messages
// the routing gives it (decoded outside the timed part), one writer at a time, each in a pass of
// its own.
//   BM_DemoConversion   rate: MB of trace data per second of the conversion's wall time;
//                       limit: the same for the slowest writer alone (open, writes, close);
//                       ratio: the conversion's time / the slowest writer's, the median of
//                       three passes; target 1.3
// Beside it, the disk's part ("disk_s"): the conversion's output files stored again as they
// are, as durably as the conversion must store them (each under a temporary name, synced,
// renamed, its folder synced), in the fastest way to do that on one disk: every file on a
// thread of its own, written in 8 MiB pieces with the disk's write-back of every 8 MiB started
// as it goes, synced, renamed and its folder synced as soon as its own bytes are written;
// seconds from the first write to the last folder sync (plainWriteOf). The slowest writer alone
// writes its own file only; where the outputs together take the disk longer, the disk sets the
// pace, and "ratio_to_bound" is the conversion's time over the larger of the two, pass by pass.
// The data is the demo logger's recording (tests/support/MixedRecording with inputs and a GPS
// track, 600000 items, about 35 MB; KRNX_BENCH_DEMO_ITEMS sets the count) in trace blocks of
// its two modules written by the independent trace file writer. Each writer's own seconds alone
// are counters ("alone_<FORMAT>_s", summed over the files of a format), so is their sum, and so
// is the time of reading, decoding and routing the messages on one thread ("decode_s"), and the
// conversion's time over the disk's part ("ratio_to_disk").

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "OfflineClientBenchSupport.h"
#include "client/KRNXClient.h"
#include "clientops/ConversionOutputFiles.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/ClusterTestSupport.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/base/ChannelTypeCodes.h"
#include "device/base/IChannel.h"
#include "device/base/IChannelList.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "rdb/RdbWrapper.h"
#include "support/MixedRecording.h"
#include "support/RecordingBlocks.h"
#include "tracefiles/TraceSequencer2.h"

namespace democonversionbench {

namespace fs = std::filesystem;

constexpr int32_t kMainboard = 26;
constexpr size_t kItemsPerBlock = 40000;  // as the demo logger closes its blocks
constexpr double kTarget = 1.3;
constexpr int kPasses = 3;
// The keys of writersAlone's answer beside the formats.
constexpr const char* kSlowest = "slowest";
constexpr const char* kDecode = "decode";
// Messages decoded at a time for the writers alone.
constexpr size_t kChunkMessages = 8192;
// The demo's formats.
const char* const kFormats[] = {"BLF", "CANOE", "MDF_BUS_LOG_4_10", "PCAPNG", "GPX", "QDASC"};

int itemCount() {
  const char* text = std::getenv("KRNX_BENCH_DEMO_ITEMS");
  const long count = text != nullptr ? std::strtol(text, nullptr, 10) : 600000;
  return static_cast<int>(std::max(300L, count));
}

struct DataSet {
  std::string member;  // the offline member set the client is initialised from
  std::string traces;  // the trace blocks
  RdbTraceBlockTbl rows;
  uint64_t bytes = 0;
  uint64_t first = 0, last = 0;
  size_t items = 0;
};

const DataSet& dataSet() {
  static const DataSet set = [] {
    DataSet d;
    const fs::path root = benchsupport::scratchFolder("demo_conversion_bench");
    mixedrec::Options options;
    options.count = itemCount();
    options.inputs = true;
    options.track = true;
    options.rawEthernet = false;
    d.member = clustertest::makeMemberFolderSet((root / "member").string() + "/", std::to_string(kMainboard),
                                                "4.2.0.901", 1, {}, 2);
    fs::remove_all(d.member + "etc");
    for (const auto& [name, text] : mixedrec::configurationFiles(options))
      testsupport::writeFile(d.member + "etc/" + name, text);
    const std::vector<mixedrec::Item> items = mixedrec::recording(options);
    d.items = items.size();
    d.first = items.front().time;
    d.last = items.back().time;
    d.traces = (root / "traces").string() + "/";
    fs::create_directories(d.traces);
    for (testsupport::RecordingBlock& block : testsupport::writeRecordingBlocks(
             items, d.traces, root, kItemsPerBlock, KRNX_QDTWRITE_SCRIPT)) {
      block.row.setDataRootPath(d.traces);
      block.row.setMemberIndex(kMainboard);
      d.bytes += block.row.DataSize;
      d.rows.push_back(block.row);
    }
    return d;
  }();
  return set;
}

// The client of the data set, as the demo's second client opens the downloaded set.
struct Client : benchsupport::OfflineClient {
  Client() : OfflineClient("demo_conversion_bench", dataSet().member, dataSet().rows) {}
  IImage* image() { return (*this)->session().deviceInterface()->getDeviceImage(); }
};

// Every channel into each of the six formats that takes its kind (the inputs not into BLF and
// ASC), a format of several channels into one file, the others a file per channel; the whole
// recording as one span.
void fillSet(KRNXClient& client, ConversionSet& set) {
  const DataSet& d = dataSet();
  IChannelList* channels = client.getLoggerChannels();
  std::map<std::string, int32_t> nextFile;
  for (const char* format : kFormats) {
    const std::unique_ptr<ostrelin::IConversionFile> writer = createOutputFormat(format);
    const IFormatInfo& info = writer->getFormatInfo();
    for (size_t c = 0; channels != nullptr && c < channels->size(); ++c) {
      const IChannel* channel = channels->getChannel(static_cast<int32_t>(c));
      const int32_t type = channel->getChType();
      bool takes = false;
      for (int32_t t = 0; t < info.getNumSupportedChannelTypes(); ++t) takes = takes || info.getChannelType(t) == type;
      const bool input = type == CH_ANALOG_IN || type == CH_DIGITAL_IN;
      if (!takes || (input && (std::string(format) == "BLF" || std::string(format) == "CANOE"))) continue;
      benchsupport::addImageChannel(set, *channel, format, info.isMultiChannelSupport() ? 1 : (nextFile[format] += 1));
    }
  }
  set.addTimeSpan(d.first - 1, d.last + 1, 0);
}

// The conversion through the client; seconds of wall time, -1 when it failed (with the client's
// error in *error).
double throughClient(const std::string& folder, std::string* error) {
  Client c;
  ConversionSet* set = ConversionSetRegistry::create();
  fillSet(*c, *set);
  const double seconds = c.convert(set, folder, error);
  ConversionSetRegistry::free(set);
  return seconds;
}

// The conversion's writers alone: made and configured by the writer manager from the same set,
// each fed from memory the messages the routing gives it (containers unpacked, analog messages a
// sample at a time, markers to every writer); seconds per format, summed over its files. Each
// writer has a pass of its own, the data decoded again for it outside the timed part: with the
// others' files written beside it, its closing sync would wait for their bytes as well (the
// file system commits them together), which is not the work of one writer alone.
std::map<std::string, double> writersAlone(const std::string& folder) {
  Client c;
  const DataSet& d = dataSet();
  ConversionSet set;
  fillSet(*c, set);
  set.validate(*c.image());
  const DatabaseAssignmentList databases = c->databaseAssignmentList();
  TraceFileManager manager(nullptr, c->session().settings(), c.image(), &databases);
  std::map<std::string, double> seconds;
  if (!manager.createTraceFiles(set, folder)) return seconds;
  ConversionFileContainer& files = manager.getTraceFiles();
  ConversionOutputFiles::setTimeZoneOfOutputFiles(files, "UTC0");
  std::vector<double> writerSeconds(files.size(), 0);

  // The sequencer as the conversion sets it up: a source per module, blocks by time.
  std::map<std::string, RdbTraceBlockTbl> byModule;
  for (const RdbTraceBlock& row : d.rows) byModule[row.LoggerModuleName.str()].push_back(row);
  std::vector<RdbTraceBlockTbl> lists;
  for (auto& [module, rows] : byModule) {
    std::stable_sort(rows.begin(), rows.end(), [](const RdbTraceBlock& a, const RdbTraceBlock& b) {
      return a.DataStartTimeUTC < b.DataStartTimeUTC;
    });
    lists.push_back(rows);
  }

  std::vector<std::unique_ptr<MessageBase>> decoded;
  std::vector<std::unique_ptr<MessageBase>> samples;
  std::vector<const MessageBase*> routed;
  ConversionFileWrapper* current = nullptr;
  const auto route = [&](const MessageBase& message) {
    const ConversionFileContainer* own = manager.findChannelFiles(0, static_cast<uint64_t>(message.channelKey()));
    if ((own != nullptr && own->contains(current)) || message.getMessageId() == MSGID_MARKER) routed.push_back(&message);
  };
  const auto routeWhole = [&](const MessageBase& message) {
    const auto* analog = dynamic_cast<const AnalogTraceMessage*>(&message);
    if (analog == nullptr) return route(message);
    for (const AnalogTraceMessage::portDescriptor_t& port : analog->getPorts()) {
      auto sample = std::make_unique<AnalogTraceMessage>(message.getTimeStamp());
      sample->setModuleIndex(message.getModuleIndex());
      sample->addPort(port);
      route(*sample);
      samples.push_back(std::move(sample));
    }
  };
  for (size_t p = 0; p < files.size(); ++p) {
    current = files.at(p);
    TraceSequencer2 sequencer(nullptr, c->session().workingFolder(), nullptr, nullptr);
    if (!sequencer.initialise(lists, true, nullptr, FtpConnectionSettings())) return {};
    // As on the conversion's lanes, a large file's bytes are written on a thread of their own.
    TraceFileBase* behind = dynamic_cast<TraceFileBase*>(&current->getWriter());
    if (behind != nullptr) behind->setWriteBehind(true);
    const auto opening = benchsupport::Clock::now();
    current->openTemporaryFile();
    writerSeconds[p] += benchsupport::secondsSince(opening);
    const auto decodeStart = benchsupport::Clock::now();
    double writing = 0;
    for (bool end = false; !end;) {
      decoded.clear();
      samples.clear();
      routed.clear();
      while (decoded.size() < kChunkMessages) {
        if (sequencer.isEmpty()) {
          end = true;
          break;
        }
        bool changed = false;
        std::unique_ptr<MessageBase> message = sequencer.getNextDecodedMessage(changed);
        if (!message) {
          end = true;
          break;
        }
        if (message->getMessageId() == MSGID_CONTAINER) {
          auto& container = static_cast<ContainerMessage&>(*message);
          for (const std::shared_ptr<MessageBase>& part : container.getMessages()) {
            part->setModuleIndex(container.getModuleIndex());
            routeWhole(*part);
          }
        } else {
          routeWhole(*message);
        }
        decoded.push_back(std::move(message));
      }
      const auto begin = benchsupport::Clock::now();
      for (const MessageBase* message : routed) current->write(*message);
      // What its thread writes is the writer's work too, not the decoding's that follows.
      if (behind != nullptr) behind->flush();
      const double took = benchsupport::secondsSince(begin);
      writerSeconds[p] += took;
      writing += took;
    }
    // Reading, decoding and routing alone, on this one thread (the first pass's).
    if (p == 0) seconds[kDecode] = benchsupport::secondsSince(decodeStart) - writing;
    std::string name;
    const auto closing = benchsupport::Clock::now();
    current->renameToFinalName(name);
    writerSeconds[p] += benchsupport::secondsSince(closing);
    seconds[current->getRequestedFormat()] += writerSeconds[p];
  }
  // The slowest writer is one file: a format of several files has each on a lane of its own.
  seconds[kSlowest] = *std::max_element(writerSeconds.begin(), writerSeconds.end());
  return seconds;
}

}  // namespace democonversionbench

static void BM_DemoConversion(benchmark::State& state) {
  namespace db = democonversionbench;
  const db::DataSet& d = db::dataSet();
  const double mb = static_cast<double>(d.bytes) / 1e6;
  const db::fs::path out = benchsupport::scratchFolder("demo_conversion_bench") / "out";
  std::vector<double> ratios;
  std::vector<double> boundRatios;
  double clientSeconds = 0, slowestSeconds = 0, diskSeconds = 0;
  uint64_t clientBytes = 0, aloneBytes = 0;
  std::map<std::string, double> alone;
  for (auto _ : state) {
    // The machine is shared: the two sides take turns in going first.
    const bool clientFirst = ratios.size() % 2 == 0;
    double client = 0;
    std::string error = "the writers alone failed";
    std::map<std::string, double> writers;
    double disk = 0;
    for (const bool clientSide : {clientFirst, !clientFirst}) {
      db::fs::remove_all(out);
      db::fs::create_directories(out);
      if (clientSide) {
        client = db::throughClient(out.string(), &error);
        clientBytes = benchsupport::bytesIn(out);
        disk = client < 0 ? 0 : benchsupport::plainWriteOf(out);
        if (disk < 0) {
          state.SkipWithError("the plain write of the conversion's outputs failed");
          return;
        }
        diskSeconds += disk;
      } else {
        writers = db::writersAlone(out.string() + "/");
        aloneBytes = benchsupport::bytesIn(out);
      }
    }
    db::fs::remove_all(out);
    if (client < 0 || writers.count(db::kSlowest) == 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(client);
    clientSeconds += client;
    slowestSeconds += writers[db::kSlowest];
    for (const auto& [format, seconds] : writers) alone[format] += seconds;
    ratios.push_back(client / writers[db::kSlowest]);
    boundRatios.push_back(client / std::max(writers[db::kSlowest], disk));
  }
  const double passes = static_cast<double>(ratios.size());
  state.counters["MB"] = mb;
  state.counters["items"] = static_cast<double>(d.items);
  // Both sides write the same outputs: their sizes tell when one does less than the other.
  state.counters["outMB"] = static_cast<double>(clientBytes) / 1e6;
  state.counters["aloneOutMB"] = static_cast<double>(aloneBytes) / 1e6;
  state.counters["client_s"] = clientSeconds / passes;
  double sum = 0;
  for (const auto& [format, seconds] : alone) {
    if (format == db::kSlowest) continue;
    if (format == db::kDecode) {
      state.counters["decode_s"] = seconds / passes;
      continue;
    }
    state.counters["alone_" + format + "_s"] = seconds / passes;
    sum += seconds / passes;
  }
  state.counters["alone_sum_s"] = sum;
  state.counters["disk_s"] = diskSeconds / passes;
  state.counters["ratio_to_disk"] = diskSeconds > 0 ? clientSeconds / diskSeconds : 0;
  state.counters["rate"] = passes * mb / clientSeconds;
  benchsupport::reportLimit(state, passes * mb / slowestSeconds, passes * mb / clientSeconds, db::kTarget);
  state.counters["ratio"] = benchsupport::medianOf(std::move(ratios));
  state.counters["ratio_to_bound"] = benchsupport::medianOf(std::move(boundRatios));
}

BENCHMARK(BM_DemoConversion)->Iterations(democonversionbench::kPasses)->UseManualTime()->Unit(benchmark::kSecond);
