#include "communication/bus/QDPBusClient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BusTestSupport.h"
#include "messages/system/RouterMessage.h"
#include "messages/system/SystemMessage.h"
#include "platform/Clock.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPMessageResponse.h"
#include "simlogger/SimLoggerProcess.h"
#include "simlogger/SimScript.h"

using simlogger::ReceivedRecord;
using simlogger::SimLoggerProcess;

namespace {

class QDPBusClientTest : public ::testing::Test {
 protected:
  void SetUp() override { bustest::registerFactories(); }

  // The client's next message, receiving as needed (the peer answers asynchronously).
  static std::unique_ptr<MessageBase> nextMessage(QDPBusClient& client) {
    for (int i = 0; i < 100; ++i) {
      if (auto message = client.getMessage()) return message;
      if (!client.read()) return nullptr;
    }
    return nullptr;
  }

  // The same, but gives up (null) when nothing readable arrives for two seconds.
  static std::unique_ptr<MessageBase> nextMessageWithin(QDPBusClient& client) {
    for (int i = 0; i < 100; ++i) {
      if (auto message = client.getMessage()) return message;
      pollfd fd{client.getSocket(), POLLIN, 0};
      if (::poll(&fd, 1, 2000) != 1 || !client.read()) return nullptr;
    }
    return nullptr;
  }

  static bool isSystem(const ReceivedRecord& r, uint8_t type) { return r.messageId() == 0x80 && r.systemType() == type; }
};

TEST_F(QDPBusClientTest, ConnectingAnnouncesTheSourceName) {
  SimLoggerProcess logger;
  QDPBusClient client("tester", "127.0.0.1", logger.port());
  ASSERT_TRUE(client.isConnected());
  const auto announced = logger.waitForRecords([](const ReceivedRecord& r) { return isSystem(r, 0); });
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].systemText(), "tester");
  // Sync word, length 12 + 1 + 6, ID 0x80, header word 0, time stamp 0, type 0, text.
  EXPECT_EQ(simlogger::toHex(announced[0].bytes.data(), announced[0].bytes.size()),
            "55aa0013008000000000000000000000" "00" "746573746572");
  EXPECT_EQ(client.getSourceName(), "tester");
}

TEST_F(QDPBusClientTest, UnreachableServerLeavesTheClientDisconnected) {
  struct Case {
    std::string ip;
    std::string logText;
  };
  for (const Case& c : {Case{"127.0.0.1", "connect error: " + std::to_string(ECONNREFUSED)},
                        Case{"not-an-address", "connect error: invalid IPv4 address \"not-an-address\""}}) {
    bustest::LogCapture log;
    QDPBusClient client("tester", c.ip, bustest::closedPort());
    EXPECT_FALSE(client.isConnected()) << c.ip;
    EXPECT_EQ(client.getSocket(), -1);
    EXPECT_TRUE(log.contains(c.logText)) << c.ip;
    EXPECT_FALSE(client.sendTo("ClientHandler", std::make_unique<SystemMessage>(0, "x", 0)));
    EXPECT_FALSE(client.read());
  }
}

TEST_F(QDPBusClientTest, SendToWrapsTheMessageIntoARouterMessage) {
  SimLoggerProcess logger;
  QDPBusClient client("tester", "127.0.0.1", logger.port());
  const uint8_t payload[] = {0xDE, 0xAD};
  QDPMessageRequest request(static_cast<QDPMessageBase::qdpMsgID_t>(0x17), payload, sizeof payload);
  request.setTimeStamp(0x0102030405060708ULL);
  std::vector<uint8_t> expectedInner;
  request.serialize(expectedInner, false, false);

  ASSERT_TRUE(client.sendTo("ClientHandler", request));
  ASSERT_TRUE(client.sendTo("other", "Elsewhere", request.clone()));
  const auto routed = logger.waitForRecords([](const ReceivedRecord& r) { return r.isRouter(); }, 2);
  ASSERT_EQ(routed.size(), 2u);
  EXPECT_EQ(routed[0].source(), "tester");
  EXPECT_EQ(routed[0].destination(), "ClientHandler");
  EXPECT_EQ(routed[0].inner(), expectedInner);
  EXPECT_EQ(routed[0].protocolId(), 0x17);
  EXPECT_EQ(routed[0].payload(), std::vector<uint8_t>(payload, payload + 2));
  // The router itself carries time stamp 0; the inner record keeps its own.
  EXPECT_EQ(std::vector<uint8_t>(routed[0].bytes.begin() + 8, routed[0].bytes.begin() + 16), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(routed[1].source(), "other");
  EXPECT_EQ(routed[1].destination(), "Elsewhere");
}

TEST_F(QDPBusClientTest, AMessageHoldingBytesIsSentAsItIs) {
  SimLoggerProcess logger;
  QDPBusClient client("tester", "127.0.0.1", logger.port());
  SystemMessage message(0, "original", 0);
  message.updateByteArray(true, false);
  const std::vector<uint8_t> bytes = message.getByteArray();
  message.setText("changed afterwards");
  ASSERT_TRUE(client.sendMessage(message));
  const auto got = logger.waitForRecords([](const ReceivedRecord& r) { return r.systemText() == "original"; });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, bytes);
}

