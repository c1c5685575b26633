#include "../bus/BusTestSupport.h"
#include "client/base/KRNXClientException.h"
#include "communication/ftp/FtpAccount.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/LoggerTestSupport.h"
#include "communication/logger/RSGetLogReport.h"
#include "communication/logger/RSProgressRequest.h"
#include "communication/logger/RSSingleStringResponse.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/system/SystemMessage.h"
#include "platform/Clock.h"
#include "platform/StructuredExceptionWrapper.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPRequestTemplates.h"
#include "simlogger/SimLoggerProcess.h"
#include "support/FtpTestServer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>


using simlogger::ReceivedRecord;
using simlogger::SimLoggerProcess;

namespace KRNXLoggerCommunicationTest {
namespace {

using loggertest::loggerAt;
using loggertest::requestsFor;

using namespace RequestState;
using testsupport::LogCapture;

const char kTimeoutText[] = "Timeout reached for request";
const char kLostText[] = "Lost connection to QDP bus server.";

// A communication whose bus link is up against the simulated logger; the FTP side stays closed
// unless a test opens it.
class KRNXLoggerCommunicationTest : public ::testing::Test {
 protected:
  void SetUp() override { bustest::registerFactories(); }

  void connectBus(KRNXLoggerCommunication& comm, SimLoggerProcess& logger) {
    ASSERT_TRUE(comm.connectQDPBus(loggerAt(logger.port()), comm.buildClientName()));
  }
};

TEST_F(KRNXLoggerCommunicationTest, GetVersionsSendsToClientHandlerAndAnswersTheText) {
  SimLoggerProcess logger("request 0x0c ok 0007763d313b783d32\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  std::string versions = "old";
  ASSERT_TRUE(comm.getVersions(versions));
  EXPECT_EQ(versions, "v=1;x=2");
  const auto got = requestsFor(logger, 0x0c);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].destination(), "ClientHandler");
  EXPECT_TRUE(got[0].payload().empty());
  std::string text;
  EXPECT_EQ(comm.getLastError(text), 0);
}

TEST_F(KRNXLoggerCommunicationTest, ErrorAndUndecodableAnswersFailWithClientError19) {
  struct Case {
    const char* name;
    const char* script;
    std::string text;
  };
  const Case cases[] = {
      {"error with text", "request 0x05 error 7 logger busy\n", "logger busy"},
      {"two-byte error payload", "request 0x05 error 7\n", ""},
      {"OK answer too short for the time", "request 0x05 ok 0001\n", ""},
  };
  for (const Case& c : cases) {
    SimLoggerProcess logger(c.script);
    KRNXLoggerCommunication comm;
    connectBus(comm, logger);
    uint64_t time = 99;
    EXPECT_FALSE(comm.getTime(time)) << c.name;
    EXPECT_EQ(time, 99u) << c.name << ": out values change only on success";
    std::string text;
    EXPECT_EQ(comm.getLastError(text), 19) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST_F(KRNXLoggerCommunicationTest, CutTextFailsButAnEmptyPayloadIsAnEmptyText) {
  SimLoggerProcess logger("request 0x0c ok 0009763d31\nrequest 0x40 ok\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  std::string versions = "old";
  EXPECT_FALSE(comm.getVersions(versions));
  EXPECT_EQ(versions, "old");
  std::string text;
  EXPECT_EQ(comm.getLastError(text), 19);
  EXPECT_EQ(text, "Answer to QDPID_GETVERSIONS unreadable: its text does not fit the payload");

  SimLoggerProcess empty("request 0x0c ok\n");
  KRNXLoggerCommunication other;
  connectBus(other, empty);
  ASSERT_TRUE(other.getVersions(versions));
  EXPECT_EQ(versions, "");
}

// Damaged answers one after the other, as an independent logger peer sends them: each to the
// name its link announced, each case a request of its own. The byte before the request ID is not
// read; an answer whose inner record is shorter than it says is dropped alone, whether the good
// answer behind it comes in the same send or in one of its own. What an earlier case left behind
// (a request that timed out, its answer still owed) decides no later case: the next request waits
// for that answer a few seconds, then goes out on a renewed link.
TEST_F(KRNXLoggerCommunicationTest, DamagedAnswersDecideOnlyTheirOwnRequest) {
  // The versions text "v1" behind its two-byte length.
  const std::string v1 = "answer 0x0c ok 00027631";
  const std::string as = "answer 0x0c ";
  struct Case {
    const char* name;
    std::string answer;  // steps the logger sends once the request has come; empty: none
    bool answered;       // true: the call ends with "v1", else it times out
  };
  const Case cases[] = {
      {"silence", "", false},
      {"own identifier 0x00", as + "ownid 0x00 ok 00027631", true},
      {"status 3 only", as + "status 3 00027631", false},
      {"short inner record, the good answer 50 ms later", as + "short 40 ok 00027631 ; after 50 " + v1, true},
      {"short inner record and the good answer in one send", as + "short 40 ok 00027631 ; " + v1, true},
      {"own identifier 0x12", as + "ownid 0x12 ok 00027631", true},
  };
  loggertest::SteppedClock clock;
  platform::ScopedClock scoped(clock);
  SimLoggerProcess logger("request 0x0c silent\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  size_t sent = 0;
  bool owed = false;
  for (const Case& c : cases) {
    LogCapture log;
    auto call = std::async(std::launch::async, [&] {
      std::string versions = "old";
      const bool ok = comm.getVersions(versions);
      std::string text;
      const int32_t code = comm.getLastError(text);
      return std::make_tuple(ok, code, versions);
    });
    if (owed) {
      EXPECT_TRUE(log.waitFor("held back until the answer to an earlier one")) << c.name;
      clock.advance(std::chrono::seconds(KRNXLoggerCommunication::kOwedAnswerWaitSeconds));
    }
    owed = !c.answered;
    ASSERT_EQ(requestsFor(logger, 0x0c, ++sent).size(), sent) << c.name;
    if (!c.answer.empty()) {
      ASSERT_TRUE(logger.command("send " + c.answer)) << c.name;
    }
    if (!c.answered) {
      clock.advance(std::chrono::seconds(31));
      EXPECT_EQ(call.get(), std::make_tuple(false, 19, std::string("old"))) << c.name;
      continue;
    }
    const bool ended = call.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(ended) << c.name << ": the good answer was not taken";
    if (!ended) clock.advance(std::chrono::seconds(31));
    EXPECT_EQ(call.get(), std::make_tuple(true, 0, std::string("v1"))) << c.name;
  }
  for (const ReceivedRecord& request : requestsFor(logger, 0x0c, sent)) {
    EXPECT_EQ(request.source(), loggertest::announcedName(logger, request.connection))
        << "a name the logger was never told";
  }
  for (const std::string& line : logger.lines()) EXPECT_EQ(line.find("BAD"), std::string::npos) << line;
}

TEST_F(KRNXLoggerCommunicationTest, SilenceTimesOutOnTheInjectedClockWithTheLinkText) {
  platform::FastClock fast(1000);  // the 30 s wait takes 30 ms
  platform::ScopedClock scoped(fast);
  SimLoggerProcess logger("request 0x0c silent\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  std::string versions;
  bool timedOut = false;
  bool lost = false;
  auto state = std::make_shared<RSSingleStringResponse<12, 2>>(&versions);
  comm.registerRequestState(12, state);
  state->setStateID(RS_WAITING);
  ASSERT_TRUE(comm.sendRequest(QDPMessageRequest(QDPMessageBase::QDPID_GETVERSIONS), "ClientHandler"));
  EXPECT_FALSE(comm.waitForResponse(30, state, &timedOut, &lost));
  // No FTP link: the time-out is reported as a lost connection.
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(lost);
  EXPECT_EQ(state->getState(), RS_UNUSED);
  std::string text;
  EXPECT_EQ(comm.getLastError(text), 19);
  EXPECT_EQ(text, kLostText);
}

TEST_F(KRNXLoggerCommunicationTest, SilenceWhileFtpAnswersIsATimeoutNamingTheRequest) {
  // Installed before the communication, so that its proxy thread never sees the clock go. The
  // 30 s wait becomes 600 ms; the FTP login and the check that FTP still answers keep enough of
  // their time for a loaded machine (at 1000 times they failed there).
  platform::FastClock fast(50);
  platform::ScopedClock scoped(fast);
  testsupport::FtpTestServer ftp;
  SimLoggerProcess logger("request 0x40 ok 0003313233\nrequest 0x0c silent\n");
  KRNXLoggerCommunication comm;
  const bool opened = loggertest::openWithTestAccount(comm, loggerAt(logger.port(), ftp.port()));
  ASSERT_TRUE(opened);
  EXPECT_EQ(comm.getMainboardNumber(), "123");
  EXPECT_EQ(comm.buildLockKey("getVersions"), "getVersions127.0.0.1:" + std::to_string(logger.port()));

  std::string versions;
  EXPECT_FALSE(comm.getVersions(versions));
  std::string text;
  EXPECT_EQ(comm.getLastError(text), 19);
  EXPECT_EQ(text, std::string(kTimeoutText) + " QDPID_GETVERSIONS");
}

TEST_F(KRNXLoggerCommunicationTest, PreparedFilesAreFetchedOnceUnlessTheTransferTimesOut) {
  testsupport::FtpTestServer ftp;
  KRNXLoggerCommunication comm;
  const bool connected = loggertest::connectFtpWithTestAccount(comm, loggerAt(1, ftp.port()));
  ASSERT_TRUE(connected);
  testsupport::writeFile(ftp.local("/prepared.zip"), "zip bytes");
  testsupport::TempDir scratch;
  ASSERT_TRUE(comm.fetchPreparedFile("/prepared.zip", scratch.file("got.zip")));
  EXPECT_EQ(testsupport::readFile(scratch.file("got.zip")), "zip bytes");

  ftp.clearCommands();
  EXPECT_FALSE(comm.fetchPreparedFile("/missing.zip", scratch.file("none.zip")));
  size_t logins = 0;
  for (const std::string& command : ftp.commands()) logins += command.rfind("USER", 0) == 0 ? 1 : 0;
  EXPECT_EQ(logins, 1u) << "a missing file is not asked for again";
  std::string text;
  EXPECT_EQ(comm.getLastError(text), 9);
}

TEST_F(KRNXLoggerCommunicationTest, ProgressProlongsTheWaitOnlyForProgressStates) {
  // 30 s become 600 ms; the logger reports every 200 ms and answers after 1 s in all.
  platform::FastClock fast(50);
  platform::ScopedClock scoped(fast);
  const char* steps = "progress 10 a ; after 200 progress 20 b ; after 200 progress 30 c ; after 200 progress 40 d ; "
                      "after 200 progress 50 e ; after 200 ok";
  SimLoggerProcess logger(std::string("request 0x0d ") + steps + "\nrequest 0x0c " + steps + "\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);

  auto progress = std::make_shared<RSProgressRequest>(0x0D);
  EXPECT_TRUE(comm.executeRequest("getLogReport", QDPMessageRequest(QDPMessageBase::QDPID_GETLOGREPORT),
                                  "ClientHandler", 30, progress, "getLogReport"));
  EXPECT_EQ(progress->getProgress(), 50);

  std::string versions;
  EXPECT_FALSE(comm.getVersions(versions)) << "a plain state times out although progress arrives";
  std::string text;
  EXPECT_EQ(comm.getLastError(text), 19);
}

TEST_F(KRNXLoggerCommunicationTest, ALinkLostMidWaitEndsTheWaitAtOnce) {
  SimLoggerProcess logger("request 0x0c after 100 close\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  std::string versions;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(comm.getVersions(versions));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "not the 30 s time-out";
  std::string text;
  EXPECT_EQ(comm.getLastError(text), 19);
  EXPECT_EQ(text, kLostText);
}

TEST_F(KRNXLoggerCommunicationTest, DisconnectEndsARunningWaitAtOnce) {
  SimLoggerProcess logger("request 0x0c silent\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  const auto start = std::chrono::steady_clock::now();
  auto waiter = std::async(std::launch::async, [&] {
    std::string versions;
    return comm.getVersions(versions);
  });
  ASSERT_EQ(requestsFor(logger, 0x0c).size(), 1u);
  comm.disconnect();
  EXPECT_FALSE(waiter.get());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "not the 30 s time-out";
  std::string text;
  EXPECT_EQ(comm.getLastError(text), 19);
  EXPECT_EQ(text, kLostText);
}

TEST_F(KRNXLoggerCommunicationTest, EightThreadsRunDifferentRequestsOnOneObject) {
  SimLoggerProcess logger("request 0x0c ok 0003763d31\nrequest 0x05 ok 0000000000000102\n"
                          "request 0x40 ok 000134\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        std::string text;
        uint64_t time = 0;
        bool ok = false;
        switch ((t + i) % 3) {
          case 0:
            ok = comm.getVersions(text) && text == "v=1";
            break;
          case 1:
            ok = comm.getTime(time) && time == 0x0102;
            break;
          default:
            ok = comm.getDeviceMbnr(text) && text == "4";
            break;
        }
        if (!ok) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// A loopback port that never completes a connection: its accept queue is full and nobody
// accepts, so the kernel drops every further SYN, as a firewall that swallows them would.
class BlackHoledPort {
 public:
  explicit BlackHoledPort(uint16_t wanted) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(wanted);
    bound = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listenFd_, 0) == 0;
    // Fills the queue.
    fillerFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(fillerFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ~BlackHoledPort() {
    ::close(fillerFd_);
    ::close(listenFd_);
  }
  bool bound = false;

 private:
  int listenFd_ = -1;
  int fillerFd_ = -1;
};

// The logger's bus port starts to swallow connection attempts while eight callers need the
// link: they do not queue behind each other's reconnects. One attempt serves them all, and each
// is done within its own time-out (30 s), not after the attempts of everyone before it.
TEST_F(KRNXLoggerCommunicationTest, ABlackHoledBusPortHoldsNoCallerBeyondItsOwnTimeOut) {
  platform::FastClock fast(50);  // the 5 s connect becomes 100 ms, the 30 s request 600 ms
  platform::ScopedClock scoped(fast);
  testsupport::FtpTestServer ftp;
  SimLoggerProcess logger("request 0x40 ok 0003313233\n");
  KRNXLoggerCommunication comm;
  const bool opened = loggertest::openWithTestAccount(comm, loggerAt(logger.port(), ftp.port()));
  ASSERT_TRUE(opened);
  LogCapture log;
  ASSERT_TRUE(logger.command("restart never"));
  ASSERT_TRUE(log.waitFor("is gone."));
  const BlackHoledPort hole(logger.port());
  ASSERT_TRUE(hole.bound);
  log.take();

  constexpr int kCallers = 8;
  std::latch ready(kCallers);
  std::vector<platform::Clock::Duration> took(kCallers);
  std::vector<int32_t> codes(kCallers);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&, i] {
      ready.arrive_and_wait();
      const auto start = fast.now();
      uint64_t time = 0;
      const bool ok = comm.getTime(time);
      took[i] = fast.now() - start;
      std::string text;
      codes[i] = ok ? 0 : comm.getLastError(text);
    });
  }
  for (std::thread& caller : callers) caller.join();
  for (int i = 0; i < kCallers; ++i) {
    EXPECT_LT(took[i], std::chrono::seconds(30)) << "caller " << i << " took "
                                                 << std::chrono::duration_cast<std::chrono::seconds>(took[i]).count()
                                                 << " s of the clock";
    EXPECT_EQ(codes[i], 18) << "caller " << i;
  }
  EXPECT_LE(log.count("connect error: "), 2u) << "one attempt serves every caller that needs the link";
}

TEST_F(KRNXLoggerCommunicationTest, OpenConnectionOpensBothLinksOrNeither) {
  SimLoggerProcess logger("");
  struct Case {
    const char* name;
    uint16_t busPort;
    uint16_t ftpPort;
    int32_t code;
  };
  const Case cases[] = {
      {"no bus", 1, 1, 4},
      {"bus but no FTP", logger.port(), 1, 3},
  };
  for (const Case& c : cases) {
    KRNXLoggerCommunication comm;
    EXPECT_FALSE(comm.openConnection(loggerAt(c.busPort, c.ftpPort))) << c.name;
    std::string text;
    EXPECT_EQ(comm.getLastError(text), c.code) << c.name;
    EXPECT_FALSE(comm.isQDPBusConnected()) << c.name;
    EXPECT_FALSE(comm.isFTPConnected()) << c.name;
    EXPECT_EQ(comm.getConnectionInfo().ipAddress, "") << c.name << ": the earlier record stays";
  }
}

// An open for another logger while the link to the first is up leaves that link: the requests
// that follow go to the logger named, under the name of the new link.
TEST_F(KRNXLoggerCommunicationTest, AnOpenForAnotherLoggerLeavesTheLinkThatIsUp) {
  testsupport::FtpTestServer ftp;
  for (const loggertest::BusLinkOpen& c : loggertest::kBusLinkOpens) {
    SCOPED_TRACE(c.name);
    SimLoggerProcess first("request 0x0c ok 0003763d31\nrequest 0x40 ok 0003313233\n");
    SimLoggerProcess second("request 0x0c ok 0003763d32\nrequest 0x40 ok 0003313233\n");
    KRNXLoggerCommunication comm;
    connectBus(comm, first);
    ASSERT_TRUE(c.open(comm, loggerAt(second.port(), ftp.port())));
    std::string versions = "old";
    EXPECT_TRUE(comm.getVersions(versions));
    EXPECT_EQ(versions, "v=2");
    const auto requests = requestsFor(second, 0x0c);
    EXPECT_EQ(requests.size(), 1u);
    for (const ReceivedRecord& request : requests)
      EXPECT_EQ(request.source(), loggertest::announcedName(second, request.connection));
    ASSERT_TRUE(first.command("sync"));
    EXPECT_TRUE(simlogger::requestsOf(first.records()).empty()) << "a request went to the logger left";
  }
}

// An open for another logger whose FTP check fails leaves both links with the logger the
// connection data still name: the bus link opened for the new one is closed again, and the FTP
// link, which took the new logger's settings for its check, goes back to the first one's.
TEST_F(KRNXLoggerCommunicationTest, AnOpenWhoseFtpCheckFailsLeavesBothLinksWithTheLoggerNamed) {
  testsupport::FtpTestServer firstFtp;
  testsupport::FtpTestServer secondFtp;
  secondFtp.setDown(testsupport::FtpDown::Close);
  SimLoggerProcess first("request 0x0c ok 0003763d31\nrequest 0x40 ok 0003313233\n");
  SimLoggerProcess second("request 0x0c ok 0003763d32\nrequest 0x40 ok 0003313233\n");
  KRNXLoggerCommunication comm;
  ASSERT_TRUE(loggertest::openWithTestAccount(comm, loggerAt(first.port(), firstFtp.port())));
  EXPECT_FALSE(loggertest::openWithTestAccount(comm, loggerAt(second.port(), secondFtp.port())));
  EXPECT_EQ(comm.getConnectionInfo().tcpPort, first.port());
  const size_t firstLogins = firstFtp.loginCount();
  const size_t secondLogins = secondFtp.loginCount();
  bool exists = true;
  EXPECT_TRUE(comm.fileExists("/nothing.txt", exists));
  EXPECT_FALSE(exists);
  EXPECT_GT(firstFtp.loginCount(), firstLogins) << "the FTP link left the logger named";
  EXPECT_EQ(secondFtp.loginCount(), secondLogins) << "a transfer reached the logger whose open failed";
  std::string versions;
  EXPECT_TRUE(comm.getVersions(versions));
  EXPECT_EQ(versions, "v=1");
}

// A call waits for its answer when an open for another logger replaces its link: the call ends
// at once, its link lost, however soon the new link is up; it never waits out its time-out on
// a link that can no longer answer it.
TEST_F(KRNXLoggerCommunicationTest, AnOpenForAnotherLoggerEndsACallWaitingOnTheLinkItCloses) {
  testsupport::FtpTestServer ftp;
  for (const loggertest::BusLinkOpen& c : loggertest::kBusLinkOpens) {
    SCOPED_TRACE(c.name);
    // No time passes unless the test moves it: only the link's end can end the call.
    loggertest::SteppedClock clock;
    platform::ScopedClock scoped(clock);
    SimLoggerProcess first("request 0x0c silent\n");
    SimLoggerProcess second("request 0x0c ok 0003763d32\nrequest 0x40 ok 0003313233\n");
    // The waiting call then mostly wakes only after the new link is up.
    const loggertest::OneProcessor oneProcessor;
    KRNXLoggerCommunication comm;
    connectBus(comm, first);
    auto waiting = std::async(std::launch::async, [&] {
      std::string versions;
      const bool ok = comm.getVersions(versions);
      std::string text;
      comm.getLastError(text);
      return std::make_pair(ok, text);
    });
    ASSERT_EQ(requestsFor(first, 0x0c).size(), 1u);
    EXPECT_TRUE(c.open(comm, loggerAt(second.port(), ftp.port())));
    const bool ended = waiting.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the call still waits on the closed link";
    if (!ended) clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(waiting.get(), std::make_pair(false, std::string(kLostText)));
    std::string versions;
    EXPECT_TRUE(comm.getVersions(versions));
    EXPECT_EQ(versions, "v=2");
  }
}

// A simulated logger whose bus port swallows connection attempts until it is let through: the
// logger is down and a full accept queue holds its port, so a client's SYN is dropped and its
// connect completes only when the kernel sends the SYN again, about a second later.
class SlowBusPort {
 public:
  explicit SlowBusPort(SimLoggerProcess& logger) : logger_(logger) {
    if (!logger_.command("restart never")) return;
    hole_.emplace(logger_.port());
    held = hole_->bound;
  }
  // Waits until a connect to the port hangs (a socket of the process in SYN-SENT towards it):
  // let through before, it would be refused.
  bool waitForAttempt() {
    char port[8];
    std::snprintf(port, sizeof port, ":%04X ", logger_.port());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream table("/proc/net/tcp");
      std::string line;
      while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "02" && (remote + " ").find(port) != std::string::npos) return true;
      }
      // Nothing tells of a SYN on its way: the table is looked at again shortly.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The logger listens on its port again, where the next SYN finds it.
  bool letThrough() {
    hole_.reset();
    return logger_.command("up");
  }
  bool held = false;

 private:
  SimLoggerProcess& logger_;
  std::optional<BlackHoledPort> hole_;
};

CANExtTraceMessage tafFrame() {
  const uint8_t data[] = {0xDE, 0xAD, 0xBE};
  return CANExtTraceMessage(123456, 2, 0, 0, 0, sizeof data, 0x123, data);
}

// The router messages to a destination that the logger has received.
size_t routedTo(SimLoggerProcess& logger, const std::string& destination) {
  EXPECT_TRUE(logger.command("sync"));
  size_t count = 0;
  for (const ReceivedRecord& r : logger.records())
    if (r.isRouter() && r.destination() == destination) ++count;
  return count;
}

// Calls that need the bus link while an open to another logger runs wait with it for the
// connection lock. Whichever gets the lock first, the open ends on the logger it names, and its
// mainboard number, connection data, lock keys, FTP and bus link all name that logger, as do
// the calls that follow: a renewal renews the link of the connection data it finds once it has
// the lock, and keeps a link that came up while it waited.
TEST_F(KRNXLoggerCommunicationTest, CallsThatRenewTheLinkDuringAnOpenToAnotherLoggerEndOnThatLogger) {
  enum class Race { OpenFirstLinkUp, OpenFirstLinkDropped, RenewalFirst };
  struct Case {
    const char* name;
    Race race;
  };
  const Case cases[] = {
      {"the open gets the lock first, its link is up when the calls get it", Race::OpenFirstLinkUp},
      {"the open gets the lock first, its link has dropped when the calls get it", Race::OpenFirstLinkDropped},
      {"a call's renewal gets the lock first", Race::RenewalFirst},
  };
  const loggertest::TestFtpAccount account;
  testsupport::FtpTestServer oldFtp;
  testsupport::FtpTestServer newFtp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimLoggerProcess oldLogger("request 0x0c ok 0003763d41\nrequest 0x40 ok 000431303031\n");  // "v=A", "1001"
    SimLoggerProcess newLogger("request 0x0c ok 0003763d42\nrequest 0x40 ok 000431303032\n");  // "v=B", "1002"
    const std::string newPort = std::to_string(newLogger.port());
    KRNXLoggerCommunication comm;
    ASSERT_TRUE(comm.openConnection(loggerAt(oldLogger.port(), oldFtp.port())));
    ASSERT_EQ(comm.getMainboardNumber(), "1001");
    const LoggerConnectionInfo target = loggerAt(newLogger.port(), newFtp.port());
    auto openTarget = [&] { return std::async(std::launch::async, [&] { return comm.openConnection(target); }); };
    LogCapture log;
    std::optional<SlowBusPort> slowPort;
    std::future<bool> opened;
    if (c.race == Race::OpenFirstLinkUp) {
      // The open has closed the old link and waits for its connect to the new logger.
      slowPort.emplace(newLogger);
      ASSERT_TRUE(slowPort->held);
      opened = openTarget();
      ASSERT_TRUE(oldLogger.waitForClosed(1));
    } else if (c.race == Race::OpenFirstLinkDropped) {
      // The new link is up and drops while the open logs in to FTP, slowly.
      testsupport::FtpFaults slow;
      slow.replyDelay = std::chrono::milliseconds(150);
      newFtp.setFaults(slow);
      opened = openTarget();
      ASSERT_EQ(newLogger
                    .waitForRecords([](const ReceivedRecord& r) {
                      return r.isRouter() && r.destination() == "QDPBusServer";
                    })
                    .size(),
                1u);
      ASSERT_TRUE(newLogger.command("drop"));
      ASSERT_TRUE(log.waitFor(":" + newPort + " is gone."));
    } else {
      // The old link drops; a call renews it and holds the lock while its connect waits.
      slowPort.emplace(oldLogger);
      ASSERT_TRUE(slowPort->held);
      ASSERT_TRUE(log.waitFor(":" + std::to_string(oldLogger.port()) + " is gone."));
    }
    auto versions = std::async(std::launch::async, [&] {
      std::string text;
      return comm.getVersions(text) ? text : std::string("failed");
    });
    auto broadcast = std::async(std::launch::async, [&] { return comm.broadcastRCText("hello"); });
    auto taf = std::async(std::launch::async, [&] { return comm.sendCanMessageToTAF(tafFrame()); });
    if (c.race == Race::RenewalFirst) {
      ASSERT_TRUE(log.waitFor("Cfg changed. Create new client"));
      opened = openTarget();
    }
    if (slowPort) {
      ASSERT_TRUE(slowPort->waitForAttempt());
      ASSERT_TRUE(slowPort->letThrough());
    }
    EXPECT_TRUE(opened.get());
    // None waits out its time-out on a link that closed under it.
    EXPECT_EQ(versions.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the call still waits";
    const std::string raced = versions.get();
    const bool broadcastSent = broadcast.get();
    const bool tafSent = taf.get();
    newFtp.setFaults({});

    EXPECT_EQ(comm.getMainboardNumber(), "1002");
    EXPECT_EQ(comm.getConnectionInfo().tcpPort, newLogger.port());
    EXPECT_EQ(comm.buildLockKey("k"), "k127.0.0.1:" + newPort);
    EXPECT_EQ(comm.getPort(), newFtp.port()) << "FTP names another logger";
    if (c.race == Race::RenewalFirst) {
      // Each call went out while the connection data named one of the two.
      EXPECT_TRUE(raced == "v=A" || raced == "v=B" || raced == "failed") << raced;
    } else {
      EXPECT_EQ(raced, "v=B");
      EXPECT_TRUE(broadcastSent);
      EXPECT_TRUE(tafSent);
      EXPECT_EQ(routedTo(newLogger, "Broadcast"), 1u);
      EXPECT_EQ(routedTo(newLogger, "TAFHandler"), 1u);
    }

    // What follows goes to the logger the open named, and nothing to the one it left.
    const size_t leftBefore = simlogger::requestsOf(oldLogger.records()).size() + routedTo(oldLogger, "Broadcast");
    std::string versionsAfter;
    EXPECT_TRUE(comm.getVersions(versionsAfter));
    EXPECT_EQ(versionsAfter, "v=B");
    std::string number;
    EXPECT_TRUE(comm.getDeviceMbnr(number));
    EXPECT_EQ(number, "1002");
    EXPECT_TRUE(comm.broadcastRCText("again"));
    EXPECT_EQ(simlogger::requestsOf(oldLogger.records()).size() + routedTo(oldLogger, "Broadcast"), leftBefore)
        << "a call went to the logger the open left";
  }
}

// Asks a running log report to stop.
class StoppingListener : public KRNXLoggerCommunicationListener {
 public:
  bool onLogReportProgress(uint8_t, std::string, int32_t) override { return false; }
};

TEST_F(KRNXLoggerCommunicationTest, AStoppedLogReportEndsItsWaitAtTheNextProgress) {
  SimLoggerProcess logger("request 0x0d progress 10 collecting ; after 50 progress 20 collecting ; silent\n");
  KRNXLoggerCommunication comm;
  StoppingListener listener;
  comm.addListener(&listener);
  connectBus(comm, logger);
  auto state = std::make_shared<RSGetLogReport>();
  state->addListener(&comm);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(comm.executeRequest("getLogReport", QDPMessageRequest(QDPMessageBase::QDPID_GETLOGREPORT),
                                  "ClientHandler", 30, state, "getLogReport"));
  EXPECT_TRUE(comm.isLogReportStopped());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(KRNXLoggerCommunicationTest, ASendThatCannotReachTheBusIsError18) {
  KRNXLoggerCommunication comm;  // no address: the reconnect fails
  std::string versions;
  EXPECT_FALSE(comm.getVersions(versions));
  std::string text;
  EXPECT_EQ(comm.getLastError(text), 18);
  EXPECT_EQ(text, "QDPID_GETVERSIONS");
  EXPECT_EQ(comm.findRequestState(12)->getState(), RS_UNUSED);
}

TEST_F(KRNXLoggerCommunicationTest, ATextTooLongForItsLengthIsRefusedBeforeSending) {
  SimLoggerProcess logger("request 0x26 ok\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  const std::string longText(256, 'x');
  auto state = std::make_shared<RequestStateBase<0x26>>();
  EXPECT_FALSE(comm.runRequest(
      "writeLogText", [&] { return StringMessageRequest<QDPMessageBase::QDPID_WRITE_LOGTEXT, 1>(longText); },
      "ClientHandler", 30, state, "writeLogText"));
  std::string text;
  EXPECT_EQ(comm.getLastError(text), 18);
  EXPECT_FALSE(text.empty());

  // 255 bytes still fit and go out whole.
  EXPECT_TRUE(comm.runRequest(
      "writeLogText", [&] { return StringMessageRequest<QDPMessageBase::QDPID_WRITE_LOGTEXT, 1>(longText.substr(1)); },
      "ClientHandler", 30, state, "writeLogText"));
  const auto got = requestsFor(logger, 0x26);
  ASSERT_EQ(got.size(), 1u) << "the refused text never reached the logger";
  EXPECT_EQ(got[0].payload().size(), 256u);
}

// Throws from a progress notification, which runs on the bus proxy's thread.
class ThrowingListener : public KRNXLoggerCommunicationListener {
 public:
  explicit ThrowingListener(bool structured) : structured_(structured) {}
  void onDeleteDataProgress(uint8_t) override {
    if (structured_) throw StructuredExceptionWrapper(0xC0000005u);
    throw std::runtime_error("listener failed");
  }

 private:
  bool structured_;
};

TEST_F(KRNXLoggerCommunicationTest, AProxyThreadKilledByACallbackEndsTheWaitWithTheClientException) {
  for (const bool structured : {false, true}) {
    SimLoggerProcess logger("request 0x03 progress 10 wipe ; after 60000 ok\n");
    KRNXLoggerCommunication comm;
    ThrowingListener listener(structured);
    comm.addListener(&listener);
    connectBus(comm, logger);
    auto state = std::make_shared<RSProgressRequest>(0x03);
    state->addListener(&comm);
    const auto start = std::chrono::steady_clock::now();
    try {
      comm.executeRequest("deleteAllData", QDPMessageRequest(QDPMessageBase::QDPID_RMDATA), "ClientHandler", 20, state,
                          "deleteAllData");
      ADD_FAILURE() << "no exception";
    } catch (const KRNXClientException& e) {
      // A crash report path turns 51 into 101 with the path as text.
      if (e.getErrorCode() == 101) {
        EXPECT_FALSE(e.getErrorText().empty());
      } else {
        EXPECT_EQ(e.getErrorCode(), 51) << structured;
      }
      std::string text;
      EXPECT_EQ(comm.getLastError(text), e.getErrorCode());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(comm.awaitedAnswers(), 0) << structured;
    // The lock of the operation is free again.
    Mutex& lock = KRNXLoggerCommunication::getRequestMutex(comm.buildLockKey("deleteAllData"));
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
  }
}

// Notes how many answers are awaited when the logger reports progress, that is while the
// request runs.
class AwaitedAtProgress : public KRNXLoggerCommunicationListener {
 public:
  explicit AwaitedAtProgress(KRNXLoggerCommunication& comm) : comm_(comm) {}
  void onDeleteDataProgress(uint8_t) override { seen = comm_.awaitedAnswers(); }
  std::atomic<int> seen{-1};

 private:
  KRNXLoggerCommunication& comm_;
};

TEST_F(KRNXLoggerCommunicationTest, AnAnswerIsAwaitedOnlyWhileItsRequestRuns) {
  // The proxy's thread looks at the link without sleeping while answers are awaited: a count
  // that a request left behind would keep it doing so for good.
  platform::FastClock fast(100);  // the 30 s time-out takes 300 ms: the answers of a loaded machine still come in it
  platform::ScopedClock scoped(fast);
  struct Case {
    const char* name;
    const char* script;
    bool result;
  };
  const Case cases[] = {
      {"answered", "request 0x03 progress 10 wiping ; ok\n", true},
      {"error answer", "request 0x03 progress 10 wiping ; error 7 busy\n", false},
      {"timed out", "request 0x03 progress 10 wiping ; after 60000 ok\n", false},
      {"link lost", "request 0x03 progress 10 wiping ; close\n", false},
  };
  for (const Case& c : cases) {
    SimLoggerProcess logger(c.script);
    KRNXLoggerCommunication comm;
    AwaitedAtProgress listener(comm);
    comm.addListener(&listener);
    connectBus(comm, logger);
    EXPECT_EQ(comm.deleteAllData(), c.result) << c.name;
    EXPECT_EQ(listener.seen.load(), 1) << c.name;
    EXPECT_EQ(comm.awaitedAnswers(), 0) << c.name;
    comm.removeListener(&listener);
  }
  KRNXLoggerCommunication unreachable;  // no address: nothing goes out
  std::string versions;
  EXPECT_FALSE(unreachable.getVersions(versions));
  EXPECT_EQ(unreachable.awaitedAnswers(), 0);
}

TEST_F(KRNXLoggerCommunicationTest, AReplacedStateStaysAliveForItsWaiter) {
  platform::FastClock fast(50);  // 30 s become 600 ms
  platform::ScopedClock scoped(fast);
  SimLoggerProcess logger("request 0x03 after 100 ok\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  // Two deletions under different lock names share the ID: the second registration replaces
  // the state the first still waits on.
  auto first = std::make_shared<RSProgressRequest>(0x03);
  std::weak_ptr<IRequestState> firstWeak = first;
  auto waiter = std::async(std::launch::async, [&, state = std::move(first)]() mutable {
    return comm.executeRequest("deleteData", QDPMessageRequest(QDPMessageBase::QDPID_RMDATA), "ClientHandler", 30,
                               state, "deleteData");
  });
  ASSERT_EQ(requestsFor(logger, 0x03).size(), 1u);
  auto second = std::make_shared<RSProgressRequest>(0x03);
  const bool secondOk = comm.executeRequest("deleteFilterData", QDPMessageRequest(QDPMessageBase::QDPID_RMDATA),
                                            "ClientHandler", 30, second, "deleteFilterData");
  const bool firstOk = waiter.get();
  // Exactly which answer meets which state depends on timing; what matters is that neither
  // side read a freed state (ASan) and the first state is gone once nobody holds it.
  EXPECT_TRUE(firstOk || secondOk);
  EXPECT_TRUE(firstWeak.expired());
}

// Calls back into the communication from a progress notification.
class ReentrantListener : public KRNXLoggerCommunicationListener {
 public:
  explicit ReentrantListener(KRNXLoggerCommunication& comm) : comm_(comm) {}
  void onDeleteDataProgress(uint8_t percent) override {
    std::string text;
    comm_.getLastError(text);
    comm_.removeListener(this);
    comm_.addListener(&quiet_);
    percents.push_back(percent);
  }
  std::vector<uint8_t> percents;

 private:
  KRNXLoggerCommunication& comm_;
  KRNXLoggerCommunicationListener quiet_;
};

TEST_F(KRNXLoggerCommunicationTest, ListenersRunWithoutLocksAndMayCallBack) {
  SimLoggerProcess logger("request 0x03 progress 40 wipe ; progress 80 wipe ; ok\n");
  KRNXLoggerCommunication comm;
  ReentrantListener listener(comm);
  comm.addListener(&listener);
  connectBus(comm, logger);
  auto state = std::make_shared<RSProgressRequest>(0x03);
  state->addListener(&comm);
  ASSERT_TRUE(comm.executeRequest("deleteAllData", QDPMessageRequest(QDPMessageBase::QDPID_RMDATA), "ClientHandler",
                                  20, state, "deleteAllData"));
  EXPECT_EQ(listener.percents, std::vector<uint8_t>{40}) << "removed after its first call";
}

TEST_F(KRNXLoggerCommunicationTest, BroadcastTextGoesOutAsUtf8Unchanged) {
  SimLoggerProcess logger("");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e";
  ASSERT_TRUE(comm.broadcastRCText(text));
  const auto got =
      logger.waitForRecords([](const ReceivedRecord& r) { return r.isRouter() && r.destination() == "Broadcast"; });
  ASSERT_EQ(got.size(), 1u);
  const auto inner = got[0].inner();
  const std::string innerText(inner.begin(), inner.end());
  EXPECT_NE(innerText.find(text), std::string::npos);
}

TEST_F(KRNXLoggerCommunicationTest, ClientNamesCarryUserProcessAndInstance) {
  KRNXLoggerCommunication comm;
  comm.setInstanceNumber(3);
  const std::string name = comm.buildClientName();
  EXPECT_EQ(name.rfind("KRNXClient_", 0), 0u);
  EXPECT_EQ(name.find(' '), std::string::npos);
  EXPECT_NE(name.find("_" + std::to_string(::getpid()) + "_"), std::string::npos);
  EXPECT_EQ(name.substr(name.size() - 2), "_3");
}

// Lets a test record an FTP client error as a failed transfer would.
class FtpErrorSeam : public KRNXLoggerCommunication {
 public:
  using CurlFTP::setError;
};

TEST_F(KRNXLoggerCommunicationTest, LastErrorMapsFtpErrorsWhenNoClientErrorIsSet) {
  struct Case {
    FileTransferError ftp;
    int32_t client;
  };
  const Case cases[] = {
      {FTP_NOERROR, 0},
      {FTP_NOT_CONNECTED, 6},
      {FTP_SERVER_NOT_FOUND, 7},
      {FTP_LOGIN_FAILED, 8},
      {FTP_REMOTE_PATH_NOT_FOUND, 9},
      {FTP_READ_REMOTE_FILE_ERROR, 10},
      {FTP_WRITE_REMOTE_FILE_ERROR, 11},
      {FTP_LOCAL_PATH_NOT_FOUND, 21},
      {FTP_READ_LOCAL_FILE_ERROR, 22},
      {FTP_WRITE_LOCAL_FILE_ERROR, 23},
      {FTP_FILE_EXISTS_ERROR, 24},
      {FTP_TRANSFER_USER_CANCELED, 12},
      {FTP_PARAMETER_MISMATCH, 47},
      {FTP_CREATE_LOCAL_DIR_ERROR, 20},
      {FTP_CREATE_REMOTE_DIR_ERROR, 13},
      {FTP_REMOVE_REMOTE_DIR_ERROR, 14},
      {FTP_REMOVE_REMOTE_FILE_ERROR, 15},
      {FTP_CHANGE_CWD_ERROR, 16},
      {FTP_UNSPECIFIED_ERROR, 53},
  };
  for (const Case& c : cases) EXPECT_EQ(KRNXLoggerCommunication::mapFtpError(c.ftp), c.client) << int(c.ftp);

  FtpErrorSeam comm;
  std::string text = "x";
  EXPECT_EQ(comm.getLastError(text), 0);
  EXPECT_EQ(text, "");
  comm.setError(FTP_LOGIN_FAILED, "530 login incorrect");
  EXPECT_EQ(comm.getLastError(text), 8);
  EXPECT_EQ(text, "530 login incorrect");
  EXPECT_EQ(comm.getLastError(text), 0);

  // Of a client and an FTP error, the later one is the error of the operation that failed last;
  // the older one goes with it and never comes out as a failure of its own.
  comm.setError(FTP_LOGIN_FAILED, "530");
  comm.setClientError(19, "");
  EXPECT_EQ(comm.getLastError(text), 19);
  EXPECT_EQ(text, "530") << "the FTP text fills a client error without one";
  EXPECT_EQ(comm.getLastError(text), 0);

  comm.setClientError(19, "busy");
  comm.setError(FTP_REMOTE_PATH_NOT_FOUND, "/x");
  EXPECT_EQ(comm.getLastError(text), 9);
  EXPECT_EQ(text, "/x");
  EXPECT_EQ(comm.getLastError(text), 0);
}

}  // namespace
}  // namespace KRNXLoggerCommunicationTest
