// Many callers on one communication object at once: each gets its own answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../bus/BusTestSupport.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/LoggerTestSupport.h"
#include "platform/Clock.h"
#include "simlogger/SimLoggerProcess.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/FtpTestServer.h"
#include "support/TempDir.h"

using simlogger::ReceivedRecord;
using simlogger::SimLoggerProcess;

namespace ConcurrencyTest {
namespace {

// Counts the progress it is told of, from the bus proxy's thread.
class CountingListener : public KRNXLoggerCommunicationListener {
 public:
  void onDeleteDataProgress(uint8_t /*percent*/) override { ++deletions; }
  bool onLogReportProgress(uint8_t /*percent*/, std::string /*text*/, int32_t /*value*/) override {
    ++reports;
    return true;
  }
  std::atomic<int> deletions{0};
  std::atomic<int> reports{0};
};

struct Operation {
  const char* name;
  std::function<bool(KRNXLoggerCommunication&)> run;  // true: answered as scripted
};

TEST(ConcurrencyTest, EightThreadsRunDifferentOperationsOnOneObject) {
  bustest::registerFactories();
  SimLoggerProcess logger(
      "request 0x0c ok 0007763d313b783d32\n"            // versions "v=1;x=2"
      "request 0x2f ok 000472657121\n"                  // required versions "req!"
      "request 0x7d ok 03342e31\n"                      // trace-file version "4.1"
      "request 0x35 ok 03555443\n"                      // time zone "UTC"
      "request 0x3d ok 0002534e00024131\n"              // serial "SN", article "A1"
      "request 0x05 ok 0000000000010203\n"              // clock
      "request 0x17 ok 2a\n"                            // status 42
      "request 0x4f ok 01d1280a00000000007705010000000000000000\n"
      "request 0x24 ok\n"
      "request 0x29 ok\n"
      "request 0x0d progress 50 collecting ; ok 01022f72\n"  // path "/r"
      "request 0x03 progress 50 wiping ; ok\n");
  KRNXLoggerCommunication comm;
  CountingListener listener;
  comm.addListener(&listener);
  LoggerConnectionInfo info;
  info.ipAddress = "127.0.0.1";
  info.tcpPort = logger.port();
  ASSERT_TRUE(comm.connectQDPBus(info, comm.buildClientName()));

  const std::vector<Operation> operations = {
      {"getVersions", [](KRNXLoggerCommunication& c) { std::string s; return c.getVersions(s) && s == "v=1;x=2"; }},
      {"getRequiredVersions",
       [](KRNXLoggerCommunication& c) { std::string s; return c.getRequiredVersions(s) && s == "req!"; }},
      {"getQDTVersion", [](KRNXLoggerCommunication& c) { std::string s; return c.getQDTVersion(s) && s == "4.1"; }},
      {"getCurrentTimeZone",
       [](KRNXLoggerCommunication& c) { std::string s; return c.getCurrentTimeZone(s) && s == "UTC"; }},
      {"getDeviceSN",
       [](KRNXLoggerCommunication& c) {
         std::string serial;
         std::string article;
         return c.getDeviceSN(serial, article) && serial == "SN" && article == "A1";
       }},
      {"getTime", [](KRNXLoggerCommunication& c) { uint64_t t = 0; return c.getTime(t) && t == 0x010203; }},
      {"getLoggerStatus", [](KRNXLoggerCommunication& c) { return c.getLoggerStatus() == 42; }},
      {"getMemFillLevel",
       [](KRNXLoggerCommunication& c) {
         MemoryFillLevelInfo levels;
         return c.getMemFillLevel(levels) && levels.diskSize == 499 && levels.diskFillLevel == 40 &&
                levels.mediumSize == 128 && levels.mediumFillLevel == 5;
       }},
      {"clearFaultMem", [](KRNXLoggerCommunication& c) { return c.clearFaultMem(1); }},
      {"flashLEDs", [](KRNXLoggerCommunication& c) { return c.flashLEDs(); }},
      {"getLogReport", [](KRNXLoggerCommunication& c) { std::string p; return c.getLogReport(p, 2) && p == "/r"; }},
      {"deleteAllData", [](KRNXLoggerCommunication& c) { return c.deleteAllData(); }},
      {"deleteData", [](KRNXLoggerCommunication& c) { return c.deleteData({DataSpan{0, 1, 2, 0}}); }},
  };

  constexpr int kThreads = 8;
  constexpr int kRounds = 13;
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const Operation& op = operations[(t * 5 + i) % operations.size()];
        if (!op.run(comm)) {
          std::string text;
          comm.getLastError(text);
          std::lock_guard lock(failuresMutex);
          failures.push_back(std::string(op.name) + ": " + text);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();

  // Every thread ran each operation once: thirteen rounds over thirteen operations.
  const auto requests = logger.waitForRecords([](const ReceivedRecord& r) { return r.isRequest(); },
                                              static_cast<size_t>(kThreads * kRounds));
  EXPECT_EQ(requests.size(), static_cast<size_t>(kThreads * kRounds));
  EXPECT_EQ(listener.reports.load(), kThreads);
  // deleteData reports 0 itself before the logger's 50.
  EXPECT_EQ(listener.deletions.load(), kThreads * 3);
}

// Destruction waits for the requests still running; the last one leaving must be done with the
// object's locks and signals before the object is freed (ASan and TSan see it otherwise).
TEST(ConcurrencyTest, DestructionDuringRunningRequestsFreesNothingTheyStillTouch) {
  bustest::registerFactories();
  SimLoggerProcess logger("request 0x0c silent\nrequest 0x05 silent\nrequest 0x17 silent\n");
  for (int round = 0; round < 5; ++round) {
    auto comm = std::make_unique<KRNXLoggerCommunication>();
    LoggerConnectionInfo info;
    info.ipAddress = "127.0.0.1";
    info.tcpPort = logger.port();
    ASSERT_TRUE(comm->connectQDPBus(info, comm->buildClientName()));
    KRNXLoggerCommunication* const object = comm.get();
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    threads.emplace_back([object, &failed] {
      std::string versions;
      if (!object->getVersions(versions)) ++failed;
    });
    threads.emplace_back([object, &failed] {
      uint64_t time = 0;
      if (!object->getTime(time)) ++failed;
    });
    threads.emplace_back([object, &failed] {
      if (object->getLoggerStatus() < 0) ++failed;
    });
    // All three are waiting for their answers when destruction begins.
    logger.waitForRecords([](const ReceivedRecord& r) { return r.isRequest(); }, static_cast<size_t>(3 * (round + 1)));
    comm.reset();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failed.load(), 3);
  }
}

// A worker refreshing the database fails over and over (the logger is busy, a file is
// missing) while a caller's requests fail for a reason of their own: each thread fetches the
// error of its own operation, never the other's, and never finds it taken.
TEST(ConcurrencyTest, EachThreadGetsTheErrorOfItsOwnOperations) {
  bustest::registerFactories();
  simlogger::SimLoggerWithFtp rig("request 0x17 error 3 status unavailable\nrequest 0x09 error 5 rdb busy\n");
  KRNXLoggerCommunication comm;
  ASSERT_TRUE(comm.connectQDPBus(loggertest::loggerAt(rig.logger().port()), comm.buildClientName()));
  const bool ftp = loggertest::connectFtpWithTestAccount(comm, loggertest::loggerAt(rig.logger().port(), rig.ftp().port()));
  ASSERT_TRUE(ftp);
  testsupport::TempDir scratch;
  std::mutex wrongMutex;
  std::vector<std::string> wrong;
  auto expect = [&](const char* who, int32_t code, const std::string& text) {
    std::string got;
    const int32_t gotCode = comm.getLastError(got);
    if (gotCode == code && got == text) return;
    std::lock_guard lock(wrongMutex);
    wrong.push_back(std::string(who) + " got " + std::to_string(gotCode) + " \"" + got + "\"");
  };
  std::thread worker([&] {
    for (int i = 0; i < 30; ++i) {
      std::string path;
      comm.prepareRDBForDownload(path, false, false);
      expect("worker's request", 19, "rdb busy");
      comm.downloadFile("/var/opt/ostrelin/data/none.sqlite", scratch.file("rdb.sqlite"), 0xFFFFFFFF);
      expect("worker's transfer", 9, "/var/opt/ostrelin/data/none.sqlite");
    }
  });
  std::thread caller([&] {
    for (int i = 0; i < 60; ++i) {
      comm.getLoggerStatus();
      expect("caller", 19, "status unavailable");
    }
  });
  worker.join();
  caller.join();
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, first: " << wrong.front();
}

// ---- opens to two loggers raced by requests ------------------------------------------------

// One simulated logger with its own FTP server, telling its answers apart: versions "v=<tag>",
// mainboard number.
struct TaggedLogger {
  TaggedLogger(char tag, const char* number)
      : versions(std::string("v=") + tag),
        mainboardNumber(number),
        bus("request 0x0c ok 0003763d" + hexByte(tag) + "\nrequest 0x40 ok 0004" + hexText(number) + "\n") {}
  static std::string hexByte(char c) {
    static const char digits[] = "0123456789abcdef";
    return {digits[(c >> 4) & 0xF], digits[c & 0xF]};
  }
  static std::string hexText(const std::string& text) {
    std::string hex;
    for (char c : text) hex += hexByte(c);
    return hex;
  }
  LoggerConnectionInfo info() { return loggertest::loggerAt(bus.port(), ftp.port()); }

