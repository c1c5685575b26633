/*
 * Runs real child programs through platform::runProcess and checks what comes back: outcome, exit
 * code or signal, both output streams and the reason a start failed. The helpers build options for
 * a plain argument list or for a shell script. Where a child is ended early, its script prints
 * process ids, onLine picks them up while runProcess is still at work, and isRunning then looks in
 * /proc to see that the processes are gone. Two of the time-out tests install a clock of their
 * own, so that no real minute has to pass.
 */
#include "platform/Process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

using platform::OutputMode;
using platform::OutputStream;
using platform::ProcessOptions;
using platform::ProcessOutcome;
using platform::runProcess;

namespace {

const char* kPython = "/usr/bin/python3";

ProcessOptions run(std::vector<std::string> arguments) {
  ProcessOptions options;
  options.arguments = std::move(arguments);
  return options;
}

// The script is a single argument, and the shell is the child itself, so $$ in a script is the pid
// of the process that runProcess started.
ProcessOptions shell(const std::string& script) { return run({"/bin/sh", "-c", script}); }

// Keeps empty parts, so n separators give n + 1 parts: "a", NUL, NUL, "b" gives "a", "" and "b".
// An empty argument therefore stays visible in the comparison.
std::vector<std::string> splitAtNul(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = s.find('\0', start);
    if (end == std::string::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
}

// Whether the process is still running (a zombie or a missing process is not).
bool isRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content;
  if (!std::getline(stat, content)) return false;
  // The program's name stands in brackets and may hold blanks and brackets itself, so the last ')'
  // ends it and the state letter follows one blank later: "42 (a) b) S 1" gives 'S'.
  size_t close = content.rfind(')');
  return close != std::string::npos && close + 2 < content.size() && content[close + 2] != 'Z' &&
         content[close + 2] != 'X';
}

}  // namespace

TEST(RunProcess, ReportsExitCodesAndSignals) {
  struct Case {
    std::string script;
    ProcessOutcome outcome;
    int exitCode;
    int signal;
  } cases[] = {
      {"exit 0", ProcessOutcome::Exited, 0, 0},
      {"exit 3", ProcessOutcome::Exited, 3, 0},
      {"exit 255", ProcessOutcome::Exited, 255, 0},
      {"kill -TERM $$", ProcessOutcome::Signalled, -1, SIGTERM},
      {"kill -KILL $$", ProcessOutcome::Signalled, -1, SIGKILL},
  };
  for (const auto& c : cases) {
    auto r = runProcess(shell(c.script));
    EXPECT_EQ(r.outcome, c.outcome) << c.script;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.script;
    EXPECT_EQ(r.terminationSignal, c.signal) << c.script;
    // A signalled child has exit code -1, so this expects succeeded() to be false for it too.
    EXPECT_EQ(r.succeeded(), c.exitCode == 0) << c.script;
  }
}

