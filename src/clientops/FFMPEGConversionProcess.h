#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/LogInstance.h"
#include "common/StdMutex.h"
#include "platform/Clock.h"

namespace platform {
class ProcessStopper;
}

// Turns staged camera files into an MP4 file by running the outside video converter (ffmpeg)
// with stream copy, so that no video is re-encoded: several inputs are joined through the
// converter's "concat:" input, a single input is remuxed. The camera conversion uses one object
// per output file, the test report one per remuxed file.
//
// Calling order: construct, add inputs (checking isCommandLineFull after each), set the output,
// optionally the start offset and the duration (they act on the joined input), then
// concatVideoToMP4 or convertVideoToMP4.
//
// The command line. The converter is started through platform::runProcess with an argument
// vector, never through a shell, with a time-out on the injectable clock; its output lines go to
// the client log. Every path reaches it as a plain file: a relative path is passed with "./" in
// front, so that neither a leading "-" (an option) nor a "name:" prefix (one of the converter's
// protocols, such as a network source) can change what it does. The concat input has no way to
// carry a "|" inside a path, so such an input is refused rather than split into other files.
// The command length counts the concat argument vector as one text, arguments separated by
// blanks, exactly as it runs (the output under its temporary name); the limit of 8191
// characters holds for it.
//
// The output is written under a temporary name beside the final one ("name.tmp-XXXXXX.mp4")
// and renamed when the converter ended with exit code 0 and wrote a non-empty file; a file of
// the final name stays untouched until then. Anything else (not started, a non-zero exit code,
// a signal, the time-out, a stop) is a failure: the temporary file is removed and the reason
// logged and kept in getLastError.
//
// Threads: a run blocks the calling thread until the converter ends. isRunning and
// stopConversionProcess may be called from another thread meanwhile; everything else belongs
// to the owner's thread.
class FFMPEGConversionProcess : public LogInstance {
 public:
  // Longest concat command that is run, and the length above which the command counts as full
  // (the caller then starts a new output file).
  static constexpr uint64_t kMaxCommandLength = 8191;
  static constexpr uint64_t kFullCommandLength = 7800;
  // The program looked up on PATH when no program is given.
  static constexpr const char* kDefaultProgram = "ffmpeg";
  // Stream copy of a day of camera blocks takes minutes; an hour means the converter hangs.
  static constexpr platform::Clock::Duration kDefaultTimeout = std::chrono::hours(1);
  // Characters the temporary output name adds to the final one (".tmp-" and six characters).
  static constexpr size_t kTemporaryNameExtra = 11;
  // Output text kept for readOutputLines; older lines are dropped (they are in the log).
  static constexpr size_t kKeptOutputChars = 64 * 1024;

  // logParent: the identity the lines are logged under (none: empty). program: the converter's
  // path, or empty for kDefaultProgram on PATH.
  explicit FFMPEGConversionProcess(const LogInstance* logParent = nullptr, std::string program = {});
  ~FFMPEGConversionProcess();
  FFMPEGConversionProcess(const FFMPEGConversionProcess&) = delete;
  FFMPEGConversionProcess& operator=(const FFMPEGConversionProcess&) = delete;

  void addInputFile(const std::string& path);
  void setOutputFile(const std::string& path);
  // 0 removes the option.
  void setStartOffset(uint64_t seconds);
  void setDuration(uint64_t seconds);
  // Measured on the injectable clock; the converter is killed when it passes.
  void setTimeout(platform::Clock::Duration timeout) { timeout_ = timeout; }

  // Length of the concat command as it would run (see the class comment).
  uint64_t getCommandLength() const { return commandLength_; }
  bool isCommandLineFull() const { return commandLength_ > kFullCommandLength; }
  bool isRunning() const;

  // Joins every input into the output. False when nothing was written (see the class comment).
  bool concatVideoToMP4();
  // Remuxes the first input into the output; further inputs and the options are not used.
  bool convertVideoToMP4();
  // Kills a running converter with whatever it started; the run then fails. Nothing happens
  // when none runs.
  void stopConversionProcess();
  // The converter's output lines not read yet (at most the last kKeptOutputChars characters).
  std::vector<std::string> readOutputLines();
  // Why the last run failed; empty after a success.
  std::string getLastError() const;

 private:
  // What runs: the arguments after the program, with the output's temporary name.
  std::vector<std::string> concatArguments(const std::string& output) const;
  std::vector<std::string> singleFileArguments(const std::string& output) const;
  // Runs the converter with the arguments buildArguments makes for the temporary output name.
  template <class BuildArguments>
  bool startProcess(const char* method, BuildArguments&& buildArguments);
  bool fail(const char* method, std::string text);
  void keepOutputLine(const std::string& line);
  std::string programText() const;

  std::string program_;
  std::string outputFile_;
  std::vector<std::string> inputFiles_;
  uint64_t startOffset_ = 0;
  uint64_t duration_ = 0;
  platform::Clock::Duration timeout_ = kDefaultTimeout;
  uint64_t commandLength_ = 0;

  // Guards the run state, the stopper and the kept output (another thread may stop or ask).
  mutable StdMutex mutex_;
  bool running_ = false;
  std::unique_ptr<platform::ProcessStopper> stopper_;
  std::deque<std::string> output_;
  size_t outputChars_ = 0;
  std::string lastError_;
};
