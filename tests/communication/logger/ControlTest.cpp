/*
 * Runs the control operations of a KRNXLoggerCommunication against a simulated logger process and
 * compares the bytes that reach the logger with hand-written hex. A test scripts the answers,
 * through the SimLoggerProcess constructor or logger.command(), connects the bus, calls the
 * operation and reads the received records back. The script has to be in place before the request
 * goes out, and records are awaited through requestsFor or routedTo because they come in apart
 * from the answers. As the tests pin it, client error 18 means that nothing was sent, while 19
 * means that the answer was a refusal, was unusable or did not come in time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "../bus/BusTestSupport.h"
#include "common/ClientLogHandler.h"
#include "communication/ftp/FtpAccount.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/LoggerTestSupport.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/system/SystemFileMessage.h"
#include "platform/Clock.h"
#include "protocol/QDPRequestUpdateRecoveredBlock.h"
#include "protocol/QDPRequestUpdateSummary.h"
#include "rdb/RdbTraceSummary.h"
#include "simlogger/SimLoggerProcess.h"
#include "simlogger/SimScript.h"
#include "support/LogCapture.h"
#include "support/FtpTestServer.h"

using simlogger::ReceivedRecord;
using simlogger::SimLoggerProcess;

namespace ControlTest {
namespace {

using loggertest::loggerAt;
using loggertest::requestsFor;

using Operation = std::function<bool(KRNXLoggerCommunication&)>;

std::string hexOf(const std::vector<uint8_t>& bytes) { return simlogger::toHex(bytes.data(), bytes.size()); }

// The size is passed along, so a zero byte inside the text is rendered too instead of ending it.
std::string hexOf(const std::string& text) {
  return simlogger::toHex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Counts what has arrived so far and does not wait. The number is exact only when the caller has
// already awaited the earlier requests of that ID.
size_t requestCount(SimLoggerProcess& logger, uint8_t id) {
  size_t count = 0;
  // The condition covers the whole && expression, since ?: binds more loosely: a record adds 1
  // when it is a request and carries the ID, otherwise 0.
  for (const ReceivedRecord& r : logger.records()) count += r.isRequest() && r.protocolId() == id ? 1 : 0;
  return count;
}

// Messages that are routed without being requests are found by destination, as they do not show up
// among the requests. The call waits for a match, so the caller still has to check the size of the
// result.
std::vector<ReceivedRecord> routedTo(SimLoggerProcess& logger, const std::string& destination) {
  return logger.waitForRecords(
      [&](const ReceivedRecord& r) { return r.isRouter() && !r.isRequest() && r.destination() == destination; });
}

using testsupport::LogCapture;

// Registers the factories before each test. Each test makes its own logger and communication
// object, so no connection or last error passes from one to the next.
class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override { bustest::registerFactories(); }

  // ASSERT_TRUE needs a function returning void, which is why this gives no result. A failed
  // assertion leaves this helper only; the calling test runs on.
  void connectBus(KRNXLoggerCommunication& comm, SimLoggerProcess& logger) {
    ASSERT_TRUE(comm.connectQDPBus(loggerAt(logger.port()), comm.buildClientName()));
  }
};

// One table row: the operation, the ID it must put on the wire and its entire payload in
// lower-case hex. The operation has to be repeatable, because a test runs it twice and expects the
// same bytes both times.
struct RequestCase {
  const char* name;
  uint8_t id;
  Operation run;
  std::string payloadHex;
};

// One byte more than a length byte can express (255), so it is the shortest text that has to be
// refused. At namespace scope the lambdas can use it without a capture.
const std::string kLongText(256, 'x');

// Shared by the test with a logger and the one without. An operation belongs here only if a bare
// OK without payload makes it succeed; those that read something from the answer have tests of
// their own.
std::vector<RequestCase> simpleRequests() {
  // Texts go out behind a length byte: "abc" becomes 03 61 62 63. setEvent puts its number first,
  // so (5, "Start") gives 05, 05 and five letters, while an empty and a null text both give length
  // 00. In reconfigLogger the extra text has its own length byte, and that byte is left out
  // altogether when the text is empty: ("a", "x") ends in 01 78, ("cfg.zip", "") ends with the
  // name.
  return {
      {"setDefaultConfig", 0x2E, [](auto& c) { return c.setDefaultConfig(); }, ""},
      {"shutdownLogger", 0x31, [](auto& c) { return c.shutdownLogger(); }, ""},
      {"startDataLogging", 0x01, [](auto& c) { return c.startDataLogging(); }, ""},
      {"stopDataLogging", 0x02, [](auto& c) { return c.stopDataLogging(); }, ""},
      {"startQRZPackage", 0x64, [](auto& c) { return c.startQRZPackage(); }, ""},
      {"stopQRZPackage", 0x65, [](auto& c) { return c.stopQRZPackage(); }, ""},
      {"resetPasswordProtectionToDefault", 0x4E, [](auto& c) { return c.resetPasswordProtectionToDefault(); }, ""},
      // A value widened from a negative 32-bit number goes out in its 64-bit two's complement.
      {"setTime negative", 0x04, [](auto& c) { return c.setTime(int64_t{-2}); }, "fffffffffffffffe"},
      {"setTime", 0x04, [](auto& c) { return c.setTime(int64_t{0x0102030405060708}); }, "0102030405060708"},
      {"setEvent info", 0x0A, [](auto& c) { return c.setEvent(5, "Start"); },
       "05"
       "05" +
           hexOf("Start")},
      {"setEvent marker", 0x0A, [](auto& c) { return c.setEvent(3, ""); }, "0300"},
      {"setEvent null text", 0x0A, [](auto& c) { return c.setEvent(4, nullptr); }, "0400"},
      {"writeLogText", 0x26, [](auto& c) { return c.writeLogText("abc"); }, "03616263"},
      {"writeLogText 255 bytes", 0x26, [](auto& c) { return c.writeLogText(std::string(255, 'y')); },
       "ff" + hexOf(std::string(255, 'y'))},
      {"reconfigLogger without extra text", 0x07, [](auto& c) { return c.reconfigLogger("cfg.zip", ""); },
       "0100"
       "07" +
           hexOf("cfg.zip")},
      {"reconfigLogger with extra text", 0x07, [](auto& c) { return c.reconfigLogger("a", "x"); },
       "0100016101"
       "78"},
      {"setWLANEAPFile", 0x86, [](auto& c) { return c.setWLANEAPFile("/tmp/ca.pem"); }, "0b" + hexOf("/tmp/ca.pem")},
      {"removeWLANEAPFile", 0x88, [](auto& c) { return c.removeWLANEAPFile("ca.pem"); }, "06" + hexOf("ca.pem")},
  };
}

TEST_F(ControlTest, RequestsSendTheirPayloadToClientHandlerAndAnswerTheStatus) {
  SimLoggerProcess logger;
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  char id[8];
  for (const RequestCase& c : simpleRequests()) {
    // The rule names the request by its ID as text, for instance 0x2e. That takes five bytes with
    // the terminator, so the buffer of eight is enough.
    std::snprintf(id, sizeof id, "0x%02x", c.id);
    // The first request of the ID is answered OK, the second with an error.
    ASSERT_TRUE(logger.command(std::string("rule ClientHandler ") + id + " ok | error 5 logger busy")) << c.name;
    // Several rows share an ID, so the records of earlier rows are skipped by position. The second
    // setTime row starts with before = 2, waits for four records and looks at numbers 2 and 3. The
    // count can be trusted because the previous row waited for both of its own records.
    const size_t before = requestCount(logger, c.id);
    EXPECT_TRUE(c.run(comm)) << c.name;
    std::string text;
    EXPECT_EQ(comm.getLastError(text), 0) << c.name;

    EXPECT_FALSE(c.run(comm)) << c.name;
    // The logger's own code 5 does not reach the caller as the error code: a refusal is reported
    // as 19, and the logger's text comes along unchanged.
    EXPECT_EQ(comm.getLastError(text), 19) << c.name;
    EXPECT_EQ(text, "logger busy") << c.name;

    // Waits until both sends of this row are recorded; the answers can be back before the records
    // are.
    const auto got = requestsFor(logger, c.id, before + 2);
    ASSERT_EQ(got.size(), before + 2) << c.name;
    EXPECT_EQ(got[before].destination(), "ClientHandler") << c.name;
    EXPECT_EQ(hexOf(got[before].payload()), c.payloadHex) << c.name;
    EXPECT_EQ(hexOf(got[before + 1].payload()), c.payloadHex) << c.name;
  }
}

TEST_F(ControlTest, TextsTooLongForTheirLengthByteAreRefusedAndNothingIsSent) {
  SimLoggerProcess logger("request 0x01 ok\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  // Just a valid argument for recoverTraceBlock: the over-long name next to it is what has to
  // cause the refusal.
  SystemFileMessage file(0, "m", "d", 0, 0, 0, 0, 0, "tz", "cfg");
  RdbTraceSummary summary;
  // One list that is too long is enough to have the whole summary refused.
  summary.CAN_CANextData = kLongText;
  // A modifiable copy, because setPwdFile takes its path by reference and may replace it. The
  // check after the loop shows that a refused call leaves it alone.
  std::string path = kLongText;
  struct Case {
    const char* name;
    uint8_t id;
    Operation run;
  };
  const Case cases[] = {
      {"setEvent", 0x0A, [](auto& c) { return c.setEvent(5, kLongText.c_str()); }},
      {"writeLogText", 0x26, [](auto& c) { return c.writeLogText(kLongText); }},
      {"setPwdFile", 0x4D, [&](auto& c) { return c.setPwdFile(path); }},
      {"setWLANEAPFile", 0x86, [](auto& c) { return c.setWLANEAPFile(kLongText); }},
      {"removeWLANEAPFile", 0x88, [](auto& c) { return c.removeWLANEAPFile(kLongText); }},
      {"reconfigLogger name", 0x07, [](auto& c) { return c.reconfigLogger(kLongText.c_str(), ""); }},
      {"reconfigLogger extra text", 0x07, [](auto& c) { return c.reconfigLogger("cfg", kLongText); }},
      {"recoverTraceBlock", 0x39, [&](auto& c) { return c.recoverTraceBlock(kLongText, file); }},
      {"updateTraceSummary channel list", 0x3A, [&](auto& c) { return c.updateTraceSummary(summary); }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.run(comm)) << c.name;
    std::string text;
    EXPECT_EQ(comm.getLastError(text), 18) << c.name;
    // The error text has to name the offending length, so that the log tells how far over the
    // limit the text was.
    EXPECT_NE(text.find("256"), std::string::npos) << c.name << ": " << text;
  }
  EXPECT_EQ(path, kLongText);
  // A request sent afterwards is the first the logger sees: once its record is in, so is every
  // record sent before it on the link.
  ASSERT_TRUE(comm.startDataLogging());
  ASSERT_EQ(requestsFor(logger, 0x01, 1).size(), 1u);
  const auto requests = simlogger::requestsOf(logger.records());
  // Exactly one request in total: a refused operation that had sent something after all would show
  // up here as an extra record.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].protocolId(), 0x01);
}

TEST_F(ControlTest, AFailedSendReturnsAtOnceLeavesTheStateUnusedAndLogsTheRequest) {
  // Never connected and no logger known: the reconnection before the send fails.
  KRNXLoggerCommunication comm;
  // Capturing starts before the first request so that the failure line of every row is caught.
  LogCapture log;
  for (const RequestCase& c : simpleRequests()) {
    EXPECT_FALSE(c.run(comm)) << c.name;
    std::string text;
    EXPECT_EQ(comm.getLastError(text), 18) << c.name;
    // rfind with position 0 tests for a prefix: it can match at the very start of the text and
    // nowhere else.
    EXPECT_EQ(text.rfind("QDPID_", 0), 0u) << c.name << ": " << text;
    // The log line is built from the error text just read, so the log and the caller have to name
    // the request alike.
    EXPECT_TRUE(log.takeHolding("sendRequest() " + text + " failed")) << c.name;
    // The state for the ID can be found although nothing went out, and it has to read as unused;
    // otherwise a request that never left would look as if it were still waiting for an answer.
    const auto state = comm.findRequestState(c.id);
    ASSERT_TRUE(state) << c.name;
    EXPECT_EQ(state->getState(), RequestState::RS_UNUSED) << c.name;
  }
}

TEST_F(ControlTest, ZipRequestsHandTheArchiveNameOnlyOnSuccess) {
  struct Case {
    const char* name;
    // The ID on the wire. For zipConfig it depends on the flag: 0x0b with false, 0x1f with true.
    uint8_t sentId;
    std::function<bool(KRNXLoggerCommunication&, std::string&)> run;
  };
  const Case cases[] = {
      {"zipConfig", 0x0B, [](auto& c, auto& n) { return c.zipConfig(n, false); }},
      // Answered under its own ID; the state of the configuration request reads it all the same.
      {"zipConfig default", 0x1F, [](auto& c, auto& n) { return c.zipConfig(n, true); }},
      {"zipXsltsConfig", 0x34, [](auto& c, auto& n) { return c.zipXsltsConfig(n); }},
  };
  SimLoggerProcess logger;
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  char id[8];
  for (const Case& c : cases) {
    std::snprintf(id, sizeof id, "0x%02x", c.sentId);
    // OK with the name; an error; an OK answer whose text runs past its payload.
    ASSERT_TRUE(logger.command(std::string("rule ClientHandler ") + id +
                               " ok text1 /tmp/archive.zip | error 3 no configuration | ok 0a2f746d70"));
    // A marker value: whether a call wrote to the name shows only if the name held something else
    // before.
    std::string name = "before";
    ASSERT_TRUE(c.run(comm, name)) << c.name;
    EXPECT_EQ(name, "/tmp/archive.zip") << c.name;
    name = "before";
    EXPECT_FALSE(c.run(comm, name)) << c.name;
    EXPECT_EQ(name, "before") << c.name;
    std::string text;
    EXPECT_EQ(comm.getLastError(text), 19) << c.name;
    EXPECT_EQ(text, "no configuration") << c.name;
    // The third answer has status OK, but its length byte 0a announces ten bytes and four follow
    // (2f746d70, "/tmp"). It has to count as a failure, and the part that did arrive must not
    // reach the caller.
    EXPECT_FALSE(c.run(comm, name)) << c.name;
    EXPECT_EQ(name, "before") << c.name;
    EXPECT_EQ(comm.getLastError(text), 19) << c.name;
    // Each case has an ID of its own, so the count starts at zero and three records are exactly
    // the three calls.
    const auto got = requestsFor(logger, c.sentId, 3);
    ASSERT_EQ(got.size(), 3u) << c.name;
    // The choice of the default configuration travels as the ID, not as a payload byte.
    EXPECT_TRUE(got[0].payload().empty()) << c.name;
  }
}

TEST_F(ControlTest, SetPwdFileTakesTheAnsweredPathOnlyFromAnOkAnswerWithAText) {
  // The four answers are used up in this order, one per call: a path, a bare OK, an error, and a
  // text announced with nine bytes of which four follow.
  SimLoggerProcess logger("request 0x4d ok text1 /var/pwd.xml | ok | error 4 denied | ok 092f766172\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  std::string path = "/tmp/PwdFile.xml";
  ASSERT_TRUE(comm.setPwdFile(path));
  EXPECT_EQ(path, "/var/pwd.xml");
  const auto first = requestsFor(logger, 0x4D, 1);
  ASSERT_EQ(first.size(), 1u);
  // Length byte 10 is hex for the 16 characters of /tmp/PwdFile.xml.
  EXPECT_EQ(hexOf(first[0].payload()), "10" + hexOf("/tmp/PwdFile.xml"));

  // Put back because the first call replaced it. The later calls must leave it as it is, so it is
  // not set again between them.
  path = "/tmp/PwdFile.xml";
  EXPECT_TRUE(comm.setPwdFile(path)) << "OK without a text";
  EXPECT_EQ(path, "/tmp/PwdFile.xml");
  EXPECT_FALSE(comm.setPwdFile(path)) << "error";
  EXPECT_EQ(path, "/tmp/PwdFile.xml");
  EXPECT_FALSE(comm.setPwdFile(path)) << "cut text";
  EXPECT_EQ(path, "/tmp/PwdFile.xml");
}

TEST_F(ControlTest, RecoveredBlockCarriesNameDatabaseEntryAndTheWholeFileRecord) {
  SimLoggerProcess logger("request 0x39 ok\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  SystemFileMessage file(77, "module", "block.qdt", 1000, 900, 5, 6, 42, "UTC", "cfg.zip");
  // The entry ID is set separately since the constructor does not take it. Its eight different
  // bytes make the byte order visible in the payload.
  file.setDataBaseEntryId(0x1122334455667788);
  ASSERT_TRUE(comm.recoverTraceBlock("/tmp/block.qdt", file));
  std::vector<uint8_t> record;
  // The expected record comes from the message's own serialize(), so this test pins the framing
  // around the record and not the record's inner layout.
  ASSERT_GT(file.serialize(record, false, false), 0u);
  char count[8];
  // The record's size as a two-byte number, high byte first: 300 bytes would read 012c. Four
  // digits hold for records below 65536 bytes.
  std::snprintf(count, sizeof count, "%04zx", record.size());
  const auto got = requestsFor(logger, 0x39, 1);
  ASSERT_EQ(got.size(), 1u);
  // In order: length 0e for the 14 characters of the name, the name, the eight-byte entry ID, the
  // two-byte size and the record.
  EXPECT_EQ(hexOf(got[0].payload()), "0e" + hexOf("/tmp/block.qdt") + "1122334455667788" + count + hexOf(record));
}

TEST_F(ControlTest, TraceSummaryCarriesItsNumbersAndFourteenChannelLists) {
  SimLoggerProcess logger("request 0x3a ok\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  RdbTraceSummary s;
  // Each number repeats a byte of its own, so a field that is swapped or has the wrong width is
  // easy to spot in the hex.
  s.EntryId = 0x0101010101010101;
  s.DataBaseEntryId = 0x0202020202020202;
  s.StartUpDbIdLink = 0x0303030303030303;
  s.Valid = 0x04040404;
  s.AllDataFileSize = 0x0505050505050505;
  s.AllDataSize = 0x0606060606060606;
  // A distinct text in every field, so that a list under the wrong key shows.
  s.CAN_CANextData = "can";
  s.MOST25Data = "most25";
  s.SerialData = "serial";
  s.EthernetData = "eth";
  s.FlexRayData = "fr";
  s.LINData = "lin";
  s.ApixData = "apix";
  s.MOST150Data = "most150";
  s.CameraData = "camera";
  s.AnalogData = "analog";
  s.GpioData = "gpio";
  s.AudioData = "audio";
  s.CCPXCPData = "xcp";
  s.DiagData = "diag";
  s.GPSData = "gps";
  s.ECLData = "ecl";
  s.CLASSData = "class";
  s.ComplexFilterData = "cf";
  s.TTYData = "tty";
  s.MIIData = "mii";
  ASSERT_TRUE(comm.updateTraceSummary(s));

  const auto got = requestsFor(logger, 0x3A, 1);
  ASSERT_EQ(got.size(), 1u);
  const std::vector<uint8_t> payload = got[0].payload();
  // The numbers take 44 bytes: five of eight bytes each and Valid with four. The file record with
  // the channel lists comes behind them.
  EXPECT_EQ(hexOf(std::vector<uint8_t>(payload.begin(), payload.begin() + 44)),
            "0101010101010101"
            "0202020202020202"
            "0303030303030303"
            "04040404"
            "0505050505050505"
            "0606060606060606");
  // The rest is checked through the request's decoder, by key instead of by byte offset.
  const QDPRequestUpdateSummary sent(payload.data(), payload.size());
  ASSERT_TRUE(sent.isValid());
  const SystemFileMessage& file = sent.getSystemFile();
  EXPECT_EQ(file.getDataBaseEntryId(), s.DataBaseEntryId);
  EXPECT_EQ(file.getTimeStamp(), 0u);
  using F = SystemFileMessage;
  // Twenty lists were set and fourteen arrive. The apix, camera, class, complex filter, tty and
  // mii texts are not passed on; their keys read "n/a", as do the other unset texts except the
  // module name and the data file, which are empty.
  const std::pair<F::FileText, const char*> expected[] = {
      {F::START_GPS, "n/a"},    {F::END_GPS, "n/a"},        {F::LG_MOD_NAME, ""},      {F::DATA_FILE, ""},
      {F::TIME_ZONE, "n/a"},    {F::CFG_BU_FILE, "n/a"},    {F::CAN_CANEXT_CH, "can"}, {F::MOST25_CH, "most25"},
      {F::SERIAL_CH, "serial"}, {F::ETHERNET_CH, "eth"},    {F::FLEXRAY_CH, "fr"},     {F::LIN_CH, "lin"},
      {F::APIX_CH, "n/a"},      {F::MOST150_CH, "most150"}, {F::CAMERA_CH, "n/a"},     {F::ANALOG_CH, "analog"},
      {F::GPIO_CH, "gpio"},     {F::AUDIO_CH, "audio"},     {F::CCPXCP_CH, "xcp"},     {F::DIAG_CH, "diag"},
      {F::GPS_CH, "gps"},       {F::ECL_CH, "ecl"},         {F::CLASS_CH, "n/a"},      {F::COMPLEX_FILTER, "n/a"},
      {F::TTY_CH, "n/a"},       {F::MII_CH, "n/a"},         {F::COMMENT, "n/a"},
  };
  for (const auto& [key, text] : expected) EXPECT_EQ(file.getFileText(key), text) << F::fileTextLabel(key);
  EXPECT_EQ(file.getBlock(), 0u);
  EXPECT_EQ(file.getDataSize(), 0u);
}

TEST_F(ControlTest, ReconfigurationWaitsFiftySecondsWhereOthersWaitThirty) {
  // Both requests wait side by side while the clock moves 40 s on: the 30 s one gives up, the
  // 50 s one still takes its answer afterwards.
  loggertest::SteppedClock clock;
  // Installed before the logger and the communication object exist and, by reverse destruction,
  // removed after them, so none of their waits sees a change of clock halfway.
  platform::ScopedClock scoped(clock);
  SimLoggerProcess logger("request 0x07 silent\nrequest 0x2e silent\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  // The future is declared after comm, so its destructor, which waits for the thread, runs while
  // comm still exists, even if an assertion leaves the test early.
  auto reconfig = std::async(std::launch::async, [&] { return comm.reconfigLogger("cfg", ""); });
  auto defaults = std::async(std::launch::async, [&] {
    const bool ok = comm.setDefaultConfig();
    std::string text;
    // Read on the same thread straight after the call, so that the code belongs to this request.
    return std::make_pair(ok, comm.getLastError(text));
  });
  // Both requests must be with the logger before the clock moves. A wait that began after the jump
  // would still have its full time to run.
  ASSERT_EQ(requestsFor(logger, 0x07).size(), 1u);
  ASSERT_EQ(requestsFor(logger, 0x2e).size(), 1u);
  clock.advance(std::chrono::seconds(40));
  const auto [defaultsOk, code] = defaults.get();
  EXPECT_FALSE(defaultsOk);
  EXPECT_EQ(code, 19);
  // This short wait runs in real time and is not affected by the stepped clock. It gives a request
  // that wrongly timed out the chance to finish and be noticed.
  EXPECT_EQ(reconfig.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "gave up before 50 s";
  ASSERT_TRUE(logger.command("send answer 0x07 ok"));
  EXPECT_TRUE(reconfig.get());
}

// Fixed values, so two calls give equal frames. The length is taken from the array, here 3 bytes.
CANExtTraceMessage tafFrame() {
  const uint8_t data[] = {0xDE, 0xAD, 0xBE};
  return CANExtTraceMessage(123456, 2, 0, 0, 0, sizeof data, 0x123, data);
}

std::vector<uint8_t> recordOf(const MessageBase& message) {
  std::vector<uint8_t> bytes;
  message.serialize(bytes, false, false);
  return bytes;
}

TEST_F(ControlTest, CanMessageGoesToTheTestAutomationHandlerAsItIs) {
  SimLoggerProcess logger;
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  const CANExtTraceMessage frame = tafFrame();
  ASSERT_TRUE(comm.sendCanMessageToTAF(frame));
  const auto got = routedTo(logger, "TAFHandler");
  ASSERT_EQ(got.size(), 1u);
  // The routed content has to equal the plain serialised message, with nothing added in front or
  // behind.
  EXPECT_EQ(hexOf(got[0].inner()), hexOf(recordOf(frame)));
}

TEST_F(ControlTest, CanMessageReconnectsALostBusOnceBeforeItIsSent) {
  testsupport::FtpTestServer ftp;
  SimLoggerProcess logger("request 0x40 ok 000131\n");
  KRNXLoggerCommunication comm;
  // Opening through the account, instead of connecting just the bus, gives the object what it
  // needs to reconnect by itself later.
  const bool opened = loggertest::openWithTestAccount(comm, loggerAt(logger.port(), ftp.port()));
  ASSERT_TRUE(opened);
  comm.disconnectQDPBus();
  ASSERT_FALSE(comm.isQDPBusConnected());

  ASSERT_TRUE(comm.sendCanMessageToTAF(tafFrame()));
  EXPECT_TRUE(logger.waitForConnections(2));
  const auto got = routedTo(logger, "TAFHandler");
  ASSERT_EQ(got.size(), 1u);
  // The opening used connection 1. Number 2 shows that the message travelled over the new link.
  EXPECT_EQ(got[0].connection, 2);
}

TEST_F(ControlTest, UnsentCanMessageLeavesError18WithTheMessageText) {
  KRNXLoggerCommunication comm;
  LogCapture log;
  const CANExtTraceMessage frame = tafFrame();
  EXPECT_FALSE(comm.sendCanMessageToTAF(frame));
  std::string text;
  EXPECT_EQ(comm.getLastError(text), 18);
  // The error text is the message itself, not a request name as with failed requests.
  EXPECT_EQ(text, frame.toString());
  EXPECT_TRUE(log.takeHolding("Failed to send CAN message to TAF"));
}

TEST_F(ControlTest, ControlUnitTextGoesOutAsATerminalMessageInUtf8Unchanged) {
  SimLoggerProcess logger;
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  // Holds a three-byte and a two-byte UTF-8 character, so a conversion or a count in characters
  // would show.
  const std::string text = "Zeit gesetzt \xE2\x9C\x93 \xC3\xA4";
  ASSERT_TRUE(comm.sendControlUnitText(text));
  const auto got = routedTo(logger, "RemoteControl");
  ASSERT_EQ(got.size(), 1u);
  const std::vector<uint8_t> inner = got[0].inner();
  // 15 bytes precede the text and nothing follows it. The text is 19 bytes long, so 34 are
  // expected.
  ASSERT_EQ(inner.size(), 15 + text.size());
  EXPECT_EQ(hexOf(std::vector<uint8_t>(inner.begin() + 2, inner.begin() + 4)), "0080");
  EXPECT_EQ(inner[14], 8) << "terminal text";
  EXPECT_EQ(std::string(inner.begin() + 15, inner.end()), text);
}

TEST_F(ControlTest, UnsentControlUnitTextReportsOnlyThroughItsResult) {
  KRNXLoggerCommunication comm;
  // Plants an earlier error. Unlike an unsent CAN message, an unsent text must not overwrite it;
  // the return value alone tells of the failure.
  comm.setClientError(7, "earlier");
  EXPECT_FALSE(comm.sendControlUnitText("Set time!"));
  std::string text;
  EXPECT_EQ(comm.getLastError(text), 7);
  EXPECT_EQ(text, "earlier");
}

}  // namespace
}  // namespace ControlTest
