#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "simlogger/SimScript.h"

namespace simlogger {

// A stand-in for a logger's message-bus server, run as its own process by the tests. It
// listens on 127.0.0.1 (port chosen by the system), cuts each connection's byte stream into
// records (sync word 55 AA, length word), learns each participant's name from its INFO
// announcement, and hands router messages to the handler of their destination name. The
// "ClientHandler" and "RCPalmoServer" handlers (and any other destination the script names)
// answer protocol requests from the script; "TAFHandler", "RemoteControl" and "Broadcast"
// only record what they get.
//
// Standard output, one event a line (what the tests wait for and assert on):
//   PORT <port>                       listening; always the first line
//   CONNECTED <conn>  /  CLOSED <conn>
//   RECORD <conn> <hex>               every record received, from its sync word on
//   SKIPPED <conn> <count>            bytes between records that were not a record start
//   UNROUTED <conn> <destination>     a router message to a name without a handler
//   ROUTED <conn> <destination> <source> <hex>
//                                     a message to a recording destination, the carried
//                                     record from its length word on
//   WROTE <path>                      a step wrote a file into the FTP tree (path on the logger)
//   DOWN                              a restart began: links dropped, listener closed, FTP down
//   UP <address> <port>               back after a restart, listening again
//   BAD <conn> <reason>               a record that cannot be read, or a router message from
//                                     a source name the connection never announced
//   UNDELIVERED <conn>                "send on" found that connection closed
//   DONE <command>                    a control command has been carried out
//   ERROR <text>                      a control command was refused
// Standard input, one command a line:
//   drop                              close every connection
//   send <steps>                      run script steps towards the newest connection, e.g.
//                                     "send answer 0x17 ok 01" or "send raw 55aa00"
//   send on <conn> <steps>            the same towards that connection; when it has closed,
//                                     nothing is sent and "UNDELIVERED <conn>" is written
//   restart <ms>|never [at <address>] [ftp silent|close|up]
//                                     as the script step of that name (see SimScript.h)
//   up [<address>]                    come back from a restart now (also after "restart never")
//   rule <destination> <id> <rules>   replace the rules of one ID ("rule ClientHandler 0x17
//                                     error 3 x | ok 01"); its occurrences count from 0 again
//   sync                              nothing; its DONE follows the lines of all taken in before
//   quit                              end (so does the end of standard input)
//   udp <subcommand> ...              the UDP side: discovery identities and faults, gateway
//                                     announcements, keep-alive counting (see SimDiscovery.h)
//   sfp <subcommand> ...              the file-transfer server: files, the allocation table,
//                                     faults (see SimSfp.h)
//   state <subcommand> ...            what the logger keeps: clock, events, configuration,
//                                     disk (see SimLoggerState.h)
//
// To grow it (discovery, file transfer, restarts, streaming, state kept between requests): add
// a DestinationHandler for a new bus name, a control command in runCommand, another socket to
// the poll loop next to the listener, or a service that answers requests before the script
// does (SimService::answer, as SimLoggerState); none of these needs the others to change.
class SimLogger;

struct Connection {
  int id = 0;
  int fd = -1;
  std::vector<uint8_t> inbox;
  // Answers to the records of one receive, sent together once they are all handled.
  std::vector<uint8_t> outbox;
  bool holding = false;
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
  // The logger is back from a restart.
  virtual void onRestarted() {}
};

// Answers protocol requests (message ID 0xF000) to its destination name by the rules for
// their protocol ID, once no service has answered them; after a restart the restarted rules
// take over per ID.
class ScriptedHandler : public DestinationHandler {
 public:
  ScriptedHandler(std::string name, Rules rules, Rules restarted = {})
      : name_(std::move(name)), rules_(std::move(rules)), restartedRules_(std::move(restarted)) {}
  void onRouted(SimLogger& logger, Connection& from, const std::string& source, const uint8_t* inner,
                size_t innerSize) override;
  void setRule(uint8_t protocolId, RuleSet rules);
  void onRestarted() override;

