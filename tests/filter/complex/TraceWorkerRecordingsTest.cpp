// The worker over recordings of the independent generator (complexfiltercases.py): trace files
// of the independent writer, merged and rewound by the sequencer, every filter with its real
// writer; the oracle computes the spans from the trace files alone and compares every output
// file (MDF with the independent MDF reader, QDT with the independent trace reader). Named
// recordings show one behaviour each; thousands of random ones, by seed, show the rest.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "filter/complex/ComplexFilterEdge.h"
#include "filter/complex/ComplexFilterLevel.h"
#include "filter/complex/ComplexFilterTraceWorker.h"
#include "filter/signals/CANSignal.h"
#include "filter/writers/FileWriterBase.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "support/TempDir.h"
#include "tracefiles/TraceSequencer2.h"

namespace TraceWorkerRecordingsTest {

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

const std::string kCases = std::string("'") + KRNX_SOURCE_DIR_TESTS + "/support/complexfiltercases.py'";

// The generator's signals, in the order it defines them (their ids ascend with their names).
struct SignalSpec {
  const char* key;
  uint32_t frame;
  uint8_t channel;
  uint16_t start;
  uint8_t bits;
};
const SignalSpec kSignals[] = {{"CAN.level", 0x321, 0, 16, 8},
                               {"CAN.mode", 0x100, 1, 0, 8},
                               {"CAN.ramp", 0x321, 0, 0, 16},
                               {"CAN.temp", 0x200, 2, 0, 16}};

struct FilterLine {
  std::string name;
  bool edge = false;
  int32_t format = 0;
  uint64_t sampleMs = 0;
  uint64_t pre = 0;
  uint64_t post = 0;
  std::vector<std::string> signals;
  std::string expression;
};

struct Recording {
  std::vector<RdbTraceBlockTbl> chains;
  std::vector<FilterLine> filters;
};

// run.txt of a recording's folder; false with the reason when a line does not read.
bool readRecording(const std::string& folder, Recording& recording, std::string& why) {
  std::ifstream in(folder + "/run.txt");
  std::string line;
  std::string module;
  uint64_t id = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "source") {
      words >> module;
      recording.chains.emplace_back();
    } else if (kind == "file" && !recording.chains.empty()) {
      std::string path;
      RdbTraceBlock b;
      words >> path >> b.DataStartTimeUTC >> b.DataEndTimeUTC;
      const fs::path file(path);
      b.DataBaseEntryId = ++id;
      b.LoggerModuleName = module;
      b.FilePath = file.parent_path().string() + "/";
      b.FileName = file.filename().string();
      b.CfgBackupFile = "cfg.zip";
      b.TimeZone = "UTC";
      std::error_code ec;
      b.DataSize = b.DataFileSize = fs::file_size(file, ec);
      recording.chains.back().push_back(b);
    } else if (kind == "filter") {
      FilterLine f;
      int edge = 0;
      std::string signals;
      words >> f.name >> edge >> f.format >> f.sampleMs >> f.pre >> f.post >> signals;
      f.edge = edge != 0;
      std::getline(words, f.expression);
      std::istringstream keys(signals);
      for (std::string key; std::getline(keys, key, ',');) f.signals.push_back(key);
      recording.filters.push_back(f);
    } else if (!kind.empty()) {
      why = "unknown line: " + line;
      return false;
    }
    if (!words && !words.eof()) {
      why = "unreadable line: " + line;
      return false;
    }
  }
  if (recording.chains.empty()) why = "no source";
  return !recording.chains.empty();
}