  std::string versions;
  std::string mainboardNumber;
  SimLoggerProcess bus;
  testsupport::FtpTestServer ftp;
};

// What the opening thread did, stamped on one counter shared with the callers: the connection
// data change only inside a successful open, to its logger.
struct OpenStep {
  int target;  // index of the logger; -1: a disconnect
  uint64_t begin;
  uint64_t end;
  bool ok;
};
struct CallStep {
  uint64_t begin;
  uint64_t end;
  std::string answer;  // empty: the call failed
};

// The loggers the connection data named at some moment of [begin, end], by the steps of the one
// opening thread: before a successful open its earlier logger, during it either, after it its own.
std::vector<int> namedDuring(const std::vector<OpenStep>& opens, int first, uint64_t begin, uint64_t end) {
  std::vector<int> named;
  auto add = [&](int logger) {
    if (std::find(named.begin(), named.end(), logger) == named.end()) named.push_back(logger);
  };
  int current = first;
  uint64_t since = 0;
  for (const OpenStep& step : opens) {
    if (step.target < 0 || !step.ok) continue;
    if (begin < step.begin && since < end) add(current);
    if (begin < step.end && step.begin < end) {
      add(current);
      add(step.target);
    }
    current = step.target;
    since = step.end;
  }
  if (since < end) add(current);
  return named;
}

// Opens to two loggers, disconnects and requests from several threads, with random pauses. The
// oracle: an answer comes from a logger that the connection data named while its call ran, and
// right after an open the mainboard number, the connection data, the lock keys, FTP and the bus
// link all name the logger it opened.
TEST(ConcurrencyTest, RandomOpensAndRequestsAreAnsweredByTheLoggerTheConnectionDataName) {
  bustest::registerFactories();
  // A bus link closes once its reading thread wakes, at most 100 ms of the clock later: 5 ms
  // here. A request's 30 s take 1.5 s, still far beyond any answer; FTP keeps its real time-outs.
  const loggertest::RealLengthFtpTimeouts ftpTimeouts(20);
  platform::FastClock fast(20);
  platform::ScopedClock scoped(fast);
  const loggertest::TestFtpAccount account;
  TaggedLogger loggers[2] = {{'A', "1001"}, {'B', "1002"}};
  constexpr uint32_t kSeeds = 100;
  constexpr int kOpenSteps = 4;
  constexpr int kCallers = 2;
  constexpr int kCalls = 5;
  int answered = 0;
  int calls = 0;
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    std::mt19937 random(seed);
    KRNXLoggerCommunication comm;
    ASSERT_TRUE(comm.openConnection(loggers[0].info())) << "seed " << seed;
    std::atomic<uint64_t> clock{1};
    std::vector<OpenStep> opens;
    std::vector<std::string> wrong;
    std::mutex wrongMutex;
    auto fail = [&](const std::string& what) {
      std::lock_guard lock(wrongMutex);
      wrong.push_back(what);
    };
    // The whole schedule comes from the seed, drawn before any thread starts.
    std::vector<std::pair<int, int>> plan;  // target (-1 disconnect), pause in microseconds
    for (int i = 0; i < kOpenSteps; ++i) {
      const int pick = static_cast<int>(random() % 10);
      plan.emplace_back(pick == 0 ? -1 : pick % 2, static_cast<int>(random() % 3000));
    }
    std::vector<std::vector<int>> callPauses(kCallers);
    for (auto& pauses : callPauses)
      for (int i = 0; i < kCalls; ++i) pauses.push_back(static_cast<int>(random() % 2000));

    std::thread opener([&] {
      for (const auto& [target, pause] : plan) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
        OpenStep step{target, clock++, 0, true};
        if (target < 0) {
          comm.disconnect();
        } else {
          step.ok = comm.openConnection(loggers[target].info());
        }
        step.end = clock++;
        opens.push_back(step);
        if (target < 0) continue;
        if (!step.ok) {
          fail("open " + std::to_string(target) + " failed");
          continue;
        }
        TaggedLogger& opened = loggers[target];
        const std::string where = "after open " + std::to_string(target) + ": ";
        if (comm.getMainboardNumber() != opened.mainboardNumber)
          fail(where + "mainboard number " + comm.getMainboardNumber());
        if (comm.getConnectionInfo().tcpPort != opened.bus.port()) fail(where + "connection data of another logger");
        if (comm.buildLockKey("k") != "k127.0.0.1:" + std::to_string(opened.bus.port()))
          fail(where + "lock key " + comm.buildLockKey("k"));
        if (comm.getPort() != opened.ftp.port()) fail(where + "FTP at another logger");
      }
    });
    std::vector<std::vector<CallStep>> results(kCallers);
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t) {
      callers.emplace_back([&, t] {
        for (int pause : callPauses[t]) {
          std::this_thread::sleep_for(std::chrono::microseconds(pause));
          CallStep step{clock++, 0, {}};
          std::string versions;
          if (comm.getVersions(versions)) step.answer = versions.empty() ? "(empty)" : versions;
          step.end = clock++;
          results[t].push_back(step);
        }
      });
    }
    opener.join();
    for (std::thread& caller : callers) caller.join();