TEST_F(QDPBusClientTest, NamesLongerThanALengthByteAreRefused) {
  SimLoggerProcess logger;
  QDPBusClient client("tester", "127.0.0.1", logger.port());
  bustest::LogCapture log;
  EXPECT_FALSE(client.sendTo(std::string(256, 'd'), std::make_unique<SystemMessage>(0, "x", 0)));
  EXPECT_TRUE(log.contains("cannot address message"));
  EXPECT_TRUE(client.sendTo(std::string(255, 'd'), std::make_unique<SystemMessage>(0, "x", 0)));
}

TEST_F(QDPBusClientTest, RegisterAndUnregisterFurtherNames) {
  SimLoggerProcess logger;
  struct Case {
    const char* name;
    bool connected;
    bool result;
    bool logged;        // "Cannot unregister source name: "
    bool withdrawalSent;
  };
  const Case cases[] = {
      {"tester", true, false, true, false},
      {"", true, false, true, false},
      {"tester", false, false, true, false},
      {"other", false, false, false, false},
      {"other", true, true, false, true},
  };
  for (const Case& c : cases) {
    bustest::LogCapture log;
    QDPBusClient client("tester", "127.0.0.1", logger.port());
    ASSERT_TRUE(client.registerBus("extra"));
    if (!c.connected) client.disconnectFromServer();
    EXPECT_EQ(client.unRegisterBus(c.name), c.result) << c.name;
    EXPECT_EQ(log.contains(std::string("Cannot unregister source name: ") + c.name), c.logged) << c.name;
  }
  const auto registered =
      logger.waitForRecords([](const ReceivedRecord& r) { return isSystem(r, 26); }, std::size(cases));
  ASSERT_EQ(registered.size(), std::size(cases));
  EXPECT_EQ(registered[0].systemText(), "extra");
  const auto withdrawn = logger.waitForRecords([](const ReceivedRecord& r) { return isSystem(r, 27); });
  ASSERT_EQ(withdrawn.size(), 1u);
  EXPECT_EQ(withdrawn[0].systemText(), "other");
}

TEST_F(QDPBusClientTest, RegisterOnAnUnnamedClientAdoptsTheName) {
  SimLoggerProcess logger;
  QDPBusClient client("", "127.0.0.1", logger.port());
  client.disconnectFromServer();
  ASSERT_TRUE(client.registerBus("late"));
  EXPECT_TRUE(client.isConnected());
  EXPECT_EQ(client.getSourceName(), "late");
  const auto announced = logger.waitForRecords([](const ReceivedRecord& r) { return isSystem(r, 0); }, 2);
  ASSERT_EQ(announced.size(), 2u);
  EXPECT_EQ(announced[1].systemText(), "late");
}

TEST_F(QDPBusClientTest, ReceivesAnswersAndSeesTheServerClose) {
  SimLoggerProcess logger("request 0x17 ok 0a0b ; close\n");
  QDPBusClient client("tester", "127.0.0.1", logger.port());
  QDPMessageRequest request(static_cast<QDPMessageBase::qdpMsgID_t>(0x17));
  ASSERT_TRUE(client.sendTo("ClientHandler", request));
  auto message = nextMessage(client);
  ASSERT_NE(message, nullptr);
  const auto* router = dynamic_cast<const RouterMessage*>(message.get());
  ASSERT_NE(router, nullptr);
  EXPECT_EQ(router->getSource(), "ClientHandler");
  EXPECT_EQ(router->getDestination(), "tester");
  const auto* response = dynamic_cast<const QDPMessageResponse*>(router->getInnerMessage());
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->getRequestId(), 0x17u);
  EXPECT_EQ(nextMessage(client), nullptr);
  EXPECT_FALSE(client.isConnected());
}

