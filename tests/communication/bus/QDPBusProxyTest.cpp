/*
 * Runs a QDPBusProxy over a loopback connection against a simulated logger in a process of its
 * own, and checks both ends: what the proxy reports to its callbacks and what the logger recorded.
 * A test usually gives the logger a script of answers, lets the fixture configure and run the
 * proxy, then sends requests and waits on the RecordingCallback, which the proxy's thread fills
 * under a mutex. Callbacks are handed over by address, so they have to outlive their use by the
 * proxy or be removed first. The later tests hold threads at chosen points with Signal objects to
 * force orders of events that would otherwise be rare.
 */
#include "communication/bus/QDPBusProxy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BusTestSupport.h"
#include "common/ClientLogHandler.h"
#include "messages/system/RouterMessage.h"
#include "messages/system/SystemMessage.h"
#include "platform/Clock.h"
#include "platform/StructuredExceptionWrapper.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPMessageResponse.h"
#include "simlogger/SimLoggerProcess.h"
#include "simlogger/SimScript.h"

using simlogger::ReceivedRecord;
using simlogger::SimLoggerProcess;

namespace {

// One call of the message callback, flattened to values so that nothing refers to the message
// after the callback has returned. For a response the text grows with the status: "23/0" is
// request 0x17 with status 0, "14/1/copy" adds the progress text, "5/2/7/logger busy" adds the
// error code and the error text.
struct Delivery {
  uint16_t messageId;
  std::string source;
  std::string destination;
  std::string text;  // system text, or the response's "id/status"
};

struct Status {
  int level;
  int code;
  std::string text;
};

// Records what the proxy hands over; waits are bounded by real time (the peer is another
// process) and end as soon as the awaited item is there.
class RecordingCallback : public QDPBusProxyCallback {
 public:
  // Runs before the message is recorded and outside mutex_. A hook that throws therefore leaves no
  // entry in messages_, which the test of the killed thread counts on.
  std::function<void(const MessageBase&)> onMessage;

  void qdpBusProxyMessageCb(const MessageBase* message, const std::string& source,
                            const std::string& destination) override {
    if (onMessage) onMessage(*message);
    Delivery d{message->getMessageId(), source, destination, bustest::describe(*message)};
    // A response replaces the general description by the id/status form. The cast makes the id
    // print as a decimal number, so the tests compare 0x24 as "36".
    if (const auto* response = dynamic_cast<const QDPMessageResponse*>(message)) {
      d.text = std::to_string(static_cast<unsigned>(response->getRequestId())) + "/" + std::to_string(response->getStatus());
      if (response->getStatus() == 2) d.text += "/" + std::to_string(response->getErrorCode()) + "/" + response->getErrorText();
      if (response->getStatus() == 1) d.text += "/" + response->getProgressText();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(d);
    changed_.notify_all();
  }
  void qdpBusProxyStatusCb(int level, int code, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    statuses_.push_back({level, code, text});
    changed_.notify_all();
  }

  // Returns a copy of all messages so far, which may be more than count, or fewer when the ten
  // seconds run out. Callers have to check the size themselves.
  std::vector<Delivery> waitForMessages(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return messages_.size() >= count; });
    return messages_;
  }
  std::vector<Delivery> messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  // Waits for a status of that code whose text contains the part.
  bool waitForStatus(int code, const std::string& part = "") {
    std::unique_lock<std::mutex> lock(mutex_);
    // Searches the whole history, so a status that came before the call satisfies the wait at
    // once. After a second run, waiting for code 2 would find the first connection's event; the
    // tests use waitForConnections or count the codes there.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const Status& s : statuses_)
        if (s.code == code && s.text.find(part) != std::string::npos) return true;
      return false;
    });
  }
  std::vector<Status> statuses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
  }
  std::vector<int> statusCodes() {
    std::vector<int> codes;
    // Takes its copy through statuses(), which locks mutex_. Locking here as well would deadlock,
    // as std::mutex is not recursive.
    for (const Status& s : statuses()) codes.push_back(s.code);
    return codes;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Delivery> messages_;
  std::vector<Status> statuses_;
};

// Builds a request from its id alone and gives up ownership to the caller, which passes it
// straight on to sendTo.
std::unique_ptr<QDPMessageRequest> request(uint8_t id) {
  return std::make_unique<QDPMessageRequest>(static_cast<QDPMessageBase::qdpMsgID_t>(id));
}

class QDPBusProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { bustest::registerFactories(); }

  // Configures the proxy for the peer, registers the callback and runs it.
  void start(QDPBusProxy& proxy, RecordingCallback& callback, uint16_t port, bool autoReconnect = false) {
    // A failing ASSERT below ends this helper but not the test that called it, as fatal assertions
    // return from the enclosing function.
    QDPBusProxyConfig config;
    config.sourceName = "tester";
    config.ip = "127.0.0.1";
    config.port = port;
    ASSERT_EQ(proxy.setConfig(config), 0);
    proxy.setAutoReconnect(autoReconnect);
    // Registered before run, so that the "connected" status cannot slip by before there is anyone
    // to record it. No filter is given, so the callback gets all message ids.
    proxy.addCallback(&callback);
    ASSERT_EQ(proxy.run(true), 0);
    // Code 2 is the connected event; from here on a test may send.
    ASSERT_TRUE(callback.waitForStatus(2));
  }
};

// Takes one proxy through the results of run in turn: -4 without a configuration, -5 when the
// server does not accept, 0 on success, and 0 again when it is already running.
TEST_F(QDPBusProxyTest, RunChecksItsConfigurationAndStartsOnce) {
  bustest::LogCapture log;
  RecordingCallback callback;
  QDPBusProxy proxy;
  EXPECT_EQ(proxy.run(true), -4);
  EXPECT_TRUE(log.contains("Proxy is not configured. Can't start!"));

  QDPBusProxyConfig unreachable;
  unreachable.ip = "127.0.0.1";
  unreachable.port = bustest::closedPort();
  ASSERT_EQ(proxy.setConfig(unreachable), 0);
  EXPECT_EQ(proxy.run(true), -5);
  EXPECT_TRUE(log.contains("Failed to connect to server ip:127.0.0.1"));
  EXPECT_FALSE(proxy.isConnected());

  SimLoggerProcess logger;
  // Configures the same proxy again after the failed run. This works only if that run left the
  // proxy not running, since setConfig would otherwise return -2 and end the helper.
  start(proxy, callback, logger.port());
  EXPECT_EQ(proxy.run(true), 0);
  EXPECT_TRUE(proxy.isConnected());
  QDPBusProxyConfig other;
  EXPECT_EQ(proxy.setConfig(other), -2);
  EXPECT_TRUE(log.contains("proxy is running. Can not set cfg!"));

  const auto states = logger.waitForRecords([](const ReceivedRecord& r) { return r.destination() == "QDPBusServer"; });
  ASSERT_EQ(states.size(), 1u);
  const std::vector<uint8_t> inner = states[0].inner();
  // Guards the two reads below: index 14 holds the type of the system message and its text starts
  // at 15. With exactly 15 bytes the text would be empty and the comparison fails without reading
  // past the end.
  ASSERT_GE(inner.size(), 15u);
  EXPECT_EQ(inner[14], 28);  // SET_STATE_QDPBUS
  EXPECT_EQ(std::string(inner.begin() + 15, inner.end()), ":running");
  EXPECT_TRUE(callback.waitForStatus(2, "Connected to QDPBus server ip:127.0.0.1:" + std::to_string(logger.port()) +
                                            " as \"tester\""));
  EXPECT_EQ(proxy.stop(), 0);
  EXPECT_TRUE(callback.waitForStatus(4, "QDPBusProxy disconnected and stopped."));
  EXPECT_FALSE(proxy.isConnected());
  // The announcement of the name and one state announcement: the second run sent nothing.
  EXPECT_EQ(logger.records().size(), 2u);
}

