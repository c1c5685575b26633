/*
 * Runs FFMPEGConversionProcess against small shell scripts that take the converter's place and, in
 * two tests, against ffmpeg itself. A script leaves its evidence on disk or in its output: the
 * recorder writes its arguments to a file beside itself, so a missing file means that nothing was
 * started. Each test makes a temporary folder, sets up a process object through its setters,
 * starts the joined or the remuxed conversion and then compares the result, the log, the last
 * error and the names left in the folder. Cases within a test share that folder, so records and
 * outputs that could be mistaken for a later case's are removed or rewritten first.
 */
#include "clientops/FFMPEGConversionProcess.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Process.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace ffmpeg_test {

// A stand-in converter: records its arguments beside itself ("<script>.args", NUL after each),
// says one line on standard error and writes a few bytes to its last argument (the output).
const char* kRecorder =
    "printf '%s\\0' \"$@\" > \"$0.args\"\n"
    "echo 'stand-in ran' >&2\n"
    "for last; do :; done\n"
    "printf 'video' > \"$last\"\n";
// Ends well but writes nothing.
const char* kSilent = "exit 0\n";
// Says it started, then never ends on its own.
const char* kHanging = "echo \"started $$\"\nexec sleep 60\n";

// The returned path goes straight to the process as its program. The file needs both the first
// line naming the shell and the execute bit before it can be started like a binary.
std::string writeScript(const fs::path& path, const std::string& body) {
  testsupport::writeFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path.string();
}

// The arguments a recorder got, without the program; nullopt when it did not run.
std::optional<std::vector<std::string>> recordedArguments(const std::string& script) {
  // A missing file is kept apart from an empty list, because the tests use it as proof that the
  // converter was never started.
  if (!fs::exists(script + ".args")) return std::nullopt;
  std::string bytes = testsupport::readFile(script + ".args");
  std::vector<std::string> args;
  size_t start = 0;
  // Each NUL ends one argument, so "-i", NUL, "x", NUL gives {"-i", "x"}. Blanks, quotes and line
  // breaks inside an argument survive, which a line-based record could not guarantee. Bytes after
  // the last NUL are dropped.
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
    args.push_back(bytes.substr(start, end - start));
  return args;
}

// Looks at one level and returns bare names, folders included. The set makes comparisons
// independent of the order in which the directory is read.
std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Signal 0 delivers nothing and only checks that the process can be signalled. A child that has
// ended but was not waited for still counts as alive, so a false result for a child also shows
// that it was reaped. The pid must be positive: 0 would address the test's own process group.
bool processAlive(pid_t pid) { return ::kill(pid, 0) == 0; }

