#pragma once

// Filters whose writer records what reaches it, for the trigger and worker tests.

#include <memory>
#include <string>
#include <vector>

#include "filter/complex/ComplexFilterBase.h"
#include "filter/writers/FileWriterBase.h"
#include "filter/writers/WriterTestSupport.h"
#include "messages/core/MessageBase.h"

namespace filtertest {

// A writer that keeps every step and every close as a line: "w ID TIME" and "close".
class RecordingWriter : public FileWriterBase {
 public:
  RecordingWriter(std::vector<std::string>& log, FileWriterRegistry* registry)
      : FileWriterBase(".txt", registry), log_(log) {}
  bool write(uint64_t id, uint64_t timeStamp, const MessageBase* message) override {
    MutexLocker lock(mutex_);
    if (!isOpen()) open(timeStamp);
    endTime_ = timeStamp;
    log_.push_back("w " + std::to_string(id) + " " + std::to_string(timeStamp) + (message != nullptr ? "" : " -"));
    return true;
  }
  bool writeHeader() override { return true; }
  bool updateHeader() override {
    log_.push_back("close");
    return true;
  }

 private:
  std::vector<std::string>& log_;
};

// A filter of the trigger kind with a recording writer in place of its own.
template <typename Filter>
class Probe : public Filter {
 public:
  Probe(const std::string& name, int32_t format, signalRegistry_t* signals, ComplexFilterRegistry* filters,
        FileWriterRegistry* writers, const std::string& folder)
      : Filter(name, 0, "p", format, signals, filters, writers) {
    this->writer_ = std::make_unique<RecordingWriter>(log, writers);
    this->writer_->setDirectories(folder, folder);
  }
  std::vector<std::string> log;
};

}  // namespace filtertest
