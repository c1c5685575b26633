#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {
class FtpTestServer;
}

namespace simlogger {

// A logger that goes on recording while it is downloaded: every `period` of the injectable
// clock it closes a trace block of its module, a file in its FTP tree, with one row in its
// reference database and one event (a marker at the block's start). Closing the open block
// (a client's last check before it stops following) ends the block at once with what it has.
//
// The rows are the logger's own view, plain records: the test turns them into whatever the
// client reads. Ids of blocks and events share one sequence, as on the logger; recreating
// the database starts it at 1 again while the files stay.
//
// Thread-safe: the test's host reads and catches up from the live download's threads.
class SimLiveRecording {
 public:
  struct Options {
    std::string module = "live";           // folder below the data root and module name
    int32_t member = 0;                    // the cluster member the logger is
    std::chrono::seconds period{60};        // recording time of one block
    uint64_t startTimeUtc = 1700000000000000ull;  // µs UTC of the recording's start
    size_t bytesPerSecond = 256;            // block size grows with its recording time
  };
  struct Row {
    uint64_t id = 0;
    std::string module;
    std::string folder;  // below the data root, ending in "/"
    std::string fileName;
    uint64_t fileSize = 0;
    uint64_t startTimeUtc = 0;
    uint64_t endTimeUtc = 0;
    int32_t member = 0;
  };
  struct Event {
    uint64_t id = 0;
    uint64_t timeUtc = 0;
  };

  static constexpr const char* kDataRoot = "/var/opt/ostrelin/data/";

  // The recording starts now (by the injectable clock).
  SimLiveRecording(testsupport::FtpTestServer& ftp, Options options);

  // Closes every block whose recording time has passed; closeOpenBlock also closes the block
  // being recorded. Returns the number of blocks closed.
  size_t catchUp(bool closeOpenBlock);
  // The logger's database was made anew: ids start at 1 again; known rows are gone.
  void recreateDatabase();

  std::vector<Row> rows() const;
  std::vector<Event> events() const;
  // Every block ever closed, in recording order (the database recreated or not).
  std::vector<Row> recorded() const;
  // The bytes of a closed block as the logger stored them.
  std::string content(const std::string& fileName) const;
  const Options& options() const { return options_; }

 private:
  void closeBlock(std::chrono::steady_clock::time_point end);

  testsupport::FtpTestServer& ftp_;
  Options options_;
  mutable std::mutex mutex_;
  std::chrono::steady_clock::time_point recordingStart_;
  std::chrono::steady_clock::time_point openStart_;
  uint64_t nextId_ = 1;
  uint64_t nextBlock_ = 0;
  std::vector<Row> rows_;
  std::vector<Event> events_;
  std::vector<Row> recorded_;
};

}  // namespace simlogger
