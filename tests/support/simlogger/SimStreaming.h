#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "simlogger/SimLogger.h"

namespace simlogger {

// The logger's streaming ports (11300 to 11310 unless told otherwise) on the logger's address.
// A connection to the first port gets the streaming configuration at once: one test-tool
// configuration record (ID 0x93, layout 1 with the streaming port, or 0 without) per
// configured channel and a system record of type 14 (separator) at the end. A connection on
// any port that sends a set-up record (0x801C) becomes a data connection: it gets a time record
// (0x8006) whose value is the logger's clock in microseconds when its streaming ports opened
// (the time base, the same for every port), and after
// START (0x8020) the recording's records of the channels the set-up enables, framed with the
// sync word, their time stamps relative to the recording's first record, until STOP (0x8021).
// A cluster's forwarded ports are the same service listening on other port numbers.
//
// Commands (standard input), all "stream ...":
//   stream listen [BASE]          listen on BASE .. BASE+10 (default 11300); prints
//                                 "STREAM LISTEN <address> <base>"
//   stream channel BUS NUMBER ACTIVE PORT [TOOLID [NAME]]
//                                 a channel of the configuration: BUS the logger's bus type,
//                                 NUMBER its number from 0 (the MOST kind for MOST buses), ACTIVE
//                                 0/1, PORT its streaming port (0: a layout-0 record without
//                                 one), TOOLID the test-tool id (default -1), NAME (default "ch")
//   stream recording FILE...      the recording streamed: plain trace files (QDT), their records
//                                 merged by time (file-time, end and system records left out)
//   stream pace realtime|fast|rate N
//                                 records go out at their recorded intervals after START
//                                 (default), as fast as the connection takes them, or N a second
//                                 stamped with the time they are sent
//   stream fault MODE [N]         refuse (the first port stops listening), silent (no
//                                 configuration), noend (the configuration without its end,
//                                 the connection left open), notime (no time record), emptytime (a time
//                                 record without a value), early N (N records before the time
//                                 record), close N (a data connection closed after N records),
//                                 none
//   stream send HEX               the bytes go out as they are, behind what is queued, on every
//                                 data connection after START (damaged or cut records)
//   stream close                  every data connection after START is closed by the logger
//                                 once what it queued is out
// Events (standard output):
//   STREAM CONTROL <port>          a control connection got the configuration
//   STREAM SETUP <port> <hex>      a set-up record arrived, from its sync word on
//   STREAM START <port>  /  STREAM STOP <port> <sent>
//   STREAM CLOSED <port> <sent>    the host closed a data connection (records sent so far)
//   STREAM ABORTED <port> <sent>   the logger closed it (fault close, stream close)
class SimStreaming : public SimService {
 public:
  SimStreaming() = default;
  ~SimStreaming() override;

  std::vector<int> fds() const override;
  short pollEvents(int fd) const override;
  void onReadable(SimLogger& logger, int fd) override;
  void onWritable(SimLogger& logger, int fd) override;
  std::optional<std::chrono::steady_clock::time_point> serve(SimLogger& logger) override;
  bool runCommand(SimLogger& logger, const std::string& command, const std::string& rest) override;

 private:
  struct ChannelConfig {
    int bus = 0;
    int number = 0;
    bool active = true;
    int port = 0;
    int32_t toolId = -1;
    std::string name = "ch";
  };
  struct Record {
    uint64_t time = 0;          // absolute, microseconds
    int key = -1;               // bus type × 256 + channel byte; -1 for records without a channel
    std::vector<uint8_t> bytes; // from the length word on
  };
  enum class Pace { Realtime, Fast, Rate };
  struct Stream {
    int fd = -1;
    uint16_t port = 0;
    std::vector<uint8_t> inbox;
    std::vector<uint8_t> outbox;
    size_t outSent = 0;
    bool data = false;
    bool started = false;
    std::set<int> enabled;
    size_t next = 0;  // index into the recording
    uint64_t sent = 0;
    uint64_t timeBase = 0;
    std::chrono::steady_clock::time_point startedAt;
    bool closing = false;  // closed by the logger once the outbox is out
  };

  void listen(SimLogger& logger, uint16_t base);
  void accept(SimLogger& logger, int listenFd);
  void close(SimLogger& logger, Stream& stream, const char* event);
  void handleRecord(SimLogger& logger, Stream& stream, const uint8_t* record, size_t size);
  void sendConfiguration(Stream& stream);
  // Appends the stream's due records to its outbox; the next due time when it waits for one.
  std::optional<std::chrono::steady_clock::time_point> refill(Stream& stream);
  // Writes what the outbox holds; false when the connection broke.
  bool flush(SimLogger& logger, Stream& stream);
  bool nextRecordOf(Stream& stream, size_t& index) const;
  void appendRecord(Stream& stream, const Record& record, uint64_t relativeTime);
  void loadRecording(const std::vector<std::string>& files);

  std::map<int, uint16_t> listeners_;  // fd -> port
  std::map<int, Stream> streams_;      // fd -> connection
  uint16_t basePort_ = 11300;
  // The logger's clock when the first port of a streaming session was set up (no other port
  // carried data then): the time base of every port of the session, so that the records of all
  // ports share one time line, and that of a logger started later in a cluster as well.
  uint64_t timeBase_ = 0;
  std::vector<ChannelConfig> channels_;
  std::vector<Record> recording_;
  Pace pace_ = Pace::Realtime;
  double rate_ = 1000;
  std::string fault_ = "none";
  uint64_t faultCount_ = 0;
};

}  // namespace simlogger
