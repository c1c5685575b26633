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
constexpr uint64_t kFrame = 50000;

// A stretch of one recording: a frame every 50 ms from `first` to `last`, carrying a ramp in
// bytes 0 and 1 (1000 times the stretch's number from 1 on, plus the frame's number in it, so
// that a frame of another stretch recorded at the same time shows) and the level in byte 2,
// 1 for half a second from each rise.
struct Stretch {
  uint64_t first;
  uint64_t last;
  std::vector<uint64_t> rises;
};

// The logger began another file with the first frame at or after `at` of a stretch.
struct Split {
  size_t stretch;
  uint64_t at;
};

struct Case {
  const char* name;
  std::vector<Stretch> stretches;     // in the order recorded, whatever their times
  std::vector<Split> newFiles;        // in the order recorded
  uint32_t pre;                       // seconds, of the filters with a pre-time
  std::vector<uint64_t> otherModule;  // frames of another bus, recorded by a second module, in order
};

// The filters of the run, every one on the level; sample_ms 0 makes the unsorted MDF writer,
// any other rate the sorted one. Those without the case's pre-time have none.
struct FilterSpec {
  const char* name;
  bool edge;
  int32_t format;
  uint32_t sampleMs;
  bool pre;
};

const std::vector<FilterSpec> kFilters = {
    {"level_edge_mdf", true, ComplexFilterBase::kMdf, 0, true},
    {"level_level_mdfs", false, ComplexFilterBase::kMdf, 50, true},
    {"level_edge_qdt", true, ComplexFilterBase::kQdt, 0, true},
    {"level_level_csv", false, ComplexFilterBase::kCsv, 50, true},
    {"level_edge0_csv", true, ComplexFilterBase::kCsv, 50, false},
    {"level_edge0_qdt", true, ComplexFilterBase::kQdt, 0, false},
};

std::string frame(unsigned ramp, unsigned level) {
  char text[20];
  std::snprintf(text, sizeof text, "%02x%02x%02x00a1b2c3d4", ramp & 0xFF, (ramp >> 8) & 0xFF, level & 0xFF);
  return text;
}

// The trace files of a case, written by the independent writer: the stretches on one module,
// split where the logger began a new file, and the other module's frames in a file of their own.
struct Trace {
  std::vector<RdbTraceBlockTbl> chains;
  std::string files;  // the chains as arguments of the oracle
};

