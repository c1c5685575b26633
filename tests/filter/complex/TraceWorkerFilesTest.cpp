// The worker over trace files as a filter run reads them: files of the independent trace
// writer, merged and rewound by the sequencer, every filter with its real writer. The oracle
// computes the spans from the trace files alone and compares each output file, MDF with the
// independent MDF reader and QDT with the independent trace reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "filter/complex/ComplexFilterEdge.h"
#include "filter/complex/ComplexFilterLevel.h"
#include "filter/complex/ComplexFilterTraceWorker.h"
#include "filter/signals/CANSignal.h"
#include "filter/writers/FileWriterBase.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "support/TempDir.h"
#include "tracefiles/SequencerTestSupport.h"
#include "tracefiles/TraceSequencer2.h"

namespace TraceWorkerFilesTest {

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr uint64_t kSecond = 1000000;

// One recording: a frame every 50 ms from start + 50 ms for the seconds given, the level in
// byte 2, 1 from rise on for half a second.
struct Recording {
  uint64_t start;
  uint64_t seconds;
  uint64_t rise;  // after start; 0 for none
};

struct Case {
  const char* name;
  std::vector<Recording> recordings;  // in time order
  std::vector<uint64_t> newFileAt;    // the times at which the logger began another file
  uint32_t pre;                       // seconds
  std::vector<uint64_t> otherModule;  // frames of another bus, recorded by a second module
};

// The filters of the run; sample_ms 0 makes the unsorted MDF writer, any other rate the sorted.
struct FilterSpec {
  const char* name;
  bool edge;
  int32_t format;
  uint32_t sampleMs;
};

const std::vector<FilterSpec> kFilters = {
    {"level_edge_mdf", true, ComplexFilterBase::kMdf, 0},
    {"level_level_mdfs", false, ComplexFilterBase::kMdf, 50},
    {"level_edge_qdt", true, ComplexFilterBase::kQdt, 0},
};

std::string levelFrame(unsigned level) {
  char text[20];
  std::snprintf(text, sizeof text, "0000%02x00a1b2c3d4", level & 0xFF);
  return text;
}

// The trace files of a case, written by the independent writer: the recordings on one module,
// split where the logger began a new file, and the other module's frames in a file of their own.
struct Trace {
  std::vector<RdbTraceBlockTbl> chains;
  std::string files;  // the files as arguments of the oracle
};

Trace writeTrace(const TempDir& dir, const Case& c) {
  std::vector<seqtest::FileSpec> files(c.newFileAt.size() + 1);
  std::vector<std::pair<uint64_t, uint64_t>> spans(files.size(), {UINT64_MAX, 0});
  for (const Recording& r : c.recordings) {
    for (uint64_t at = r.start + 50000; at <= r.start + r.seconds * kSecond; at += 50000) {
      const auto n = static_cast<size_t>(std::upper_bound(c.newFileAt.begin(), c.newFileAt.end(), at) -
                                         c.newFileAt.begin());
      const bool high = r.rise != 0 && at >= r.start + r.rise && at < r.start + r.rise + kSecond / 2;
      files[n].records.push_back(seqtest::canRecord(at, 0, 0x321, levelFrame(high ? 1 : 0)));
      spans[n] = {std::min(spans[n].first, at), at};
    }
  }
  for (size_t n = 0; n < files.size(); ++n) {
    files[n].name = "t" + std::to_string(n) + ".qdt";
    files[n].fileTime = spans[n].first;
  }
  const bool other = !c.otherModule.empty();
  if (other) {
    seqtest::FileSpec& f = files.emplace_back();
    f.name = "m.qdt";
    f.fileTime = c.otherModule.front();
    for (const uint64_t at : c.otherModule) f.records.push_back(seqtest::canRecord(at, 1, 0x100, "5a"));
    spans.emplace_back(c.otherModule.front(), c.otherModule.back());
  }
  Trace trace;
  seqtest::writeFiles(dir, files);
  trace.chains.resize(other ? 2 : 1);
  for (size_t n = 0; n < files.size(); ++n) {
    const bool last = other && n + 1 == files.size();
    RdbTraceBlock b = seqtest::localBlock(dir, files[n].name, last ? "other" : "can", n + 1);
    b.DataStartTimeUTC = spans[n].first;
    b.DataEndTimeUTC = spans[n].second;
    trace.chains[last ? 1 : 0].push_back(b);
    trace.files += " '" + dir.file(files[n].name) + "'";
  }
  return trace;
}

// What the oracle is told of the signal and the filters.
std::string oracleSpec(uint32_t pre) {
  std::string spec = R"({"mainboard": "77", "signals": [
    {"key": "CAN.signal2", "kind": "can", "label": "CAN.signal2", "unit": "", "bits": 8, "type": "unsigned",
     "scale": 1, "offset": 0, "channel": 0, "frame": 801, "start": 16}], "filters": [)";
  for (size_t n = 0; n < kFilters.size(); ++n) {
    const FilterSpec& s = kFilters[n];
    spec += std::string(n ? ", " : "") + R"({"name": ")" + s.name + R"(", "infix": ")" + s.name + R"(", "edge": )" +
            (s.edge ? "true" : "false") + R"(, "format": ")" + (s.format == ComplexFilterBase::kMdf ? "MDF" : "QDT") +
            R"(", "sample_ms": )" + std::to_string(s.sampleMs) + R"(, "pre": )" + std::to_string(pre) +
            R"(, "post": 1, "event": ["CAN.signal2", "==", 1], "signals": ["CAN.signal2"]})";
  }
  return spec + "]}";
}

