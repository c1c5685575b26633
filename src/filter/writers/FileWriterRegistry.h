#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class FileWriterBase;
class FileBackedCounter;

// The output writers of one complex-filter run, and what they share: the time zone of the
// trace, the counter that numbers their files, and the list of files that could not be
// completed. The registry owns none of the writers: a writer enters it when constructed and
// leaves it when destroyed. Writers are entered, walked and left on the run's thread; the
// counter and the failures have a lock of their own, as writers may close on another thread.
class FileWriterRegistry {
 public:
  FileWriterRegistry();
  ~FileWriterRegistry();
  FileWriterRegistry(const FileWriterRegistry&) = delete;
  FileWriterRegistry& operator=(const FileWriterRegistry&) = delete;

  // The registry of the writers constructed without one; lives as long as the process.
  static FileWriterRegistry& defaultRegistry();
  static FileWriterRegistry& orDefault(FileWriterRegistry* registry) {
    return registry != nullptr ? *registry : defaultRegistry();
  }

  // False when the writer is in already (or not in, for leave).
  bool enter(FileWriterBase* writer) { return writers_.insert(writer).second; }
  bool leave(FileWriterBase* writer) { return writers_.erase(writer) == 1; }
  const std::set<FileWriterBase*>& writers() const { return writers_; }

  const std::string& timeZone() const { return timeZone_; }
  void setTimeZone(std::string zone) { timeZone_ = std::move(zone); }

  // From now on the files are numbered by a counter; its file is set by setCounterFile.
  void enableBlockCounter();
  bool hasBlockCounter();
  // The counter's file (its number read, or a new file at 0); nothing without a counter.
  void setCounterFile(const std::string& path);
  // The next number (1 after 0, 0 after 99999); 0 without a counter.
  uint32_t nextBlockNumber();
  // The counter's file; empty without one.
  std::string counterFile();
  // The counter's file, and the counter gone; empty without one.
  std::string takeBlockCounterFile();

  // A file a writer could not complete (or not create): its data are not where they belong.
  void noteFailure(const std::string& text);
  std::vector<std::string> failures();

 private:
  std::set<FileWriterBase*> writers_;
  std::string timeZone_;
  std::mutex mutex_;  // guards the counter and the failures
  std::unique_ptr<FileBackedCounter> counter_;
  bool counterEnabled_ = false;
  std::vector<std::string> failures_;
};