TEST_F(QDPBusClientTest, AnUndecodableRecordDoesNotHoldBackTheOnesBehindIt) {
  bustest::ScopedInvalidMessageMode strict(0);
  SimLoggerProcess logger;
  QDPBusClient client("tester", "127.0.0.1", logger.port());
  ASSERT_TRUE(logger.waitForConnections(1));
  bustest::LogCapture log;
  // An ID without a decoder, then a good record, in one write.
  const auto stream = bustest::concat({bustest::rawRecord(0x7777, 4), bustest::systemRecord("behind")});
  ASSERT_TRUE(logger.command("send raw " + simlogger::toHex(stream.data(), stream.size())));
  std::unique_ptr<MessageBase> message;
  while (!message && client.read()) message = client.getMessage();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(bustest::describe(*message), "behind");
  EXPECT_EQ(log.count("read exception: "), 1u);
}

// The largest record the bus carries (the array size of its server) comes through whole. A
// header that announces more can never complete: it is lost framing, and the records behind it
// come through at once on the same link instead of being swallowed by the wait for its bytes.
TEST_F(QDPBusClientTest, TheLargestRecordComesThroughAndALongerHeaderIsSkipped) {
  SimLoggerProcess logger;
  QDPBusClient client("tester", "127.0.0.1", logger.port());
  ASSERT_TRUE(logger.waitForConnections(1));
  const auto largest = bustest::rawRecord(0x0100, QDPBusClient::kReceiveBufferSize - 16);
  ASSERT_EQ(largest.size(), 65536u);
  ASSERT_TRUE(logger.command("send raw " + simlogger::toHex(largest.data(), largest.size())));
  auto message = nextMessageWithin(client);
  ASSERT_NE(message, nullptr);

  bustest::LogCapture log;
  const auto behind = bustest::systemRecord("behind");
  ASSERT_TRUE(logger.command("send raw 55aaffff f001 " + simlogger::toHex(behind.data(), behind.size())));
  message = nextMessageWithin(client);
  ASSERT_NE(message, nullptr) << "the record behind the damaged header never came out";
  EXPECT_EQ(bustest::describe(*message), "behind");
  EXPECT_TRUE(client.isConnected());
  EXPECT_TRUE(log.contains("record length 65535 beyond the largest record of 65532: framing lost"));
}

TEST_F(QDPBusClientTest, FailedSendsAreLoggedOncePerSeriesAndRaiseNoSignal) {
  SimLoggerProcess logger;
  QDPBusClient client("tester", "127.0.0.1", logger.port());
  ASSERT_TRUE(logger.command("drop"));
  EXPECT_FALSE(client.read());  // sees the close; the socket stays until disconnect
  bustest::LogCapture log;
  SystemMessage message(0, "x", 0);
  int failures = 0;
  // Writing to a closed connection fails with a broken pipe (a signal would end this test).
  for (int i = 0; i < 5; ++i)
    if (!client.sendMessage(message)) ++failures;
  EXPECT_GE(failures, 3);
  EXPECT_EQ(log.count("write error: "), 1u);
  client.disconnectFromServer();
  ASSERT_TRUE(client.connectToServer());
  EXPECT_EQ(log.count("exit state sendError"), 1u);
  EXPECT_TRUE(client.sendMessage(message));
  EXPECT_EQ(log.count("exit state sendError"), 1u);
}