TEST(RunProcess, ArgumentsReachTheProgramUnchanged) {
  // Each of these would change what a shell runs; here they must arrive as they are.
  std::vector<std::string> args = {"a b",  "it's", "\"quoted\"", "x; touch pwned", "$(touch pwned)", "`touch pwned`",
                                   "",     "*",    "\\",         "tab\there",      "line\nbreak",    "\xc3\xbc\xc3\xb1",
                                   "a|b",  "&&",   ">out",       "-n"};
  testsupport::TempDir dir;
  // NUL cannot occur inside an argument, so it separates them clearly even where they hold line
  // breaks. fsencode gives back the bytes that Python received.
  ProcessOptions options = run({kPython, "-c",
                          "import os, sys; sys.stdout.buffer.write(b'\\0'.join(os.fsencode(a) for a in sys.argv[1:]))"});
  options.arguments.insert(options.arguments.end(), args.begin(), args.end());
  // A shell that ran one of the arguments would leave "pwned" or "out" in this folder, where the
  // last two checks look.
  options.workingDirectory = dir.str();
  auto r = runProcess(options);
  ASSERT_TRUE(r.succeeded()) << r.error << r.standardError;
  EXPECT_EQ(splitAtNul(r.standardOutput), args);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

TEST(RunProcess, DrainsLargeOutputOnBothStreamsWithoutBlocking) {
  // The child fills standard error first: a reader that waited on standard output alone would
  // leave the child blocked on a full pipe for ever.
  const size_t size = 3 * 1000 * 1000;
  auto options = shell("head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 3000000 /dev/zero | tr '\\0' o");
  options.timeout = std::chrono::seconds(120);
  auto r = runProcess(options);
  ASSERT_TRUE(r.succeeded()) << r.error;
  EXPECT_EQ(r.standardError, std::string(size, 'e'));
  EXPECT_EQ(r.standardOutput, std::string(size, 'o'));
}

// A clock that stands still until the test moves it; waits on it last at most 10 ms of real time.
class SteppedClock final : public platform::Clock {
 public:
  TimePoint now() const override { return start_ + offset_.load(); }
  std::chrono::system_clock::time_point systemNow() const override { return std::chrono::system_clock::now(); }
  void sleepFor(Duration) override {}
  // A wait of 30 s on this clock becomes 10 ms of real time, after which the waiter can read now()
  // again and notice a jump; a wait of 5 ms stays 5 ms.
  Duration toRealDuration(Duration d) const override { return std::min<Duration>(d, std::chrono::milliseconds(10)); }
  // A load and a store, not one atomic step, so only one thread at a time may advance the clock;
  // now() may be called from others meanwhile.
  void advance(Duration d) { offset_.store(offset_.load() + d); }

 private:
  TimePoint start_ = std::chrono::steady_clock::now();
  std::atomic<Duration> offset_{Duration::zero()};
};

TEST(RunProcess, TimeOutKillsTheChildAndWhatItStarted) {
  SteppedClock stepped;
  // Declared after the clock, so it is destroyed before the clock it refers to.
  platform::ScopedClock useStepped(stepped);
  // The child starts a grandchild that keeps the output pipe open, then waits for it. Once
  // both are running, the clock jumps past the time-out.
  auto options = shell("sleep 60 & echo $$ $!; wait");
  options.timeout = std::chrono::seconds(30);
  pid_t child = 0, grandchild = 0;
  // $$ is the shell's pid and $! that of the background sleep. The jump of 31 s passes the limit
  // of 30 s only once both are known, so the kill cannot come before they are read.
  options.onLine = [&](OutputStream, const std::string& line) {
    std::istringstream pids(line);
    pids >> child >> grandchild;
    stepped.advance(std::chrono::seconds(31));
  };
  auto r = runProcess(options);
  EXPECT_EQ(r.outcome, ProcessOutcome::TimedOut);
  EXPECT_EQ(r.terminationSignal, SIGKILL);
  ASSERT_GT(child, 0) << r.standardOutput;
  ASSERT_GT(grandchild, 0) << r.standardOutput;
  // The child is reaped by runProcess; the grandchild is killed (its new parent reaps it).
  EXPECT_FALSE(isRunning(child));
  // The grandchild is not this process's own child and cannot be waited for, so it is polled for
  // up to 200 times 10 ms, about 2 s.
  for (int i = 0; i < 200 && isRunning(grandchild); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(isRunning(grandchild));
}

TEST(RunProcess, TimeOutRunsOnTheInjectedClock) {
  platform::FastClock fast(1000.0);  // an hour of the clock passes in 3.6 s
  platform::ScopedClock useFast(fast);
  auto options = shell("exec sleep 60");
  // 60 s on this clock are 60 ms of real time, while the child sleeps 60 real seconds, so the
  // time-out comes first.
  options.timeout = std::chrono::seconds(60);
  auto r = runProcess(options);
  EXPECT_EQ(r.outcome, ProcessOutcome::TimedOut);
  EXPECT_EQ(r.terminationSignal, SIGKILL);
}

TEST(RunProcess, StopperEndsTheChildFromAnotherThread) {
  // Stopped while the child runs (once it has said so) and stopped before the run began: both
  // end with the child and what it started killed, long before the child's own end.
  for (bool beforeStart : {false, true}) {
    SCOPED_TRACE(beforeStart ? "stopped before the start" : "stopped while running");
    platform::ProcessStopper stopper;
    auto options = shell("sleep 60 & echo $$ $!; wait");
    options.timeout = std::chrono::seconds(60);
    options.stopper = &stopper;
    pid_t child = 0, grandchild = 0;
    std::thread stopping;
    // No child is there to kill yet, so the stopper has to remember the request for the run that
    // follows.
    if (beforeStart) stopper.stop();
    options.onLine = [&](OutputStream, const std::string& line) {
      std::istringstream pids(line);
      pids >> child >> grandchild;
      // The script prints one line, so the thread is assigned once; assigning over a joinable
      // std::thread would end the program.
      stopping = std::thread([&stopper] { stopper.stop(); });
    };
    auto started = std::chrono::steady_clock::now();
    auto r = runProcess(options);
    // The thread exists only if the callback ran. It is joined here because it uses the stopper,
    // which ends with this turn of the loop.
    if (stopping.joinable()) stopping.join();
    EXPECT_EQ(r.outcome, ProcessOutcome::Stopped);
    EXPECT_FALSE(r.succeeded());
    // Half of both the sleep and the time-out, so neither of them can have ended the run.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    if (child > 0) {
      EXPECT_FALSE(isRunning(child));
    }
    for (int i = 0; i < 200 && grandchild > 0 && isRunning(grandchild); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (grandchild > 0) {
      EXPECT_FALSE(isRunning(grandchild));
    }
    EXPECT_EQ(beforeStart, child == 0) << "a child stopped before the start never reports";
  }
}

TEST(RunProcess, ProgramThatEndsInTimeIsNotTimedOut) {
  auto options = shell("echo done");
  options.timeout = std::chrono::hours(1);
  auto r = runProcess(options);
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(r.standardOutput, "done\n");
}

TEST(RunProcess, ReportsProgramsThatCannotStart) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.path() / "not-executable", "#!/bin/sh\n");
  ::chmod(dir.file("not-executable").c_str(), 0644);
  // A bare name is looked up on the path, a name with a slash is taken as it is, and both give
  // ENOENT when nothing is there. The last two rows are refused for the arguments themselves. The
  // NUL row states its length of 3 because a plain literal would stop after "a".
  struct Case {
    std::vector<std::string> args;
    int errorNumber;
    std::string errorPart;
  } cases[] = {
      {{"krnx-no-such-program"}, ENOENT, "program not found: krnx-no-such-program"},
      {{dir.file("missing")}, ENOENT, "program not found"},
      {{dir.file("not-executable")}, EACCES, "cannot start"},
      {{dir.str()}, EACCES, "cannot start"},
      {{}, EINVAL, "no program"},
      {{"/bin/echo", std::string("a\0b", 3)}, EINVAL, "NUL"},
  };
  for (const auto& c : cases) {
    auto r = runProcess(run(c.args));
    EXPECT_EQ(r.outcome, ProcessOutcome::NotStarted) << r.error;
    EXPECT_EQ(r.errorNumber, c.errorNumber) << r.error;
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
  }
  // The program itself exists, so ENOENT here comes from the working folder.
  auto inMissingFolder = run({"/bin/true"});
  inMissingFolder.workingDirectory = dir.file("no-folder");
  auto missingFolder = runProcess(inMissingFolder);
  EXPECT_EQ(missingFolder.outcome, ProcessOutcome::NotStarted);
  EXPECT_EQ(missingFolder.errorNumber, ENOENT);
}