TEST_F(QDPBusProxyTest, AnswersReachTheCallbacksTheirFiltersAdmit) {
  // The rules add up to eight responses: one for 0x17, three for 0x0e, one for 0x05, none for
  // 0x20, one for 0x21 and two for 0x22, of which the first carries the foreign id 0x24.
  SimLoggerProcess logger(
      "request 0x17 ok 0a0b\n"
      "request 0x0e progress 10 copy ; progress 60 copy ; ok\n"
      "request 0x05 error 7 logger busy\n"
      "request 0x20 silent\n"
      "request 0x21 after 200 ok 01\n"
      "request 0x22 answer 0x24 ok 02 ; ok\n");
  RecordingCallback all;
  RecordingCallback responsesOnly;
  RecordingCallback nothing;
  QDPBusProxy proxy;
  // Lets the responses through but not the bare system record, so this callback must end with
  // eight messages where the unfiltered one has nine.
  proxy.registerCallback(&responsesOnly, std::vector<msgid_t>{MSGID_QDP_CLIENT_RESPONSE});
  // An empty set admits no message at all; it does not mean "no filter".
  proxy.registerCallback(&nothing, std::set<msgid_t>{});
  // Adding a callback that is already registered must keep its filter and must not double its
  // deliveries. The counts at the end would show either.
  proxy.addCallback(&responsesOnly);
  proxy.addCallback(&nothing);
  start(proxy, all, logger.port());

  for (uint8_t id : {0x17, 0x0e, 0x05, 0x20, 0x21, 0x22}) ASSERT_TRUE(proxy.sendTo("ClientHandler", request(id)));
  // A bare record that did not come in a router message.
  const auto bare = bustest::systemRecord("bare");
  bustest::LogCapture log;
  ASSERT_TRUE(logger.command("send raw " + simlogger::toHex(bare.data(), bare.size())));

  const auto got = all.waitForMessages(9);
  std::vector<std::string> responses;
  for (const Delivery& d : got) {
    // Leaves out the bare system record, which has id 0x80 and no source or destination to
    // compare.
    if (d.messageId != 0xF001) continue;
    EXPECT_EQ(d.source, "ClientHandler");
    EXPECT_EQ(d.destination, "tester");
    responses.push_back(d.text);
  }
  // The late answer (0x21) comes after the others; 0x20 never answers.
  EXPECT_EQ(responses, (std::vector<std::string>{"23/0", "14/1/copy", "14/1/copy", "14/0", "5/2/7/logger busy",
                                                 "36/0", "34/0", "33/0"}));
  ASSERT_EQ(got.size(), 9u);
  // Starts out empty, so if no record with id 0x80 came in, the check of the text fails instead of
  // reading indeterminate values.
  Delivery bareDelivery{};
  for (const Delivery& d : got)
    if (d.messageId == 0x80) bareDelivery = d;
  EXPECT_EQ(bareDelivery.text, "bare");
  EXPECT_EQ(bareDelivery.source, "");
  EXPECT_EQ(bareDelivery.destination, "");
  EXPECT_TRUE(log.contains("oops, no router Message!"));

  EXPECT_EQ(responsesOnly.waitForMessages(8).size(), 8u);
  EXPECT_TRUE(nothing.messages().empty());
  // Status events reach every callback, whatever its filter.
  EXPECT_FALSE(nothing.statuses().empty());

  // Six requests for eight responses: the logger records 0x20 too, although its rule is silent.
  const auto requests = logger.waitForRecords([](const ReceivedRecord& r) { return r.isRequest(); }, 6);
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[0].source(), "tester");
  proxy.stop();
  proxy.removeCallback(&responsesOnly);
  proxy.removeCallback(&nothing);
}

TEST_F(QDPBusProxyTest, AMessageGivenWhileNotRunningIsRefusedAndNeverSentLater) {
  SimLoggerProcess logger("request 0x30 ok\n");
  RecordingCallback callback;
  QDPBusProxy proxy;
  // Id 0x31 differs from the id sent later, so a request that had been queued here would be told
  // apart in the logger's records.
  EXPECT_FALSE(proxy.sendTo("ClientHandler", request(0x31)));
  EXPECT_FALSE(proxy.broadcast(SystemMessage(0, "early", 0)));
  start(proxy, callback, logger.port());
  ASSERT_TRUE(proxy.sendTo("ClientHandler", request(0x30)));
  // The answer to 0x30 shows that the logger has read the stream up to that request. Anything kept
  // from before the run and sent ahead of it would be in the records by now.
  ASSERT_EQ(callback.waitForMessages(1).size(), 1u);
  const auto requests = logger.waitForRecords([](const ReceivedRecord& r) { return r.isRequest(); });
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].protocolId(), 0x30);
  for (const ReceivedRecord& r : logger.records()) EXPECT_NE(r.destination(), "Broadcast");
}