// A peer that accepts and then reads nothing until the test lets it.
class StalledPeer {
 public:
  StalledPeer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listenFd_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~StalledPeer() {
    if (fd_ >= 0) ::close(fd_);
    ::close(listenFd_);
  }
  void accept() { fd_ = ::accept(listenFd_, nullptr, nullptr); }
  // Takes the client's connection and shrinks the client's send buffer, so that a large record
  // fills both buffers and its send stops inside it.
  void acceptWithSmallSendBuffer(QDPBusClient& client) {
    accept();
    const int small = 4096;
    ::setsockopt(client.getSocket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  }
  // Everything up to the end of the stream (false when it does not end).
  bool readToEnd(std::vector<uint8_t>& bytes) {
    uint8_t chunk[65536];
    for (;;) {
      pollfd fd{fd_, POLLIN, 0};
      if (::poll(&fd, 1, 5000) <= 0) return false;
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n == 0) return true;
      if (n < 0) return false;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
  }
  uint16_t port = 0;

 private:
  int listenFd_ = -1;
  int fd_ = -1;
};

TEST_F(QDPBusClientTest, ASendThatStopsInsideARecordResetsTheLink) {
  StalledPeer peer;
  bustest::LogCapture log;
  QDPBusClient client("tester", "127.0.0.1", peer.port);
  ASSERT_TRUE(client.isConnected());
  peer.acceptWithSmallSendBuffer(client);
  SystemMessage big(0, std::string(60000, 'r'), 0);
  big.updateByteArray(true, false);
  const size_t recordSize = big.getByteArray().size();
  const size_t announcementSize = 16 + 1 + 6;
  // Sends until the peer's stall makes one fail; a send that failed before its first byte
  // leaves the link as it was and the next one tries again.
  int sent = 0;
  for (int i = 0; i < 10000 && client.isConnected(); ++i)
    if (client.sendMessage(big)) ++sent;
  ASSERT_FALSE(client.isConnected());
  EXPECT_TRUE(log.contains("record sent only in part: link reset"));
  EXPECT_FALSE(client.sendMessage(big));

  std::vector<uint8_t> received;
  ASSERT_TRUE(peer.readToEnd(received)) << "the stream must end after the broken record";
  ASSERT_GT(received.size(), announcementSize + sent * recordSize);
  const size_t tail = received.size() - announcementSize - sent * recordSize;
  EXPECT_LT(tail, recordSize) << "nothing follows the broken record";
}

// The texts of the whole system records at the start of a stream (sync word, length word, ID
// 0x80, header word, time stamp, type, text); `rest` receives what follows the last whole one.
std::vector<std::string> wholeSystemTexts(const std::vector<uint8_t>& stream, size_t& rest) {
  std::vector<std::string> texts;
  size_t at = 0;
  while (at + 4 <= stream.size() && stream[at] == 0x55 && stream[at + 1] == 0xAA) {
    const size_t size = 4 + (static_cast<size_t>(stream[at + 2]) << 8 | stream[at + 3]);
    if (size < 17 || at + size > stream.size()) break;
    texts.emplace_back(stream.begin() + static_cast<ptrdiff_t>(at + 17), stream.begin() + static_cast<ptrdiff_t>(at + size));
    at += size;
  }
  rest = stream.size() - at;
  return texts;
}

// A text that names its sender and number, padded to a length of its own.
std::string senderText(int thread, int number, size_t padding) {
  return std::to_string(thread) + "/" + std::to_string(number) + "/" + std::string(padding, static_cast<char>('a' + thread));
}

// Waits of the system last 200 times as long as they say: a send that waits for a slow peer
// to take its bytes never gives up because the machine is busy.
class PatientClock final : public platform::Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point systemNow() const override { return std::chrono::system_clock::now(); }
  void sleepFor(Duration d) override { std::this_thread::sleep_for(d); }
  Duration toRealDuration(Duration d) const override { return d * 200; }
};

// The padding of record `number` of sender `thread`: mostly short, every tenth longer than the
// buffers between the two ends, so that it goes out in parts as the peer takes them.
size_t mixedPadding(int thread, int number) { return number % 10 == 9 ? 20000 : (thread * 131 + number * 17) % 1500; }

