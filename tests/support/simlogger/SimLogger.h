#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "simlogger/SimScript.h"

namespace simlogger {

// A stand-in for a logger's message-bus server, run as its own process by the tests. It
// listens on 127.0.0.1 (port chosen by the system), cuts each connection's byte stream into
// records (sync word 55 AA, length word), learns each participant's name from its INFO
// announcement, and hands router messages to the handler of their destination name. The
// "ClientHandler" handler answers protocol requests from the script.
//
// Standard output, one event a line (what the tests wait for and assert on):
//   PORT <port>                       listening; always the first line
//   CONNECTED <conn>  /  CLOSED <conn>
//   RECORD <conn> <hex>               every record received, from its sync word on
//   SKIPPED <conn> <count>            bytes between records that were not a record start
//   UNROUTED <conn> <destination>     a router message to a name without a handler
//   BAD <conn> <reason>               a record that cannot be read
//   DONE <command>                    a control command has been carried out
//   ERROR <text>                      a control command was refused
// Standard input, one command a line:
//   drop                              close every connection
//   send <steps>                      run script steps towards the newest connection, e.g.
//                                     "send answer 0x17 ok 01" or "send raw 55aa00"
//   quit                              end (so does the end of standard input)
//
// To grow it (discovery, file transfer, restarts, streaming): add a DestinationHandler for a
// new bus name, a control command in runCommand, or another socket to the poll loop next to
// the listener; none of these needs the others to change.
class SimLogger;

struct Connection {
  int id = 0;
  int fd = -1;
  std::vector<uint8_t> inbox;
  // The primary name from the INFO announcement, and the names registered after it.
  std::string sourceName;
  std::set<std::string> names;
};

// Receiver of router messages to one destination name.
class DestinationHandler {
 public:
  virtual ~DestinationHandler() = default;
  // inner points at the carried record's length word; innerSize covers exactly that record.
  virtual void onRouted(SimLogger& logger, Connection& from, const std::string& source, const uint8_t* inner,
                        size_t innerSize) = 0;
};

// Answers protocol requests (message ID 0xF000) by the script's rule for their protocol ID.
class ClientHandler : public DestinationHandler {
 public:
  explicit ClientHandler(Script script) : script_(std::move(script)) {}
  void onRouted(SimLogger& logger, Connection& from, const std::string& source, const uint8_t* inner,
                size_t innerSize) override;

 private:
  Script script_;
};

class SimLogger {
 public:
  SimLogger();
  ~SimLogger();

  // Opens the listener on 127.0.0.1 and the given port (0: any free one).
  void listen(uint16_t port = 0);
  uint16_t port() const { return port_; }
  void addHandler(const std::string& destination, std::unique_ptr<DestinationHandler> handler);
  // Serves until "quit" or the end of standard input. Returns the exit code.
  int run();

  // Runs steps for a connection: answers go from "ClientHandler" to `to` and carry the
  // request ID unless a step names another.
  void runSteps(int connection, const std::string& to, uint8_t requestId, const Rule& steps, size_t first = 0);
  // Writes bytes as they are; false when the connection is gone or the write fails.
  bool sendBytes(int connection, const std::vector<uint8_t>& bytes);
  // A protocol response inside a router message from "ClientHandler".
  bool sendAnswer(int connection, const std::string& to, uint8_t requestId, const Step& step);
  void closeConnection(int connection);
  // Calls the action after the delay, from the loop.
  void schedule(std::chrono::milliseconds delay, std::function<void()> action);
  void emit(const std::string& line);
  Connection* findConnection(int id);

 private:
  void accept();
  void receive(Connection& connection);
  void cutRecords(Connection& connection);
  // Takes in what has arrived on the connection without waiting.
  void drainPending(int connection);
  void handleRecord(Connection& connection, const uint8_t* record, size_t size);
  void runCommand(const std::string& line);
  bool readControl();

  int listenFd_ = -1;
  uint16_t port_ = 0;
  int nextConnectionId_ = 1;
  int newestConnection_ = 0;
  bool quit_ = false;
  std::string controlInput_;
  std::map<int, Connection> connections_;
  std::map<std::string, std::unique_ptr<DestinationHandler>> handlers_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers_;
};

}  // namespace simlogger
