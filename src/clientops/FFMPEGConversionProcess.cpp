/*
 * Runs the converter as a child process to join several videos, or rewrap one, into an output file
 * without encoding again. Inputs, output and time options are set first, and the setters keep
 * commandLength_ in step, which concatVideoToMP4 checks against its limit. Both conversions hand
 * an argument builder to startProcess, which lets the converter write a temporary file and renames
 * it on success. mutex_ guards the running flag, stopper, last error and kept output, so other
 * threads may query or stop a run; the inputs and options are not guarded and must not change
 * during one.
 */
#include "clientops/FFMPEGConversionProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <random>

#include "platform/Process.h"

namespace ffmpeg_command {

// The fixed parts of the concat command around program, options, inputs and output:
// " -i concat:" and " -hide_banner -y -codec copy ", less the "|" that the first input lacks.
constexpr uint64_t kConcatFixedLength = 11 + 29 - 1;

// The form under which a path reaches the converter: one that it can only read as a plain file.
std::string plainFilePath(const std::string& path) {
  // A relative name such as "-a.mp4" would be taken for an option, and one with a colon for a
  // protocol; "./-a.mp4" is neither. An empty path stays empty.
  if (path.empty() || path[0] == '/') return path;
  return "./" + path;
}

// Counts a space, the name, a space and the digits: "-ss" with 90 gives 1 + 3 + 1 + 2 = 7. Zero
// seconds count nothing, as the option is then left out.
uint64_t optionLength(const char* name, uint64_t seconds) {
  if (seconds == 0) return 0;
  return 1 + strlen(name) + 1 + std::to_string(seconds).size();
}

// The command carries the temporary name, not the final one, so its extra characters are counted
// too.
uint64_t outputLength(const std::string& path) {
  if (path.empty()) return 0;
  return plainFilePath(path).size() + FFMPEGConversionProcess::kTemporaryNameExtra;
}

// path with ".tmp-" and six characters of `random` before its extension (or at its end).
std::string temporaryName(const std::string& path, const std::string& random) {
  // "/v/a.mp4" becomes "/v/a.tmp-x1y2z3.mp4": the extension stays last because ffmpeg chooses the
  // output format by it. In "/v.1/clip" the dot belongs to the folder, so the addition goes to the
  // end.
  size_t nameStart = path.rfind('/');
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = path.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot <= nameStart) dot = path.size();
  return path.substr(0, dot) + ".tmp-" + random + path.substr(dot);
}

std::string randomText() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // One generator per thread, so no lock is needed.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  // Both bounds are inclusive and sizeof counts the closing zero: 37 - 2 = 35 is the index of "9".
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string text(6, ' ');
  for (char& c : text) c = kChars[pick(generator)];
  return text;
}

// Creates a temporary output file of its own beside `finalPath` (never an existing one);
// empty with `error` set when none can be made.
std::string createTemporaryOutput(const std::string& finalPath, std::string& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = temporaryName(finalPath, randomText());
    // O_EXCL makes the test for an existing name and the creation one step, so two runs cannot get
    // the same file. The mode is narrowed by the umask, as for an ordinary new file.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Only a taken name is worth another try; a missing folder or a lack of rights would fail each
    // time.
    if (errno != EEXIST) {
      error = "Cannot create the temporary output file " + candidate + ": " + strerror(errno);
      return {};
    }
  }
  error = "Cannot create a temporary output file beside " + finalPath;
  return {};
}

// The timeout serves only the TimedOut text, where it is given in milliseconds.
std::string describeFailure(const platform::ProcessResult& result, platform::Clock::Duration timeout) {
  using platform::ProcessOutcome;
  switch (result.outcome) {
    case ProcessOutcome::NotStarted:
      return "Return value = -1 (" + result.error + ")";
    case ProcessOutcome::Exited:
      return "Return value = " + std::to_string(result.exitCode);
    case ProcessOutcome::Signalled:
      return "Killed by signal " + std::to_string(result.terminationSignal);
    case ProcessOutcome::TimedOut:
      return "No end within " +
             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count()) +
             " ms, process killed";
    case ProcessOutcome::Stopped:
      return "Process stopped";
  }
  return "Unknown outcome";
}

}  // namespace ffmpeg_command

FFMPEGConversionProcess::FFMPEGConversionProcess(const LogInstance* logParent, std::string program)
    : LogInstance(logParent), program_(std::move(program)) {
  // The setters add to this base, so it must be set before the first of them is called.
  commandLength_ = programText().size() + ffmpeg_command::kConcatFixedLength;
}

FFMPEGConversionProcess::~FFMPEGConversionProcess() = default;