// Changes the current folder for one scope.
class ScopedCurrentFolder {
 public:
  // The initializer reads the old folder before the body changes it; the destructor depends on
  // that order.
  explicit ScopedCurrentFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~ScopedCurrentFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// The values of -1 remain when ffprobe reports nothing, so they cannot match an expected count or
// duration. The text holds all that ffprobe said, for the failure message.
struct Probe {
  int frames = -1;
  double duration = -1;
  std::string text;
};

// Frame count (decoded) and duration of the first video stream, as ffprobe reads the file.
Probe probe(const std::string& file) {
  platform::ProcessOptions options;
  // Counting decoded frames makes ffprobe read the stream instead of relying on a number in the
  // header. The duration is that of the container. The last format option drops the section
  // wrappers, leaving plain lines of the form key=value.
  options.arguments = {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                       "-show_entries", "stream=nb_read_frames:format=duration", "-of", "default=nw=1", file};
  options.timeout = std::chrono::seconds(60);
  platform::ProcessResult result = platform::runProcess(options);
  Probe p;
  p.text = result.error + result.standardOutput + result.standardError;
  std::istringstream lines(result.standardOutput);
  for (std::string line; std::getline(lines, line);) {
    // 15 is the length of "nb_read_frames=", so "nb_read_frames=50" gives 50; 9 does the same for
    // "duration=". A value that is not a number makes the conversion throw, which fails the test.
    if (line.rfind("nb_read_frames=", 0) == 0) p.frames = std::stoi(line.substr(15));
    if (line.rfind("duration=", 0) == 0) p.duration = std::stod(line.substr(9));
  }
  return p;
}

// Video made by ffmpeg's own test source: H.264 at 25 frames a second, raw and in MPEG-TS.
class TestVideos {
 public:
  // The videos are made once, on the first call, and stay until the program ends. Tests that don't
  // call this never pay for the encoding.
  static TestVideos& get() {
    static TestVideos videos;
    return videos;
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  // Empty when all videos were made. A constructor cannot use the fatal assertions, so failures
  // are collected here and the test must check this before it uses a file.
  std::string error;

 private:
  TestVideos() {
    // At 25 frames a second, 50 frames last 2 s and 75 frames last 3 s. The different lengths let
    // a test tell which input was used.
    for (auto [name, frames, format] : {std::tuple{"a.h264", 50, "h264"}, std::tuple{"b.h264", 75, "h264"},
                                        std::tuple{"a.ts", 50, "mpegts"}, std::tuple{"b.ts", 75, "mpegts"}}) {
      platform::ProcessOptions options;
      // A key frame at least every 25 frames gives a copy without re-encoding a place to start at
      // each full second. Without B-frames the stored order is also the display order.
      options.arguments = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc=size=160x120:rate=25", "-frames:v", std::to_string(frames), "-c:v", "libx264",
                           "-bf", "0", "-pix_fmt", "yuv420p", "-g", "25", "-f", format, dir_.file(name)};
      options.timeout = std::chrono::seconds(120);
      auto result = platform::runProcess(options);
      if (!result.succeeded()) error += std::string(name) + ": " + result.error + result.standardError + "\n";
    }
  }
  TempDir dir_;
};


// The argument vector that runs: the cut options after the input, every path a plain file, only the
// first input when remuxing; the output under a temporary name that is renamed when done.
TEST(FFMPEGConversionProcess, RunsTheConverterWithCheckedArguments) {
  TempDir dir;
  const std::string program = writeScript(dir.path() / "conv", kRecorder);
  const std::string out = dir.file("Video_LOG1_Cam1.mp4");
  // An offset or duration of 0 stands for "not set" and must add no option. The final file is
  // given separately from the output because a relative output is looked up later by its full
  // path.
  struct Case {
    const char* name;
    bool concat;
    std::vector<std::string> inputs;
    uint64_t startOffset, duration;
    std::string output;  // relative ones are taken from the temporary folder
    std::vector<std::string> expected;  // "" stands for the temporary output name
    std::string finalFile;
  } cases[] = {
      {"two inputs joined", true, {"/v/a.h264", "/v/b.h264"}, 0, 0, out,
       {"-i", "concat:/v/a.h264|/v/b.h264", "-hide_banner", "-y", "-codec", "copy", ""}, out},
      {"start offset and duration act on the joined input", true, {"/v/a.ts", "/v/b.ts"}, 30, 10, out,
       {"-i", "concat:/v/a.ts|/v/b.ts", "-ss", "30", "-t", "10", "-hide_banner", "-y", "-codec", "copy", ""}, out},
      {"relative names become neither options nor protocols", true, {"-rf.h264", "pipe:0", "http:x.h264"}, 0, 0,
       "-y.mp4", {"-i", "concat:./-rf.h264|./pipe:0|./http:x.h264", "-hide_banner", "-y", "-codec", "copy", ""},
       dir.file("-y.mp4")},
      {"quotes and blanks pass unchanged", true, {"/v/it's \"a\" b.h264"}, 0, 0, out,
       {"-i", "concat:/v/it's \"a\" b.h264", "-hide_banner", "-y", "-codec", "copy", ""}, out},
      {"remux takes the first input only and no options", false, {"/v/a|1.h264", "/v/b.h264", "/v/c.h264"}, 30, 10,
       out, {"-i", "/v/a|1.h264", "-hide_banner", "-y", "-codec", "copy", ""}, out},
      {"remux of a relative name starting with a dash", false, {"-i.h264"}, 0, 0, "-o.mp4",
       {"-i", "./-i.h264", "-hide_banner", "-y", "-codec", "copy", ""}, dir.file("-o.mp4")},
  };
  // Declared after the temporary folder and so destroyed before it: the test has left the folder
  // by the time it is removed.
  ScopedCurrentFolder inTemporaryFolder(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without these two removals a run that started nothing could pass on the arguments and the
    // output of the case before.
    fs::remove(program + ".args");
    fs::remove(c.finalFile);
    testsupport::LogCapture log;
    FFMPEGConversionProcess process(nullptr, program);
    for (const auto& input : c.inputs) process.addInputFile(input);
    process.setOutputFile(c.output);
    process.setStartOffset(c.startOffset);
    process.setDuration(c.duration);
    ASSERT_TRUE(c.concat ? process.concatVideoToMP4() : process.convertVideoToMP4()) << process.getLastError();

    auto args = recordedArguments(program);
    ASSERT_TRUE(args.has_value());
    // Fatal, because the next step takes the last element; the expected lists are never empty, so
    // equal sizes mean there is one.
    ASSERT_EQ(args->size(), c.expected.size());
    // The temporary name has a part that the test cannot predict. It is set aside and blanked so
    // that the whole vector can be compared at once; its shape is checked separately below.
    const std::string temporary = args->back();
    args->back() = "";
    EXPECT_EQ(*args, c.expected);
    // The temporary name lies beside the final one and keeps its ending.
    const std::string finalPassed = c.output[0] == '/' ? c.output : "./" + c.output;
    // A relative output is passed with "./" in front, so "-y.mp4" becomes "./-y.mp4" with 8
    // characters, and the temporary name must be longer by exactly the fixed extra.
    EXPECT_EQ(temporary.size(), finalPassed.size() + FFMPEGConversionProcess::kTemporaryNameExtra) << temporary;
    // Cuts off the 4 characters of ".mp4". For "./-y.mp4" the temporary name must therefore begin
    // with "./-y.tmp-".
    const std::string stem = finalPassed.substr(0, finalPassed.size() - 4);
    EXPECT_EQ(temporary.rfind(stem + ".tmp-", 0), 0u) << temporary;
    EXPECT_EQ(temporary.substr(temporary.size() - 4), ".mp4") << temporary;
    // The script wrote to the temporary name, so finding its bytes under the final name shows that
    // the rename took place.
    EXPECT_EQ(testsupport::readFile(c.finalFile), "video");
    for (const std::string& name : filesIn(dir.path())) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    if (c.concat) {
      // The real name has to go back in first, since the length counts it, and the program is
      // added because the record leaves it out. Remuxing is not compared: it drops options and
      // further inputs that were set.
      args->back() = temporary;
      args->insert(args->begin(), program);
      EXPECT_EQ(process.getCommandLength(), platform::joinArguments(*args).size());
    }
    // The converter's output is in the log and can be read once.
    EXPECT_TRUE(log.contains("ffmpeg: stand-in ran"));
    EXPECT_TRUE(log.contains("FFMPEG successfully runned!"));
    // The lines handed out are the converter's own, without the "ffmpeg: " prefix that the log
    // carries.
    EXPECT_EQ(process.readOutputLines(), std::vector<std::string>{"stand-in ran"});
    EXPECT_TRUE(process.readOutputLines().empty());
  }
}

// The command length follows every setter, equal after each step to the command that runs.
TEST(FFMPEGConversionProcess, CommandLengthFollowsEverySetting) {
  TempDir dir;
  const std::string program = writeScript(dir.path() / "conv", kRecorder);
  // The changes count separators too: "|/v/bb.h264" is 11 characters, " -ss 30" is 7, " -ss 12345"
  // is 10 and " -t 10" is 6. "|./c.h264" is 9 because of the added "./", and "longer.mp4" is 5
  // longer than "o.mp4".
  struct Step {
    const char* name;
    std::function<void(FFMPEGConversionProcess&)> change;
    int64_t delta;  // expected change of the length; 0: not checked
  } steps[] = {
      {"first input and output", [&](auto& p) { p.addInputFile("/v/a.h264"); p.setOutputFile(dir.file("o.mp4")); }, 0},
      {"second input", [](auto& p) { p.addInputFile("/v/bb.h264"); }, 11},
      {"start offset 30", [](auto& p) { p.setStartOffset(30); }, 7},
      {"start offset back to 0", [](auto& p) { p.setStartOffset(0); }, -7},
      {"start offset 5 then 12345", [](auto& p) { p.setStartOffset(5); p.setStartOffset(12345); }, 10},
      {"duration 10", [](auto& p) { p.setDuration(10); }, 6},
      {"relative input", [](auto& p) { p.addInputFile("c.h264"); }, 9},
      {"longer output replaces the first", [&](auto& p) { p.setOutputFile(dir.file("longer.mp4")); }, 5},
  };
  // One object serves all steps, so each change is measured on top of the earlier ones and the
  // object is also shown to be reusable after a run.
  FFMPEGConversionProcess process(nullptr, program);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const uint64_t before = process.getCommandLength();
    step.change(process);
    if (step.delta != 0) {
      // The lengths are unsigned, so a shorter command wraps around; the cast turns that back into
      // a negative number such as -7.
      EXPECT_EQ(static_cast<int64_t>(process.getCommandLength() - before), step.delta);
    }
    ASSERT_TRUE(process.concatVideoToMP4()) << process.getLastError();
    auto args = recordedArguments(program);
    ASSERT_TRUE(args.has_value());
    args->insert(args->begin(), program);
    EXPECT_EQ(process.getCommandLength(), platform::joinArguments(*args).size());
  }
}