// Senders on several threads share one link: each record reaches the peer whole, behind
// another whole one, and each sender's records keep their order.
TEST_F(QDPBusClientTest, RecordsOfSeveralSendingThreadsGoOutWholeAndInOrder) {
  PatientClock patient;
  platform::ScopedClock clock(patient);
  StalledPeer peer;
  QDPBusClient client("tester", "127.0.0.1", peer.port);
  ASSERT_TRUE(client.isConnected());
  peer.acceptWithSmallSendBuffer(client);
  std::vector<uint8_t> received;
  bool ended = false;
  std::thread reader([&] { ended = peer.readToEnd(received); });
  constexpr int kThreads = 8;
  constexpr int kEach = 100;
  std::atomic<int> refused{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        SystemMessage message(0, senderText(t, i, mixedPadding(t, i)), 0);
        if (!client.sendMessage(message)) ++refused;
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  client.disconnectFromServer();
  reader.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(refused.load(), 0);
  size_t rest = 0;
  const std::vector<std::string> texts = wholeSystemTexts(received, rest);
  EXPECT_EQ(rest, 0u) << "the stream holds nothing but whole records";
  ASSERT_EQ(texts.size(), 1u + kThreads * kEach);
  EXPECT_EQ(texts[0], "tester");
  std::vector<int> next(kThreads, 0);
  for (size_t k = 1; k < texts.size(); ++k) {
    const int t = std::stoi(texts[k]);
    ASSERT_TRUE(t >= 0 && t < kThreads) << texts[k].substr(0, 20);
    const int i = next[t]++;
    ASSERT_EQ(texts[k], senderText(t, i, mixedPadding(t, i))) << "record " << k;
  }
}

// A stalled peer ends the link while records of several senders are queued: a sender is told
// true exactly for the records that reached the peer whole, and nothing follows the record
// that broke off.
TEST_F(QDPBusClientTest, SendersOfSeveralThreadsLearnWhichRecordsWentOutBeforeAStall) {
  StalledPeer peer;
  bustest::LogCapture log;
  QDPBusClient client("tester", "127.0.0.1", peer.port);
  ASSERT_TRUE(client.isConnected());
  peer.acceptWithSmallSendBuffer(client);
  std::mutex mutex;
  std::vector<std::string> confirmed;
  std::vector<std::thread> senders;
  for (int t = 0; t < 8; ++t) {
    senders.emplace_back([&, t] {
      // Every fourth record is longer than all the buffers between the two ends together, so
      // one of them is bound to break off.
      for (int i = 0; i < 400 && client.isConnected(); ++i) {
        const std::string text = senderText(t, i, i % 4 == 3 ? 60000 : 50 + (t * 97 + i * 31) % 2000);
        SystemMessage message(0, text, 0);
        if (client.sendMessage(message)) {
          std::lock_guard lock(mutex);
          confirmed.push_back(text);
        }
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  ASSERT_FALSE(client.isConnected());
  EXPECT_TRUE(log.contains("record sent only in part: link reset"));

  std::vector<uint8_t> received;
  ASSERT_TRUE(peer.readToEnd(received)) << "the stream must end after the broken record";
  size_t rest = 0;
  std::vector<std::string> texts = wholeSystemTexts(received, rest);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "tester");
  texts.erase(texts.begin());
  EXPECT_GT(rest, 0u) << "the broken record's start";
  EXPECT_LT(rest, 17u + senderText(7, 399, 60000).size()) << "nothing follows the broken record";
  std::sort(texts.begin(), texts.end());
  std::sort(confirmed.begin(), confirmed.end());
  EXPECT_EQ(texts.size(), confirmed.size());
  EXPECT_TRUE(texts == confirmed) << "a record told sent that did not arrive, or the other way round";
}

TEST_F(QDPBusClientTest, StateTexts) {
  struct Case {
    int32_t state;
    const char* text;
  };
  for (const Case& c : {Case{0, "unknown"}, Case{1, "registered"}, Case{2, "running"}, Case{3, "terminated"},
                        Case{4, "error"}, Case{5, ""}, Case{7, "error"}, Case{-1, "error"}}) {
    EXPECT_EQ(qdpBusStateText(c.state), c.text) << c.state;
  }
  struct Back {
    const char* text;
    int32_t state;
  };
  for (const Back& b : {Back{"running", 2}, Back{"", 5}, Back{"idle", 6}, Back{"error", 4}})
    EXPECT_EQ(qdpBusStateOf(b.text), b.state) << b.text;
  std::ostringstream os;
  os << QDPBUS_STATE_TERMINATED;
  EXPECT_EQ(os.str(), "terminated");
}

}  // namespace
