#pragma once

// What the streaming tests share: a recording written by the independent trace-file writer, a
// simulated logger with its streaming ports on an address of its own, and a stand-in for the
// forwarder that records what the data threads hand it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "StreamingRecords.h"
#include "simlogger/SimLoggerProcess.h"
#include "simlogger/SimScript.h"
#include "streaming/StreamingThreadListener.h"
#include "support/TempDir.h"

namespace streamtest {

// One record of a recording: absolute time and the record (its own time stamp is replaced).
struct Recorded {
  uint64_t time;
  Bytes record;
};

// Writes the records as a plain trace file with tests/support/qdtwrite.py.
inline std::string writeRecording(const testsupport::TempDir& dir, const std::string& name,
                                  const std::vector<Recorded>& records, uint64_t fileTime) {
  std::string list;
  for (const Recorded& r : records) {
    const uint16_t id = static_cast<uint16_t>(r.record[2] << 8 | r.record[3]);
    const std::string payload = simlogger::toHex(r.record.data() + 14, r.record.size() - 14);
    list += (list.empty() ? "" : ", ") + std::string(R"({"kind": "raw", "time": )") + std::to_string(r.time) +
            R"(, "id": )" + std::to_string(id) + R"(, "payload": ")" + payload + R"("})";
  }
  const std::string spec = R"({"file_time": )" + std::to_string(fileTime) + R"(, "records": [)" + list + "]}";
  testsupport::writeFile(dir.file(name + ".json"), spec);
  std::string output;
  EXPECT_EQ(testsupport::runPython(dir, "'" KRNX_QDTWRITE_SCRIPT "' '" + dir.file(name + ".json") + "' '" +
                                            dir.file(name) + "'",
                                   &output),
            0)
      << output;
  return dir.file(name);
}

// A simulated logger listening on its streaming ports.
class StreamingLogger {
 public:
  explicit StreamingLogger(const std::string& address, uint16_t base = 11300) : process_(options(address)) {
    EXPECT_TRUE(process_.command("stream listen " + std::to_string(base)));
  }
  bool command(const std::string& line) { return process_.command("stream " + line); }
  simlogger::SimLoggerProcess& process() { return process_; }
  // Waits for the count-th line that begins with the prefix and returns it.
  std::string waitForLine(const std::string& prefix, size_t count = 1) {
    const std::vector<std::string> lines = process_.waitForLinesStartingWith(prefix, count);
    return lines.size() >= count ? lines[count - 1] : std::string();
  }

 private:
  static simlogger::SimLoggerOptions options(const std::string& address) {
    simlogger::SimLoggerOptions o;
    o.address = address;
    return o;
  }
  simlogger::SimLoggerProcess process_;
};

// Records what a data thread hands the forwarder.
class ForwarderRecorder : public StreamingThreadListener {
 public:
  struct Discard {
    uint64_t count;
    uint64_t timeStamp;
    size_t channels;
  };

  bool onMessageReceived(ForwardedMessage message) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(message));
    changed_.notify_all();
    return true;
  }
  void onThreadError(int32_t kind, int32_t port) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    errors_.emplace_back(kind, port);
    changed_.notify_all();
  }
  void onDataDiscarded(uint64_t count, const StreamingChannelList& channels, uint64_t timeStamp, int32_t,
                       int32_t) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    discards_.push_back({count, timeStamp, channels.size()});
    // A report takes its place after the records handed over so far.
    discardAfter_.push_back(messages_.size());
    changed_.notify_all();
  }

  template <typename Predicate>
  bool waitFor(Predicate predicate, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return predicate(*this); });
  }
  size_t messageCount() const { return messages_.size(); }
  const std::vector<ForwardedMessage>& messages() const { return messages_; }
  const std::vector<std::pair<int32_t, int32_t>>& errors() const { return errors_; }
  const std::vector<Discard>& discards() const { return discards_; }
  const std::vector<size_t>& discardAfter() const { return discardAfter_; }
  std::mutex& mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ForwardedMessage> messages_;
  std::vector<std::pair<int32_t, int32_t>> errors_;
  std::vector<Discard> discards_;
  std::vector<size_t> discardAfter_;
};

}  // namespace streamtest