// Full above 7800 characters; run up to 8191, refused from 8192 on without starting anything.
TEST(FFMPEGConversionProcess, CommandLengthLimits) {
  TempDir dir;
  const std::string program = writeScript(dir.path() / "conv", kRecorder);
  // Full and refused are separate limits: from 7801 to 8191 the command already reports full but
  // still runs.
  struct Case {
    uint64_t length;
    bool full, runs;
  } cases[] = {{7800, false, true}, {7801, true, true}, {8191, true, true}, {8192, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The case of 8191 leaves a record that would make the refused case of 8192 look as if it had
    // run.
    fs::remove(program + ".args");
    testsupport::LogCapture log;
    FFMPEGConversionProcess base(nullptr, program);
    base.addInputFile("/");
    base.setOutputFile(dir.file("o.mp4"));
    FFMPEGConversionProcess process(nullptr, program);
    // The base command has the one-character input "/", so adding as many letters as are missing
    // hits the length exactly. If the base took 100 characters, the case of 7800 would add 7700.
    // The base varies with the folder's path, which is why it is measured rather than written
    // down.
    process.addInputFile("/" + std::string(c.length - base.getCommandLength(), 'x'));
    process.setOutputFile(dir.file("o.mp4"));
    // The limits are exact to one character, so the checks below mean nothing at another length.
    ASSERT_EQ(process.getCommandLength(), c.length);
    EXPECT_EQ(process.isCommandLineFull(), c.full);
    EXPECT_EQ(process.concatVideoToMP4(), c.runs);
    EXPECT_EQ(recordedArguments(program).has_value(), c.runs);
    EXPECT_EQ(log.contains("Command line exceeds size of 8191 characters"), !c.runs);
  }
}

// What cannot make a sound command is refused before anything starts.
TEST(FFMPEGConversionProcess, RefusesIncompleteOrUnsafeCommands) {
  TempDir dir;
  const std::string program = writeScript(dir.path() / "conv", kRecorder);
  // The character "|" separates the names in a joined input, so a name containing it would be read
  // as two files. Remuxing passes one plain name and accepts it, as the first test shows.
  struct Case {
    const char* name;
    bool concat;
    std::vector<std::string> inputs;
    std::string output;
    std::string logged;
  } cases[] = {
      {"joined without output", true, {"/v/a.h264"}, "", "No output file specified"},
      {"remux without output", false, {"/v/a.h264"}, "", "No output file specified"},
      {"joined without input", true, {}, dir.file("o.mp4"), "No concat file specified"},
      {"remux without input", false, {}, dir.file("o.mp4"), "No input file specified"},
      {"input that would split into other files", true, {"/v/a.h264", "/v/b|/etc/passwd"}, dir.file("o.mp4"),
       "cannot carry: /v/b|/etc/passwd"},
      {"empty input name", true, {"/v/a.h264", ""}, dir.file("o.mp4"), "Empty input file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LogCapture log;
    FFMPEGConversionProcess process(nullptr, program);
    for (const auto& input : c.inputs) process.addInputFile(input);
    process.setOutputFile(c.output);
    EXPECT_FALSE(c.concat ? process.concatVideoToMP4() : process.convertVideoToMP4());
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_NE(process.getLastError().find(c.logged), std::string::npos) << process.getLastError();
    // No record is removed between cases: a single start would fail this check for its own case
    // and the later ones.
    EXPECT_FALSE(recordedArguments(program).has_value());
    // Just the script itself may be there: no output, no temporary file and no argument record.
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"conv"});
  }
}