 private:
  std::string name_;
  Rules rules_;
  Rules restartedRules_;
  bool afterRestart_ = false;
  std::map<uint8_t, size_t> occurrences_;
};

// Where a step sends its answers: the connection, the answering destination, the requester.
struct Exchange {
  int connection = 0;
  std::string from = Script::kClientHandler;
  std::string to;
  uint8_t requestId = 0;
};

// Another part of the simulated logger with sockets of its own (the UDP side): polled next to
// the listener, and asked for the control commands the core does not know.
class SimService {
 public:
  virtual ~SimService() = default;
  virtual std::vector<int> fds() const = 0;
  // What to wait for on one of its sockets: POLLIN, and POLLOUT while a send waits for room.
  virtual short pollEvents(int /*fd*/) const { return POLLIN; }
  virtual void onReadable(SimLogger& logger, int fd) = 0;
  virtual void onWritable(SimLogger& /*logger*/, int /*fd*/) {}
  // Work of its own (a stream of datagrams), done a slice per loop turn so the loop keeps
  // answering: returns when it wants the next turn at the latest, nothing when it has no work
  // or waits for a socket.
  virtual std::optional<std::chrono::steady_clock::time_point> serve(SimLogger& /*logger*/) { return std::nullopt; }
  // False when the command is not this service's; throws ScriptError when it is refused.
  virtual bool runCommand(SimLogger& logger, const std::string& command, const std::string& rest) = 0;
  // A protocol request to a scripted destination, offered before the script's rules: true when
  // the service answered it (request points at the record's length word, size covers it).
  virtual bool answer(SimLogger& /*logger*/, const Exchange& /*exchange*/, const uint8_t* /*request*/,
                      size_t /*size*/) {
    return false;
  }
};

class SimLogger {
 public:
  SimLogger();
  ~SimLogger();

  // Opens the listener on the loopback address and the given port (0: any free one).
  void listen(uint16_t port = 0, const std::string& address = "127.0.0.1");
  uint16_t port() const { return port_; }
  const std::string& address() const { return address_; }
  void addHandler(const std::string& destination, std::unique_ptr<DestinationHandler> handler);
  // A scripted handler for every destination that the script has rules for.
  void loadScript(const Script& script);
  // The FTP server's served tree and its down switch (the file whose content "silent" or
  // "close" puts it into down mode); empty: no FTP server.
  void setFtp(const std::string& root, const std::string& downSwitch);
  const std::string& ftpRoot() const { return ftpRoot_; }

  // Goes down (links dropped, listener closed, FTP down, observers told) and comes back
  // after delayMs (never for a negative delay) on the address (empty: the same one).
  void restart(int delayMs, const std::string& address = {}, bool silentFtp = false, bool keepFtp = false);
  bool down() const { return down_; }
  // Told true when a restart begins and false when the logger is back: other services of the
  // logger (discovery) go silent and come back with it.
  void addRestartObserver(std::function<void(bool down)> observer);
  void addService(std::unique_ptr<SimService> service) { services_.push_back(std::move(service)); }
  // Serves until "quit" or the end of standard input. Returns the exit code.
  int run();

  // Runs steps for an exchange: answers go from its destination to its requester and carry
  // the request ID unless a step names another.
  void runSteps(const Exchange& exchange, const Rule& steps, size_t first = 0);
  // Writes bytes as they are (held back while the records of one receive are answered); false
  // when the connection is gone or the write fails.
  bool sendBytes(int connection, const std::vector<uint8_t>& bytes);
  bool writeAll(Connection& connection, const std::vector<uint8_t>& bytes);
  // Ends holding the connection's answers back and sends those held.
  void releaseHeld(Connection& connection);
  // A protocol response inside a router message from the exchange's destination.
  bool sendAnswer(const Exchange& exchange, const Step& step);
  // Writes a step's file into the FTP tree; false (and an ERROR line) when it cannot.
  bool writeFile(const Step& step);
  // Offers a protocol request to the services (SimService::answer); true when one answered.
  bool answeredByService(const Exchange& exchange, const uint8_t* request, size_t size);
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
  void comeBack(const std::string& address);
  void setFtpDown(const char* mode);

  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::string address_ = "127.0.0.1";
  std::string ftpRoot_;
  std::string ftpDownSwitch_;
  bool down_ = false;
  uint64_t restartGeneration_ = 0;
  std::vector<std::function<void(bool)>> restartObservers_;
  int nextConnectionId_ = 1;
  int newestConnection_ = 0;
  bool quit_ = false;
  std::string controlInput_;
  std::map<int, Connection> connections_;
  std::map<std::string, std::unique_ptr<DestinationHandler>> handlers_;
  std::vector<std::unique_ptr<SimService>> services_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers_;
};

}  // namespace simlogger