// Runs the filters of a recording over its files, as a filter run does; the files land in the
// folder's out/. What went wrong (the writers' failures included), empty when nothing did.
// Reports by its result only, so that it may run in a child process.
std::vector<std::string> runRecording(const std::string& folder) {
  Recording recording;
  std::string why;
  if (!readRecording(folder, recording, why)) return {folder + "/run.txt: " + why};
  const std::string target = folder + "/out";
  const std::string work = folder + "/work";
  fs::create_directories(target);
  fs::create_directories(work);

  signalRegistry_t signals;
  std::vector<std::unique_ptr<CANSignal>> can;
  for (const SignalSpec& s : kSignals) {
    canSignalDef_t def;
    def.instance = def.signal = s.key;
    def.busType = 1;
    def.channel = s.channel;
    def.startbit = s.start;
    def.bits = s.bits;
    def.scale = 1.0;
    def.msgId = s.frame;
    can.push_back(std::make_unique<CANSignal>(def, false, &signals));
  }
  ComplexFilterRegistry filters;
  FileWriterRegistry writers;
  // Numbered files, as a filter run has them: two spans within the same seconds get two names.
  writers.enableBlockCounter();
  std::vector<std::unique_ptr<ComplexFilterBase>> owned;
  for (const FilterLine& f : recording.filters) {
    const uint64_t rate = f.sampleMs * 1000;
    if (f.edge) {
      owned.push_back(std::make_unique<ComplexFilterEdge>(f.name, rate, f.name, f.format, &signals, &filters, &writers));
    } else {
      owned.push_back(std::make_unique<ComplexFilterLevel>(f.name, rate, f.name, f.format, &signals, &filters, &writers));
    }
    ComplexFilterBase& filter = *owned.back();
    FileWriterBase& writer = *filter.getWriter();
    writer.setDirectories(target, work);
    writer.setFilePrefix("krnx77_" + f.name);
    FileHeaderInfo info;
    info.serialNumber = "77";
    info.filterName = f.name;
    info.mdfVersion = "4.10";
    writer.setHeaderInfo(info);
    for (const std::string& key : f.signals) {
      const auto signal = std::find_if(can.begin(), can.end(), [&](const auto& c) { return c->getName() == key; });
      if (signal == can.end()) return {f.name + ": no signal " + key};
      filter.addSignal(signal->get());
    }
    if (!filter.addEvent(f.expression)) return {f.name + ": the event does not compile: " + f.expression};
    filter.addPostTime(f.post);
    filter.addPreTime(f.pre);
  }
  TraceSequencer2 sequencer(nullptr, work, nullptr, nullptr);
  if (!sequencer.initialise(recording.chains, false, nullptr, FtpConnectionSettings())) {
    return {folder + ": the sequencer does not start"};
  }
  FileWriterBase::setTimeZone(sequencer.getCurrentTimeZone(), &writers);
  ComplexFilterTraceWorker worker(sequencer, &signals, &filters, &writers);
  worker.filterAvailableData();
  for (FileWriterBase* writer : writers.writers()) writer->closeNoLock();
  return writers.failures();
}

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text + "\n";
  return all;
}

// The first lines of a long text, for a failure message.
std::string head(const std::string& text, size_t lines = 60) {
  size_t at = 0;
  for (size_t n = 0; n < lines && at != std::string::npos; ++n) at = text.find('\n', at + 1);
  return at == std::string::npos ? text : text.substr(0, at) + "\n...";
}

class WorkerOnRecordings : public ::testing::Test {
 protected:
  void SetUp() override { registerAllMessageFactories(); }

  // The named recordings, each run and checked: every filter has the spans the oracle gives it.
  // KRNX_FILTER_KEEP names a folder that keeps them, for a look by hand.
  void runNamed(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      TempDir dir;
      const char* keep = std::getenv("KRNX_FILTER_KEEP");
      const std::string folder = keep != nullptr && *keep != '\0' ? std::string(keep) + "/" + name : dir.str();
      std::string output;
      ASSERT_EQ(testsupport::runPython(dir, kCases + " named '" + folder + "' " + name, &output), 0) << output;
      EXPECT_EQ(joined(runRecording(folder + "/" + name)), "");
      EXPECT_EQ(testsupport::runPython(dir, kCases + " check '" + folder + "' --spans", &output), 0) << output;
    }
  }
};

// A file that holds the end of one recording and the start of a later one stamped earlier (a
// clock lost or set back inside it): a pre-time in the later recording that reaches into that
// file reads it again from the later recording's place on, whatever the block rows say of the
// files' times, for a second module's files too.
TEST_F(WorkerOnRecordings, APreTimeReachesIntoTheFileWhereItsRecordingBegan) {
  runNamed({"clock-lost-in-a-file", "clock-set-back-30s-in-a-file", "clock-set-back-15s-in-a-file"});
}

// The event message ends the pre-time, told by its place, not by its time: a frame of the same
// stamp just before it is recorded in the pre-time and decides nothing, the event message is in
// the span once, and one span is written.
TEST_F(WorkerOnRecordings, TheEventMessageEndsThePreTimeWhateverIsStampedLikeIt) {
  runNamed({"equal-stamp-before-event-post-0", "equal-stamp-before-event-post-1"});
}