// The real converter on PATH: the MP4 files read back by ffprobe hold the frames and the
// duration of what went in.
TEST(FFMPEGConversionProcess, MakesMp4FilesThatFfprobeReads) {
  // Missing programs fail the test instead of skipping it. This comes before the videos are
  // requested, since making them needs ffmpeg.
  ASSERT_TRUE(testsupport::haveProgram("ffmpeg") && testsupport::haveProgram("ffprobe"))
      << "ffmpeg and ffprobe (Debian package ffmpeg, scripts/packages.txt) are needed";
  const TestVideos& videos = TestVideos::get();
  ASSERT_EQ(videos.error, "");
  // Frames follow from 25 a second: 50 + 75 = 125 frames last 5 s, and 3 s cut from the joined
  // input leave 75. The remux that lists the longer video first expects 75 frames, which shows
  // that the second input is ignored.
  struct Case {
    const char* name;
    bool concat;
    std::vector<std::string> inputs;
    uint64_t startOffset, duration;
    int frames;
    double seconds;
  } cases[] = {
      {"one H.264 file remuxed", false, {"a.h264"}, 0, 0, 50, 2.0},
      {"remux of the first of two", false, {"b.h264", "a.h264"}, 0, 0, 75, 3.0},
      {"two H.264 files joined", true, {"a.h264", "b.h264"}, 0, 0, 125, 5.0},
      {"joined, from second 1 for 3 seconds", true, {"a.ts", "b.ts"}, 1, 3, 75, 3.0},
      {"joined raw H.264, from second 1 for 3 seconds", true, {"a.h264", "b.h264"}, 1, 3, 75, 3.0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.file(std::string(c.name) + ".mp4");
    // Without a program setting, the converter is the ffmpeg found on PATH.
    FFMPEGConversionProcess process;
    for (const auto& input : c.inputs) process.addInputFile(videos.file(input));
    process.setOutputFile(out);
    process.setStartOffset(c.startOffset);
    process.setDuration(c.duration);
    ASSERT_TRUE(c.concat ? process.concatVideoToMP4() : process.convertVideoToMP4()) << process.getLastError();
    Probe p = probe(out);
    EXPECT_EQ(p.frames, c.frames) << p.text;
    // The tolerance is slightly more than one frame, which lasts 0.04 s.
    EXPECT_NEAR(p.duration, c.seconds, 0.05) << p.text;
  }
  // Each case has its own output name, so the folder must hold exactly one file per case.
  EXPECT_EQ(filesIn(dir.path()).size(), std::size(cases)) << "no temporary file stays behind";
}

// A converter that cannot run, fails on its input or writes nothing: false with the reason,
// no temporary file left, an earlier output of the same name kept as it was.
TEST(FFMPEGConversionProcess, FailuresKeepTheEarlierOutput) {
  TempDir dir;
  testsupport::writeFile(dir.path() / "bad.h264", "this is no video at all\n");
  fs::create_directories(dir.path() / "emptybin");
  const std::string silent = writeScript(dir.path() / "silent", kSilent);
  // An empty program means ffmpeg from PATH. The reasons differ on purpose: a return value of 1
  // comes from a converter that ran, -1 from one that could not be started, and the last case ends
  // well but leaves no output.
  struct Case {
    const char* name;
    std::string program;
    std::optional<std::string> path;  // PATH while it runs
    std::string logged;
  } cases[] = {
      {"ffmpeg fails on its input", "", std::nullopt, "FFMPEG failed to convert video! Return value = 1"},
      {"setting points nowhere", dir.file("nowhere/ffmpeg"), std::nullopt,
       "FFMPEG failed to convert video! Return value = -1 (program not found: " + dir.file("nowhere/ffmpeg")},
      {"no ffmpeg on PATH", "", dir.file("emptybin"),
       "FFMPEG failed to convert video! Return value = -1 (program not found: ffmpeg)"},
      {"converter writes nothing", silent, std::nullopt, "FFMPEG failed to convert video! No output written"},
  };
  const std::string out = dir.file("out.mp4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written before the names are listed, so the earlier output is part of the list that must be
    // unchanged afterwards.
    testsupport::writeFile(out, "earlier video");
    const auto before = filesIn(dir.path());
    const char* hostPath = getenv("PATH");
    // Takes the case's PATH if it has one, otherwise the current one, or none if PATH is unset.
    // The current value is copied into a string first, because the pointer from getenv may not
    // outlive a change to the environment.
    testsupport::ScopedEnv path("PATH", c.path ? c.path : hostPath ? std::optional<std::string>(hostPath) : std::nullopt);
    testsupport::LogCapture log;
    FFMPEGConversionProcess process(nullptr, c.program);
    process.addInputFile(dir.file("bad.h264"));
    process.setOutputFile(out);
    EXPECT_FALSE(process.convertVideoToMP4());
    EXPECT_TRUE(log.contains(c.logged)) << process.getLastError();
    EXPECT_FALSE(log.contains("successfully"));
    EXPECT_EQ(testsupport::readFile(out), "earlier video");
    EXPECT_EQ(filesIn(dir.path()), before);
  }
}

// A converter that never ends is killed at the time-out, or when another thread stops it;
// meanwhile the object refuses a second start and reports that it runs.
TEST(FFMPEGConversionProcess, HangingConverterIsKilled) {
  TempDir dir;
  const std::string program = writeScript(dir.path() / "hang", kHanging);
  for (bool byStop : {false, true}) {
    SCOPED_TRACE(byStop ? "stopped by another thread" : "killed at the time-out");
    testsupport::LogCapture log;
    FFMPEGConversionProcess process(nullptr, program);
    process.addInputFile("/v/a.h264");
    process.setOutputFile(dir.file("o.mp4"));
    // When another thread stops the process, the time-out is far beyond the 60 s allowed below, so
    // a quick end can only be due to the stop.
    process.setTimeout(byStop ? std::chrono::seconds(120) : std::chrono::milliseconds(200));
    // Both start with the value that fails the test, so a thread that gives up early cannot go
    // unnoticed.
    bool secondStart = true, runningSeen = false;
    std::thread other([&] {
      if (!byStop) return;
      // The converter must be running before the calls below mean anything. A fatal assertion here
      // leaves just this thread's function; the conversion then goes on until it ends or times
      // out.
      ASSERT_TRUE(log.waitFor("ffmpeg: started"));
      runningSeen = process.isRunning();
      secondStart = process.concatVideoToMP4();
      process.stopConversionProcess();
    });
    const auto started = std::chrono::steady_clock::now();
    // Blocks until the converter has ended, which is why the stop has to come from a second
    // thread.
    EXPECT_FALSE(process.concatVideoToMP4());
    // Joined before the two flags are read, so the threads never access them at the same time.
    other.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_FALSE(process.isRunning());
    EXPECT_NE(process.getLastError().find(byStop ? "Process stopped" : "No end within 200 ms"), std::string::npos)
        << process.getLastError();
    if (byStop) {
      EXPECT_TRUE(runningSeen);
      EXPECT_FALSE(secondStart);
      EXPECT_TRUE(log.contains("Process already started!"));
      EXPECT_TRUE(log.contains("Stop FFMPEG. Kill process."));
    }
    // The converter is gone and left nothing behind.
    pid_t pid = 0;
    // The script prints its own pid and then replaces itself with sleep, so the number belongs to
    // the process that hangs. "started 1234" gives 1234 after the 8 characters of the prefix. The
    // line must still be readable after the kill.
    for (const std::string& line : process.readOutputLines())
      if (line.rfind("started ", 0) == 0) pid = std::stoi(line.substr(8));
    // Fatal, because a pid of 0 would make the next check ask about the test's own process group.
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(processAlive(pid));
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"hang"});
  }
  // A stop while nothing runs does nothing.
  testsupport::LogCapture log;
  FFMPEGConversionProcess idle(nullptr, program);
  idle.stopConversionProcess();
  EXPECT_FALSE(log.contains("Stop FFMPEG"));
}

}  // namespace ffmpeg_test