TEST(RunProcess, FindsProgramsOnThePathAndByRelativePath) {
  EXPECT_EQ(platform::findProgram("sh").empty(), false);
  EXPECT_EQ(platform::findProgram("krnx-no-such-program"), "");
  auto r = runProcess(run({"echo", "hi"}));
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(r.standardOutput, "hi\n");

  // A relative path is taken from the caller's folder, also when the child starts elsewhere.
  testsupport::TempDir dir, other;
  testsupport::writeFile(dir.path() / "tool.sh", "#!/bin/sh\npwd\n");
  ::chmod(dir.file("tool.sh").c_str(), 0755);
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ProcessOptions options = run({"./tool.sh"});
  options.workingDirectory = other.str();
  auto rel = runProcess(options);
  // The current folder belongs to the whole process, so it is put back before the ASSERT below can
  // leave the test.
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(rel.succeeded()) << rel.error;
  // The script lies in one folder and prints the other, which shows that "./tool.sh" was not
  // looked up in the child's working folder.
  EXPECT_EQ(rel.standardOutput, std::filesystem::canonical(other.path()).string() + "\n");
}

TEST(RunProcess, AddsEnvironmentVariables) {
  testsupport::ScopedEnv kept("KRNX_TEST_KEPT", "kept");
  testsupport::ScopedEnv replaced("KRNX_TEST_REPLACED", "old");
  auto options = shell("printf '%s|%s|%s' \"$KRNX_TEST_KEPT\" \"$KRNX_TEST_REPLACED\" \"$KRNX_TEST_NEW\"");
  // A value may hold "=", blanks and ";", as it is passed on without a shell reading it.
  options.environment = {{"KRNX_TEST_REPLACED", "new value"}, {"KRNX_TEST_NEW", "a=b; c"}};
  auto r = runProcess(options);
  EXPECT_EQ(r.standardOutput, "kept|new value|a=b; c");

  // The environment holds entries of the form NAME=value, so the name "A=B" with value "x" would
  // read as A set to "B=x".
  for (std::string bad : {"", "A=B"}) {
    auto b = shell("true");
    b.environment = {{bad, "x"}};
    EXPECT_EQ(runProcess(b).errorNumber, EINVAL) << bad;
  }
}