TEST_F(QDPBusProxyTest, LinkLostWithoutReconnectionEndsTheThreadAndRunStartsAgain) {
  SimLoggerProcess logger("request 0x17 ok\n");
  RecordingCallback callback;
  QDPBusProxy proxy;
  start(proxy, callback, logger.port());
  ASSERT_TRUE(logger.command("drop"));
  ASSERT_TRUE(callback.waitForStatus(4));
  const std::string where = "127.0.0.1:" + std::to_string(logger.port());
  const auto statuses = callback.statuses();
  // The full course of a lost link: connected, link gone, thread gives up, stopped. Waiting for
  // code 4 first matters, because it is the last of the four and the copy is taken once.
  ASSERT_EQ(statuses.size(), 4u);
  EXPECT_EQ(statuses[1].level, 2);
  EXPECT_EQ(statuses[1].text, "QDP bus server connection to " + where + " is gone.");
  EXPECT_EQ(statuses[2].text, "Not connected to server " + where + " before running thread. Exit");
  EXPECT_EQ(statuses[3].text, "QDPBusProxy disconnected and stopped.");
  EXPECT_FALSE(proxy.isConnected());
  EXPECT_FALSE(proxy.sendTo("ClientHandler", request(0x17)));
  EXPECT_EQ(proxy.stop(), 0);  // the thread has ended by itself

  // Runs again without a new setConfig: the earlier configuration stays in force after the thread
  // has ended.
  ASSERT_EQ(proxy.run(false), 0);
  // Waits on the logger's side, as the callback still holds the connected event of the first run.
  ASSERT_TRUE(logger.waitForConnections(2));
  EXPECT_TRUE(proxy.isConnected());
  ASSERT_TRUE(proxy.sendTo("ClientHandler", request(0x17)));
  EXPECT_EQ(callback.waitForMessages(1).size(), 1u);
}

TEST_F(QDPBusProxyTest, AutoReconnectComesBackAfterThePeerDrops) {
  SimLoggerProcess logger("request 0x17 ok\n");
  RecordingCallback callback;
  QDPBusProxy proxy;
  start(proxy, callback, logger.port(), true);
  // Lets the first connection finish its state announcement before the drop. The name
  // announcements are counted at the end, and one cut off by the drop would be missing there.
  ASSERT_EQ(logger.waitForRecords([](const ReceivedRecord& r) { return r.destination() == "QDPBusServer"; }).size(), 1u);
  ASSERT_TRUE(logger.command("drop"));
  ASSERT_TRUE(callback.waitForStatus(3, "TryCnt:1 of Max:30"));
  ASSERT_TRUE(logger.waitForConnections(2));
  // The second "connected" event follows the attempt.
  std::vector<int> codes;
  // Polls for the fourth status for about five seconds. waitForStatus(2) is no help here, since
  // the first connection has already left a matching entry.
  for (int i = 0; i < 1000; ++i) {
    codes = callback.statusCodes();
    if (codes.size() >= 4) break;
    platform::sleepFor(std::chrono::milliseconds(5));
  }
  // Connected, link lost, first attempt, connected again. No 5 appears between them because the
  // first attempt succeeds.
  EXPECT_EQ(codes, (std::vector<int>{2, 6, 3, 2}));
  // The proxy has to announce its name again on the new connection, so the logger holds one such
  // record per connection.
  const auto announced = logger.waitForRecords(
      [](const ReceivedRecord& r) { return r.messageId() == 0x80 && r.systemText() == "tester"; }, 2);
  EXPECT_EQ(announced.size(), 2u) << ::testing::PrintToString(logger.lines());
  ASSERT_TRUE(proxy.sendTo("ClientHandler", request(0x17)));
  EXPECT_EQ(callback.waitForMessages(1).size(), 1u);
}

TEST_F(QDPBusProxyTest, AutoReconnectGivesUpAfterThirtyAttempts) {
  platform::FastClock fast(1000);
  // Declared before the proxy, hence destroyed after it: the proxy's thread never outlives the
  // clock it waits on. waitForStatus still counts real time, so all thirty attempts have to fit
  // into its ten seconds.
  platform::ScopedClock scoped(fast);
  RecordingCallback callback;
  QDPBusProxy proxy;
  {
    SimLoggerProcess logger;
    start(proxy, callback, logger.port(), true);
  }  // the peer ends: its connection and its port go away
  ASSERT_TRUE(callback.waitForStatus(4));
  int attempts = 0;
  int failures = 0;
  for (const Status& s : callback.statuses()) {
    // The comparison adds 1 for a match and 0 otherwise. Code 3 is an attempt and code 5 its
    // failure, so both counts must reach the maximum.
    attempts += s.code == 3;
    failures += s.code == 5;
  }
  EXPECT_EQ(attempts, 30);
  EXPECT_EQ(failures, 30);
  EXPECT_TRUE(callback.waitForStatus(8, "failed. Max retry nr:30 reached. Proxy will stop and exit."));
  EXPECT_FALSE(proxy.isConnected());
}

