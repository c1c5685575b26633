// Logger state, deletion and device information requests against the simulated logger.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <iomanip>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "../bus/BusTestSupport.h"
#include "common/ClientLogHandler.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/LoggerTestSupport.h"
#include "communication/logger/RSGetLogReport.h"
#include "communication/logger/RequestStateBase.h"
#include "platform/Clock.h"
#include "protocol/QDPMessageRequest.h"
#include "simlogger/SimLoggerProcess.h"
#include "simlogger/SimScript.h"
#include "support/FtpTestServer.h"
#include "support/LogCapture.h"

using simlogger::ReceivedRecord;
using simlogger::SimLoggerProcess;

namespace StateTest {
namespace {

using loggertest::loggerAt;
using loggertest::requestsFor;

using Bytes = std::vector<uint8_t>;

const char kBusyText[] =
    "The request couldn't be processed.\nThe data logger is still busy with\na previous request. Please try again "
    "later.";

using testsupport::LogCapture;

std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Hex of a text behind an N-byte big-endian length, for scripts (which cannot hold ';').
std::string textHex(const std::string& text, unsigned lengthBytes) {
  Bytes bytes;
  if (lengthBytes == 2) bytes.push_back(static_cast<uint8_t>(text.size() >> 8));
  bytes.push_back(static_cast<uint8_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  return simlogger::toHex(bytes.data(), bytes.size());
}

Bytes be64(uint64_t value) {
  Bytes bytes;
  for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  return bytes;
}

// The payload of a deletion: mode, 16-bit count, ID ranges, device MD_DISK.
Bytes rmDataPayload(uint8_t mode, const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
  Bytes bytes{mode, static_cast<uint8_t>(ranges.size() >> 8), static_cast<uint8_t>(ranges.size())};
  for (const auto& [start, end] : ranges) {
    bytes.push_back(0);
    for (uint8_t b : be64(start)) bytes.push_back(b);
    for (uint8_t b : be64(end)) bytes.push_back(b);
  }
  bytes.push_back(0);
  return bytes;
}

// Every request the logger has received so far, once a marker request (status) has arrived
// behind them: the bus keeps order, so nothing sent before it is still on its way.
std::vector<ReceivedRecord> requestsUpToMarker(SimLoggerProcess& logger, KRNXLoggerCommunication& comm,
                                               size_t earlier = 0) {
  // The markers among the requests so far, and this one.
  size_t markers = 1;
  const std::vector<ReceivedRecord> before = simlogger::requestsOf(logger.records());
  for (size_t i = 0; i < earlier && i < before.size(); ++i) markers += before[i].protocolId() == 0x17 ? 1 : 0;
  comm.getLoggerStatus();
  requestsFor(logger, 0x17, markers);
  return simlogger::requestsOf(logger.records());
}

// Records the deletion and log-report progress it is told of; can stop a log report.
class RecordingListener : public KRNXLoggerCommunicationListener {
 public:
  explicit RecordingListener(bool goOn = true, KRNXLoggerCommunication* comm = nullptr) : goOn_(goOn), comm_(comm) {}
  void onDeleteDataProgress(uint8_t percent) override {
    // Reaches into the registry and the state: would block for good if either lock were held.
    if (comm_ != nullptr) {
      if (auto state = comm_->findRequestState(0x03)) state->getState();
    }
    std::lock_guard lock(mutex_);
    deletePercents_.push_back(percent);
  }
  bool onLogReportProgress(uint8_t percent, std::string text, int32_t value) override {
    std::lock_guard lock(mutex_);
    reportPercents_.push_back(percent);
    reportTexts_.push_back(text);
    reportValues_.push_back(value);
    return goOn_;
  }
  std::vector<uint8_t> deletePercents() {
    std::lock_guard lock(mutex_);
    return deletePercents_;
  }
  std::vector<uint8_t> reportPercents() {
    std::lock_guard lock(mutex_);
    return reportPercents_;
  }
  std::vector<std::string> reportTexts() {
    std::lock_guard lock(mutex_);
    return reportTexts_;
  }
  std::vector<int32_t> reportValues() {
    std::lock_guard lock(mutex_);
    return reportValues_;
  }

 private:
  bool goOn_;
  KRNXLoggerCommunication* comm_;
  std::mutex mutex_;
  std::vector<uint8_t> deletePercents_;
  std::vector<uint8_t> reportPercents_;
  std::vector<std::string> reportTexts_;
  std::vector<int32_t> reportValues_;
};

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override { bustest::registerFactories(); }

  void connectBus(KRNXLoggerCommunication& comm, SimLoggerProcess& logger) {
    ASSERT_TRUE(comm.connectQDPBus(loggerAt(logger.port()), comm.buildClientName()));
  }
};

// ---- the plain operations: request bytes, result, error --------------------------------------

// One operation: how to call it and show its out values (which start as "old" values), the
// request it must send, and the answers the tests script for it.
struct Operation {
  const char* name;
  uint8_t id;
  Bytes payload;
  std::string okAnswer;  // script steps of an OK answer
  std::function<std::pair<bool, std::string>(KRNXLoggerCommunication&)> call;
  std::string result;  // the out values after the OK answer
};

std::vector<Operation> plainOperations() {
  const auto text = [](bool (KRNXLoggerCommunication::*op)(std::string&)) {
    return [op](KRNXLoggerCommunication& comm) {
      std::string out = "old";
      const bool ok = (comm.*op)(out);
      return std::make_pair(ok, out);
    };
  };
  const auto flag = [](std::function<bool(KRNXLoggerCommunication&)> op) {
    return [op](KRNXLoggerCommunication& comm) { return std::make_pair(op(comm), std::string()); };
  };
  return {
      {"getVersions", 0x0c, {}, "ok " + textHex("System SW=1.2;mb Description=x", 2),
       text(&KRNXLoggerCommunication::getVersions), "System SW=1.2;mb Description=x"},
      {"getRequiredVersions", 0x2f, {}, "ok " + textHex("Client=3.0;Fw=2", 2),
       text(&KRNXLoggerCommunication::getRequiredVersions), "Client=3.0;Fw=2"},
      {"getQDTVersion", 0x7d, {}, "ok " + textHex("QDT 4.1", 1), text(&KRNXLoggerCommunication::getQDTVersion),
       "QDT 4.1"},
      {"getCurrentTimeZone", 0x35, {}, "ok " + textHex("CET-1CEST,M3.5.0,M10.5.0/3", 1),
       text(&KRNXLoggerCommunication::getCurrentTimeZone), "CET-1CEST,M3.5.0,M10.5.0/3"},
      {"getDeviceMbnr", 0x40, {}, "ok " + textHex("4711", 2), text(&KRNXLoggerCommunication::getDeviceMbnr), "4711"},
      {"getDeviceSN", 0x3d, {}, "ok " + textHex("SN-77", 2) + textHex("A 123", 2),
       [](KRNXLoggerCommunication& comm) {
         std::string serial = "old";
         std::string article = "old";
         const bool ok = comm.getDeviceSN(serial, article);
         return std::make_pair(ok, serial + "|" + article);
       },
       "SN-77|A 123"},
      {"getTime", 0x05, {}, "ok 0000000065a1b2c3",
       [](KRNXLoggerCommunication& comm) {
         uint64_t time = 7;
         const bool ok = comm.getTime(time);
         return std::make_pair(ok, std::to_string(time));
       },
       std::to_string(0x65a1b2c3)},
      {"getLoggerStatus", 0x17, {}, "ok ff",
       [](KRNXLoggerCommunication& comm) {
         const int32_t status = comm.getLoggerStatus();
         return std::make_pair(status >= 0, std::to_string(status));
       },
       "255"},
      {"clearFaultMem", 0x24, {0x5a}, "ok", flag([](KRNXLoggerCommunication& comm) { return comm.clearFaultMem(0x5a); }),
       ""},
      {"flashLEDs", 0x29, {0x01, 0x02}, "ok", flag([](KRNXLoggerCommunication& comm) { return comm.flashLEDs(); }), ""},
      {"closeTraceFiles", 0x08, {}, "ok", flag([](KRNXLoggerCommunication& comm) { return comm.closeTraceFiles(); }),
       ""},
      {"deleteAllData", 0x03, {0x00, 0x00, 0x00, 0x00}, "ok",
       flag([](KRNXLoggerCommunication& comm) { return comm.deleteAllData(); }), ""},
      {"deleteData", 0x03, rmDataPayload(1, {{5, 9}}), "ok",
       flag([](KRNXLoggerCommunication& comm) { return comm.deleteData({DataSpan{0, 5, 9, 0}}); }), ""},
      {"deleteFilterData", 0x03, rmDataPayload(2, {{5, 9}}), "ok",
       flag([](KRNXLoggerCommunication& comm) { return comm.deleteFilterData({DataSpan{0, 5, 9, 0}}); }), ""},
  };
}

TEST_F(StateTest, EachOperationSendsItsRequestAndAnswersTheResult) {
  std::ostringstream script;
  for (const Operation& op : plainOperations()) script << "request 0x" << std::hex << std::setw(2) << std::setfill('0') << int(op.id) << " " << op.okAnswer << "\n";
  SimLoggerProcess logger(script.str());
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  std::map<uint8_t, size_t> sent;
  for (const Operation& op : plainOperations()) {
    const auto [ok, result] = op.call(comm);
    EXPECT_TRUE(ok) << op.name;
    EXPECT_EQ(result, op.result) << op.name;
    const auto got = requestsFor(logger, op.id, ++sent[op.id]);
    ASSERT_EQ(got.size(), sent[op.id]) << op.name;
    EXPECT_EQ(got.back().destination(), "ClientHandler") << op.name;
    EXPECT_EQ(got.back().payload(), op.payload) << op.name;
    std::string text;
    EXPECT_EQ(comm.getLastError(text), 0) << op.name;
  }
}

TEST_F(StateTest, AnErrorAnswerFailsEveryOperationAndKeepsItsOutValues) {
  SimLoggerProcess logger("default error 4 not now\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  for (const Operation& op : plainOperations()) {
    const auto [ok, result] = op.call(comm);
    EXPECT_FALSE(ok) << op.name;
    if (op.result == "255") {
      EXPECT_EQ(result, "-1") << op.name;
    } else if (!op.result.empty()) {
      EXPECT_TRUE(result == "old" || result == "old|old" || result == "7") << op.name << ": " << result;
    }
    std::string text;
    EXPECT_EQ(comm.getLastError(text), 19) << op.name;
    // The two-byte text answers take their error text from the fourth byte on.
    if (op.id != 0x0c && op.id != 0x2f) {
      EXPECT_EQ(text, "not now") << op.name;
    }
  }
}

TEST_F(StateTest, SendFailuresAreLoggedPerOperation) {
  LogCapture log;
  KRNXLoggerCommunication comm;  // no address: nothing can be sent
  std::string number = "old";
  EXPECT_FALSE(comm.getDeviceMbnr(number));
  EXPECT_EQ(number, "old");
  EXPECT_EQ(comm.getLoggerStatus(), -1);
  uint64_t time = 7;
  EXPECT_FALSE(comm.getTime(time));
  EXPECT_EQ(time, 7u);
  std::string text;
  EXPECT_EQ(comm.getLastError(text), 18);
  const auto lines = log.take();
  EXPECT_EQ(linesWith(lines, "sendRequest() QDPID_GET_DEVICE_MBN failed").size(), 1u);
  EXPECT_EQ(linesWith(lines, "KRNXLoggerCommunication::getDeviceMbnr").size() >= 1, true);
}

TEST_F(StateTest, SerialNumberWithoutArticleNumberAndUndecodableAnswers) {
  SimLoggerProcess logger("request 0x3d ok " + textHex("SN-1", 2) + " | ok 0009414243\nrequest 0x17 ok 00 | ok\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  std::string serial = "old";
  std::string article = "old";
  ASSERT_TRUE(comm.getDeviceSN(serial, article));
  EXPECT_EQ(serial, "SN-1");
  EXPECT_EQ(article, "");
  serial = article = "old";
  EXPECT_FALSE(comm.getDeviceSN(serial, article)) << "serial number cut";
  EXPECT_EQ(serial + article, "oldold");

  EXPECT_EQ(comm.getLoggerStatus(), 0);
  EXPECT_EQ(comm.getLoggerStatus(), -1) << "a status answer without its byte";
}

// ---- memory fill levels ----------------------------------------------------------------------

std::string fillHex(std::initializer_list<std::array<int, 3>> devices) {
  Bytes bytes;
  for (const auto& d : devices) {
    bytes.push_back(static_cast<uint8_t>(d[0] >> 8));
    bytes.push_back(static_cast<uint8_t>(d[0]));
    bytes.push_back(static_cast<uint8_t>(d[1]));
    bytes.push_back(static_cast<uint8_t>(d[2]));
  }
  return simlogger::toHex(bytes.data(), bytes.size());
}

TEST_F(StateTest, MemoryFillLevelsPickTheMediumAndKeepWhatIsAbsent) {
  struct Case {
    const char* name;
    std::string payload;  // disk, CF, USB, NAS, LSS
    MemoryFillLevelInfo expected;
  };
  MemoryFillLevelInfo start;
  start.mediumSize = 1;
  start.mediumFillLevel = 2;
  start.mediumProtected = 3;
  start.mainboardNumber = 4711;
  start.lssSize = 5;
  start.lssFillLevel = 6;
  start.lssProtected = 7;
  const auto with = [&start](auto change) {
    MemoryFillLevelInfo info = start;
    change(info);
    return info;
  };
  const Case cases[] = {
      {"CF empty, USB 119 GiB", fillHex({{465, 40, 10}, {0, 9, 9}, {119, 50, 5}, {7, 7, 7}, {1863, 60, 0}}),
       with([](MemoryFillLevelInfo& i) {
         i.diskSize = 499, i.diskFillLevel = 40, i.diskProtected = 10;
         i.mediumSize = 128, i.mediumFillLevel = 50, i.mediumProtected = 5;
         i.lssSize = 2000, i.lssFillLevel = 60, i.lssProtected = 0;
       })},
      {"CF before USB", fillHex({{0, 0, 0}, {30, 11, 1}, {60, 22, 2}, {0, 0, 0}, {0, 0, 0}}),
       with([](MemoryFillLevelInfo& i) {
         i.diskSize = 0, i.diskFillLevel = 0, i.diskProtected = 0;
         i.mediumSize = 32, i.mediumFillLevel = 11, i.mediumProtected = 1;
       })},
      {"no medium, no LSS", fillHex({{119, 1, 2}, {0, 5, 5}, {0, 5, 5}, {0, 0, 0}, {0, 5, 5}}),
       with([](MemoryFillLevelInfo& i) { i.diskSize = 128, i.diskFillLevel = 1, i.diskProtected = 2; })},
  };
  // Field by field: the record has padding, whose bytes a copy need not keep.
  const auto same = [](const MemoryFillLevelInfo& a, const MemoryFillLevelInfo& b) {
    const auto fields = [](const MemoryFillLevelInfo& i) {
      return std::tuple(i.diskSize, i.diskFillLevel, i.diskProtected, i.mediumSize, i.mediumFillLevel,
                        i.mediumProtected, i.mainboardNumber, i.lssSize, i.lssFillLevel, i.lssProtected);
    };
    return fields(a) == fields(b);
  };
  for (const Case& c : cases) {
    SimLoggerProcess logger("request 0x4f ok " + c.payload + " | error 5 broken\n");
    KRNXLoggerCommunication comm;
    connectBus(comm, logger);
    MemoryFillLevelInfo info = start;
    ASSERT_TRUE(comm.getMemFillLevel(info)) << c.name;
    EXPECT_TRUE(same(info, c.expected)) << c.name << ": disk " << info.diskSize << " medium " << info.mediumSize
                                        << " lss " << info.lssSize;
    const MemoryFillLevelInfo before = info;
    EXPECT_FALSE(comm.getMemFillLevel(info)) << c.name;
    EXPECT_TRUE(same(info, before)) << c.name << ": a failure changes nothing";
  }
}

// ---- log reports -----------------------------------------------------------------------------

TEST_F(StateTest, LogReportModesAndTheirProgress) {
  struct Case {
    uint8_t mode;
    uint8_t sent;
    uint8_t percent;
  };
  const Case cases[] = {{4, 0, 45}, {5, 0, 45}, {3, 3, 90}, {2, 2, 90}};
  const std::string path = "/tmp/report.zip";
  SimLoggerProcess logger("request 0x0d status 1 5a0a636f6c6c656374696e670102 ; ok 01" + textHex(path, 1) + "\n");
  KRNXLoggerCommunication comm;
  RecordingListener listener;
  comm.addListener(&listener);
  connectBus(comm, logger);
  size_t count = 0;
  for (const Case& c : cases) {
    std::string got = "old";
    ASSERT_TRUE(comm.getLogReport(got, c.mode)) << int(c.mode);
    EXPECT_EQ(got, path) << int(c.mode);
    EXPECT_FALSE(comm.isLogReportStopped());
    const auto requests = requestsFor(logger, 0x0d, ++count);
    ASSERT_EQ(requests.size(), count);
    EXPECT_EQ(requests.back().payload(), Bytes{c.sent}) << int(c.mode);
    ASSERT_EQ(listener.reportPercents().size(), count);
    EXPECT_EQ(listener.reportPercents().back(), c.percent) << int(c.mode);
    EXPECT_EQ(listener.reportTexts().back(), "collecting");
    EXPECT_EQ(listener.reportValues().back(), 0x0102);
  }
}

TEST_F(StateTest, LogReportAnswersWithoutPathAndBusyLogger) {
  SimLoggerProcess logger("request 0x0d ok | error 7 busy | error 5 broken\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  std::string path = "old";
  ASSERT_TRUE(comm.getLogReport(path, 1));
  EXPECT_EQ(path, "") << "an OK answer without payload is an empty path";

  path = "old";
  for (const char* expected : {kBusyText, "broken"}) {
    EXPECT_FALSE(comm.getLogReport(path, 1));
    EXPECT_EQ(path, "old");
    std::string text;
    EXPECT_EQ(comm.getLastError(text), 19);
    EXPECT_EQ(text, expected);
  }
}

TEST_F(StateTest, AStoppedLogReportAnswersTrueAndKeepsThePath) {
  // The stopped report's own answer comes later and is not taken for the next report's.
  SimLoggerProcess logger("request 0x0d status 1 5a0a636f6c6c656374696e670102 ; after 300 ok 01" +
                          textHex("/stopped", 1) + " | ok 01" + textHex("/r", 1) + "\n");
  KRNXLoggerCommunication comm;
  RecordingListener stopper(false);
  comm.addListener(&stopper);
  connectBus(comm, logger);
  std::string path = "old";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(comm.getLogReport(path, 3));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "not the 30 s time-out";
  EXPECT_EQ(path, "old");
  EXPECT_TRUE(comm.isLogReportStopped());
  // The next report starts afresh.
  ASSERT_TRUE(comm.getLogReport(path, 3));
  EXPECT_FALSE(comm.isLogReportStopped());
  EXPECT_EQ(path, "/r");
}

// A log-report state whose progress mark a waiter has already taken when the listener asks
// to stop: the stop alone must end the wait.
class MarkTakenState : public RequestState::RSGetLogReport {
 public:
  bool getProgressFlag() override { return false; }
};

TEST_F(StateTest, AStopEndsTheWaitEvenWhenItsProgressMarkWasTakenBefore) {
  platform::FastClock fast(1000);  // the 30 s time-out would take 30 ms
  platform::ScopedClock scoped(fast);
  SimLoggerProcess logger("request 0x0d after 20 status 1 5a0161 ; silent\n");
  KRNXLoggerCommunication comm;
  RecordingListener stopper(false);
  comm.addListener(&stopper);
  connectBus(comm, logger);
  auto state = std::make_shared<MarkTakenState>();
  state->addListener(&comm);
  const uint8_t mode = 3;
  EXPECT_TRUE(comm.executeRequest("getLogReport", QDPMessageRequest(QDPMessageBase::QDPID_GETLOGREPORT, &mode, 1),
                                  "ClientHandler", 3000, state, "getLogReport"));
  EXPECT_TRUE(comm.isLogReportStopped());
}

// ---- closing trace files -------------------------------------------------------------------

TEST_F(StateTest, CloseTraceFilesTriesAgainOnlyWhenTheLoggerAsksForIt) {
  // 2 s between tries and the 30 s time-out become 20 and 300 ms: the answers of a loaded
  // machine still come in time.
  platform::FastClock fast(100);
  platform::ScopedClock scoped(fast);
  struct Case {
    const char* name;
    const char* rules;
    bool result;
    size_t requests;
  };
  const Case cases[] = {
      {"retry three times", "error 11 later", false, 3},
      {"retry, then OK", "error 11 later | ok", true, 2},
      {"another error", "error 7 busy | ok", false, 1},
      {"silence", "silent | ok", false, 1},
  };
  for (const Case& c : cases) {
    LogCapture log;
    SimLoggerProcess logger(std::string("request 0x08 ") + c.rules + "\n");
    KRNXLoggerCommunication comm;
    connectBus(comm, logger);
    EXPECT_EQ(comm.closeTraceFiles(), c.result) << c.name;
    EXPECT_EQ(requestsUpToMarker(logger, comm).size() - 1, c.requests) << c.name;
    const auto tries = linesWith(log.take(), "Close trace files ");
    ASSERT_EQ(tries.size(), c.requests) << c.name;
    for (size_t i = 1; i < tries.size(); ++i) {
      EXPECT_NE(tries[i].find("Close trace files " + std::to_string(i + 1) + ". try"), std::string::npos) << tries[i];
    }
  }
}

// ---- deletion --------------------------------------------------------------------------------

TEST_F(StateTest, DeletionsSendOnlyTheIdRangesTheCallerNamed) {
  struct Case {
    const char* name;
    bool filter;
    std::vector<DataSpan> spans;
    Bytes payload;  // empty: nothing may be sent
  };
  const Case cases[] = {
      {"ranges around a time span", false,
       {DataSpan{0, 10, 20, 0}, DataSpan{1, 5, 50, 0}, DataSpan{0, 0xFFFFFFFFFFFFFFF0ULL, 0xFFFFFFFFFFFFFFFFULL, 0}},
       rmDataPayload(1, {{10, 20}, {0xFFFFFFFFFFFFFFF0ULL, 0xFFFFFFFFFFFFFFFFULL}})},
      {"time spans only", false, {DataSpan{1, 5, 50, 0}}, {}},
      {"no spans", false, {}, {}},
      {"filter over the ranges", true, {DataSpan{0, 10, 20, 0}, DataSpan{0, 15, 30, 0}, DataSpan{1, 5, 50, 0}},
       rmDataPayload(2, {{10, 30}})},
      {"filter without a range", true, {DataSpan{1, 5, 50, 0}}, {}},
      {"filter, empty list", true, {}, {}},
  };
  SimLoggerProcess logger("request 0x03 progress 40 wiping ; ok\nrequest 0x17 ok 00\n");
  for (const Case& c : cases) {
    // Everything the earlier cases sent has arrived: each ended with its marker.
    const size_t earlier = simlogger::requestsOf(logger.records()).size();
    KRNXLoggerCommunication comm;
    RecordingListener listener;
    comm.addListener(&listener);
    connectBus(comm, logger);
    EXPECT_TRUE(c.filter ? comm.deleteFilterData(c.spans) : comm.deleteData(c.spans)) << c.name;
    std::vector<ReceivedRecord> deletions;
    const std::vector<ReceivedRecord> all = requestsUpToMarker(logger, comm, earlier);
    for (size_t i = earlier; i < all.size(); ++i) {
      if (all[i].protocolId() == 0x03) deletions.push_back(all[i]);
    }
    if (c.payload.empty()) {
      EXPECT_TRUE(deletions.empty()) << c.name << ": nothing is deleted that the caller did not name";
      EXPECT_TRUE(listener.deletePercents().empty()) << c.name;
      continue;
    }
    ASSERT_EQ(deletions.size(), 1u) << c.name;
    EXPECT_EQ(deletions[0].payload(), c.payload) << c.name;
    // deleteData starts its listeners at 0; the filter deletion reports nothing.
    EXPECT_EQ(listener.deletePercents(), c.filter ? std::vector<uint8_t>{} : std::vector<uint8_t>({0, 40})) << c.name;
  }
}

TEST_F(StateTest, DeleteAllDataPassesProgressOn) {
  SimLoggerProcess logger("request 0x03 progress 40 wiping ; progress 80 wiping ; ok\n");
  KRNXLoggerCommunication comm;
  RecordingListener listener(true, &comm);
  comm.addListener(&listener);
  connectBus(comm, logger);
  ASSERT_TRUE(comm.deleteAllData());
  EXPECT_EQ(listener.deletePercents(), std::vector<uint8_t>({40, 80}));
}

TEST_F(StateTest, DeletionsOfOneLoggerRunOneAfterTheOther) {
  platform::FastClock fast(20);  // the 20 s wait becomes 1 s
  platform::ScopedClock scoped(fast);
  // Each deletion is answered late; overlapping ones would take over each other's state.
  SimLoggerProcess logger("request 0x03 after 150 ok\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  auto all = std::async(std::launch::async, [&] { return comm.deleteAllData(); });
  auto filter = std::async(std::launch::async, [&] { return comm.deleteFilterData({DataSpan{0, 1, 2, 0}}); });
  auto spans = std::async(std::launch::async, [&] { return comm.deleteData({DataSpan{0, 3, 4, 0}}); });
  EXPECT_TRUE(all.get());
  EXPECT_TRUE(filter.get());
  EXPECT_TRUE(spans.get());
  EXPECT_EQ(requestsFor(logger, 0x03, 3).size(), 3u);
}

// Runs a request on a thread of its own and waits for its end. A request that has not ended
// within a few seconds of real time waits for an answer it will not get: the clock is moved past
// its time-out so that it ends, and the test fails.
template <typename Call>
auto endOf(std::future<Call>& call, loggertest::SteppedClock& clock, const std::string& what) {
  const bool ended = call.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(ended) << what << ": still waiting for an answer that had come";
  if (!ended) clock.advance(std::chrono::seconds(61));
  return call.get();
}

// Waits until the call's request of the ID has gone out to the logger (the count-th of the ID) or
// the call holds it back for an answer still owed to an earlier one (which it logs): from then on
// the test's clock may move and the logger's answers may come.
bool sentOrHeld(SimLoggerProcess& logger, LogCapture& log, uint8_t id, size_t count) {
  const auto limit = std::chrono::steady_clock::now() + SimLoggerProcess::kWait;
  while (std::chrono::steady_clock::now() < limit) {
    if (log.waitFor("held back until the answer to an earlier one", std::chrono::milliseconds(10))) return true;
    const auto requests = simlogger::requestsOf(logger.records());
    if (static_cast<size_t>(std::count_if(requests.begin(), requests.end(), [id](const ReceivedRecord& r) {
          return r.protocolId() == id;
        })) >= count)
      return true;
  }
  return false;
}

// A request that timed out leaves its answer owed; the caller calls again at once (a deletion
// after its 20 s; a versions request after its 30 s). The logger answers the first request 1 s
// later and the second 3 s after it got it. Answers name only the request ID, so the second call
// must end with the logger's answer to the second request, whichever the two answers are: the
// late one is dropped, never taken for it, and the second call does not time out either.
TEST_F(StateTest, AnAnswerOwedToARequestThatGaveUpNeverEndsTheNextRequestOfItsId) {
  using Outcome = std::pair<bool, std::string>;  // the result and the out text or error text
  const auto deletion = [](KRNXLoggerCommunication& comm, uint64_t first) {
    const bool ok = comm.deleteData({DataSpan{0, first, first + 1, 0}});
    std::string text;
    comm.getLastError(text);
    return Outcome{ok, text};
  };
  const auto versions = [](KRNXLoggerCommunication& comm, uint64_t) {
    std::string text = "old";
    const bool ok = comm.getVersions(text);
    return Outcome{ok, text};
  };
  struct Case {
    const char* name;
    uint8_t id;
    std::function<Outcome(KRNXLoggerCommunication&, uint64_t)> call;
    int timeoutSeconds;
    std::string lateAnswer;  // the logger's answer to the first request
    std::string ownAnswer;   // and to the second
    Outcome second;          // what the second call ends with
  };
  const Case cases[] = {
      {"deletion: the first OK, the second refused", 0x03, deletion, 20, "answer 0x03 ok",
       "answer 0x03 error 3 refused", {false, "refused"}},
      {"deletion: the first refused, the second OK", 0x03, deletion, 20, "answer 0x03 error 3 first deletion refused",
       "answer 0x03 ok", {true, ""}},
      {"versions", 0x0c, versions, 30, "answer 0x0c ok " + textHex("v=1", 2), "answer 0x0c ok " + textHex("v=2", 2),
       {true, "v=2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loggertest::SteppedClock clock;
    platform::ScopedClock scoped(clock);
    SimLoggerProcess logger(c.id == 0x03 ? "request 0x03 silent\n" : "request 0x0c silent\n");
    KRNXLoggerCommunication comm;
    connectBus(comm, logger);
    const std::string idName = c.id == 0x03 ? "QDPID_RMDATA" : "QDPID_GETVERSIONS";

    auto first = std::async(std::launch::async, [&] { return c.call(comm, 1); });
    ASSERT_EQ(requestsFor(logger, c.id).size(), 1u);
    clock.advance(std::chrono::seconds(c.timeoutSeconds));
    EXPECT_FALSE(first.get().first);
    EXPECT_EQ(comm.owedAnswers(c.id), 1);

    LogCapture log;
    auto second = std::async(std::launch::async, [&] { return c.call(comm, 7); });
    // Checked, not asserted, up to its end: a call left waiting would never end.
    EXPECT_TRUE(sentOrHeld(logger, log, c.id, 2));
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(logger.command("send " + c.lateAnswer));
    EXPECT_EQ(requestsFor(logger, c.id, 2).size(), 2u);
    clock.advance(std::chrono::seconds(3));
    EXPECT_TRUE(logger.command("send " + c.ownAnswer));
    EXPECT_EQ(endOf(second, clock, c.name), c.second);
    EXPECT_TRUE(log.waitFor("Late answer to an earlier " + idName + " request dropped"));
    EXPECT_EQ(comm.owedAnswers(c.id), 0);
    EXPECT_TRUE(linesWith(log.take(), "Timeout reached").empty()) << "the second call timed out";
    const auto requests = requestsFor(logger, c.id, 2);
    EXPECT_EQ(requests[0].connection, requests[1].connection) << "the link is kept when the owed answer comes";
  }
}

// The other order: the logger's answer to a request that timed out comes before the next
// request of the ID is sent. It is that request's answer, so it is dropped, and the next request
// ends with its own answer, never with the late one.
TEST_F(StateTest, AnAnswerThatComesBeforeTheNextRequestIsSentNeverCompletesIt) {
  struct Case {
    const char* name;
    const char* lateAnswer;  // what the logger sends for the first deletion, too late
    const char* ownAnswer;   // its answer to the second deletion
    bool secondOk;
    std::string secondText;
  };
  const Case cases[] = {
      {"late OK, then a refusal", "answer 0x03 ok", "error 3 refused", false, "refused"},
      {"late refusal, then OK", "answer 0x03 error 3 too late", "ok", true, ""},
  };
  for (const Case& c : cases) {
    loggertest::SteppedClock clock;
    platform::ScopedClock scoped(clock);
    SimLoggerProcess logger(std::string("request 0x03 silent | ") + c.ownAnswer + "\n");
    KRNXLoggerCommunication comm;
    connectBus(comm, logger);

    auto first = std::async(std::launch::async, [&] { return comm.deleteData({DataSpan{0, 1, 2, 0}}); });
    ASSERT_EQ(requestsFor(logger, 0x03).size(), 1u) << c.name;
    clock.advance(std::chrono::seconds(21));
    EXPECT_FALSE(first.get()) << c.name;
    std::string text;
    EXPECT_EQ(comm.getLastError(text), 19) << c.name;

    LogCapture log;
    ASSERT_TRUE(logger.command(std::string("send ") + c.lateAnswer)) << c.name;
    ASSERT_TRUE(log.waitFor("Late answer to an earlier QDPID_RMDATA request dropped")) << c.name;
    EXPECT_EQ(comm.owedAnswers(0x03), 0) << c.name;

    auto second = std::async(std::launch::async, [&] {
      std::string own;
      const bool ok = comm.deleteData({DataSpan{0, 7, 9, 0}});
      const int32_t code = comm.getLastError(own);
      return std::make_tuple(ok, code, own);
    });
    EXPECT_EQ(endOf(second, clock, c.name), std::make_tuple(c.secondOk, c.secondOk ? 0 : 19, c.secondText)) << c.name;
    const auto deletions = requestsFor(logger, 0x03, 2);
    ASSERT_EQ(deletions.size(), 2u) << c.name;
    EXPECT_EQ(deletions[1].payload(), rmDataPayload(1, {{7, 9}})) << c.name;
  }
}

// The logger ignores a versions request and answers the later ones again. The next request
// waits for the missing answer only a few seconds, then goes out on a renewed link and gets its
// answer. Should the logger answer the ignored request after all, that answer goes by the old
// link and never reaches a later request.
TEST_F(StateTest, AnIgnoredRequestHoldsTheNextOneBackOnlyBriefly) {
  loggertest::SteppedClock clock;
  platform::ScopedClock scoped(clock);
  SimLoggerProcess logger("request 0x0c silent | ok " + textHex("v=2", 2) + " | silent\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  const auto versions = [&comm] {
    std::string text = "old";
    const bool ok = comm.getVersions(text);
    return std::make_pair(ok, text);
  };
  auto first = std::async(std::launch::async, versions);
  ASSERT_EQ(requestsFor(logger, 0x0c).size(), 1u);
  clock.advance(std::chrono::seconds(30));
  EXPECT_FALSE(first.get().first);

  LogCapture log;
  auto second = std::async(std::launch::async, versions);
  EXPECT_TRUE(sentOrHeld(logger, log, 0x0c, 2));
  clock.advance(std::chrono::seconds(KRNXLoggerCommunication::kOwedAnswerWaitSeconds));
  EXPECT_EQ(endOf(second, clock, "the second request"), std::make_pair(true, std::string("v=2")));
  EXPECT_TRUE(linesWith(log.take(), "Timeout reached").empty()) << "the second call timed out";

  auto third = std::async(std::launch::async, versions);
  const auto requests = requestsFor(logger, 0x0c, 3);
  EXPECT_EQ(requests.size(), 3u);
  EXPECT_TRUE(logger.command("send on " + std::to_string(requests.at(0).connection) + " answer 0x0c ok " +
                             textHex("v=1", 2)));
  EXPECT_TRUE(logger.command("send answer 0x0c ok " + textHex("v=3", 2)));
  EXPECT_EQ(endOf(third, clock, "the third request"), std::make_pair(true, std::string("v=3")));
  for (const ReceivedRecord& request : requests) {
    EXPECT_EQ(request.source(), loggertest::announcedName(logger, request.connection))
        << "a name the logger was never told";
  }
}

// While the versions request waits for its link to be renewed, a time request waits on that link
// for its answer: the link is renewed only once it has that answer, and a status request made
// meanwhile goes out once the link is new. When the link does not fall quiet within the wait,
// the versions request fails unsent, saying why; the time request keeps its answer either way.
TEST_F(StateTest, ARenewalWaitsForTheAnswersOfOtherRequestsOnTheLink) {
  struct Case {
    const char* name;
    int secondsUntilTimeAnswered;  // after the versions request began to wait
    bool versionsOk;
  };
  const Case cases[] = {
      {"the time answered while the renewal waits", KRNXLoggerCommunication::kOwedAnswerWaitSeconds + 1, true},
      {"the time answered after the renewal gave up", 2 * KRNXLoggerCommunication::kOwedAnswerWaitSeconds, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loggertest::SteppedClock clock;
    platform::ScopedClock scoped(clock);
    SimLoggerProcess logger("request 0x0c silent | ok " + textHex("v=2", 2) +
                            "\nrequest 0x05 silent\nrequest 0x17 ok 07\n");
    KRNXLoggerCommunication comm;
    connectBus(comm, logger);
    const auto versions = [&comm] {
      std::string text = "old";
      const bool ok = comm.getVersions(text);
      std::string error;
      const int32_t code = comm.getLastError(error);
      return std::make_tuple(ok, text, code, error);
    };
    auto first = std::async(std::launch::async, versions);
    ASSERT_EQ(requestsFor(logger, 0x0c).size(), 1u);
    clock.advance(std::chrono::seconds(30));
    EXPECT_FALSE(std::get<0>(first.get()));

    auto time = std::async(std::launch::async, [&comm] {
      uint64_t value = 0;
      return comm.getTime(value) ? value : 0;
    });
    ASSERT_EQ(requestsFor(logger, 0x05).size(), 1u);
    LogCapture log;
    auto second = std::async(std::launch::async, versions);
    EXPECT_TRUE(sentOrHeld(logger, log, 0x0c, 2));
    clock.advance(std::chrono::seconds(KRNXLoggerCommunication::kOwedAnswerWaitSeconds));
    auto status = std::async(std::launch::async, [&comm] { return comm.getLoggerStatus(); });
    clock.advance(std::chrono::seconds(c.secondsUntilTimeAnswered - KRNXLoggerCommunication::kOwedAnswerWaitSeconds));
    if (!c.versionsOk) {
      const std::string text =
          "QDPID_GETVERSIONS not sent: the answer to an earlier QDPID_GETVERSIONS request that gave up has not "
          "come, and requests still waiting on the bus link kept it from being renewed; an answer could not be "
          "told from that one";
      EXPECT_EQ(endOf(second, clock, "the versions request"), std::make_tuple(false, std::string("old"), 18, text));
    }
    EXPECT_TRUE(logger.command("send on " + std::to_string(requestsFor(logger, 0x05).at(0).connection) +
                               " answer 0x05 ok 0000000000000102"));
    EXPECT_EQ(time.get(), 0x0102u);
    EXPECT_EQ(status.get(), 7);
    if (c.versionsOk) {
      EXPECT_EQ(endOf(second, clock, "the versions request"),
                std::make_tuple(true, std::string("v=2"), 0, std::string()));
      const auto requests = requestsFor(logger, 0x0c, 2);
      EXPECT_NE(requests[1].connection, requests[0].connection) << "the link is renewed";
    }
    ASSERT_TRUE(logger.command("sync"));
    EXPECT_EQ(requestsFor(logger, 0x0c, c.versionsOk ? 2 : 1).size(), c.versionsOk ? 2u : 1u);
  }
}

// A request of the analysis ID (a raw request with a time-out of its own) or a deletion; the
// result and the out or error text.
using Outcome = std::pair<bool, std::string>;

Outcome rawAnalysis(KRNXLoggerCommunication& comm, int32_t timeoutSeconds) {
  auto state = std::make_shared<RequestState::RequestStateBase<QDPMessageBase::QDPID_XCP_DEVICE_ANALYSIS>>();
  const bool ok = comm.executeRequest("rawAnalysis", QDPMessageRequest(QDPMessageBase::QDPID_XCP_DEVICE_ANALYSIS),
                                      KRNXLoggerCommunication::kClientHandler, timeoutSeconds, state, "rawAnalysis");
  std::string text;
  comm.getLastError(text);
  return {ok, text};
}

Outcome deletion(KRNXLoggerCommunication& comm) {
  const bool ok = comm.deleteData({DataSpan{0, 1, 2, 0}});
  std::string text;
  comm.getLastError(text);
  return {ok, text};
}

// A request times out and its answer comes late; in between the host opens the connection
// again while the bus link is still up, and calls again. The open finds the link up: what is
// owed on it stays owed, so the late answer never ends the next request, which ends with its
// own answer, whichever the two answers are.
TEST_F(StateTest, AnOpenThatFindsTheLinkUpKeepsWhatIsOwedOnIt) {
  testsupport::FtpTestServer ftp;
  struct Request {
    const char* name;
    uint8_t id;
    int timeoutSeconds;
    std::chrono::milliseconds lateBy;  // how long after the time-out its answer comes
    std::function<Outcome(KRNXLoggerCommunication&)> call;
  };
  const Request requests[] = {
      {"raw request", 0x50, 4, std::chrono::milliseconds(1500),
       [](KRNXLoggerCommunication& comm) { return rawAnalysis(comm, 4); }},
      {"deletion", 0x03, 20, std::chrono::seconds(3), deletion},
  };
  struct Order {
    const char* name;
    const char* lateAnswer;  // after "answer <id> "
    const char* ownAnswer;
    Outcome second;
  };
  const Order orders[] = {
      {"the first OK, the second refused", "ok", "error 3 refused", {false, "refused"}},
      {"the first refused, the second OK", "error 3 first request refused", "ok", {true, ""}},
  };
  for (const Request& request : requests) {
    for (const loggertest::BusLinkOpen& open : loggertest::kBusLinkOpens) {
      for (const Order& order : orders) {
        SCOPED_TRACE(std::string(request.name) + ", " + open.name + ", " + order.name);
        loggertest::SteppedClock clock;
        platform::ScopedClock scoped(clock);
        std::ostringstream id;
        id << "0x" << std::hex << std::setw(2) << std::setfill('0') << int{request.id};
        SimLoggerProcess logger("request 0x40 ok 0003313233\nrequest " + id.str() + " silent\n");
        KRNXLoggerCommunication comm;
        connectBus(comm, logger);

        auto first = std::async(std::launch::async, [&] { return request.call(comm); });
        ASSERT_EQ(requestsFor(logger, request.id).size(), 1u);
        clock.advance(std::chrono::seconds(request.timeoutSeconds));
        EXPECT_FALSE(first.get().first);
        ASSERT_EQ(comm.owedAnswers(request.id), 1);

        ASSERT_TRUE(open.open(comm, loggerAt(logger.port(), ftp.port())));
        EXPECT_EQ(comm.owedAnswers(request.id), 1) << "forgotten by an open that found the link up";

        LogCapture log;
        auto second = std::async(std::launch::async, [&] { return request.call(comm); });
        EXPECT_TRUE(sentOrHeld(logger, log, request.id, 2));
        clock.advance(request.lateBy);
        const int firstConnection = requestsFor(logger, request.id).at(0).connection;
        EXPECT_TRUE(logger.command("send on " + std::to_string(firstConnection) + " answer " + id.str() + " " +
                                   order.lateAnswer));
        const auto sent = requestsFor(logger, request.id, 2);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_TRUE(logger.command("send on " + std::to_string(sent[1].connection) + " answer " + id.str() + " " +
                                   order.ownAnswer));
        EXPECT_EQ(endOf(second, clock, "the second request"), order.second);
        EXPECT_TRUE(linesWith(log.take(), "Timeout reached").empty()) << "the second call timed out";
        for (const ReceivedRecord& each : sent) {
          EXPECT_EQ(each.source(), loggertest::announcedName(logger, each.connection))
              << "a name the logger was never told";
        }
      }
    }
  }
}

// A versions call is held for an answer owed on the first logger's link when an open for a
// second logger replaces that link; the call then goes out on the new link, whose logger
// answers it late. Meanwhile the host calls again: that call's operation lock names the second
// logger, so only the ID tells the two apart. The second call waits for the first to end, and
// each ends with its own answer: neither takes the other's, nor waits for one taken from it.
TEST_F(StateTest, CallsOfOneIdAcrossAnOpenForAnotherLoggerRunOneAfterTheOther) {
  loggertest::SteppedClock clock;
  platform::ScopedClock scoped(clock);
  testsupport::FtpTestServer ftp;
  SimLoggerProcess first("request 0x0c silent\nrequest 0x40 ok 0003313233\n");
  // "v=1", then "v=2", each 300 ms after its request.
  SimLoggerProcess second("request 0x0c after 300 ok 0003763d31 | after 300 ok 0003763d32\n"
                          "request 0x40 ok 0003313233\n");
  KRNXLoggerCommunication comm;
  ASSERT_TRUE(loggertest::openWithTestAccount(comm, loggerAt(first.port(), ftp.port())));
  auto versionsCall = [&comm] {
    return std::async(std::launch::async, [&comm] {
      std::string versions;
      const bool ok = comm.getVersions(versions);
      return Outcome(ok, versions);
    });
  };
  auto gaveUp = versionsCall();
  ASSERT_EQ(requestsFor(first, 0x0c).size(), 1u);
  clock.advance(std::chrono::seconds(30));
  EXPECT_FALSE(gaveUp.get().first);

  LogCapture log;
  auto held = versionsCall();
  ASSERT_TRUE(log.waitFor("held back until the answer to an earlier one"));
  EXPECT_TRUE(loggertest::openWithTestAccount(comm, loggerAt(second.port(), ftp.port())));
  ASSERT_EQ(requestsFor(second, 0x0c).size(), 1u) << "the held call went out on the new link";
  auto next = versionsCall();
  EXPECT_EQ(endOf(held, clock, "the held call"), Outcome(true, "v=1"));
  EXPECT_EQ(endOf(next, clock, "the next call"), Outcome(true, "v=2"));
  EXPECT_TRUE(linesWith(log.take(), "Late answer").empty()) << "an answer was taken for another call's";
}

// The owed answer does not come: the next request waits a quarter of its own time-out for it,
// and the warning that the link is renewed names that wait.
TEST_F(StateTest, TheRenewalWarningNamesTheWaitMadeForTheOwedAnswer) {
  struct Case {
    int timeoutSeconds;
    const char* wait;
  };
  const Case cases[] = {{4, "1 s"}, {6, "1.5 s"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeoutSeconds);
    loggertest::SteppedClock clock;
    platform::ScopedClock scoped(clock);
    SimLoggerProcess logger("request 0x50 silent | ok\n");
    KRNXLoggerCommunication comm;
    connectBus(comm, logger);
    auto first = std::async(std::launch::async, [&] { return rawAnalysis(comm, c.timeoutSeconds); });
    ASSERT_EQ(requestsFor(logger, 0x50).size(), 1u);
    clock.advance(std::chrono::seconds(c.timeoutSeconds));
    EXPECT_FALSE(first.get().first);

    LogCapture log;
    auto second = std::async(std::launch::async, [&] { return rawAnalysis(comm, c.timeoutSeconds); });
    EXPECT_TRUE(sentOrHeld(logger, log, 0x50, 2));
    clock.advance(std::chrono::milliseconds(c.timeoutSeconds * 250));
    EXPECT_EQ(endOf(second, clock, "the second request"), Outcome(true, ""));
    EXPECT_EQ(linesWith(log.take(), "The answer to an earlier QDPID_XCP_DEVICE_ANALYSIS request did not come within " +
                                        std::string(c.wait) + ": bus link renewed")
                  .size(),
              1u);
  }
}

}  // namespace
}  // namespace StateTest