TEST(RunProcess, DeliversLinesToTheCallback) {
  // The doubled backslashes leave the escapes to the shell's printf. "\r\n" counts as one line
  // end, a lone "\r" ends a line too, "\n\n" gives an empty line, and the last "d" is delivered
  // without a line end.
  auto options = shell("printf 'a\\r\\nb\\rc\\n\\nd'; printf 'e\\nf' >&2");
  std::vector<std::string> out, err;
  options.stdoutMode = OutputMode::Callback;
  options.onLine = [&](OutputStream s, const std::string& line) { (s == OutputStream::Stdout ? out : err).push_back(line); };
  auto r = runProcess(options);
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "c", "", "d"}));
  EXPECT_EQ(err, (std::vector<std::string>{"e", "f"}));
  EXPECT_EQ(r.standardOutput, "");  // Callback mode keeps nothing
  // Standard error stays in its default mode, which keeps the text unchanged and still hands its
  // lines to the callback.
  EXPECT_EQ(r.standardError, "e\nf");

  // Callback mode without a callback has nowhere to deliver lines, so the run is refused before it
  // starts.
  auto noCallback = shell("true");
  noCallback.stdoutMode = OutputMode::Callback;
  EXPECT_EQ(runProcess(noCallback).outcome, ProcessOutcome::NotStarted);
}

TEST(RunProcess, CallbackExceptionKillsTheChild) {
  // exec lets sleep take over the shell's process, so the pid printed first is also that of the
  // sleep.
  auto options = shell("echo $$; exec sleep 60");
  pid_t pid = 0;
  options.onLine = [&](OutputStream, const std::string& line) {
    pid = std::stoi(line);
    throw std::runtime_error("stop");
  };
  // The exception has to pass through runProcess to the caller, and the child must already be dead
  // by then, although its sleep has hardly begun.
  EXPECT_THROW(runProcess(options), std::runtime_error);
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(isRunning(pid));
}

TEST(RunProcess, DiscardsOutputAndKeepsHostDescriptorsOutOfTheChild) {
  auto discard = shell("echo out; echo err >&2");
  discard.stdoutMode = OutputMode::Discard;
  discard.stderrMode = OutputMode::Discard;
  auto r = runProcess(discard);
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(r.standardOutput + r.standardError, "");

  // A descriptor of the host without close-on-exec must not reach the child.
  int fd = ::open("/dev/null", O_RDONLY);
  // 0 to 2 are the standard streams, which the child has anyway, so they would prove nothing.
  ASSERT_GE(fd, 3);
  auto probe = runProcess(run({kPython, "-c", "import os, sys; os.fstat(int(sys.argv[1]))", std::to_string(fd)}));
  ::close(fd);
  EXPECT_EQ(probe.outcome, ProcessOutcome::Exited);
  // fstat raises an error for a number that is not open, and Python then exits with a non-zero
  // code and prints the reason to standard error.
  EXPECT_NE(probe.exitCode, 0);
  EXPECT_NE(probe.standardError.find("Bad file descriptor"), std::string::npos) << probe.standardError;

  // Standard input is empty.
  auto input = runProcess(run({"/bin/cat"}));
  // cat ends by itself only when its input does, so an input left open would block this run.
  EXPECT_TRUE(input.succeeded());
  EXPECT_EQ(input.standardOutput, "");
}

TEST(JoinArguments, SeparatesWithBlanks) {
  // The blank inside "a b" is not quoted, so the text is for reading and cannot be split into the
  // same arguments again.
  EXPECT_EQ(platform::joinArguments({"ls", "-l", "a b"}), "ls -l a b");
  EXPECT_EQ(platform::joinArguments({}), "");
}