// The event on the last record of a file (its end record of a clock never set) and the next file
// a recording stamped earlier: the pre-time is read again from its own file, never from the
// next, and the next recording begins after the event, with one module or two, and with the
// event alone in its file.
TEST_F(WorkerOnRecordings, AnEventOnTheLastRecordOfAFileKeepsItsSpan) {
  runNamed({"event-at-end-of-file-one-module", "event-at-end-of-file-two-modules", "event-alone-in-its-file"});
}

// Runs `work` in a child process whose files may not grow past 64 MB and which has 60 s, so that
// a writer that ran away fails the test instead of filling the disk: empty when it exited with
// status 0, else what ended it.
std::string inGuardedChild(const std::function<int()>& work) {
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    const rlimit size{64u << 20, 64u << 20};
    const rlimit core{0, 0};
    setrlimit(RLIMIT_FSIZE, &size);
    setrlimit(RLIMIT_CORE, &core);
    // Ends the child should it never finish: the parent's wait is bounded by it.
    alarm(60);
    _exit(work());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return "waitpid failed";
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? "" : "exit status " + std::to_string(WEXITSTATUS(status));
  const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return "stopped by signal " + std::to_string(signal) +
         (signal == SIGXFSZ ? " (a file past 64 MB)" : signal == SIGALRM ? " (not done in 60 s)" : "");
}

uintmax_t bytesBelow(const std::string& folder) {
  uintmax_t bytes = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec)) bytes += it->file_size(ec);
  }
  return bytes;
}

// The same with a clock never set and then set within the next recording: the jump to the set
// clock begins a recording of its own, so the sampled formats write rows of their spans' own
// times only, and nothing is written over the 53 years between.
TEST_F(WorkerOnRecordings, ASampledSpanWritesRowsOfItsOwnTimesOnly) {
  TempDir dir;
  std::string output;
  ASSERT_EQ(testsupport::runPython(dir, kCases + " named '" + dir.str() + "' runaway", &output), 0) << output;
  const std::string folder = dir.file("runaway");
  EXPECT_EQ(inGuardedChild([&] { return runRecording(folder).empty() ? 0 : 3; }), "");
  EXPECT_LT(bytesBelow(folder + "/out"), 1u << 20);
  EXPECT_EQ(testsupport::runPython(dir, kCases + " check '" + dir.str() + "' --spans", &output), 0) << output;
}

// A sampled writer given a message decades after the last one of its span (a time that jumped)
// writes no rows across the gap: the run fails with a text that names the writer and the jump,
// the file ends with its last row, and the message begins the next file.
TEST(SampledWriters, AGapNoSpanHasIsRefusedWithAnError) {
  signalRegistry_t signals;
  canSignalDef_t def;
  def.instance = def.signal = "v";
  def.busType = 1;
  def.bits = 8;
  def.scale = 1.0;
  def.msgId = 0x100;
  CANSignal v(def, false, &signals);
  for (const int32_t format : {ComplexFilterBase::kCsv, ComplexFilterBase::kMdf}) {
    SCOPED_TRACE(format);
    TempDir dir;
    const std::string target = dir.file("out");
    const std::string work = dir.file("work");
    fs::create_directories(target);
    fs::create_directories(work);
    const std::string refused = dir.file("refused.txt");
    EXPECT_EQ(inGuardedChild([&] {
                ComplexFilterRegistry filters;
                FileWriterRegistry writers;
                writers.enableBlockCounter();
                ComplexFilterLevel f("jump", 100000, "jump", format, &signals, &filters, &writers);
                f.getWriter()->setDirectories(target, work);
                f.getWriter()->setFilePrefix("krnx77_jump");
                f.addSignal(&v);
                if (!f.addEvent("v == 1")) return 4;
                // The span opens two seconds into 1970; the next message of it comes in 2023.
                for (const uint64_t t : {uint64_t{2000000}, uint64_t{2100000}, uint64_t{1700000000000000}}) {
                  v.writeRaw(1, t);
                  f.process(v.getId(), t, nullptr);
                }
                f.close();
                testsupport::writeFile(refused, joined(writers.failures()));
                return 0;
              }),
              "");
    const std::string failures = testsupport::readFile(refused);
    EXPECT_NE(failures.find("jump"), std::string::npos) << failures;
    EXPECT_NE(failures.find("the time jumped"), std::string::npos) << failures;
    EXPECT_EQ(std::count(failures.begin(), failures.end(), '\n'), 1) << failures;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0].find("19700101_000002_19700101_000002"), std::string::npos) << names[0];
    EXPECT_NE(names[1].find("20231114_221320_20231114_221320"), std::string::npos) << names[1];
    EXPECT_LT(bytesBelow(target), 1u << 20);
  }
}