std::string FFMPEGConversionProcess::programText() const { return program_.empty() ? kDefaultProgram : program_; }

void FFMPEGConversionProcess::addInputFile(const std::string& path) {
  inputFiles_.push_back(path);
  // The extra one is the "|" before the input; the first input has none, which the fixed length
  // already allows for.
  commandLength_ += ffmpeg_command::plainFilePath(path).size() + 1;
}

void FFMPEGConversionProcess::setOutputFile(const std::string& path) {
  // Takes off exactly what the previous path added, so repeated calls do not add up and the
  // unsigned count cannot wrap.
  commandLength_ -= ffmpeg_command::outputLength(outputFile_);
  outputFile_ = path;
  commandLength_ += ffmpeg_command::outputLength(outputFile_);
}

void FFMPEGConversionProcess::setStartOffset(uint64_t seconds) {
  commandLength_ -= ffmpeg_command::optionLength("-ss", startOffset_);
  startOffset_ = seconds;
  commandLength_ += ffmpeg_command::optionLength("-ss", startOffset_);
}

void FFMPEGConversionProcess::setDuration(uint64_t seconds) {
  commandLength_ -= ffmpeg_command::optionLength("-t", duration_);
  duration_ = seconds;
  commandLength_ += ffmpeg_command::optionLength("-t", duration_);
}

bool FFMPEGConversionProcess::isRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

// Inputs "a.h264" and "/b.h264" give the single argument "concat:./a.h264|/b.h264". The pieces
// must match what commandLength_ counts, so a new option here needs its length there.
std::vector<std::string> FFMPEGConversionProcess::concatArguments(const std::string& output) const {
  std::vector<std::string> args;
  std::string concat = "concat:";
  for (size_t i = 0; i < inputFiles_.size(); ++i) {
    if (i > 0) concat += '|';
    concat += ffmpeg_command::plainFilePath(inputFiles_[i]);
  }
  args.insert(args.end(), {"-i", concat});
  // After the input, as options of the output: a raw H.264 camera stream carries no time
  // stamps to seek in, so an input-side start offset would leave an MP4 without frames.
  if (startOffset_ > 0) args.insert(args.end(), {"-ss", std::to_string(startOffset_)});
  if (duration_ > 0) args.insert(args.end(), {"-t", std::to_string(duration_)});
  // "-y" is needed because the temporary file already exists when the converter starts.
  args.insert(args.end(), {"-hide_banner", "-y", "-codec", "copy", output});
  return args;
}

// Takes the first input alone and no time options; convertVideoToMP4 has made sure that there is
// one.
std::vector<std::string> FFMPEGConversionProcess::singleFileArguments(const std::string& output) const {
  return {"-i", ffmpeg_command::plainFilePath(inputFiles_.front()), "-hide_banner", "-y", "-codec", "copy", output};
}

bool FFMPEGConversionProcess::concatVideoToMP4() {
  static constexpr const char* kMethod = "FFMPEGConversionProcess::concatVideoToMP4";
  if (outputFile_.empty()) return fail(kMethod, "No output file specified");
  if (inputFiles_.empty()) return fail(kMethod, "No concat file specified");
  for (const std::string& input : inputFiles_) {
    if (input.empty()) return fail(kMethod, "Empty input file name");
    // The concat input separates its files by "|" and cannot escape one.
    if (input.find('|') != std::string::npos)
      return fail(kMethod, "Input file name holds \"|\", which the concat input cannot carry: " + input);
  }
  // Checked for the joined command because its length grows with the number of inputs.
  if (commandLength_ > kMaxCommandLength)
    return fail(kMethod, "Command line exceeds size of " + std::to_string(kMaxCommandLength) + " characters");
  // The arguments are built through a callback because the temporary output name is known only
  // inside startProcess.
  return startProcess(kMethod, [this](const std::string& output) { return concatArguments(output); });
}

bool FFMPEGConversionProcess::convertVideoToMP4() {
  static constexpr const char* kMethod = "FFMPEGConversionProcess::convertVideoToMP4";
  if (outputFile_.empty()) return fail(kMethod, "No output file specified");
  if (inputFiles_.empty()) return fail(kMethod, "No input file specified");
  if (inputFiles_.front().empty()) return fail(kMethod, "Empty input file name");
  return startProcess(kMethod, [this](const std::string& output) { return singleFileArguments(output); });
}