Trace writeTrace(const TempDir& dir, const Case& c) {
  std::vector<seqtest::FileSpec> files(c.newFiles.size() + 1);
  std::vector<std::pair<uint64_t, uint64_t>> spans(files.size(), {UINT64_MAX, 0});
  for (size_t s = 0; s < c.stretches.size(); ++s) {
    const Stretch& r = c.stretches[s];
    unsigned n = 0;
    for (uint64_t at = r.first; at <= r.last; at += kFrame, ++n) {
      const auto file = static_cast<size_t>(std::count_if(c.newFiles.begin(), c.newFiles.end(), [&](const Split& x) {
        return x.stretch < s || (x.stretch == s && x.at <= at);
      }));
      const bool high = std::any_of(r.rises.begin(), r.rises.end(),
                                    [at](uint64_t rise) { return at >= rise && at < rise + kSecond / 2; });
      files[file].records.push_back(
          seqtest::canRecord(at, 0, 0x321, frame(static_cast<unsigned>(1000 * (s + 1) + n % 1000), high ? 1 : 0)));
      spans[file] = {std::min(spans[file].first, at), at};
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
    f.fileTime = *std::min_element(c.otherModule.begin(), c.otherModule.end());
    for (const uint64_t at : c.otherModule) f.records.push_back(seqtest::canRecord(at, 1, 0x100, "5a"));
    spans.emplace_back(f.fileTime, c.otherModule.back());
  }
  Trace trace;
  seqtest::writeFiles(dir, files);
  trace.chains.resize(other ? 2 : 1);
  std::vector<std::string> chainFiles(trace.chains.size());
  for (size_t n = 0; n < files.size(); ++n) {
    const size_t chain = other && n + 1 == files.size() ? 1 : 0;
    RdbTraceBlock b = seqtest::localBlock(dir, files[n].name, chain == 1 ? "other" : "can", n + 1);
    b.DataStartTimeUTC = spans[n].first;
    b.DataEndTimeUTC = spans[n].second;
    trace.chains[chain].push_back(b);
    chainFiles[chain] += (chainFiles[chain].empty() ? "" : ",") + dir.file(files[n].name);
  }
  for (const std::string& chain : chainFiles) trace.files += " '" + chain + "'";
  return trace;
}

// What the oracle is told of the signals and the filters.
std::string oracleSpec(uint32_t pre) {
  std::string spec = R"({"mainboard": "77", "signals": [
    {"key": "CAN.ramp", "kind": "can", "label": "CAN.ramp", "unit": "", "bits": 16, "type": "unsigned",
     "scale": 1, "offset": 0, "channel": 0, "frame": 801, "start": 0},
    {"key": "CAN.signal2", "kind": "can", "label": "CAN.signal2", "unit": "", "bits": 8, "type": "unsigned",
     "scale": 1, "offset": 0, "channel": 0, "frame": 801, "start": 16}], "filters": [)";
  const auto formatName = [](int32_t format) {
    return format == ComplexFilterBase::kMdf ? "MDF" : format == ComplexFilterBase::kCsv ? "CSV" : "QDT";
  };
  for (size_t n = 0; n < kFilters.size(); ++n) {
    const FilterSpec& s = kFilters[n];
    spec += std::string(n ? ", " : "") + R"({"name": ")" + s.name + R"(", "infix": ")" + s.name + R"(", "edge": )" +
            (s.edge ? "true" : "false") + R"(, "format": ")" + formatName(s.format) + R"(", "sample_ms": )" +
            std::to_string(s.sampleMs) + R"(, "pre": )" + std::to_string(s.pre ? pre : 0) +
            R"(, "post": 1, "event": ["CAN.signal2", "==", 1], "signals": ["CAN.ramp", "CAN.signal2"]})";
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
    // The ramp first: the oracle takes the signals' ids to ascend with their names.
    canSignalDef_t def;
    def.instance = def.signal = "CAN.ramp";
    def.busType = 1;
    def.startbit = 0;
    def.bits = 16;
    def.scale = 1.0;
    def.msgId = 0x321;
    CANSignal ramp(def, false, &signals);
    def.instance = def.signal = "CAN.signal2";
    def.startbit = 16;
    def.bits = 8;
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
      f.addSignal(&ramp);
      f.addSignal(&level);
      ASSERT_TRUE(f.addEvent("CAN.signal2 == 1"));
      f.addPostTime(1);
      f.addPreTime(s.pre ? c.pre : 0);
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

constexpr uint64_t ms(uint64_t milliseconds) { return milliseconds * 1000; }

// A pre-time longer than the recording reaches back to its first message: the span holds
// everything from there to the end of the post-time, the event message included, however far
// before the recording (or before 1970) the pre-time would begin, and nothing of an earlier
// recording.
TEST_F(WorkerOnFiles, APreTimeBeforeTheRecordingStartsTheSpanAtItsFirstMessage) {
  const uint64_t clock = seqtest::kBaseTime;  // 2023-11-14 22:13:20
  const uint64_t unset = 2 * kSecond;         // a clock never set
  const std::vector<Case> cases = {
      {"a clock that was set, a pre-time reaching before 1970",
       {{clock + ms(50), clock + ms(15000), {clock + ms(10050)}}}, {}, 1700000011, {}},
      {"a clock never set, the recording in two files",
       {{unset + ms(50), unset + ms(15000), {unset + ms(10050)}}}, {{0, 8 * kSecond}}, 13, {}},
      {"a clock never set, the pre-time reaching exactly 1970",
       {{unset + ms(50), unset + ms(15000), {unset + ms(10000)}}}, {}, 12, {}},
      {"an earlier recording in the same file, within the pre-time",
       {{clock - ms(29950), clock - ms(20000), {}}, {clock + ms(50), clock + ms(15000), {clock + ms(10050)}}}, {}, 35,
       {}},
      // The copying format writes the other module's frame as well.
      {"a second module with one frame early on", {{clock + ms(50), clock + ms(15000), {clock + ms(10050)}}}, {},
       1700000011, {clock + 123457}},
      {"a clock never set, a second module with one frame early on",
       {{unset + ms(50), unset + ms(15000), {unset + ms(10050)}}}, {}, 13, {unset + 123457}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runAndCompare(c);
  }
}

// A clock set back (or lost) during a drive: the recording after the step back is filtered as
// one of its own, from its first message, whatever the times of the recording before it. Its
// edges and levels are events; a pre-time reads again its messages only, also where both lie in
// one file, where a file begins inside the second, and for a second module whose clock went
// back with the first.
TEST_F(WorkerOnFiles, ARecordingAfterAStepBackInTimeIsFilteredAsOneOfItsOwn) {
  const uint64_t t0 = seqtest::kBaseTime;
  const std::vector<Case> cases = {
      {"the clock set back 20 s, the event in the second recording",
       {{t0 + ms(50), t0 + ms(29950), {}}, {t0 + ms(10050), t0 + ms(39950), {t0 + ms(31050)}}}, {}, 5, {}},
      {"the same with a new file inside the second recording",
       {{t0 + ms(50), t0 + ms(29950), {}}, {t0 + ms(10050), t0 + ms(39950), {t0 + ms(31050)}}}, {{1, t0 + ms(28000)}},
       5, {}},
      {"the clock set back 40 s: the second recording wholly before the first",
       {{t0 + ms(50), t0 + ms(29950), {}}, {t0 - ms(39950), t0 - ms(10050), {t0 - ms(18950)}}}, {}, 5, {}},
      {"a recording of 2023, then one stamped a few seconds after 1970",
       {{t0 + ms(50), t0 + ms(14950), {}}, {ms(2000), ms(15000), {ms(2950)}}}, {}, 5, {}},
      // The catch-up ends with the event: the step back after it begins the next recording.
      {"an event on the last frame before a step back",
       {{t0 + ms(50), t0 + ms(29950), {t0 + ms(29950)}}, {t0 + ms(10050), t0 + ms(39950), {t0 + ms(31050)}}},
       {}, 5, {}},
      // The files after the current one hold times from before the pre-time: a step back never
      // begins there.
      {"an event in the first recording, the second (stamped before it) in a file of its own",
       {{t0 + ms(50), t0 + ms(29950), {t0 + ms(16050)}}, {t0 - ms(39950), t0 - ms(10050), {t0 - ms(18950)}}},
       {{0, t0 + ms(15000)}, {1, t0 - ms(39950)}}, 5, {}},
      // The second module's frames at 28 s of the first recording and at 28.5 s of the second:
      // only the second's lies in the span.
      {"a second module, whose clock went back with the first",
       {{t0 + ms(50), t0 + ms(29950), {}}, {t0 + ms(10050), t0 + ms(39950), {t0 + ms(31050)}}}, {}, 5,
       {t0 + ms(5000), t0 + ms(28000), t0 + ms(12000), t0 + ms(28500)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runAndCompare(c);
  }
}

// The message that began a recording goes to no filter, but a pre-time that reaches back to it
// records it: the span starts with the recording's first frame, after a jump forward as after a
// step back.
TEST_F(WorkerOnFiles, APreTimeOverTheFirstMessageOfARecordingStartsWithIt) {
  const uint64_t t0 = seqtest::kBaseTime;
  const uint64_t second = t0 + ms(20000) + 10000001;  // 10 s and 1 µs after the first recording
  const uint64_t third = t0 + ms(50000);
  const std::vector<Case> cases = {
      {"a gap of 10 s and 1 µs", {{t0 + ms(50), t0 + ms(20000), {}}, {second, second + ms(15000), {second + ms(950)}}},
       {}, 5, {}},
      {"a gap of 15 s", {{t0 + ms(50), t0 + ms(20000), {}}, {t0 + ms(35000), t0 + ms(45000), {t0 + ms(35950)}}}, {}, 5,
       {}},
      {"three recordings",
       {{t0 + ms(50), t0 + ms(20000), {}},
        {t0 + ms(35000), t0 + ms(38000), {t0 + ms(35950)}},
        {third, third + ms(10000), {third + ms(950)}}},
       {}, 5, {}},
      {"a clock of 1970, then set to 2023",
       {{ms(2050), ms(10000), {}}, {t0 + ms(50), t0 + ms(15000), {t0 + ms(1000)}}}, {}, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runAndCompare(c);
  }
}

// A trace that runs on is filtered as it always was: the longest pre-time, events on the
// first message, pre-times that overlap the span before, and a gap of exactly 10 s that
// continues the recording, also where a new file begins after it.
TEST_F(WorkerOnFiles, ATraceThatRunsOnKeepsItsSpans) {
  const uint64_t t0 = seqtest::kBaseTime;
  const std::vector<Case> cases = {
      {"the longest pre-time", {{t0 + ms(50), t0 + ms(15000), {t0 + ms(10050)}}}, {}, 4294967295u, {}},
      {"events on the first message", {{t0 + ms(50), t0 + ms(15000), {t0 + ms(50), t0 + ms(10050)}}}, {}, 5, {}},
      {"pre-times over the span before",
       {{t0 + ms(50), t0 + ms(20000), {t0 + ms(8050), t0 + ms(10050), t0 + ms(12050)}}}, {}, 5, {}},
      {"a gap of exactly 10 s", {{t0 + ms(50), t0 + ms(5000), {}}, {t0 + ms(15000), t0 + ms(25000), {t0 + ms(16050)}}},
       {}, 15, {}},
      {"a gap of exactly 10 s, a new file after it",
       {{t0 + ms(50), t0 + ms(5000), {}}, {t0 + ms(15000), t0 + ms(25000), {t0 + ms(16050)}}},
       {{1, t0 + ms(15000)}}, 15, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runAndCompare(c);
  }
}

}  // namespace

}  // namespace TraceWorkerFilesTest
