// The client's operations on its loggers against the simulated loggers (one, or a cluster of
// three on 127.0.0.2-4): time, markers and info events, fault memory, LEDs, restart, shutdown,
// fill levels, the loggers' displays, cluster offsets and the test automation handler. Each is
// checked on the loggers' side (the requests they got) and on the client's (result, last error,
// what the listeners heard).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/KRNXDeviceImage.h"
#include "device/base/ChannelList.h"
#include "device/base/PasswordHandler.h"
#include "device/base/TesttoolsChannelList.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/system/NgEventTypes.h"
#include "rdb/RdbWrapper.h"
#include "support/LogCapture.h"

namespace ClientLoggerOperationsTest {
namespace {

using clienttest::ClientHandle;
using clienttest::Host;
using clienttest::lastError;
using clustertest::LoggerSpec;
using simlogger::ReceivedRecord;

// The high half comes first, so the text reads in the order of the request's payload, most
// significant byte first. The time tests compare it directly with the payload a logger recorded.
std::string hex64(uint64_t value) {
  return membertest::hex32(static_cast<uint32_t>(value >> 32)) + membertest::hex32(static_cast<uint32_t>(value));
}

std::string hexOf(const std::vector<uint8_t>& bytes) { return simlogger::toHex(bytes.data(), bytes.size()); }

// Three loggers 101, 102, 103, each answering with the common rules and then the extra rules
// given for it (which replace common rules of the same ID).
std::vector<LoggerSpec> specsWith(const std::vector<std::string>& extraRules, const std::string& common = "") {
  // A logger beyond the end of extraRules gets the common rules alone: specsWith({"", rule})
  // changes only logger 102, while 101 and 103 keep the common ones. The common text has to stand
  // before the extra text, because it is the later rule of an ID that counts.
  std::vector<LoggerSpec> specs = clienttest::threeSpecs();
  for (size_t i = 0; i < specs.size(); ++i) specs[i].extraRules = common + (i < extraRules.size() ? extraRules[i] : "");
  return specs;
}

// A client connected to simulated loggers, heard by a host of both listener kinds.
class LoggerOperations : public clienttest::ClientTest {
 protected:
  // One spec: a single logger (setDevice); more: a cluster. master: index of the cluster's
  // master (discovery reports it over WLAN, and it answers the forwarded-ports request).
  // discoverable: loggers that discovery knows (with their mainboard numbers).
  void start(std::vector<LoggerSpec> specs, std::optional<size_t> master = std::nullopt,
             const std::vector<size_t>& discoverable = {}) {
    // A test may call start() once per case. The former client must be gone before loggers_,
    // discovery_ and plain_ are replaced below, since it was set up with their records.
    stop();
    if (master) specs[*master].master = true;
    loggers_.emplace(specs);
    std::map<std::string, LoggerConnectionInfo> found;
    // The table is keyed by IP address. A logger that is neither listed here nor the master stays
    // unknown to discovery although it can be connected.
    for (size_t i : discoverable) found.emplace(loggers_->record(i).info.ipAddress, loggers_->record(i).info);
    if (master) {
      LoggerConnectionInfo info = loggers_->record(*master).info;
      info.isWlan = true;
      // emplace leaves an existing entry alone. A master that is also listed in discoverable would
      // therefore keep the entry made above instead of this one with the WLAN mark.
      found.emplace(info.ipAddress, info);
    }
    // The discovery table is in place before the client is built, and stop() removes it only after
    // the client has gone.
    discovery_.emplace(found);
    client_.emplace();
    host_.emplace(**client_);
    // The client gets pointers to these records, so they are kept in a member and not in a local.
    // They are replaced only by the next start(), after stop() has destroyed the client that was
    // given them.
    plain_ = loggers_->plain();
    if (plain_.size() == 1) {
      client().setDevice(&plain_[0]);
    } else {
      // The list holds its count in one byte, so a cluster here can have at most 255 loggers.
      const QLXClusterList cluster{static_cast<uint8_t>(plain_.size()), plain_.data()};
      client().setQLXCluster(&cluster);
    }
    // Capturing has to begin before the connection, otherwise the line about the master awaited
    // below could be written unseen.
    testsupport::LogCapture log;
    ASSERT_EQ(functions().connectLoggerKA(0), 1) << lastError(client());
    if (master) {
      // Tests that give a master depend on the client knowing it, for instance when they expect
      // the master to be served last. Waiting for the log line keeps them from starting their
      // operations too early.
      ASSERT_TRUE(log.waitFor("WLAN MASTER: true"));
    }
    // Each member writes its logger's time into the log once it is connected.
    for (size_t i = 0; i < plain_.size(); ++i) ASSERT_EQ(loggertest::requestsFor(logger(i), 0x05).size(), 1u) << i;
    // What the listeners heard while connecting is dropped, so a test finds only the calls its own
    // operations caused.
    host_->log.take();
  }

  // Destroying the members alone would take the client away without the disconnect, so the
  // destructor goes through stop() as well.
  ~LoggerOperations() override { stop(); }

  // The client disconnects and goes before its loggers. (A member that goes while connected
  // would keep its logger's login for the rest of the process.)
  void stop() {
    // client_ is empty before the first start() and after a previous stop(). The check and the
    // resets, which do nothing on an empty optional, make repeated calls harmless.
    if (client_) client().disconnectLogger();
    // The host was built on the client and so goes before it. Then follow the client, its loggers
    // and at last the discovery table, the reverse of the order in which start() made them.
    host_.reset();
    client_.reset();
    loggers_.reset();
    discovery_.reset();
  }

  // These accessors dereference the optionals unchecked, so they may be used only after start().
  // References taken from them end with the next start(), which builds a new client, host and set
  // of loggers.
  IKRNXClient& client() { return client_->client(); }
  IKRNXFunctions& functions() { return client_->functions(); }
  KRNXClient& object() { return **client_; }
  Host& host() { return *host_; }
  // The index runs in the order of the specs given to start(), so member(i) is the client's side
  // of logger(i). It must be below the number of members, as nothing checks it.
  QLXMember& member(size_t i) {
    return *std::next(object().session().members()->begin(), static_cast<std::ptrdiff_t>(i))->get();
  }
  simlogger::SimLoggerProcess& logger(size_t i) { return loggers_->logger(i); }