TEST_F(QDPBusProxyTest, StopEndsTheWaitBetweenAttempts) {
  platform::FastClock fast(20);
  platform::ScopedClock scoped(fast);
  RecordingCallback callback;
  QDPBusProxy proxy;
  {
    SimLoggerProcess logger;
    start(proxy, callback, logger.port(), true);
  }
  // Waits until one attempt has failed, so that stop() meets a proxy in the middle of reconnecting
  // and not one that still has its link.
  ASSERT_TRUE(callback.waitForStatus(5));
  EXPECT_EQ(proxy.stop(), 0);
  EXPECT_TRUE(callback.waitForStatus(4));
  int attempts = 0;
  for (const Status& s : callback.statuses()) attempts += s.code == 3;
  // Fewer than thirty attempts shows that the thread ended on the stop request and did not simply
  // run out of attempts.
  EXPECT_LT(attempts, 30);
}

// One way to kill the proxy's thread: the fault is thrown from inside the message callback, and
// logText is what the proxy must log when it catches it.
struct ThreadDeathCase {
  const char* name;
  std::function<void()> fault;
  const char* logText;
};

TEST_F(QDPBusProxyTest, AThreadKilledByAnExceptionIsReportedAndCanBeRestarted) {
  const ThreadDeathCase cases[] = {
      {"structured", [] { throw StructuredExceptionWrapper(0xC0000005u); },
       "Unhandled Exception occurred - create mini dump"},
      {"other", [] { throw std::runtime_error("boom"); }, "Unknown exception occurred! boom"},
  };
  for (const ThreadDeathCase& c : cases) {
    SimLoggerProcess logger("request 0x17 ok\nrequest 0x18 ok\n");
    bustest::LogCapture log;
    RecordingCallback callback;
    QDPBusProxy proxy;
    // Cleared before the throw, so the fault strikes once and the message after the restart is
    // delivered normally.
    bool armed = true;
    callback.onMessage = [&](const MessageBase&) {
      if (armed) {
        armed = false;
        c.fault();
      }
    };
    start(proxy, callback, logger.port());
    ASSERT_TRUE(proxy.sendTo("ClientHandler", request(0x17)));
    // Waits for the logger to see the connection close, which marks the end of the killed thread's
    // link. The state checks below would otherwise race with the thread.
    ASSERT_TRUE(logger.waitForClosed(1)) << c.name;
    EXPECT_TRUE(proxy.hasException()) << c.name;
    EXPECT_TRUE(log.contains(c.logText)) << c.name;
    EXPECT_FALSE(proxy.isConnected()) << c.name;
    EXPECT_FALSE(proxy.sendTo("ClientHandler", request(0x18)));

    ASSERT_EQ(proxy.run(false), 0) << c.name;
    // A new run clears the exception flag; without that the proxy would still look dead although
    // it is connected.
    EXPECT_FALSE(proxy.hasException());
    EXPECT_TRUE(proxy.isConnected());
    ASSERT_TRUE(proxy.sendTo("ClientHandler", request(0x18)));
    // One message and not two: the answer to 0x17 was lost when the hook threw before recording
    // it. Id 0x18 reads as "24/0".
    const auto got = callback.waitForMessages(1);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].text, "24/0");
    // Ends the thread before the loop body is left. The hook refers to armed, which is declared
    // after the proxy and so is destroyed before it.
    EXPECT_EQ(proxy.stop(), 0);
  }
}

TEST_F(QDPBusProxyTest, AChangedConfigurationMakesANewClient) {
  SimLoggerProcess first;
  SimLoggerProcess second;
  bustest::LogCapture log;
  RecordingCallback callback;
  QDPBusProxy proxy;
  start(proxy, callback, first.port());
  ASSERT_EQ(proxy.stop(), 0);
  QDPBusProxyConfig config;
  config.sourceName = "tester";
  config.ip = "127.0.0.1";
  // The port is the one value that changes, and it must be enough for run to drop the old client.
  // Reusing that client would connect to the first logger again.
  config.port = second.port();
  ASSERT_EQ(proxy.setConfig(config), 0);
  ASSERT_EQ(proxy.run(false), 0);
  EXPECT_TRUE(log.contains("Cfg changed. Create new client"));
  EXPECT_TRUE(second.waitForConnections(1));
  EXPECT_TRUE(proxy.isConnected());
}