template <class BuildArguments>
bool FFMPEGConversionProcess::startProcess(const char* method, BuildArguments&& buildArguments) {
  platform::ProcessStopper* stopper = nullptr;
  {
    // Testing and setting running_ under one lock lets only one of two simultaneous callers
    // through.
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) {
      // Another thread runs this object's command: its state is not ours to touch.
      logError(method, "Process already started!");
      return false;
    }
    try {
      // A new stopper for each run, so a stop meant for an earlier run has no effect on this one.
      stopper_ = std::make_unique<platform::ProcessStopper>();
    } catch (const std::exception& e) {
      lastError_ = e.what();
      logError(method, lastError_);
      return false;
    }
    // The plain pointer stays valid for the whole run, since only the guard below releases the
    // stopper.
    stopper = stopper_.get();
    running_ = true;
    lastError_.clear();
  }
  // Ends the run on every way out, exceptions included. It takes mutex_ itself, so no lock may be
  // held when this function returns; fail has released its own by then.
  struct RunningGuard {
    FFMPEGConversionProcess& self;
    ~RunningGuard() {
      std::lock_guard<std::mutex> lock(self.mutex_);
      self.running_ = false;
      self.stopper_.reset();
    }
  } runningGuard{*this};

  const std::string finalPath = ffmpeg_command::plainFilePath(outputFile_);
  std::string error;
  // Lying in the same folder, the file can be renamed over the final name in one step, and a
  // failed run leaves an earlier output untouched.
  const std::string temporaryPath = ffmpeg_command::createTemporaryOutput(finalPath, error);
  if (temporaryPath.empty()) return fail(method, error);

  bool renamed = false;
  try {
    platform::ProcessOptions options;
    options.arguments.push_back(programText());
    for (std::string& argument : buildArguments(temporaryPath)) options.arguments.push_back(std::move(argument));
    options.timeout = timeout_;
    options.stopper = stopper;
    options.stdoutMode = platform::OutputMode::Callback;
    options.stderrMode = platform::OutputMode::Callback;
    // The callback locks mutex_ in keepOutputLine, so the process must be run without holding it.
    options.onLine = [this, method](platform::OutputStream, const std::string& line) {
      logInfo(method, "ffmpeg: " + line);
      keepOutputLine(line);
    };
    logInfo(method, "Start process for video conversion: " + platform::joinArguments(options.arguments));
    platform::ProcessResult result = platform::runProcess(options);

    if (!result.succeeded()) {
      error = "FFMPEG failed to convert video! " + ffmpeg_command::describeFailure(result, timeout_);
    } else {
      // A good exit code is not enough: the file was created empty, so a size of 0 means that
      // nothing was written.
      struct stat st {};
      if (::stat(temporaryPath.c_str(), &st) != 0 || st.st_size == 0)
        error = "FFMPEG failed to convert video! No output written";
      else if (std::rename(temporaryPath.c_str(), finalPath.c_str()) != 0)
        error = "Cannot rename " + temporaryPath + " to " + finalPath + ": " + strerror(errno);
      else
        renamed = true;
    }
  } catch (const std::exception& e) {
    // Caught here so that the temporary file is still removed below.
    error = std::string("FFMPEG failed to convert video! ") + e.what();
  }
  if (!renamed) {
    ::unlink(temporaryPath.c_str());
    return fail(method, error);
  }
  logInfo(method, "FFMPEG successfully runned!");
  return true;
}

// Logs before taking the lock, and returns false so that callers can report and leave in one
// statement.
bool FFMPEGConversionProcess::fail(const char* method, std::string text) {
  logError(method, text);
  std::lock_guard<std::mutex> lock(mutex_);
  lastError_ = std::move(text);
  return false;
}

// Holding the lock keeps the guard in startProcess from releasing the stopper during the call.
// Without a run this does nothing; after a stop, the thread in startProcess does the cleaning up.
void FFMPEGConversionProcess::stopConversionProcess() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_ || !stopper_) return;
  logWarning("FFMPEGConversionProcess::stopConversionProcess", "Stop FFMPEG. Kill process.");
  stopper_->stop();
}

void FFMPEGConversionProcess::keepOutputLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  output_.push_back(line);
  outputChars_ += line.size();
  // Drops whole lines, oldest first, until the rest fits; a single line longer than the limit is
  // dropped as well.
  while (outputChars_ > kKeptOutputChars && !output_.empty()) {
    outputChars_ -= output_.front().size();
    output_.pop_front();
  }
}

std::vector<std::string> FFMPEGConversionProcess::readOutputLines() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Moves the lines out, so each is handed over once; the character count must be reset with the
  // list or later lines would be dropped too early.
  std::vector<std::string> lines(std::make_move_iterator(output_.begin()), std::make_move_iterator(output_.end()));
  output_.clear();
  outputChars_ = 0;
  return lines;
}

// Returns a copy made under the lock, as a run in another thread may replace the text; the start
// of a run empties it.
std::string FFMPEGConversionProcess::getLastError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastError_;
}