  // The requests of the ID that the i-th logger got. A status request goes last and returns
  // after its answer, so everything the client sent before is recorded by then.
  std::vector<ReceivedRecord> requests(size_t i, uint8_t id) {
    // A member without a connection is not asked, and for it only what its logger has recorded so
    // far counts. The status request itself also lands in the logger's records, but under its own
    // ID.
    if (member(i).isConnected()) member(i).getLoggerCommunication().getLoggerStatus();
    std::vector<ReceivedRecord> found;
    for (const ReceivedRecord& r : simlogger::requestsOf(logger(i).records())) {
      if (r.protocolId() == id) found.push_back(r);
    }
    return found;
  }
  // The payloads of those requests, in hex.
  std::vector<std::string> payloads(size_t i, uint8_t id) {
    // One entry per request in the order received, so comparing with a list of one element also
    // shows that the request was not sent twice.
    std::vector<std::string> hex;
    for (const ReceivedRecord& r : requests(i, id)) hex.push_back(hexOf(r.payload()));
    return hex;
  }
  // Which loggers got a request of the ID from the operations, as a text of 0 and 1 per logger
  // ("101"); the time request each logger got at the connection does not count.
  std::string reached(uint8_t id) {
    std::string marks;
    // The connection leaves one 0x05 request on each logger, so that ID needs more than one to
    // count: 1 > 1 gives 0, and 2 > 1 after one more question gives 1. Every other ID counts from
    // its first request. The mark tells whether a logger was asked, not how often.
    for (size_t i = 0; i < plain_.size(); ++i) marks += requests(i, id).size() > (id == 0x05 ? 1u : 0u) ? '1' : '0';
    return marks;
  }

  // Runs the body on another thread while this one holds the client lock.
  template <class Body>
  auto whileBusy(Body body) {
    // The lock stays held until get() has returned the body's result, so the body meets a busy
    // client for its whole run. A body that waited for the lock instead of answering at once would
    // never end.
    const ClientSession::Lock lock(object().session());
    // launch::async is needed: a deferred task would run inside get(), on the very thread that
    // holds the lock, and would show nothing about a second caller.
    return std::async(std::launch::async, body).get();
  }