TEST_F(QDPBusProxyTest, RegisterAndBroadcastGoThroughTheRunningClient) {
  SimLoggerProcess logger;
  RecordingCallback callback;
  QDPBusProxy proxy;
  // Refused before the run, as sending is: registration needs a running client.
  EXPECT_FALSE(proxy.registerBus("extra"));
  start(proxy, callback, logger.port());
  EXPECT_TRUE(proxy.registerBus("extra"));
  EXPECT_TRUE(proxy.broadcast(SystemMessage(0, "to all", 0)));
  const auto broadcast = logger.waitForRecords([](const ReceivedRecord& r) { return r.destination() == "Broadcast"; });
  ASSERT_EQ(broadcast.size(), 1u);
  EXPECT_EQ(broadcast[0].source(), "tester");
  // System records share the id 0x80, so the type 26 is what separates the registration from the
  // announcements of name and state.
  const auto registered = logger.waitForRecords(
      [](const ReceivedRecord& r) { return r.messageId() == 0x80 && r.systemType() == 26; });
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].systemText(), "extra");
}

TEST_F(QDPBusProxyTest, SeveralThreadsSendAtOnceWhileAnswersArrive) {
  // Every record must reach the logger whole, whatever the other senders and the reading
  // thread do meanwhile, and every answer must reach the callback once.
  SimLoggerProcess logger("default ok 0102\n");
  RecordingCallback callback;
  QDPBusProxy proxy;
  start(proxy, callback, logger.port());
  constexpr int kSenders = 4, kRequests = 25;
  std::atomic<bool> sending{true};
  // Queries the state without pause during the sending, so the proxy's locking is tried by readers
  // of the state as well as by senders and its own thread.
  std::thread asking([&] {
    while (sending) {
      EXPECT_TRUE(proxy.isConnected());
      EXPECT_FALSE(proxy.hasException());
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < kSenders; ++t) {
    senders.emplace_back([&proxy, t] {
      // Each sender uses an id of its own, 0x40 to 0x43, so a lost or doubled request can be
      // traced to its thread.
      for (int i = 0; i < kRequests; ++i) EXPECT_TRUE(proxy.sendTo("ClientHandler", request(0x40 + t)));
    });
  }
  // The senders are joined before the flag falls, which keeps the state queries going for as long
  // as anything is sent.
  for (auto& s : senders) s.join();
  sending = false;
  asking.join();

  const auto requests = logger.waitForRecords([](const ReceivedRecord& r) { return r.isRequest(); },
                                              kSenders * kRequests);
  std::map<int, int> sent;
  for (const ReceivedRecord& r : requests) {
    EXPECT_EQ(r.source(), "tester");
    EXPECT_EQ(r.destination(), "ClientHandler");
    ++sent[r.protocolId()];
  }
  const auto answers = callback.waitForMessages(kSenders * kRequests);
  std::map<int, int> answered;
  // std::stoi stops at the slash, so "64/0" counts for request id 64, which is 0x40.
  for (const Delivery& d : answers) ++answered[std::stoi(d.text)];
  for (int t = 0; t < kSenders; ++t) {
    EXPECT_EQ(sent[0x40 + t], kRequests) << t;
    EXPECT_EQ(answered[0x40 + t], kRequests) << t;
  }
  EXPECT_EQ(answers.size(), size_t{kSenders * kRequests});
  // Nothing the logger got was damaged: no stretch of bytes had to be skipped.
  for (const std::string& line : logger.lines()) {
    EXPECT_FALSE(line.starts_with("SKIPPED") || line.starts_with("BAD")) << line;
  }
  EXPECT_EQ(proxy.stop(), 0);
}

TEST_F(QDPBusProxyTest, BytesHandedInWhileStoppedAreDispatchedAsTheThreadWould) {
  bustest::LogCapture log;
  RecordingCallback callback;
  QDPBusProxy proxy;
  proxy.addCallback(&callback);
  // A system message inside a router message, which supplies the source and destination expected
  // below; the bare record has neither.
  std::vector<uint8_t> wrapped;
  RouterMessage("ClientHandler", "tester", std::make_unique<SystemMessage>(0, "wrapped", 0), 0)
      .serialize(wrapped, true, false);
  const auto bare = bustest::systemRecord("bare");
  const auto stream = bustest::concat({wrapped, {0x13, 0x37}, bare});
  bustest::CapturedConsole console;
  // Cut inside the first record: nothing comes out until the rest arrives.
  ASSERT_EQ(proxy.dispatchReceived(stream.data(), 9), 9u);
  EXPECT_TRUE(callback.messages().empty());
  // Continues at offset 9, so the first record is put together from both calls. Dispatching
  // happens within the call, which is why the messages are read afterwards without waiting.
  ASSERT_EQ(proxy.dispatchReceived(stream.data() + 9, stream.size() - 9), stream.size() - 9);
  // The two bytes of garbage are reported as the thread's receive buffer reports them: in the
  // log, named after the proxy's source.
  EXPECT_EQ(log.count("NotSet: expected a sync marker, found 0x1337"), 1u);
  EXPECT_EQ(console.text(), "");
  const auto got = callback.messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "wrapped");
  EXPECT_EQ(got[0].source, "ClientHandler");
  EXPECT_EQ(got[0].destination, "tester");
  EXPECT_EQ(got[1].text, "bare");
  EXPECT_EQ(got[1].source, "");
  EXPECT_TRUE(log.contains("oops, no router Message!"));
  EXPECT_TRUE(callback.statuses().empty());

  // While the thread reads the link, bytes from elsewhere are refused.
  SimLoggerProcess logger;
  // Adds the same callback a second time. The final count of three, two from before and one after
  // the stop, shows that this does not double the deliveries.
  start(proxy, callback, logger.port());
  EXPECT_EQ(proxy.dispatchReceived(bare.data(), bare.size()), 0u);
  EXPECT_EQ(proxy.stop(), 0);
  EXPECT_EQ(proxy.dispatchReceived(bare.data(), bare.size()), bare.size());
  EXPECT_EQ(callback.messages().size(), 3u);
}

// ---- the thread's end meeting a new run

// A one-way signal between a test's threads; waits are bounded so that a fault ends the test
// with a failure instead of hanging it.
class Signal {
 public:
  // Notifies while holding the lock, so a waiter cannot return, and perhaps destroy the signal,
  // before notify_all has been called.
  void set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  // Returns at once if the signal was set earlier, as it is never reset. False means that the
  // limit passed first.
  bool wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// Holds the proxy's thread when it reports the lost link, and asks the proxy for its state
// from the callback of the thread's last status event, as the communication object does.
class EndingCallback : public RecordingCallback {
 public:
  explicit EndingCallback(QDPBusProxy& proxy) : proxy_(proxy) {}
  Signal gone, proceed, ended;

  void qdpBusProxyStatusCb(int level, int code, const std::string& text) override {
    // Recorded first, so the entry is there for the test before the thread is held below.
    RecordingCallback::qdpBusProxyStatusCb(level, code, text);
    // Blocks the proxy's own thread inside the callback until the test sets proceed, or for ten
    // seconds at most.
    if (code == 6 && text.ends_with(" is gone.")) {
      gone.set();
      proceed.wait();
    }
    // The exchange lets this happen for the first end only. The stop at the end of the test
    // reports code 4 again and must pass straight through.
    if (code == 4 && !endSeen_.exchange(true)) {
      ended.set();
      // Lets a caller waiting for the state lock have it first.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // The result does not matter; the call is made because it needs the state lock.
      proxy_.isConnected();
    }
  }

 private:
  QDPBusProxy& proxy_;
  std::atomic<bool> endSeen_{false};
};

// A log listener that keeps whoever logs the refused configuration inside the proxy's state
// lock until it is released.
struct HeldConfiguration {
  Signal* holding = nullptr;
  Signal* release = nullptr;
};
// Global because the listener is a plain function and has nowhere else to find its signals. Both
// pointers must be set before the listener is added, as it uses them unchecked.
HeldConfiguration heldConfiguration;

void holdConfigurationListener(const char* line) {
  // Other log lines pass without delay; blocking on them would stall threads that have no part in
  // the test.
  if (std::strstr(line, "Can not set cfg!") == nullptr) return;
  heldConfiguration.holding->set();
  heldConfiguration.release->wait();
}

TEST_F(QDPBusProxyTest, RunJoinsAThreadThatEndedMeanwhileOutsideTheStateLock) {
  // The thread drops its running flag after run has looked at it once and before run holds
  // the state lock; its last status callback then needs that lock.
  SimLoggerProcess logger;
  auto proxy = std::make_unique<QDPBusProxy>();
  auto callback = std::make_unique<EndingCallback>(*proxy);
  start(*proxy, *callback, logger.port());
  ASSERT_TRUE(logger.command("drop"));
  ASSERT_TRUE(callback->gone.wait());

  // Another caller sits in the state lock while run starts and waits for it.
  Signal holding;
  // The lock is given back on ended, so the configuring thread keeps it until the proxy's thread
  // is in its last status callback. run then gets the lock during that callback's pause, and if it
  // joined while holding it, the callback's isConnected would wait for run and run for the thread.
  heldConfiguration = {&holding, &callback->ended};
  ClientLogHandler::addLogListener(holdConfigurationListener);
  std::thread configuring([&proxy] { EXPECT_EQ(proxy->setConfig(QDPBusProxyConfig{}), -2); });
  EXPECT_TRUE(holding.wait());
  // Shared with the running thread, so that the promise survives the test if that thread has to be
  // left behind. For the same reason the thread gets the bare proxy pointer and not a reference to
  // the local unique_ptr.
  auto result = std::make_shared<std::promise<int>>();
  std::future<int> ran = result->get_future();
  std::thread running([result, raw = proxy.get()] { result->set_value(raw->run(false)); });
  // Gives run time to look at the running flag and reach the state lock before the thread is
  // allowed to end.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  callback->proceed.set();

  if (ran.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "run() and the ending thread wait for each other";
    // Both are stuck for good: leave them, and what they use, behind.
    running.detach();
    configuring.join();
    ClientLogHandler::removeLogListener(holdConfigurationListener);
    (void)proxy.release();
    (void)callback.release();
    return;
  }
  running.join();
  configuring.join();
  // Removed before holding goes out of scope, since the global still points to it.
  ClientLogHandler::removeLogListener(holdConfigurationListener);
  EXPECT_EQ(ran.get(), 0);
  EXPECT_TRUE(logger.waitForConnections(2));
  EXPECT_TRUE(proxy->isConnected());
  EXPECT_EQ(proxy->stop(), 0);
  // The callback is declared after the proxy and so is destroyed first; the proxy must not keep
  // its address.
  proxy->removeCallback(callback.get());
}

// ---- a stop that cannot join

// Sets its signal when the thread that first touched it ends: the proxy's thread, once
// detached, can be waited for no other way.
struct ThreadEndNotice {
  Signal* signal = nullptr;
  // Runs at thread exit, when thread_local objects are destroyed. The pointer stays null in a
  // thread that never ran the status callback, and then nothing is set.
  ~ThreadEndNotice() {
    if (signal) signal->set();
  }
};
thread_local ThreadEndNotice threadEndNotice;

class ThreadEndCallback : public RecordingCallback {
 public:
  Signal threadGone;
  void qdpBusProxyStatusCb(int level, int code, const std::string& text) override {
    // Touching the object here creates this thread's own copy, and with it the destructor call at
    // the thread's end.
    threadEndNotice.signal = &threadGone;
    RecordingCallback::qdpBusProxyStatusCb(level, code, text);
  }
};

TEST_F(QDPBusProxyTest, AStopThatCannotJoinTheThreadSaysSoInTheLog) {
  SimLoggerProcess logger;
  bustest::LogCapture log;
  ThreadEndCallback callback;
  QDPBusProxy proxy;
  start(proxy, callback, logger.port());
  // A detached thread cannot be joined.
  ASSERT_EQ(proxy.detach(), 0);
  {
    // Limited to the stop call: the failed join must go to the log and leave the console empty.
    bustest::CapturedConsole console;
    EXPECT_EQ(proxy.stop(), -7);
    EXPECT_EQ(console.text(), "");
  }
  size_t reported = 0;
  for (const std::string& line : log.lines()) {
    const bustest::LogEntry entry = bustest::parseLogLine(line);
    // Looks at the lines logged by stop alone, and the count after the loop makes sure that there
    // was exactly one.
    if (entry.method != "QDPBusProxy::stop") continue;
    EXPECT_EQ(entry.level, "ERROR");
    EXPECT_EQ(entry.text, std::string("thread join failed: ") + std::strerror(EINVAL));
    ++reported;
  }
  EXPECT_EQ(reported, 1u);
  // The thread still ends on the stop request; the proxy and the callback must outlive it.
  ASSERT_TRUE(callback.threadGone.wait());
  EXPECT_TRUE(callback.waitForStatus(4, "QDPBusProxy disconnected and stopped."));
  // The thread is gone by now, so the callback can be taken out without a status call running into
  // it.
  proxy.removeCallback(&callback);
}

}  // namespace