// A level on two buses with a post-time of 0: Mode was sent in the file before the one the
// pre-time reads again. The pre-time evaluates nothing, the signals have their values of that
// point of the trace all through it, and after it the condition is evaluated on the values as
// they stood: the span goes on while Temp stays above its limit.
TEST_F(WorkerOnRecordings, APreTimeReplayDecidesNothingAndKeepsTheValuesAsTheyStood) {
  runNamed({"mode-in-the-file-before-post-0", "mode-in-the-file-before-post-1"});
}

// Where the files were split changes no span: two frames of one stamp, exactly at the start of
// the pre-time, are both in it, with the split between them or after them.
TEST_F(WorkerOnRecordings, WhereAFileIsSplitChangesNoSpan) {
  runNamed({"split-between-equal-stamps-at-pre-time-start", "split-after-equal-stamps-at-pre-time-start"});
}

uint64_t fromEnvironment(const char* name, uint64_t otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : otherwise;
}

// A folder for many recordings: in memory where the system has a file system there (the
// writers complete every file with a sync, which costs nothing there), else a temporary one.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) {
      std::string name = "/dev/shm/krnx-filter-XXXXXX";
      if (mkdtemp(name.data()) != nullptr) path_ = name;
    }
    if (path_.empty()) path_ = fallback_.str();
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (path_ != fallback_.str()) fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& str() const { return path_; }

 private:
  TempDir fallback_;
  std::string path_;
};

// Random recordings (1 to 3 modules, 1 to 5 stretches with gaps, steps back, clocks lost and set,
// files split anywhere, events anywhere, every format, pre- and post-times including 0): every
// output is what the oracle computes. They are written, run and checked in batches, so that a
// batch's files are all the folder holds at a time. For runs by hand, KRNX_FILTER_SEED and
// KRNX_FILTER_SEEDS choose other seeds, and KRNX_FILTER_KEEP names a folder that keeps the
// recordings and their outputs. A ctest entry of its own (filter_complex_random_tests).
class RandomRecordings : public ::testing::Test {
 protected:
  void SetUp() override { registerAllMessageFactories(); }
};

TEST_F(RandomRecordings, AgreeWithTheOracle) {
  constexpr uint64_t kBatch = 500;
  const uint64_t first = fromEnvironment("KRNX_FILTER_SEED", 1);
  const uint64_t count = fromEnvironment("KRNX_FILTER_SEEDS", 2000);
  const char* keep = std::getenv("KRNX_FILTER_KEEP");
  ScratchFolder scratch;
  TempDir dir;
  uint64_t checked = 0;
  for (uint64_t from = first; from < first + count; from += kBatch) {
    const uint64_t n = std::min(kBatch, first + count - from);
    const std::string folder =
        (keep != nullptr && *keep != '\0' ? std::string(keep) : scratch.str()) + "/batch" + std::to_string(from);
    std::string output;
    ASSERT_EQ(testsupport::runPython(
                  dir, kCases + " write '" + folder + "' " + std::to_string(from) + " " + std::to_string(n), &output),
              0)
        << output;
    std::string failures;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string problems = joined(runRecording(entry.path().string()));
      if (!problems.empty()) failures += entry.path().filename().string() + ": " + problems;
    }
    EXPECT_EQ(failures, "");
    EXPECT_EQ(testsupport::runPython(dir, kCases + " check '" + folder + "'", &output), 0) << head(output);
    const size_t summary = output.rfind("checked ");
    if (summary != std::string::npos) std::cout << "seeds from " << from << ": " << output.substr(summary) << std::flush;
    checked += output.find("checked " + std::to_string(n) + ",") != std::string::npos ? n : 0;
    if (keep == nullptr || *keep == '\0') fs::remove_all(folder);
  }
  EXPECT_EQ(checked, count);
}

}  // namespace

}  // namespace TraceWorkerRecordingsTest