    for (const auto& steps : results) {
      for (const CallStep& call : steps) {
        ++calls;
        if (call.answer.empty()) continue;
        ++answered;
        const std::vector<int> named = namedDuring(opens, 0, call.begin, call.end);
        const bool fits = std::any_of(named.begin(), named.end(),
                                      [&](int logger) { return loggers[logger].versions == call.answer; });
        if (!fits) fail("a call answered \"" + call.answer + "\" while the connection data named another logger");
      }
    }
    // The last logger opened answers what follows.
    int last = 0;
    for (const OpenStep& step : opens)
      if (step.target >= 0 && step.ok) last = step.target;
    std::string versions;
    if (!comm.getVersions(versions) || versions != loggers[last].versions)
      fail("at the end, a call answered \"" + versions + "\" where " + loggers[last].versions + " was due");
    if (!wrong.empty()) {
      std::ostringstream steps;
      for (const auto& [target, pause] : plan) steps << " " << (target < 0 ? "close" : target == 0 ? "A" : "B");
      ADD_FAILURE() << "seed " << seed << " (steps" << steps.str() << "): " << wrong.size()
                    << " faults, first: " << wrong.front();
    }
  }
  // Most calls meet a link that is up; a call whose link an open or a close took down may fail.
  EXPECT_GT(answered, calls / 2) << answered << " of " << calls << " calls answered";
}

}  // namespace
}  // namespace ConcurrencyTest