 private:
  // Members are destroyed in reverse order of declaration, so this order matches stop(): host,
  // client, records, loggers, discovery. Keep both in step when adding one.
  std::optional<membertest::DiscoveryTable> discovery_;
  std::optional<clienttest::SimLoggers> loggers_;
  std::vector<OnlineLoggerInfo> plain_;
  std::optional<ClientHandle> client_;
  std::optional<Host> host_;
};

// ---- time --------------------------------------------------------------------------------

TEST_F(LoggerOperations, TimeGoesToEveryLoggerTheMasterLastAndStopsAtTheFirstFailure) {
  // The value has different bytes throughout, so a swapped byte order in the payload would show.
  const uint32_t time = 0x65a1b2c3;
  const std::string failing = "request 0x04 error 9 clock stuck\n";
  const struct Case {
    const char* name;
    std::vector<std::string> rules;
    int32_t result;
    std::string reached;
    std::string error;
  } cases[] = {
      {"all set", {}, 1, "111", "0 "},
      // The master (the second logger) fails: the third was set before it.
      {"master fails", {"", failing}, 0, "111", clienttest::requestFailedOn(102, "clock stuck")},
      {"first fails: nobody after it", {failing}, 0, "100", clienttest::requestFailedOn(101, "clock stuck")},
  };
  // With the second logger as master the order is 101, 103, 102. A failing master therefore still
  // leaves "111", while a failing 101 ends the run at "100" before 103 and the master are asked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(specsWith(c.rules, "request 0x04 ok\n"), 1);
    EXPECT_EQ(client().setTime(time), c.result);
    EXPECT_EQ(reached(0x04), c.reached);
    // lastError gives the code, a space and the text, so "0 " stands for no error.
    EXPECT_EQ(lastError(client()), c.error);
    for (size_t i = 0; i < c.reached.size(); ++i) {
      // Payloads are compared only where a request is expected; that the other loggers got none is
      // already settled by the marks above.
      if (c.reached[i] == '1') {
        EXPECT_EQ(payloads(i, 0x04), std::vector<std::string>{hex64(time)}) << i;
      }
    }
  }
}

// Each call shows one text before the request and one for its outcome, so two calls give four
// texts.
TEST_F(LoggerOperations, TimeShowsItsStepsOnTheLoggersDisplay) {
  // Answers divided by a bar are used one after the other: the first time request is accepted, the
  // second refused.
  start({LoggerSpec{"26", "request 0x04 ok | error 9 clock stuck\n"}});
  EXPECT_EQ(client().setTime(100), 1);
  EXPECT_EQ(client().setTime(100), 0);
  EXPECT_EQ(membertest::shownTexts(logger(0), 4),
            (std::vector<std::string>{"Setting time...", "Set time!", "Setting time...", "Failed to set time!"}));
}

// A busy client is told apart from a failing one: the time call gives -1 and not 0, the text call
// gives BUSY, and neither leaves a last error.
TEST_F(LoggerOperations, BusyClientAnswersAtOnceAndSendsNothing) {
  start({LoggerSpec{"26", "request 0x04 ok\nrequest 0x05 ok 0000000000000064\n"}});
  const char* before = functions().getCurrentLoggerTimeString();
  // The logger's answer 0x64 is the 100 in the text. A single logger is named as master without
  // any event saying so.
  ASSERT_STREQ(before, "26|100|MASTER\n");
  EXPECT_EQ(whileBusy([this] { return client().setTime(5); }), -1);
  EXPECT_STREQ(whileBusy([this] { return functions().getCurrentLoggerTimeString(); }), "BUSY");
  // The text handed out before is still what it was.
  EXPECT_STREQ(before, "26|100|MASTER\n");
  // Nothing may reach the logger while the client is busy. A queued request would show up here, as
  // requests() first makes a round trip of its own.
  EXPECT_TRUE(requests(0, 0x04).empty());
  EXPECT_EQ(requests(0, 0x05).size(), 2u) << "the connection's and the first text's";
  EXPECT_EQ(lastError(client()), "0 ");
}

TEST_F(LoggerOperations, LoggerTimeIsAskedOfTheFirstLoggerOnly) {
  const struct Case {
    const char* name;
    std::string rule;
    uint32_t time;
    std::string error;
  } cases[] = {
      {"answered", "request 0x05 ok 0000000065a1b2c3\n", 0x65a1b2c3, "0 "},
      {"refused", "request 0x05 error 4 no clock\n", 0, clienttest::requestFailedOn(101, "no clock")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second logger would answer 7, so a value taken from the wrong logger could not be
    // mistaken for the first one's.
    start(specsWith({c.rule, "request 0x05 ok 0000000000000007\n"}));
    EXPECT_EQ(client().getCurrentLoggerTime(), c.time);
    EXPECT_EQ(lastError(client()), c.error);
    // The session starts at the logger's time multiplied by a million: 0x65a1b2c3 is 1705095875
    // and gives 1705095875000000. The product does not fit 32 bits, hence the cast before
    // multiplying. A refused time gives a start of 0.
    EXPECT_EQ(functions().startOnlineMonitorSession(), int64_t{c.time} * 1000000);
    EXPECT_EQ(object().loggerOperations().onlineMonitorStart(), int64_t{c.time} * 1000000);
    EXPECT_EQ(reached(0x05), "100");
  }
}

// The cluster's events in the device's database, oldest first.
void setClusterEvents(KRNXClient& client, const std::vector<std::pair<int, std::string>>& events) {
  // IDs rise from 1 in the order given, so the last event of the list is the latest one.
  RdbEventTbl table;
  uint64_t id = 1;
  for (const auto& [type, comment] : events) {
    RdbEvent e;
    e.DataBaseEntryId = id++;
    e.Type = static_cast<eventid_t>(type);
    e.Comment = comment;
    table.push_back(e);
  }
  // This replaces the event table as a whole and leaves no trace blocks. The device interface must
  // exist already, so call it after start().
  client.session().deviceInterface()->getRdbWrapper()->setTables(RdbTraceBlockTbl(), table);
}

TEST_F(LoggerOperations, TimeTextNamesEveryLoggerAndTheMasterFromTheLatestMasterEvent) {
  const int offsetEvent = EVENT_QLX_SLAVE_OFFSET;
  // The answers are hexadecimal: 0b, 16 and 21 appear as 11, 22 and 33 in the expected texts.
  const std::string times[] = {"request 0x05 ok 000000000000000b\n", "request 0x05 ok 0000000000000016\n",
                               "request 0x05 ok 0000000000000021\n"};
  const std::string refused = "request 0x05 error 4 no clock\n";
  // The search for the master goes back from the latest event. In the third case it passes over an
  // event of type 3, "103" without a bar, "x|5" without a number and "101|2000", whose offset is
  // too large, and ends at "102|1000". Offsets of 1000 and -1000 still count.
  const struct Case {
    const char* name;
    std::vector<std::string> rules;
    std::vector<std::pair<int, std::string>> events;
    std::string text;
    // Cases that succeed leave this out and so expect no error.
    std::string error = "0 ";
  } cases[] = {
      {"no events: the first is the master", {times[0], times[1], times[2]}, {},
       "101|11|MASTER\n102|22\n103|33\n"},
      {"the latest master event counts", {times[0], times[1], times[2]},
       {{offsetEvent, "101|3"}, {offsetEvent, "103|-1000"}},
       "101|11\n102|22\n103|33|MASTER\n"},
      {"offsets out of range, texts without number or bar are skipped", {times[0], times[1], times[2]},
       {{offsetEvent, "102|1000"}, {offsetEvent, "101|2000"}, {offsetEvent, "x|5"}, {offsetEvent, "103"},
        {3, "103|0"}},
       "101|11\n102|22|MASTER\n103|33\n"},
      // A logger whose time cannot be read gets no made-up time: no text, and the reason.
      {"first unreadable", {refused, times[1], times[2]}, {}, "", clienttest::requestFailedOn(101, "no clock")},
      {"second unreadable", {times[0], refused, times[2]}, {}, "", clienttest::requestFailedOn(102, "no clock")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(specsWith(c.rules));
    // The events belong to the device of the client just started, so they have to be set anew
    // after each start().
    setClusterEvents(object(), c.events);
    // One unreadable logger empties the whole text: with 102 refusing, the 11 already read from
    // 101 is not handed out either.
    EXPECT_STREQ(functions().getCurrentLoggerTimeString(), c.text.c_str());
    EXPECT_EQ(lastError(client()), c.error);
  }
}

// ---- markers, info events, fault memory, LEDs ----------------------------------------------

TEST_F(LoggerOperations, MarkersEventsAndFaultMemoryReachTheirLoggers) {
  // The event request is refused once and would then be accepted. As exactly one payload is
  // expected per logger, this also shows that a refused event is not tried again.
  const std::string refused = "request 0x0a error 3 no event | ok\nrequest 0x24 error 3 busy\n";
  // The operations differ in how they treat a failure. An info event goes on to the remaining
  // loggers ("111" though 102 refuses), clearing the fault memory stops there ("110"), and a
  // marker is sent to the first logger alone.
  const struct Case {
    const char* name;
    std::vector<std::string> rules;
    // Both interfaces are passed because the operations are divided between them; each case uses
    // the one it needs.
    std::function<int32_t(IKRNXClient&, IKRNXFunctions&)> call;
    uint8_t id;
    int32_t result;
    std::string reached;
    std::string payload;
    std::string error;
  } cases[] = {
      {"marker on the first logger", {}, [](IKRNXClient& c, IKRNXFunctions&) { return c.setMarker(); }, 0x0a, 1,
       "100", "0300", "0 "},
      {"marker refused", {refused}, [](IKRNXClient& c, IKRNXFunctions&) { return c.setMarker(); }, 0x0a, 0, "100",
       "0300", clienttest::requestFailedOn(101, "no event")},
      {"info event everywhere", {}, [](IKRNXClient& c, IKRNXFunctions&) { return c.setInfoEvent("Start"); }, 0x0a,
       1, "111", "05" + membertest::text8("Start"), "0 "},
      {"info event: the others still get it", {"", refused},
       [](IKRNXClient& c, IKRNXFunctions&) { return c.setInfoEvent("Start"); }, 0x0a, 0, "111",
       "05" + membertest::text8("Start"), clienttest::requestFailedOn(102, "no event")},
      {"fault memory everywhere", {}, [](IKRNXClient&, IKRNXFunctions& f) { return f.clearFaultMem(0x5a); }, 0x24,
       1, "111", "5a", "0 "},
      {"fault memory selector -1 is the byte ff", {},
       [](IKRNXClient&, IKRNXFunctions& f) { return f.clearFaultMem(-1); }, 0x24, 1, "111", "ff", "0 "},
      {"fault memory stops at the first failure with the logger's reason", {"", refused},
       [](IKRNXClient&, IKRNXFunctions& f) { return f.clearFaultMem(7); }, 0x24, 0, "110", "07",
       clienttest::requestFailedOn(102, "busy")},
      {"fault memory selector beyond a byte", {}, [](IKRNXClient&, IKRNXFunctions& f) { return f.clearFaultMem(256); },
       0x24, 0, "000", "", "47 Invalid parameter\nFault memory selector 256 does not fit the request's one byte"},
      {"no event text", {}, [](IKRNXClient& c, IKRNXFunctions&) { return c.setInfoEvent(nullptr); }, 0x0a, 0, "000",
       "", "47 Invalid parameter\nNo event text given"},
  };
  // The selector travels in one byte: -1 becomes ff, but 256 would lose its upper part and arrive
  // as 00, so it is refused with error 47 before any request goes out. A null event text is
  // likewise refused without reaching a logger.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(specsWith(c.rules, "request 0x0a ok\nrequest 0x24 ok\n"));
    EXPECT_EQ(c.call(client(), functions()), c.result);
    EXPECT_EQ(reached(c.id), c.reached);
    for (size_t i = 0; i < c.reached.size(); ++i) {
      if (c.reached[i] == '1') {
        EXPECT_EQ(payloads(i, c.id), std::vector<std::string>{c.payload}) << i;
      }
    }
    EXPECT_EQ(lastError(client()), c.error);
  }
}

// Every logger flashes, also after one refused, whose refusal is the last error.
TEST_F(LoggerOperations, LedsFlashOnEveryLoggerAndTheOperationIsLogged) {
  // Only 101 refuses. The common rule lets the other two accept, so "111" below shows that the
  // refusal did not end the round.
  start(specsWith({"request 0x29 error 1 no led\n"}, "request 0x29 ok\n"));
  testsupport::LogCapture log;
  client().flashDeviceLED();
  EXPECT_EQ(reached(0x29), "111");
  // This must be checked before the second flash, which would add another payload to the list.
  EXPECT_EQ(payloads(2, 0x29), std::vector<std::string>{"0102"});
  EXPECT_TRUE(log.contains("[KRNXClient::flashDeviceLED] flashDeviceLED"));
  EXPECT_EQ(lastError(client()), clienttest::requestFailedOn(101, "no led"));
  // The last error has been read once by now. The second round has to report the refusal afresh.
  client().flashDeviceLED();
  EXPECT_EQ(lastError(client()), clienttest::requestFailedOn(101, "no led"));
}

// The operations have different ways to report a result, but all must leave the same error when
// the connection cannot be made.
TEST_F(LoggerOperations, OperationsOnLoggersThatCannotBeReachedFailWithNotConnected) {
  // A client of its own is used because start() insists on a successful connection.
  ClientHandle client;
  LoggerConnectionInfo nowhere;
  nowhere.mainboardNumber = "5";
  const clienttest::LoggerRecord record(nowhere);
  client.client().setDevice(&record.plain);
  // flashDeviceLED returns nothing, so its lambda supplies the 0 that the common check expects;
  // for it only the last error tells of the failure.
  const struct {
    const char* name;
    std::function<int32_t()> call;
  } cases[] = {
      {"setTime", [&] { return client.client().setTime(1); }},
      {"setMarker", [&] { return client.client().setMarker(); }},
      {"setInfoEvent", [&] { return client.client().setInfoEvent("x"); }},
      {"flashDeviceLED", [&] { client.client().flashDeviceLED(); return 0; }},
      {"isUserAuthentificated", [&] { return client.client().isUserAuthentificated(0); }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), 0) << c.name;
    EXPECT_EQ(lastError(client.client()), "2 Logger not connected") << c.name;
  }
}

// No device or cluster was set here, which is error 29, unlike the error 2 of a logger that is set
// but cannot be reached.
TEST_F(LoggerOperations, OperationsBeforeAnySetUpFailClearly) {
  ClientHandle client;
  MemoryFillLevelInfo records[1]{};
  EXPECT_EQ(client.client().getCurrentLoggerTime(), 0u);
  EXPECT_EQ(lastError(client.client()), "29 Invalid function call (wrong instance initialization)\nNo logger given");
  EXPECT_EQ(client.client().restartDevice(0), 0);
  EXPECT_EQ(client.client().getLastError().code, 29);
  EXPECT_EQ(client.client().shutdownDevice(), 0);
  EXPECT_EQ(client.client().getLastError().code, 29);
  EXPECT_EQ(client.client().getMemoryFillLevel(records), 0);
  EXPECT_EQ(client.client().getLastError().code, 29);
  EXPECT_EQ(client.functions().clearFaultMem(1), 0);
  EXPECT_EQ(client.client().getLastError().code, 29);
  EXPECT_STREQ(client.functions().getCurrentLoggerTimeString(), "");
  EXPECT_EQ(client.functions().getQLXOffsetForMbnr(5), 0);
  // The missing records are reported with 47 although there is no device either, so the parameter
  // is checked before the set-up.
  EXPECT_EQ(client.client().getMemoryFillLevel(nullptr), 0);
  EXPECT_EQ(lastError(client.client()), "47 Invalid parameter\nNo fill-level records given");
}

// ---- restart, shutdown, fill levels ----------------------------------------------------------

TEST_F(LoggerOperations, RestartRunsOnEveryLoggerAndGivesTheOthersThanTheMasterLongerToComeBack) {
  // Unlike setting the time, a restart does not stop at a failure: 101 refuses first, and 102 and
  // 103 are still asked. The result is 0 all the same and the refusal stays as the last error.
  const struct Case {
    const char* name;
    std::vector<std::string> rules;
    int32_t result;
    std::string error;
  } cases[] = {
      {"all restart", {"request 0x3e ok\n", "request 0x3e ok\n", "request 0x3e ok\n"}, 1, "0 "},
      {"one refuses, the others restart all the same",
       {"request 0x3e error 2 busy\n", "request 0x3e ok\n", "request 0x3e ok\n"}, 0,
       clienttest::requestFailedOn(101, "busy")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(specsWith(c.rules), 1);
    EXPECT_EQ(client().restartDevice(0), c.result);
    EXPECT_EQ(reached(0x3e), "111");
    EXPECT_EQ(lastError(client()), c.error);
    // The longer wait of 300 is set on 101 even in the case where it refused the restart.
    EXPECT_EQ(member(0).getLoggerCommunication().getRestartTimeOut(), 300);
    EXPECT_EQ(member(1).getLoggerCommunication().getRestartTimeOut(), 60) << "the master keeps its own";
    EXPECT_EQ(member(2).getLoggerCommunication().getRestartTimeOut(), 300);
  }
}

TEST_F(LoggerOperations, ShutdownGoesToEveryLoggerThroughTheDevice) {
  const struct Case {
    const char* name;
    size_t loggers;
    int32_t result;
    std::string reached;
  } cases[] = {{"one logger", 1, 1, "1"}, {"cluster", 3, 1, "111"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LoggerSpec> specs = specsWith({"request 0x31 ok\n", "request 0x31 ok\n", "request 0x31 ok\n"});
    // Cutting the list to one spec makes start() use setDevice instead of setQLXCluster, so both
    // ways of setting up the client are covered.
    specs.resize(c.loggers);
    start(specs);
    EXPECT_EQ(client().shutdownDevice(), c.result);
    EXPECT_EQ(reached(0x31), c.reached);
  }
}

// A fill-level answer: disk, CF, USB, NAS and module entries (size in GB, level, protected).
std::string fillAnswer(int disk, int level) {
  // Each entry takes four bytes: the size in two, high byte first, then level and protection in
  // one each. A disk of 465 at level 40 becomes 01 d1 28 01.
  std::string hex;
  // Only the third entry, USB, has a medium besides the disk, so the medium size and the disk size
  // of a record cannot be confused.
  const int entries[5][3] = {{disk, level, 1}, {0, 0, 0}, {119, 20, 2}, {0, 0, 0}, {0, 0, 0}};
  for (const auto& e : entries) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(e[0] >> 8), static_cast<uint8_t>(e[0]), static_cast<uint8_t>(e[1]),
                              static_cast<uint8_t>(e[2])};
    hex += simlogger::toHex(bytes, 4);
  }
  return hex;
}

TEST_F(LoggerOperations, FillLevelsOnePerLoggerStopAtTheFirstFailure) {
  const struct Case {
    const char* name;
    std::vector<std::string> rules;
    int32_t result;
    std::vector<uint64_t> numbers;  // the records' mainboard numbers afterwards
    std::string reached;
  } cases[] = {
      {"all answer",
       {"request 0x4f ok " + fillAnswer(465, 40) + "\n", "request 0x4f ok " + fillAnswer(119, 50) + "\n",
        "request 0x4f ok " + fillAnswer(119, 60) + "\n"},
       1, {101, 102, 103}, "111"},
      {"second fails", {"request 0x4f ok " + fillAnswer(465, 40) + "\n", "request 0x4f error 5 broken\n"}, 0,
       {101, 102, 0}, "110"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(specsWith(c.rules));
    // The records start zeroed, which makes untouched ones recognisable. When 102 fails the
    // numbers are 101, 102 and 0: the failing logger's record already has its number, the third
    // was never filled.
    MemoryFillLevelInfo records[3]{};
    EXPECT_EQ(client().getMemoryFillLevel(records), c.result);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(records[i].mainboardNumber, c.numbers[i]) << i;
    // The sizes come out larger than they were sent: 465 times 1024^3 / 10^9 is 499.3 and gives
    // 499, and the medium's 119 gives 127.8 and so 128.
    EXPECT_EQ(records[0].diskSize, 499u);
    EXPECT_EQ(records[0].diskFillLevel, 40);
    EXPECT_EQ(records[0].mediumSize, 128u);
    EXPECT_EQ(reached(0x4f), c.reached);
    EXPECT_EQ(lastError(client()), c.result == 1 ? "0 " : clienttest::requestFailedOn(102, "broken"));
  }
}

// ---- the loggers' displays -------------------------------------------------------------------

TEST_F(LoggerOperations, ProgressShowsOnTheDisplaysOnlyWhileInitialisedOnline) {
  start(specsWith({}));
  auto& operations = object().loggerOperations();
  // No state has been set yet and 2 follows below. The progress calls 42 and 43 must not show, and
  // the expected texts are those sent in state 1.
  operations.reportDownloadProgress(42);
  object().session().setInitState(2);
  operations.reportDownloadProgress(43);
  object().session().setInitState(1);
  operations.reportDownloadProgress(44);
  operations.reportConversionProgress(100);
  // The words are padded to 20 characters, so the number starts at the same column in both texts:
  // three spaces after "Downloading data," and four after "Converting data,".
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(membertest::shownTexts(logger(i), 2),
              (std::vector<std::string>{"Downloading data,   44%", "Converting data,    100%"}))
        << i;
  }
}

TEST_F(LoggerOperations, ProgressReconnectsALoggerThatDroppedItsConnectionAndShowsTheTextAgain) {
  start(specsWith({}));
  // State 1 is needed, as in any other state the report would end before it noticed the lost
  // connection.
  object().session().setInitState(1);
  // Only the client's side of the second logger is cut. The client still counts it as a member and
  // finds out when it tries to show the text.
  member(1).getLoggerCommunication().disconnect();
  object().loggerOperations().reportDownloadProgress(7);
  EXPECT_TRUE(member(1).isConnected());
  // The loggers that kept their connection see the text twice.
  EXPECT_EQ(membertest::shownTexts(logger(0), 2),
            (std::vector<std::string>{"Downloading data,   7%", "Downloading data,   7%"}));
  // The first attempt never got to this logger, so it sees only the repetition after the
  // reconnection.
  EXPECT_EQ(membertest::shownTexts(logger(1), 1), std::vector<std::string>{"Downloading data,   7%"});
}

// ---- cluster time offsets ----------------------------------------------------------------------

void setMemberEvents(QLXMember& member, const std::vector<std::string>& offsetTexts) {
  // Each offset event is followed by a start event with the text "9|9". The latest event of the
  // table is thus never an offset event, and a search that ignored the type would read 9. For
  // {"101|77", "101|-250"} the IDs are 1 to 4, with -250 under ID 3.
  RdbEventTbl table;
  uint64_t id = 1;
  for (const std::string& text : offsetTexts) {
    RdbEvent e;
    e.DataBaseEntryId = id++;
    e.Type = EVENT_QLX_SLAVE_OFFSET;
    e.Comment = text;
    table.push_back(e);
    RdbEvent other;
    other.DataBaseEntryId = id++;
    other.Type = EVENT_STARTUP;
    other.Comment = "9|9";
    table.push_back(other);
  }
  member.getRdbWrapper().setTables(RdbTraceBlockTbl(), table);
}

TEST_F(LoggerOperations, OffsetsComeFromTheLoggerOrOnceFromTheMembersLatestOffsetEvents) {
  // 101 and 103 refuse to give an offset, which sends the client to their events. 102 answers
  // itself with fffffffffffffc18, which is -1000 as a signed 64-bit number.
  const std::string noOffset = "destination RCPalmoServer\nrequest 0x59 error 1 no offset\n";
  start(specsWith({noOffset, "destination RCPalmoServer\nrequest 0x59 ok fffffffffffffc18\n", noOffset}));
  setMemberEvents(member(0), {"101|77", "101|-250"});
  // A text without a bar holds no offset, so 103 ends at 0, the same result as for the unknown
  // number 999.
  setMemberEvents(member(2), {"103"});
  const struct {
    int32_t number;
    int64_t offset;
  } cases[] = {{102, -1000}, {101, -250}, {103, 0}, {999, 0}};
  for (const auto& c : cases) EXPECT_EQ(functions().getQLXOffsetForMbnr(c.number), c.offset) << c.number;
  // Filled once: later events change nothing.
  setMemberEvents(member(0), {"101|5"});
  // The new event says 5; the answer must still be the -250 found at the first question.
  EXPECT_EQ(functions().getQLXOffsetForMbnr(101), -250);
  const std::vector<ReceivedRecord> asked = requests(1, 0x59);
  // Five offsets were asked for in all, yet the logger got one request: the first call fetches the
  // offsets and the others read what it kept.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].destination(), "RCPalmoServer");
  // A logger refusing to give its offset is an expected case and leaves no error behind.
  EXPECT_EQ(lastError(client()), "0 ");
}

TEST_F(LoggerOperations, ASingleLoggerNeverFillsTheOffsets) {
  start({LoggerSpec{"26", "destination RCPalmoServer\nrequest 0x59 error 1 no offset\n"}});
  // The event would give 40 if it were read, so the 0 below shows that a single logger's events
  // are not used for offsets.
  setMemberEvents(member(0), {"26|40"});
  EXPECT_EQ(functions().getQLXOffsetForMbnr(26), 0);
}

// ---- the test automation handler -----------------------------------------------------------------

TEST_F(LoggerOperations, CanMessagesReachTheTestAutomationHandlerOfTheirLoggers) {
  const uint8_t data[] = {0xDE, 0xAD};
  const CANExtTraceMessage frame(123456, 2, 0, 0, 0, sizeof data, 0x123, data);
  // Counts the records that went to the handler as plain messages. The lambda looks the logger up
  // at each call, so it also works after the second start().
  const auto routed = [this](size_t i) {
    requests(i, 0x17);  // a round trip: what was sent before is recorded
    size_t n = 0;
    for (const ReceivedRecord& r : logger(i).records()) {
      if (r.isRouter() && !r.isRequest() && r.destination() == "TAFHandler") ++n;
    }
    return n;
  };
  start(specsWith({}));
  auto& operations = object().loggerOperations();
  // A number sends the message to that logger alone, an unknown number sends nothing and gives
  // false, and no number sends it to all. This adds up to the counts 1, 2 and 1 below.
  EXPECT_TRUE(operations.sendCanMessageToTAF(frame, 102));
  EXPECT_FALSE(operations.sendCanMessageToTAF(frame, 999));
  EXPECT_TRUE(operations.sendCanMessageToTAF(frame));
  EXPECT_EQ(routed(0), 1u);
  EXPECT_EQ(routed(1), 2u);
  EXPECT_EQ(routed(2), 1u);

  // The new start() ends the client behind `operations`, so the next line fetches the object
  // again. The loggers are new too, and their counts begin at 0.
  start({LoggerSpec{"26", ""}});
  EXPECT_TRUE(object().loggerOperations().sendCanMessageToTAF(frame, 999)) << "one logger takes any number";
  EXPECT_EQ(routed(0), 1u);
}

// ---- rights and password files ------------------------------------------------------------------

// The password file of the protected loggers: admin "adm1n", alice may delete data.
std::string protectedFile() {
  // Alice has the one right to delete data. The same login can therefore pass one check and fail
  // another, which separates a missing right from a wrong password.
  return membertest::pwXml(true, "adm1n", membertest::userXml("alice", "wonder land", "00ff10", {"rm_data"}));
}

// Adds loggers with an active password file and a host that answers a limited number of login
// questions, so that a repeated question cannot go on forever.
class LoggerRights : public LoggerOperations {
 protected:
  // The rules of a logger whose password file is protectedFile().
  std::string protectedRules() {
    const std::string file = protectedFile();
    const std::string path = dir.file("pw.xml");
    // The file is written at every call with the same content. Its size goes into the rules and
    // must be that of the file just written.
    testsupport::writeFile(path, file);
    return membertest::passwordFileAt(path, static_cast<uint32_t>(file.size()));
  }
  // Both listeners answer the login question with `login` the first `times` times, then not.
  void answerLogins(const std::string& login, int times) {
    // Call this after start(), which makes a new host. It also takes the place of any hook already
    // set in `during`.
    host().answer("onCredentialsRequest", login);
    host().listener.during = [this, times, asked = 0](const std::string& operation) mutable {
      // Only login questions raise the counter, since the first condition skips it for other
      // operations. With times = 1 the first question gives 1 <= 1 and keeps the answer; the
      // second gives 2 and drops it before that question is answered.
      if (operation != "onCredentialsRequest" || ++asked <= times) return;
      host().listener.answers.erase(operation);
      // The answers of both listeners must go, otherwise the one left would go on answering.
      listenertest::FunctionHost<1>::answers().erase(operation);
    };
  }
};

// A failed login or a missing right leads to another question, so the expected calls show
// question, reason, question. The second one gets no answer and ends the check with error 65.
TEST_F(LoggerRights, RightsAreCheckedWhereProtectionIsActiveAndTheLoginIsAskedOutsideTheClientLock) {
  const struct Case {
    const char* name;
    int32_t privilege;
    std::string login;
    int32_t result;
    std::vector<std::string> heard;
    std::string error;
  } cases[] = {
      {"user with the right", PWD_RM_DATA, "alice/wonder land", 1, {"onCredentialsRequest 102"}, "0 "},
      {"user without the right, then no answer", PWD_UPDATE_FW, "alice/wonder land", 0,
       {"onCredentialsRequest 102", "onUserRightMissing", "onCredentialsRequest 102"},
       "65 Device logger102:No permission for this action"},
      {"wrong password, then no answer", PWD_RM_DATA, "alice/wonder", 0,
       {"onCredentialsRequest 102", "onLoginFailed", "onCredentialsRequest 102"},
       "65 Device logger102:No permission for this action"},
      {"no such privilege", 8, "", 0, {}, "47 Invalid parameter\nNo privilege 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only 102 is protected, so each dialog expected names 102 and none is shown for its
    // neighbours.
    start(specsWith({"", protectedRules()}));
    testsupport::LogCapture log;
    answerLogins(c.login, 1);
    // The host's dialog uses the client while it asks.
    std::string duringDialog;
    // The hook set by answerLogins is copied before it is replaced, and the new one passes every
    // operation on to it. Without that call the login would be answered again and again.
    const auto limit = host().listener.during;
    host().listener.during = [&, limit](const std::string& operation) {
      // Only the first dialog is recorded. The version text names the loggers, and the search for
      // "|102\n" below shows that the client really answered.
      if (operation == "onCredentialsRequest" && duringDialog.empty()) duringDialog = functions().getVersionString();
      limit(operation);
    };
    EXPECT_EQ(client().isUserAuthentificated(c.privilege), c.result);
    EXPECT_EQ(host().heard("on", false), c.heard);
    EXPECT_EQ(lastError(client()), c.error);
    // An unknown privilege is refused before any dialog, so there is nothing the dialog could have
    // recorded.
    if (!c.heard.empty()) {
      EXPECT_NE(duringDialog.find("|102\n"), std::string::npos) << "the dialog found the client free: " << duringDialog;
    }
    // The word is part of both the right and the wrong password, so neither may appear in a log
    // line, whichever way the login ended.
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("wonder"), std::string::npos) << line;
  }
}

// Each operation asks for the login by its own path, so each is tried here from inside the dialog.
// An operation that asked while holding the client lock would leave the version text empty.
TEST_F(LoggerRights, EveryLoginDialogFindsTheClientFree) {
  const std::string newFile = dir.file("new.xml");
  testsupport::writeFile(newFile, protectedFile());
  const struct Case {
    const char* name;
    std::function<int32_t(IKRNXClient&, IKRNXFunctions&)> call;
  } cases[] = {
      {"setTime", [](IKRNXClient& c, IKRNXFunctions&) { return c.setTime(1); }},
      {"getPwdFile", [](IKRNXClient& c, IKRNXFunctions&) { return *c.getPwdFile(101) != '\0' ? 1 : 0; }},
      {"setPwdFile", [&](IKRNXClient& c, IKRNXFunctions&) { return c.setPwdFile(newFile.c_str(), 101); }},
      {"cpyDLLsToWine", [](IKRNXClient&, IKRNXFunctions& f) { return f.cpyDLLsToWine(1, "ab", 101); }},
      {"isUserAuthentificated", [](IKRNXClient& c, IKRNXFunctions&) { return c.isUserAuthentificated(PWD_RECONFIG); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The extra rules accept the requests the operations send once the login is through, so a
    // result other than 1 points to the login or the right.
    start({LoggerSpec{"101", protectedRules() + "request 0x04 ok\nrequest 0x4d ok\nrequest 0x37 ok\n"}});
    answerLogins("admin/adm1n", 1);
    std::string duringDialog;
    const auto limit = host().listener.during;
    host().listener.during = [&, limit](const std::string& operation) {
      if (operation == "onCredentialsRequest") duringDialog = functions().getVersionString();
      limit(operation);
    };
    EXPECT_EQ(c.call(client(), functions()), 1);
    // One login must do for the whole operation; a second question would appear as another entry.
    EXPECT_EQ(host().heard("onCredentialsRequest", false), std::vector<std::string>{"onCredentialsRequest 101"});
    EXPECT_NE(duringDialog, "") << "the dialog found the client busy";
    EXPECT_EQ(lastError(client()), "0 ");
  }
}

TEST_F(LoggerRights, UnprotectedLoggersNeedNoLogin) {
  start(specsWith({}));
  // This is a right alice lacks on a protected logger. Without an active password file it is
  // granted with no question asked.
  EXPECT_EQ(client().isUserAuthentificated(PWD_UPDATE_FW), 1);
  EXPECT_TRUE(host().heard("onCredentialsRequest").empty());
}

// 101 is not protected and would accept the time. Still, a login cancelled on 102 leaves "00", so
// the operation does not set one part of the cluster alone in this case.
TEST_F(LoggerRights, TimeOnAProtectedLoggerNeedsTheRightToSetIt) {
  const struct Case {
    const char* name;
    std::string login;
    int32_t result;
    std::string reached;
    std::string error;
  } cases[] = {
      {"administrator", "admin/adm1n", 1, "11", "0 "},
      // The member keeps the reason until getLastError collects it.
      {"no login", "", 0, "00", "63 Device logger102:Login was canceled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With two loggers the marks have two digits, the first for 101 and the second for the
    // protected 102.
    std::vector<LoggerSpec> specs = specsWith({"", protectedRules()}, "request 0x04 ok\n");
    specs.resize(2);
    start(specs);
    answerLogins(c.login, 1);
    EXPECT_EQ(client().setTime(1000), c.result);
    EXPECT_EQ(reached(0x04), c.reached);
    EXPECT_EQ(lastError(client()), c.error);
  }
}

// An empty path has several causes: no password file, no logger of that number or a missing right.
// Only the last leaves an error, so a caller has to read the last error to tell them apart.
TEST_F(LoggerRights, PasswordFileOfALoggerNeedsTheRightToChangePasswordsWhereProtected) {
  const std::string protectedPath = membertest::kPwPath;
  const struct Case {
    const char* name;
    bool isProtected;
    int32_t number;
    std::string login;
    std::string file;
    std::vector<std::string> heard;
    std::string error;
  } cases[] = {
      {"no password file", false, 101, "", "", {}, "0 "},
      {"protected, administrator", true, 102, "admin/adm1n", protectedPath, {"onCredentialsRequest 102"}, "0 "},
      {"protected, a user without the right", true, 102, "alice/wonder land", "",
       {"onCredentialsRequest 102", "onUserRightMissing", "onCredentialsRequest 102"},
       "65 Device logger102:No permission for this action"},
      {"no logger of that number", true, 999, "admin/adm1n", "", {}, "0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without protection 102 gets no extra rules at all, the same as its neighbours.
    start(specsWith({"", c.isProtected ? protectedRules() : ""}));
    testsupport::LogCapture log;
    answerLogins(c.login, 1);
    EXPECT_STREQ(client().getPwdFile(c.number), c.file.c_str());
    EXPECT_EQ(host().heard("on", false), c.heard);
    EXPECT_EQ(lastError(client()), c.error);
    // The line is logged in every case, also when no logger has the number.
    EXPECT_TRUE(log.contains("[KRNXClient::getPwdFile] Get Password file"));
  }
}

TEST_F(LoggerRights, PasswordProtectionIsSupportedOnlyByLoggersDiscoveryKnows) {
  // Both loggers get the same rule, so the different results for 101 and 102 can come only from
  // discovery.
  const std::string supported = "request 0x4c ok 00 00 | ok 00 01 78\n";
  // The list {0} makes 101 known to discovery and leaves 102 and 103 out, though all three are
  // connected.
  start(specsWith({supported, supported}), std::nullopt, {0});
  testsupport::LogCapture log;
  EXPECT_EQ(client().isPasswordProtectionSupported(101), 1);
  EXPECT_EQ(client().isPasswordProtectionSupported(102), 0) << "discovery does not know it";
  EXPECT_EQ(client().isPasswordProtectionSupported(999), 0);
  EXPECT_EQ(lastError(client()), "0 ");
  // One line per call, also for the logger discovery does not know and for the number that does
  // not exist.
  EXPECT_EQ(log.count("[KRNXClient::isPasswordProtectionSupported] Is password protection supported"), 3u);
}

// ---- versions, images and identity ---------------------------------------------------------------

TEST_F(LoggerOperations, RequiredVersionsOfOneLoggerOrOfEachClusterMember) {
  const std::string fails = "request 0x2f error2 6 no list\n";
  const auto answers = [](const std::string& text) { return "request 0x2f ok " + membertest::text16(text) + "\n"; };
  // One logger's list comes back with its semicolons turned into line breaks. For a cluster the
  // semicolon divides the members instead, and each text is followed by a bar and the address. The
  // first member's failure leaves its place before the first semicolon empty, without an address.
  const struct Case {
    const char* name;
    size_t loggers;
    std::vector<std::string> rules;
    const char* text;  // null: none
    std::string error;
  } cases[] = {
      {"one logger", 1, {answers("SWClientMin=5.0;FW=4.2")}, "SWClientMin=5.0\nFW=4.2", "0 "},
      {"one logger that fails", 1, {fails}, nullptr, clienttest::requestFailedOn(101, "no list")},
      {"cluster whose first member fails", 3, {fails, answers("x=1"), answers("y=2")},
       ";x=1|127.0.0.3;y=2|127.0.0.4", "0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LoggerSpec> specs = specsWith(c.rules);
    specs.resize(c.loggers);
    start(specs);
    testsupport::LogCapture log;
    const char* text = functions().getRequiredVersions();
    if (c.text == nullptr) {
      // A single logger that fails gives a null pointer and not an empty text, so callers have to
      // check before reading it.
      EXPECT_EQ(text, nullptr);
      EXPECT_TRUE(log.contains("Get required version failed"));
    } else {
      EXPECT_STREQ(text, c.text);
    }
    // In the cluster a failing member shows only as the gap in the text and the last error stays
    // clear; for a single logger the refusal is the last error.
    EXPECT_EQ(lastError(client()), c.error);
  }
}

TEST_F(LoggerOperations, LogIdentityOfTheClientChangesAndItsMembersKeepTheirs) {
  start(specsWith({"request 0x05 ok 0000000000000001\n"}));
  // Taken as a copy before the change, so the later comparison is with the former name.
  const std::string memberName = member(0).getLogInstanceName();
  testsupport::LogCapture log;
  functions().setLogClassifier("Host", "Part");
  // The time itself does not matter here; the call is made for the log line it writes.
  client().getCurrentLoggerTime();
  EXPECT_TRUE(log.contains("[Host][Part][")) << "the client's own line";
  EXPECT_EQ(member(0).getLogInstanceName(), memberName);
  // Null is accepted for both parts and leaves the client with an empty name.
  functions().setLogClassifier(nullptr, nullptr);
  EXPECT_EQ(object().session().logIdentity().getLogInstanceName(), "");
}

TEST_F(LoggerOperations, ClientVersionIsCheckedAtInitialisationOnlyWhileAskedTo) {
  const membertest::HiddenSettingsFile hidden{dir, "recoverCorruptFiles=false\n"};
  const std::string rdb = membertest::makeRdb(dir.file("logger/rdb.sqlite"), 1, {{2, "b2.qdt"}}, 3);
  start({LoggerSpec{"26", membertest::initialisationRules(dir, "SWClientMin=99.0.0.0", rdb) + "request 0x08 ok\n"}});
  EXPECT_EQ(functions().initOnlineForConfig(), 0);
  EXPECT_EQ(client().getLastError().code, 50);
  // Switching the check off makes the very same initialisation succeed, which shows that the
  // version was the only obstacle. Switched on again it fails once more, so the check is made anew
  // at each initialisation.
  functions().checkMinClientVersion(false);
  EXPECT_EQ(functions().initOnlineForConfig(), 1) << lastError(client());
  functions().checkMinClientVersion(true);
  EXPECT_EQ(functions().initOnlineForConfig(), 0);
  EXPECT_EQ(client().getLastError().code, 50);
}

// ---- the device image: channels, its folder, byte orders ---------------------------------------

TEST_F(LoggerOperations, ChannelListsAreTheInitialisedImagesAndTheImageNamesItsFolder) {
  start({LoggerSpec{"26", ""}});
  EXPECT_EQ(client().getLoggerChannels(), nullptr) << "connected, not initialised";
  EXPECT_EQ(client().getTesttoolsChannels(), nullptr);
  start(specsWith({}));
  EXPECT_EQ(client().getLoggerChannels(), nullptr) << "a cluster before its initialisation";

  const std::string set = clienttest::makeOfflineSet(dir.str() + "/set/");
  // A separate client works on the offline set; the fixture's client stays connected to its
  // cluster and is not involved.
  ClientHandle offline;
  ASSERT_EQ(offline.client().setOfflineData(set.c_str()), 1);
  // Naming the data is not enough: lists and folder are there only after initialize().
  EXPECT_EQ(offline.client().getLoggerChannels(), nullptr);
  EXPECT_STREQ(offline.functions().getQLXTmpDir(), "");
  ASSERT_EQ(offline.client().initialize(), 1) << lastError(offline.client());
  IImage* image = offline->session().deviceInterface()->getDeviceImage();
  ASSERT_NE(image, nullptr);
  IChannelList* channels = offline.client().getLoggerChannels();
  // The same object is expected, not a copy, so the list lives and changes with the image. The
  // cast is needed because the address of a base part may differ from that of the whole object.
  EXPECT_EQ(channels, static_cast<IChannelList*>(&image->getChannelList()));
  ASSERT_NE(channels, nullptr);
  EXPECT_EQ(channels->size(), image->getChannelList().size());
  EXPECT_GT(channels->size(), 0u);
  EXPECT_EQ(offline.client().getTesttoolsChannels(),
            static_cast<ITesttoolsChannelList*>(&image->getTesttoolsChannelList()));
  // The folder comes back exactly as it was given, with its slash at the end.
  EXPECT_STREQ(offline.functions().getQLXTmpDir(), set.c_str());
}

TEST_F(LoggerOperations, EcuByteOrdersOfEveryMemberTheEarlierMemberWinning) {
  // Builds the one configuration file in which the two sets differ; the body holds its devices.
  const auto devices = [](const std::string& body) {
    return std::map<std::string, std::string>{
        {"CCPXCPConfiguration.xml", configtest::configDocument("qdng:CCPXCPConfiguration", body)}};
  };
  const std::string first =
      clienttest::makeOfflineSet(dir.str() + "/first/",
                                 devices("<CCPDevice><deviceID>3</deviceID><ecuByteOrder>Intel</ecuByteOrder></CCPDevice>"));
  // Device 3 is in both sets with opposite byte orders, which makes the conflict. Devices 4 and 6
  // are only here, so they show that the second member is read as well.
  const std::string second = clienttest::makeOfflineSet(
      dir.str() + "/second/",
      devices("<CCPDevice><deviceID>3</deviceID><ecuByteOrder>Motorola</ecuByteOrder></CCPDevice>"
              "<XCPDevice><deviceID>4</deviceID><ecuByteOrder>Motorola</ecuByteOrder></XCPDevice>"
              "<XCPDevice><deviceID>6</deviceID><ecuByteOrder>Intel</ecuByteOrder></XCPDevice>"));
  ClientHandle client;
  LoggerConnectionInfo a;
  a.mainboardNumber = "1";
  LoggerConnectionInfo b;
  b.mainboardNumber = "2";
  const clienttest::LoggerRecord ra(a);
  const clienttest::LoggerRecord rb(b);
  std::vector<OnlineLoggerInfo> plain{ra.plain, rb.plain};
  // The order of this list is the order of the members, and so it decides which byte order wins.
  const QLXClusterList cluster{2, plain.data()};
  client.client().setQLXCluster(&cluster);
  EXPECT_TRUE(client->loggerOperations().gatherEcuByteOrders().empty()) << "no images yet";
  size_t i = 0;
  for (const std::string& set : {first, second}) {
    auto image = std::make_shared<KRNXDeviceImage>(nullptr);
    image->setTempBaseDir(dir.str() + "/images/");
    // The sets are handed out in member order: i++ gives the first set to member 0 and the second
    // to member 1. Swapping them would turn the result for device 3 round.
    ASSERT_TRUE(image->init(set, 0).ok());
    std::next(client->session().members()->begin(), static_cast<std::ptrdiff_t>(i++))->get()->setDeviceImage(image);
  }
  // True stands for Intel and false for Motorola. Device 3 keeps the first member's Intel against
  // the second's Motorola, and CCP and XCP devices end up in the same map.
  EXPECT_EQ(client->loggerOperations().gatherEcuByteOrders(),
            (std::map<uint8_t, bool>{{3, true}, {4, false}, {6, true}}));
}

}  // namespace
}  // namespace ClientLoggerOperationsTest
