#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace simlogger {

// One record the simulated logger received, with the fields the tests look at.
struct ReceivedRecord {
  int connection = 0;
  std::vector<uint8_t> bytes;  // from the sync word on

  uint16_t messageId() const;
  // System messages (0x80): subtype and text.
  uint8_t systemType() const;
  std::string systemText() const;
  // Router messages (0xFFFE): names and the carried record from its length word.
  bool isRouter() const;
  std::string source() const;
  std::string destination() const;
  std::vector<uint8_t> inner() const;
  // Protocol requests inside a router message: protocol ID and payload.
  bool isRequest() const;
  uint8_t protocolId() const;
  std::vector<uint8_t> payload() const;
};

// How the program is started (see SimLoggerMain.cpp).
struct SimLoggerOptions {
  std::string script;
  std::string address = "127.0.0.1";  // another 127.0.0.x to run several side by side
  uint16_t port = 0;                  // the bus port; 0: a free one
  std::string ftpRoot;                // the FTP test server's served tree
  std::string ftpDownSwitch;          // and its down switch
};

// Runs the simulated logger program for one test and talks to it: the script goes in as a
// file, control commands through its standard input, and its event lines (see SimLogger.h)
// are collected from its standard output by a reader thread.
//
// Waits are bounded by real time (another process answers them); they end as soon as the
// awaited line has arrived.
class SimLoggerProcess {
 public:
  static constexpr std::chrono::seconds kWait{10};

  // Starts the program with the script text; throws std::runtime_error when it does not come
  // up with its port.
  explicit SimLoggerProcess(const std::string& script = "");
  explicit SimLoggerProcess(const SimLoggerOptions& options);
  ~SimLoggerProcess();
  SimLoggerProcess(const SimLoggerProcess&) = delete;
  SimLoggerProcess& operator=(const SimLoggerProcess&) = delete;

  uint16_t port() const { return port_; }
  // The address it listens on: the started one, or the one of the last "UP" line.
  std::string address();
  // Sends a control command and waits for its "DONE" (false on "ERROR" or time-out).
  bool command(const std::string& line);

  // Every event line so far, those of everything the program took in before the call included.
  std::vector<std::string> lines();
  std::vector<ReceivedRecord> records();
  // Waits until a line satisfies the predicate; false after kWait.
  bool waitForLine(const std::function<bool(const std::string&)>& predicate);
  // Waits until `count` records satisfying the predicate have arrived; returns them.
  std::vector<ReceivedRecord> waitForRecords(const std::function<bool(const ReceivedRecord&)>& predicate,
                                             size_t count = 1);
  // Waits until the program has accepted `count` connections in all.
  bool waitForConnections(int count);
  bool waitForClosed(int connection);
  // Waits for the `count`-th "DOWN" or "UP" line of a restart.
  bool waitForDown(int count = 1);
  bool waitForUp(int count = 1);

  // The file-transfer server (commands and lines: SimSfp.h). startSfp opens it on the logger's
  // address and returns its port; throws std::runtime_error when it does not start.
  uint16_t startSfp(uint16_t port = 0);
  uint16_t sfpPort() const { return sfpPort_; }
  // Sends "sfp <subcommand>" and waits for its DONE (false on ERROR or time-out).
  bool sfp(const std::string& subcommand);
  // The lines that begin with the prefix, e.g. "SFP RC ", in the order they came.
  std::vector<std::string> linesStartingWith(const std::string& prefix);
  // Waits until `count` lines begin with the prefix; returns the first `count` of them (fewer
  // after kWait).
  std::vector<std::string> waitForLinesStartingWith(const std::string& prefix, size_t count = 1);

 private:
  void readOutput();

  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  uint16_t port_ = 0;
  uint16_t sfpPort_ = 0;
  std::string address_;
  std::string scriptPath_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool ended_ = false;
};

// The protocol request records among the records.
std::vector<ReceivedRecord> requestsOf(const std::vector<ReceivedRecord>& records);

}  // namespace simlogger