class WorkerOnFiles : public ::testing::Test {
 protected:
  void SetUp() override { registerAllMessageFactories(); }

  // Runs the filters over the case's trace files and lets the oracle compare what they wrote.
  void runAndCompare(const Case& c) {
    TempDir dir;
    const std::string target = dir.file("out");
    const std::string work = dir.file("work");
    fs::create_directories(target);
    fs::create_directories(work);
    const Trace trace = writeTrace(dir, c);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    signalRegistry_t signals;
    canSignalDef_t def;
    def.instance = def.signal = "CAN.signal2";
    def.busType = 1;
    def.startbit = 16;
    def.bits = 8;
    def.scale = 1.0;
    def.msgId = 0x321;
    CANSignal level(def, false, &signals);
    ComplexFilterRegistry filters;
    FileWriterRegistry writers;
    std::vector<std::unique_ptr<ComplexFilterBase>> owned;
    for (const FilterSpec& s : kFilters) {
      const uint64_t rate = uint64_t{s.sampleMs} * 1000;
      if (s.edge) {
        owned.push_back(
            std::make_unique<ComplexFilterEdge>(s.name, rate, s.name, s.format, &signals, &filters, &writers));
      } else {
        owned.push_back(
            std::make_unique<ComplexFilterLevel>(s.name, rate, s.name, s.format, &signals, &filters, &writers));
      }
      ComplexFilterBase& f = *owned.back();
      FileWriterBase& writer = *f.getWriter();
      writer.setDirectories(target, work);
      writer.setFilePrefix(std::string("krnx77_") + s.name);
      FileHeaderInfo info;
      info.serialNumber = "77";
      info.filterName = s.name;
      info.mdfVersion = "4.10";
      writer.setHeaderInfo(info);
      f.addSignal(&level);
      ASSERT_TRUE(f.addEvent("CAN.signal2 == 1"));
      f.addPostTime(1);
      f.addPreTime(c.pre);
    }

    TraceSequencer2 sequencer(nullptr, work, nullptr, nullptr);
    ASSERT_TRUE(sequencer.initialise(trace.chains, false, nullptr, FtpConnectionSettings()));
    FileWriterBase::setTimeZone(sequencer.getCurrentTimeZone(), &writers);
    ComplexFilterTraceWorker worker(sequencer, &signals, &filters, &writers);
    worker.filterAvailableData();
    for (FileWriterBase* writer : writers.writers()) writer->closeNoLock();
    EXPECT_TRUE(writers.failures().empty());

    testsupport::writeFile(dir.file("oracle.json"), oracleSpec(c.pre));
    std::string output;
    const int status = testsupport::runPython(dir,
                                              "'" + std::string(KRNX_SOURCE_DIR_TESTS) +
                                                  "/support/complexfilteroracle.py' '" + dir.file("oracle.json") +
                                                  "' '" + target + "'" + trace.files,
                                              &output);
    EXPECT_EQ(status, 0) << output;
    for (const FilterSpec& s : kFilters)
      EXPECT_NE(output.find(std::string("ok ") + s.name + " "), std::string::npos) << s.name;
  }
};

// A pre-time longer than the recording reaches back to its first message: the span holds
// everything from there to the end of the post-time, the event message included, however far
// before the recording (or before 1970) the pre-time would begin, and nothing of an earlier
// recording.
TEST_F(WorkerOnFiles, APreTimeBeforeTheRecordingStartsTheSpanAtItsFirstMessage) {
  const uint64_t clock = seqtest::kBaseTime;  // 2023-11-14 22:13:20
  const std::vector<Case> cases = {
      {"a clock that was set, a pre-time reaching before 1970", {{clock, 15, 10050000}}, {}, 1700000011, {}},
      {"a clock never set, the recording in two files", {{2 * kSecond, 15, 10050000}}, {8 * kSecond}, 13, {}},
      {"a clock never set, the pre-time reaching exactly 1970", {{2 * kSecond, 15, 10000000}}, {}, 12, {}},
      {"an earlier recording in the same file, within the pre-time",
       {{clock - 30 * kSecond, 10, 0}, {clock, 15, 10050000}},
       {},
       35,
       {}},
      // The copying format writes the other module's frame as well.
      {"a second module with one frame early on", {{clock, 15, 10050000}}, {}, 1700000011, {clock + 123457}},
      {"a clock never set, a second module with one frame early on", {{2 * kSecond, 15, 10050000}}, {}, 13,
       {2 * kSecond + 123457}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runAndCompare(c);
  }
}

}  // namespace

}  // namespace TraceWorkerFilesTest
