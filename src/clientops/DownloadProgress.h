#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// The progress a download reports to its host, from every thread that has news: the merge of a
// sorted pass, the download threads of an unsorted one, the wait for a logger to come back. It
// makes of them the one sequence a host can draw:
//   - percent and bytes never go back, bytes done never exceed the total, and 100 % comes once,
//     last, with done equal to the total (finish); until then the percentage stays below 100;
//   - a report at the start (start), then at most one every kPeriod, and at least one every
//     kPeriod: a ticker repeats the last report while nothing new comes (a block that takes
//     long, a merge that waits for its next file, a wait for a logger);
//   - while the download waits for its transfers (a logger gone, a transfer failing), the
//     percentage is -1 and the bytes are those done so far (waiting).
// A report the host answers with 0 cancels: every later update answers 0 without a report.
//
// Calls may come from any thread. Reports are made one at a time, in order, on the calling
// thread (the ticker's own for its repeats); a host's listener that calls back into the library
// from inside a report does not deadlock.
class DownloadProgress {
 public:
  static constexpr std::chrono::milliseconds kPeriod{250};

  // The host's listener: percent, bytes done, bytes in all; 0 cancels.
  using Report = std::function<int(int percent, uint64_t done, uint64_t total)>;

  DownloadProgress(Report report, uint64_t total);
  ~DownloadProgress();
  DownloadProgress(const DownloadProgress&) = delete;
  DownloadProgress& operator=(const DownloadProgress&) = delete;

  // The first report (0 %, or what a resumed download has done already) and the ticker's start.
  int start(uint64_t done = 0);
  // The bytes done so far; a report when kPeriod has passed since the last one. The host's
  // answer, 1 when no report was due (0 once cancelled).
  int update(uint64_t done);
  // A report with percent -1 and the bytes so far, whatever the time: the question whether to
  // go on waiting. The host's answer.
  int waiting();
  // Whether a report was answered with 0; a report with percent -1 is made first when kPeriod
  // has passed without one, so that a host can cancel while transfers fail.
  bool cancelRequested();
  // The last report: 100 %, done equal to the total. Ends the ticker; later calls report nothing.
  int finish();
  // Ends the ticker without a last report (a download that did not complete).
  void stop();

  uint64_t done() const;
  uint64_t total() const { return total_; }

 private:
  // Emits under the report lock; the caller holds neither lock.
  int emit(int percent, bool wait);
  void tick();

  const Report report_;
  const uint64_t total_;

  mutable std::mutex stateMutex_;
  std::condition_variable wake_;
  uint64_t done_ = 0;
  bool cancelled_ = false;
  bool ended_ = false;
  bool started_ = false;
  // The last report was a waiting one: the ticker repeats it as such.
  bool waiting_ = false;
  std::chrono::steady_clock::time_point lastReport_{};

  // Held while the host's listener runs, so that reports reach it one at a time and in order;
  // recursive: a listener may report again from inside its call.
  std::recursive_mutex reportMutex_;
  int lastPercent_ = 0;

  std::thread ticker_;
};
