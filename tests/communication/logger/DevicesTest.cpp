/*
 * Checks the KRNXLoggerCommunication operations that query or command attached devices: password
 * file, diagnosis signals, storage module, power backup, seed and key, forwarded ports and XCP
 * analysis. Most tests are tables whose scripted answers are joined into one simulator script, so
 * the cases must run in the order of their scripts. Each table row renders its outputs as text,
 * starting from marker values, which shows whether a failed call touched them. Time limits are
 * tested by replacing the platform clock, either with one that runs faster or with one the test
 * moves on. The XCP tests also listen for progress, which tells them when a channel has arrived.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../bus/BusTestSupport.h"
#include "ccpxcp/XCPEventChannelList.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/KRNXLoggerCommunicationListener.h"
#include "communication/logger/LoggerTestSupport.h"
#include "platform/Clock.h"
#include "protocol/QDPResponseGetForwardedPorts.h"
#include "protocol/XCPDeviceInfo.h"
#include "simlogger/SimLoggerProcess.h"
#include "simlogger/SimScript.h"
#include "support/LogCapture.h"

using simlogger::ReceivedRecord;
using simlogger::SimLoggerProcess;

namespace DevicesTest {
namespace {

using loggertest::loggerAt;
using loggertest::requestsFor;

// Both overloads hand on an explicit size, so binary content such as a key is rendered whole, zero
// bytes included.
std::string hexOf(const std::string& bytes) {
  return simlogger::toHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string hexOf(const std::vector<uint8_t>& bytes) { return simlogger::toHex(bytes.data(), bytes.size()); }

// A text behind a one- or two-byte length, as hex.
std::string text8(const std::string& text) {
  // "Vbat" becomes 04 56626174. The size is cut to one byte, so a text of 256 bytes would be given
  // length 00: callers stay at 255 or below. The temporary vector lives until the end of the full
  // expression, long enough for toHex to read it.
  return simlogger::toHex(std::vector<uint8_t>{static_cast<uint8_t>(text.size())}.data(), 1) + hexOf(text);
}

std::string text16(const std::string& text) {
  // High byte first: a length of 300 becomes 01 2c. Lengths from 65536 on would lose their upper
  // bits.
  const std::vector<uint8_t> length{static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())};
  return hexOf(length) + hexOf(text);
}

class DevicesTest : public ::testing::Test {
 protected:
  void SetUp() override { bustest::registerFactories(); }

  // Void because of ASSERT_TRUE, whose failure ends this helper but not the calling test. It is
  // static as it uses nothing of the fixture.
  static void connectBus(KRNXLoggerCommunication& comm, SimLoggerProcess& logger) {
    ASSERT_TRUE(comm.connectQDPBus(loggerAt(logger.port()), comm.buildClientName()));
  }
};

// ---- one table for the operations that send one request and read one result ----------------

struct SimpleCase {
  const char* name;
  // Simulator lines for this case alone. A destination line puts the request line behind it on
  // another server than the usual ClientHandler.
  std::string script;
  uint8_t id;
  std::string payloadHex;  // of the request
  const char* destination;
  // Runs the operation; the result is rendered as text so that one table holds them all.
  std::function<bool(KRNXLoggerCommunication&, std::string&)> call;
  // What the call returns, which is not always success: for isPasswordProtectionSupported, false
  // is a proper answer.
  bool ok;
  std::string result;
};

TEST_F(DevicesTest, EachOperationSendsItsRequestAndReadsItsAnswer) {
  const std::string pbConnected = "01" "0203" "04050607" "0809" "0001e240";
  // The first byte of the 0x4c answer decides: 00 with a path, 01 without a file, which still
  // succeeds with an empty path, and 02 without support. The power-backup version comes from the
  // first file name listed: the part after the dash, or the whole name if it has none, cut to
  // eleven characters, so "PB-1.2.3.45678901234" gives "1.2.3.45678". The offset is signed, and
  // fffffffffffffc18 reads as -1000.
  const SimpleCase cases[] = {
      {"password file found", "request 0x4c ok 00 08 2f6574632f707764",
       0x4c, "", "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string& r) { r = "old"; return c.getPwdFile(r); }, true, "/etc/pwd"},
      {"no password file: true and an empty path", "request 0x4c ok 01 00",
       0x4c, "", "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string& r) { r = "old"; return c.getPwdFile(r); }, true, ""},
      {"password protection supported", "request 0x4c ok 00 01 78",
       0x4c, "", "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string&) { return c.isPasswordProtectionSupported(); }, true, ""},
      {"no password protection", "request 0x4c ok 02 00",
       0x4c, "", "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string&) { return c.isPasswordProtectionSupported(); }, false, ""},
      {"all diagnosis signals", "request 0x16 ok 0007 613d313b623d32",
       0x16, "", "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string& r) { return c.getAllDiagSignals(r); }, true, "a=1;b=2"},
      {"one diagnosis signal by name", "request 0x15 ok 0002 3432",
       0x15, text8("Vbat"), "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string& r) { return c.getDiagSignal("Vbat", r); }, true, "42"},
      {"empty signal name: length byte 0", "request 0x15 ok 0000",
       0x15, "00", "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string& r) { r = "old"; return c.getDiagSignal("", r); }, true, ""},
      {"module value command carries the flag", "request 0x9a ok",
       0x9a, "00000001", "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string&) { return c.lssSetCommandValue(true); }, true, ""},
      {"module on", "request 0x9a ok", 0x9a, "00020001", "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string&) { return c.lssSetCommandOn(); }, true, ""},
      {"module off", "request 0x9a ok", 0x9a, "00020000", "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string&) { return c.lssSetCommandOff(); }, true, ""},
      {"internal power-backup version after the dash",
       ("request 0x9e ok 0002 0001 00000002 " + text16("PB-1.2.3.45678901234") + " 0001 00000002 " + text16("x-9")),
       0x9e, "", "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string& r) { r = c.getInternalPBVersion(); return true; }, true,
       "1.2.3.45678"},
      {"power-backup file name without a dash", ("request 0x9e ok 0001 0001 00000002 " + text16("PBFIRMWARE2024")),
       0x9e, "", "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string& r) { r = c.getInternalPBVersion(); return true; }, true,
       "PBFIRMWARE2"},
      {"no power-backup files", "request 0x9e ok 0000", 0x9e, "", "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string& r) { r = c.getInternalPBVersion(); return true; }, true, ""},
      {"connected power backup", ("request 0x9c ok " + pbConnected), 0x9c, "", "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string& r) {
         // A different marker per text, so that swapped or untouched outputs can be told apart in
         // the joined result.
         std::string sw = "s", hw = "h", cfg = "c", sn = "n";
         const bool ok = c.getPBVersions(sw, hw, cfg, sn);
         r = sw + "|" + hw + "|" + cfg + "|" + sn;
         return ok;
       },
       true, "4.5.6.7|2.3|8.9|123456"},
      {"power backup not connected leaves the texts", "request 0x9c ok 00", 0x9c, "", "ClientHandler",
       [](KRNXLoggerCommunication& c, std::string& r) {
         // Not connected is a successful answer too, so the markers are the only sign that no
         // version was read.
         std::string sw = "s", hw = "h", cfg = "c", sn = "n";
         const bool ok = c.getPBVersions(sw, hw, cfg, sn);
         r = sw + "|" + hw + "|" + cfg + "|" + sn;
         return ok;
       },
       true, "s|h|c|n"},
      {"negative cluster offset goes to the cluster server",
       "destination RCPalmoServer\nrequest 0x59 ok fffffffffffffc18", 0x59, "", "RCPalmoServer",
       [](KRNXLoggerCommunication& c, std::string& r) {
         int64_t offset = 0;
         const bool ok = c.getQLXOffset(offset);
         r = std::to_string(offset);
         return ok;
       },
       true, "-1000"},
  };
  // One logger for the table: each case meets its own answer as the next occurrence of its ID.
  std::vector<std::string> scripts;
  // The order of the scripts is the order of the cases; moving one without the other would hand a
  // case the wrong answer.
  for (const SimpleCase& c : cases) scripts.push_back(c.script);
  SimLoggerProcess logger(loggertest::scriptOfCases(scripts));
  // How many requests of each ID have been sent so far. The records belong to the logger and keep
  // growing over the cases, although each case has its own communication object.
  std::map<uint8_t, size_t> sent;
  for (const SimpleCase& c : cases) {
    KRNXLoggerCommunication comm;
    connectBus(comm, logger);
    std::string result;
    EXPECT_EQ(c.call(comm, result), c.ok) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    // A new ID starts at zero. The fourth 0x4c case, for example, waits for four records and then
    // checks the last of them.
    const size_t count = ++sent[c.id];
    const auto got = requestsFor(logger, c.id, count);
    ASSERT_EQ(got.size(), count) << c.name;
    EXPECT_EQ(got.back().destination(), c.destination) << c.name;
    EXPECT_EQ(hexOf(got.back().payload()), c.payloadHex) << c.name;
  }
  // The counts per ID would miss an operation that also sends a request under some other ID; the
  // total does not.
  EXPECT_EQ(simlogger::requestsOf(logger.records()).size(), std::size(cases)) << "one request per case";
}

TEST_F(DevicesTest, ErrorAnswersFailWithClientError19AndLeaveTheOutputs) {
  struct Case {
    const char* name;
    std::function<bool(KRNXLoggerCommunication&, std::string&)> call;
    // 19 for a refused request, except for getInternalPBVersion, which ends with 100.
    int32_t code;
    std::string outputs;
  };
  // The markers must survive a refusal, with getPwdFile as the exception: it empties its path.
  // getInternalPBVersion returns just a text, so its row turns an empty one into false to fit the
  // table.
  const Case cases[] = {
      {"getPwdFile empties the path", [](KRNXLoggerCommunication& c, std::string& r) { r = "old"; return c.getPwdFile(r); },
       19, ""},
      {"isPasswordProtectionSupported", [](KRNXLoggerCommunication& c, std::string&) { return c.isPasswordProtectionSupported(); },
       19, ""},
      {"getAllDiagSignals", [](KRNXLoggerCommunication& c, std::string& r) { r = "old"; return c.getAllDiagSignals(r); },
       19, "old"},
      {"getDiagSignal", [](KRNXLoggerCommunication& c, std::string& r) { r = "old"; return c.getDiagSignal("x", r); },
       19, "old"},
      {"lssSetCommand", [](KRNXLoggerCommunication& c, std::string&) { return c.lssSetCommand(5, false); }, 19, ""},
      {"getInternalPBVersion reports 100",
       [](KRNXLoggerCommunication& c, std::string& r) { r = c.getInternalPBVersion(); return !r.empty(); }, 100, ""},
      {"getPBVersions", [](KRNXLoggerCommunication& c, std::string& r) {
         std::string sw = "s", hw = "h", cfg = "c", sn = "n";
         const bool ok = c.getPBVersions(sw, hw, cfg, sn);
         r = sw + hw + cfg + sn;
         return ok;
       }, 19, "shcn"},
      {"getSFPIp", [](KRNXLoggerCommunication& c, std::string& r) { r = "old"; return c.getSFPIp(r); }, 19, "old"},
      {"getQLXOffset", [](KRNXLoggerCommunication& c, std::string& r) {
         int64_t offset = 5;
         const bool ok = c.getQLXOffset(offset);
         r = std::to_string(offset);
         return ok;
       }, 19, "5"},
  };
  // The refusal is set up for two servers, since getQLXOffset asks RCPalmoServer and the other
  // operations ask the default one.
  SimLoggerProcess logger("default error2 7 not now\ndestination RCPalmoServer\ndefault error2 7 not now\n");
  for (const Case& c : cases) {
    KRNXLoggerCommunication comm;
    connectBus(comm, logger);
    std::string outputs;
    EXPECT_FALSE(c.call(comm, outputs)) << c.name;
    EXPECT_EQ(outputs, c.outputs) << c.name;
    std::string text;
    EXPECT_EQ(comm.getLastError(text), c.code) << c.name;
  }
}

// The probes of optional services (the storage module's value command, the power backup)
// fail as every refused request does, but a logger that lacks the service (ERR_ID_NOT_AVAILABLE)
// is what their callers expect: that refusal is logged as information. Any other refusal, and
// the same refusal of a request that is no probe, stays an error.
TEST_F(DevicesTest, RefusalsOfOptionalServicesAreLoggedBelowError) {
  // The two probes are named here because each is used twice: once with the refusal that is
  // expected and once with a different one.
  const std::function<bool(KRNXLoggerCommunication&)> lssValue = [](KRNXLoggerCommunication& c) {
    return c.lssSetCommandValue(true);
  };
  const std::function<bool(KRNXLoggerCommunication&)> powerBackup = [](KRNXLoggerCommunication& c) {
    std::string sw, hw, cfg, sn;
    return c.getPBVersions(sw, hw, cfg, sn);
  };
  struct Case {
    const char* name;
    const char* script;
    std::function<bool(KRNXLoggerCommunication&)> call;
    const char* id;
    // Whether the refusal has to appear as an error in the log. The call itself fails in every
    // case.
    bool error;
  };
  // The last row uses the same request ID as the first, but through lssSetCommandOn. The log level
  // therefore has to depend on the kind of command and not on the ID alone.
  const Case cases[] = {
      {"value command, not available", "default error 1 not available\n", lssValue, "QDPID_LSS_SET_COMMAND", false},
      {"power backup, not available", "default error 1 not available\n", powerBackup, "QDPID_PBU_CONNECTED", false},
      {"value command, another refusal", "default error 7 not now\n", lssValue, "QDPID_LSS_SET_COMMAND", true},
      {"power backup, another refusal", "default error 7 not now\n", powerBackup, "QDPID_PBU_CONNECTED", true},
      {"link switch, not available", "default error 1 not available\n",
       [](KRNXLoggerCommunication& c) { return c.lssSetCommandOn(); }, "QDPID_LSS_SET_COMMAND", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new logger per case, because a default rule answers every request and would otherwise
    // carry over to the next case.
    SimLoggerProcess logger(c.script);
    KRNXLoggerCommunication comm;
    connectBus(comm, logger);
    // Starts after the connection is up, so that lines written while connecting do not enter the
    // counts below.
    testsupport::LogCapture log;
    EXPECT_FALSE(c.call(comm));
    std::string text;
    EXPECT_EQ(comm.getLastError(text), 19);
    const std::string refused = "Received response for request " + std::string(c.id) + ": Request failed";
    EXPECT_EQ(log.count(refused), 1u);
    // A real refusal leaves two error lines, one for the answer and one for the wait that failed.
    // For an expected refusal both have to be lowered, hence zero and not one.
    EXPECT_EQ(log.count("[ERROR]"), c.error ? 2u : 0u) << "the refusal and the failed wait";
    size_t asInformation = 0;
    // A line counts when it holds both the level and the refusal text; the bool adds 1 or 0.
    for (const std::string& line : log.lines())
      asInformation += line.find("[INFO]") != std::string::npos && line.find(refused) != std::string::npos;
    EXPECT_EQ(asInformation, c.error ? 0u : 1u);
  }
}

TEST_F(DevicesTest, CutOrUndecodableOkAnswersFail) {
  struct Case {
    const char* name;
    const char* script;
    std::function<bool(KRNXLoggerCommunication&, std::string&)> call;
    std::string outputs;
  };
  // Each answer has status OK but announces more than it brings: nine bytes of text with two
  // present, two addresses with one present, a key of eight bytes with two present, and an offset
  // of two bytes where the successful case has eight. What did arrive must not be handed out. The
  // password path is emptied here as well, just as after a refusal.
  const Case cases[] = {
      {"cut diagnosis text", "request 0x16 ok 0009 6162",
       [](KRNXLoggerCommunication& c, std::string& r) { r = "old"; return c.getAllDiagSignals(r); }, "old"},
      {"cut signal text", "request 0x15 ok 0003 61",
       [](KRNXLoggerCommunication& c, std::string& r) { r = "old"; return c.getDiagSignal("s", r); }, "old"},
      {"password answer without its text", "request 0x4c ok 00 05 61",
       [](KRNXLoggerCommunication& c, std::string& r) { r = "old"; return c.getPwdFile(r); }, ""},
      {"module address list cut", "request 0xa5 ok 0002 0001 31",
       [](KRNXLoggerCommunication& c, std::string& r) { r = "old"; return c.getSFPIp(r); }, "old"},
      {"offset too short", "destination RCPalmoServer\nrequest 0x59 ok 0102",
       [](KRNXLoggerCommunication& c, std::string& r) {
         int64_t offset = 5;
         const bool ok = c.getQLXOffset(offset);
         r = std::to_string(offset);
         return ok;
       }, "5"},
      {"key answer whose key runs past the payload", "request 0x2b ok 0361626307 08 0102",
       [](KRNXLoggerCommunication& c, std::string& r) {
         r = "old";
         // Needed for the call but not rendered: this row is about the key.
         uint8_t type = 9;
         return c.getKeyForSeed("abc", 1, 2, "seed", r, type);
       }, "old"},
  };
  std::vector<std::string> scripts;
  for (const Case& c : cases) scripts.push_back(c.script);
  SimLoggerProcess logger(loggertest::scriptOfCases(scripts));
  for (const Case& c : cases) {
    KRNXLoggerCommunication comm;
    connectBus(comm, logger);
    std::string outputs;
    EXPECT_FALSE(c.call(comm, outputs)) << c.name;
    EXPECT_EQ(outputs, c.outputs) << c.name;
    std::string text;
    // The logger said OK, yet the caller sees 19, the same code as for a refusal.
    EXPECT_EQ(comm.getLastError(text), 19) << c.name;
  }
}

// ---- seed and key ---------------------------------------------------------------------------

TEST_F(DevicesTest, KeyForSeedSendsTheSeedWholeAndKeepsSecretsOutOfTheLog) {
  // 255 bytes is the most a length byte can announce, so this also covers the upper limit. The
  // byte is the letter Z, which makes a seed that leaks into a log line easy to search for.
  const std::string seed(255, '\x5A');
  const std::string key = "\x4B\x33\x59\x21\xC3";
  // The progress report comes first and must not be taken for the final answer. In the OK answer
  // the key stands behind its own length byte, 05.
  SimLoggerProcess logger("request 0x2b progress 50 busy ; ok " + text8("ecu") + "07" + "05" + hexOf(key) + "\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  // From here on the log is watched; it has to cover the whole exchange, the request with the seed
  // and the answer with the key.
  bustest::LogCapture log;
  std::string got;
  uint8_t errorType = 9;
  ASSERT_TRUE(comm.getKeyForSeed("ecu", 7, 3, seed, got, errorType));
  EXPECT_EQ(got, key);
  // The 9 set beforehand is still there, so the error type is written on failure only.
  EXPECT_EQ(errorType, 9) << "untouched on success";
  const auto requests = requestsFor(logger, 0x2b);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(hexOf(requests[0].payload()), text8("ecu") + "07" "03" "ff" + hexOf(seed));
  // Eight bytes are enough to search for: a log line that shortened the seed would still be
  // caught. The raw form is checked as eight Z in a row.
  const std::string seedHex = hexOf(seed.substr(0, 8));
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("ZZZZZZZZ"), std::string::npos) << line;
    EXPECT_EQ(line.find(seedHex), std::string::npos) << line;
    // The key, too, is looked for both as raw bytes and as hex, since a log could show either.
    EXPECT_EQ(line.find(key), std::string::npos) << line;
    EXPECT_EQ(line.find(hexOf(key)), std::string::npos) << line;
  }
}

TEST_F(DevicesTest, KeyForSeedReportsTheErrorTypeOfAFailedWait) {
  {
    // Error code 7 with error type 3. The type reaches the caller through errorType, whereas the
    // code is replaced by client error 19.
    SimLoggerProcess logger("request 0x2b keyerror 7 3 bad seed\n");
    KRNXLoggerCommunication comm;
    connectBus(comm, logger);
    std::string key = "old";
    uint8_t errorType = 9;
    EXPECT_FALSE(comm.getKeyForSeed("ecu", 1, 1, "s", key, errorType));
    EXPECT_EQ(errorType, 3);
    EXPECT_EQ(key, "old");
    std::string text;
    EXPECT_EQ(comm.getLastError(text), 19);
    EXPECT_EQ(text, "bad seed");
  }
  {
    // A factor of 1000 turns each second of waiting into a millisecond, so the test sits out the
    // real time-out without being slow.
    platform::FastClock fast(1000);
    platform::ScopedClock scoped(fast);
    SimLoggerProcess logger("request 0x2b silent\n");
    KRNXLoggerCommunication comm;
    connectBus(comm, logger);
    std::string key;
    uint8_t errorType = 9;
    EXPECT_FALSE(comm.getKeyForSeed("ecu", 1, 1, "s", key, errorType));
    EXPECT_EQ(errorType, 255) << "a time-out carries no error type";
  }
}

TEST_F(DevicesTest, TextsTooLongForTheirLengthByteAreRefusedBeforeSending) {
  // Every request would be answered OK. A text that slipped through would therefore make its call
  // succeed or fail with another code than 18. The empty text 0000 also serves the valid request
  // at the end.
  SimLoggerProcess logger("default ok 0000\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  const std::string longText(256, 'a');
  struct Case {
    const char* name;
    std::function<bool()> call;
  };
  // Shared by all cases and not reset between them, because none of them may change it.
  std::string out = "old";
  uint8_t errorType = 9;
  const Case cases[] = {
      {"signal name", [&] { return comm.getDiagSignal(longText, out); }},
      {"key name", [&] { return comm.getKeyForSeed(longText, 1, 1, "s", out, errorType); }},
      {"seed", [&] { return comm.getKeyForSeed("ecu", 1, 1, longText, out, errorType); }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.name;
    std::string text;
    EXPECT_EQ(comm.getLastError(text), 18) << c.name;
  }
  EXPECT_EQ(out, "old");
  EXPECT_EQ(errorType, 9) << "a request that never left keeps the caller's error type";
  // Nothing reached the logger: the only request it sees is the one sent afterwards.
  std::string signal;
  // "ok" is short enough for its length byte, so this one has to go through on the same connection
  // after three refusals.
  ASSERT_TRUE(comm.getDiagSignal("ok", signal));
  // Its record comes in over the simulator's output after the answer; once it is in, so is
  // every record sent before it on the link.
  logger.waitForRecords([](const simlogger::ReceivedRecord& r) { return r.isRequest(); });
  const auto records = simlogger::requestsOf(logger.records());
  // One record for four calls with a name or seed: the three refused ones left nothing on the
  // link.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(hexOf(records[0].payload()), text8("ok"));
}

// ---- measurement module address -------------------------------------------------------------

TEST_F(DevicesTest, SfpAddressIsTheLastOneOnTheFtpHostsSide) {
  struct Case {
    const char* name;
    std::vector<std::string> addresses;
    const char* host;
    std::string expected;
  };
  const Case cases[] = {
      {"internal host picks the internal address", {"10.1.0.5", "192.168.0.5"}, "10.1.2.3", "10.1.0.5"},
      {"other host picks the other address", {"10.1.0.5", "192.168.0.5"}, "192.168.0.9", "192.168.0.5"},
      {"the later of two wins", {"172.16.0.1", "10.1.0.5", "172.16.0.2"}, "127.0.0.1", "172.16.0.2"},
      {"none of the host's kind: empty, still true", {"10.1.0.5"}, "127.0.0.1", ""},
      {"\"10.10.\" is not internal", {"10.10.0.1"}, "10.1.0.1", ""},
  };
  std::vector<std::string> scripts;
  for (const Case& c : cases) {
    // A two-byte count whose high byte is written as a fixed 00, then the addresses. Two addresses
    // start with 0002, and the table must stay below 256 per case.
    std::string payload = "00" + hexOf(std::string(1, static_cast<char>(c.addresses.size())));
    for (const std::string& a : c.addresses) payload += text16(a);
    scripts.push_back("request 0xa5 ok " + payload);
  }
  SimLoggerProcess logger(loggertest::scriptOfCases(scripts));
  for (const Case& c : cases) {
    KRNXLoggerCommunication comm;
    connectBus(comm, logger);
    // The side is taken from the host of the FTP settings and not from the bus connection, which
    // is the same local simulator for each case.
    LoggerConnectionInfo ftpHost;
    ftpHost.ipAddress = c.host;
    comm.setConnection(FtpConnectionSettings(ftpHost));
    // The marker also has to disappear where no address fits: the operation then succeeds and
    // hands back an empty text.
    std::string address = "old";
    EXPECT_TRUE(comm.getSFPIp(address)) << c.name;
    EXPECT_EQ(address, c.expected) << c.name;
  }
}

TEST_F(DevicesTest, ModuleOnOffGivesUpAfterTenSecondsOtherCommandsAfterThirty) {
  // The clock moves 20 s on under each: the on/off command gives up, the other one still takes
  // its answer afterwards.
  loggertest::SteppedClock clock;
  // In place before the connections are made, and removed last, so that each wait measures its
  // whole time on this clock.
  platform::ScopedClock scoped(clock);
  SimLoggerProcess logger("request 0x9a silent\n");
  // One object each: the on/off command's answer stays owed to its own object.
  KRNXLoggerCommunication onOffComm;
  connectBus(onOffComm, logger);
  auto onOff = std::async(std::launch::async, [&] { return onOffComm.lssSetCommandOn(); });
  // The jump may come only once the request is with the logger. Otherwise the wait could start
  // after it and see no time pass.
  ASSERT_EQ(requestsFor(logger, 0x9a).size(), 1u);
  // 20 s lies beyond the limit of 10 s for on/off and short of the 30 s for other commands, so one
  // step tells the two limits apart.
  clock.advance(std::chrono::seconds(20));
  EXPECT_FALSE(onOff.get());

  KRNXLoggerCommunication valueComm;
  connectBus(valueComm, logger);
  auto value = std::async(std::launch::async, [&] { return valueComm.lssSetCommand(1, true); });
  // The logger still holds the record of the on/off command, hence two are awaited. The new
  // request is the second.
  ASSERT_EQ(requestsFor(logger, 0x9a, 2).size(), 2u);
  clock.advance(std::chrono::seconds(20));
  // Measured in real time, apart from the stepped clock: a command that had given up would be
  // finished within these 50 ms.
  EXPECT_EQ(value.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "gave up before 30 s";
  // "send" answers on the newest connection: the value command's.
  ASSERT_TRUE(logger.command("send answer 0x9a ok"));
  EXPECT_TRUE(value.get());
}

// ---- forwarded ports ------------------------------------------------------------------------

std::string forwardedPortsHex(const std::vector<ForwardedPortEntry>& entries) {
  // Encoded by the response class itself, so the test does not depend on a hand-written layout. It
  // would not notice an error made alike in encoding and decoding.
  const QDPResponseGetForwardedPorts response(entries);
  return hexOf(response.getPayloadBytes());
}

// Numbers the ports from base upwards, so a port tells its own position: portEntry("100", 20,
// 1000) holds 1000 to 1019, and 1011 is position 11. The port pair and serial number are fillers
// that stay the same for each entry.
ForwardedPortEntry portEntry(const std::string& mbnr, size_t portCount, uint16_t base) {
  ForwardedPortEntry entry;
  for (size_t i = 0; i < portCount; ++i) entry.ports.push_back(static_cast<uint16_t>(base + i));
  entry.portPairs = {{1, 2}};
  entry.serialNumber = "SN";
  entry.mbnr = mbnr;
  return entry;
}

TEST_F(DevicesTest, ForwardedPortsSkipShortEntriesAndKeepTheFirstOfANumber) {
  // Four entries for two results: the one with 19 ports is too short, and the second "100" comes
  // too late. Its ports from 3000 on would show if the later entry replaced the first.
  const std::string payload = forwardedPortsHex({portEntry("100", 20, 1000), portEntry("200", 19, 2000),
                                                 portEntry("100", 20, 3000), portEntry("300", 25, 4000)});
  // One answer per call below: the entries, an empty list, and an error.
  SimLoggerProcess logger("request 0x7f ok " + payload + " | ok 0000 | error 7 x\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  std::map<int32_t, RequestState::SimpleQLXCluster> ports;
  bool master = false;
  ASSERT_TRUE(comm.getLoggerForwardedPortsForOnlineMonitor(ports, master));
  EXPECT_TRUE(master);
  ASSERT_EQ(ports.size(), 2u) << "the entry of 19 ports has no positions 11 to 19";
  // Positions 11 to 19 are kept, which makes 1011 to 1019 here. The number text "100" has become
  // the integer key 100.
  EXPECT_EQ(ports[100].ports.front(), 1011);
  EXPECT_EQ(ports[100].ports.back(), 1019);
  EXPECT_EQ(ports[300].ports.front(), 4011);

  // No entries: not a master, nothing forwarded, success.
  ASSERT_TRUE(comm.getLoggerForwardedPortsForOnlineMonitor(ports, master));
  // The map still held two entries and master was true, so both have to be reset by the empty
  // answer.
  EXPECT_FALSE(master);
  EXPECT_TRUE(ports.empty());

  // A failed request leaves what the caller knew.
  ports[7] = RequestState::SimpleQLXCluster{};
  master = true;
  EXPECT_FALSE(comm.getLoggerForwardedPortsForOnlineMonitor(ports, master));
  EXPECT_TRUE(master);
  EXPECT_EQ(ports.size(), 1u);
}

// ---- XCP device analysis --------------------------------------------------------------------

class XcpProgress : public KRNXLoggerCommunicationListener {
 public:
  // Takes the lock because reports may arrive on another thread than the one reading them. The
  // waiter is woken after the value is stored, so it finds the new count.
  void onXcpDeviceAnalysisProgress(int32_t percent, const std::string& /*text*/) override {
    std::lock_guard lock(mutex_);
    percents.push_back(percent);
    arrived_.notify_all();
  }
  // Returns a copy made under the lock, so the caller can look at it while further reports come
  // in.
  std::vector<int32_t> taken() {
    std::lock_guard lock(mutex_);
    return percents;
  }
  // Waits (ten seconds at most) until that many reports have come.
  bool waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so reports that came earlier count as well. The ten
    // seconds are real time even while a test has replaced the platform clock. False means that
    // they ran out.
    return arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return percents.size() >= count; });
  }

 private:
  // Guards percents, which is read and written under this lock only.
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<int32_t> percents;
};

// The numbers rise from field to field so that a swapped or shifted one can be seen in the
// request. Each call returns a fresh record, which lets the tests compare a changed one with the
// original.
XCPDeviceInfo callerDevice() {
  XCPDeviceInfo info;
  info.addressGranularity = 0x01;
  info.maxCto = 0x08;
  info.maxDto = 0x0102;
  info.protocolVersion = 0x03;
  info.transportVersion = 0x04;
  info.daqConfigType = 0x05;
  info.overloadIndicationType = 0x06;
  info.maxDaq = 0x0708;
  info.maxEventChannel = 0x090A;
  info.minDaq = 0x0B;
  info.optimasationType = 0x0C;
  info.addressExtensionType = 0x0D;
  info.identificationFieldType = 0x0E;
  info.slaveBlockMode = true;
  info.isByteOrderLE = true;
  info.timeStampSupported = true;
  info.canTransportId = 0x1112;
  info.canChannel = 0x13;
  info.canIdMaster = 0x14151617;
  info.canIdSlave = 0x18191A1B;
  info.canIdMasterExtended = true;
  return info;
}

// Type 0, the sixteen values (each byte distinct from the caller's), then both texts.
const std::string kXcpConfigOk = "00" "04" "20" "0210" "01" "02" "0030" "0040" "05" "01" "03" "05" "16" +
                                 text16("report") + text16("warn");

TEST_F(DevicesTest, XcpAnalysisCollectsChannelsAndCorrectsTheDeviceRecord) {
  // Channels 200 ms apart: the 30 s wait (600 ms here) lasts only because each one is progress.
  platform::FastClock fast(50);
  // The factor 50 turns the 30 s into 600 ms. The four pauses between channels add up to 800 ms,
  // so a time-out that did not start afresh with each channel would end the analysis too early.
  platform::ScopedClock scoped(fast);
  // Channel 000a is 10, with maximum DAQ number 02, time cycle 05, time unit 06 and priority 0a;
  // the checks on channels[1] read these values back.
  std::string script = "request 0x50 status 1 01000a0205060a";
  // The loop number becomes the last hex digit of the channel number, which works as long as it
  // has one digit. It yields channels 1 to 4 behind channel 10.
  for (int i = 1; i < 5; ++i) script += " ; after 200 status 1 01000" + std::to_string(i) + "0102030405";
  script += " ; ok " + kXcpConfigOk + "\n";
  SimLoggerProcess logger(script);
  KRNXLoggerCommunication comm;
  XcpProgress progress;
  comm.addListener(&progress);
  connectBus(comm, logger);

  XCPDeviceInfo device = callerDevice();
  ccp_xcp::XCPEventChannelList channels;
  channels.push_back(ccp_xcp::XcpEventChannel{});  // already there: appended to, not cleared
  std::string text1, text2;
  ASSERT_TRUE(comm.makeXcpOnCanOnlineAnalysis(device, channels, text1, text2));

  const auto requests = requestsFor(logger, 0x50);
  ASSERT_EQ(requests.size(), 1u);
  // The fields go out high byte first. The 13 in front of the transport ID 1112 is not the
  // channel; canChannel has the same value and comes right after the ID.
  EXPECT_EQ(hexOf(requests[0].payload()),
            "01" "08" "0102" "03" "04" "05" "06" "0708" "090a" "0b" "0c" "0d" "0e" "13" "1112" "13" "14151617"
            "18191a1b" "02");

  // The entry that was there plus five received ones, which therefore start at index 1 in the
  // order of arrival.
  ASSERT_EQ(channels.size(), 6u);
  EXPECT_EQ(channels[1].channelNo, 10);
  EXPECT_EQ(channels[1].maxDaqNo, 2);
  EXPECT_EQ(channels[1].timeCycle, 5);
  EXPECT_EQ(channels[1].timeUnit, 6u);
  EXPECT_EQ(channels[1].priority, 10);
  EXPECT_EQ(channels[5].channelNo, 4);
  EXPECT_EQ(progress.taken().size(), 5u) << "each channel reaches the listeners";

  // Starts from the caller's values and lists what the answer replaces. A field not named below
  // must come back unchanged, since the whole records are compared.
  XCPDeviceInfo expected = callerDevice();
  // The values follow the order of the answer behind its type byte: 04, 20, 0210, 01, 02, 0030,
  // 0040, 05, 01, 03, 05 and then the flags.
  expected.addressGranularity = 0x04;
  expected.maxCto = 0x20;
  expected.maxDto = 0x0210;
  expected.daqConfigType = 0x01;
  expected.overloadIndicationType = 0x02;
  expected.maxDaq = 0x30;
  expected.maxEventChannel = 0x40;
  expected.minDaq = 0x05;
  expected.optimasationType = 0x01;
  expected.addressExtensionType = 0x03;
  expected.identificationFieldType = 0x05;
  // flags 0x16: prescaler, resume, pid off; slave block and time stamp off.
  expected.slaveBlockMode = false;
  expected.prescalerSupported = true;
  expected.resumeSupported = true;
  // The caller had set this one and slaveBlockMode to true. Flags that are absent from the answer
  // have to be cleared and not merely left alone.
  expected.timeStampSupported = false;
  expected.pidOffSupported = true;
  EXPECT_EQ(device, expected) << "versions, byte order and CAN settings stay the caller's";
  EXPECT_EQ(text1, "report");
  EXPECT_EQ(text2, "warn");
}

TEST_F(DevicesTest, XcpAnalysisFailuresKeepWhatArrived) {
  struct Case {
    const char* name;
    // The simulator steps after the request ID. Each of them reports one channel first and then
    // ends in its own kind of failure.
    std::string steps;
    size_t channels;
    // False in each row: a failed analysis must not alter the caller's record, not even with the
    // values that did arrive.
    bool deviceChanged;
    std::string text1;
  };
  // The second answer breaks off after type 00 and the values 04, 02 and 01. The 04 alone would be
  // a complete address granularity, so the comparison with the caller's record shows whether the
  // values were applied piece by piece. In the first row the configuration step itself fails but
  // still brings its texts.
  const Case cases[] = {
      {"configuration error: texts only", "status 1 01000a0205060a ; status 2 00" + text16("no slave") + text16(""),
       1, false, "no slave"},
      {"OK answer cut inside the configuration", "status 1 01000a0205060a ; ok 00040201", 1, false, ""},
      {"silence after a channel", "status 1 01000a0205060a ; silent", 1, false, ""},
  };
  for (const Case& c : cases) {
    // The time-out comes when the test moves the clock on: only after the channel arrived.
    loggertest::SteppedClock clock;
    // A clock of its own per case, so the steps made for the silent case do not add up with the
    // others.
    platform::ScopedClock scoped(clock);
    SimLoggerProcess logger("request 0x50 " + c.steps + "\n");
    KRNXLoggerCommunication comm;
    XcpProgress progress;
    comm.addListener(&progress);
    connectBus(comm, logger);
    XCPDeviceInfo device = callerDevice();
    ccp_xcp::XCPEventChannelList channels;
    std::string text1, text2 = "old";
    // Runs on its own thread, because this one has to watch for the channel and move the clock
    // while the analysis waits.
    auto analysis = std::async(std::launch::async, [&] {
      const bool ok = comm.makeXcpOnCanOnlineAnalysis(device, channels, text1, text2);
      // Taken right after the call on the thread that made it, then returned together with the
      // result.
      std::string text;
      return std::make_pair(ok, comm.getLastError(text));
    });
    // Kept and checked later instead of asserted here: leaving now would block in the destructor
    // of the future, as nobody would move the clock on.
    const bool arrived = progress.waitFor(1);
    // The others end by their final answer; only silence runs into the time-out (and a case
    // whose channel never came must not wait for ever). The waiter may take the channel's
    // progress mark only after a move, which starts its time-out afresh: the clock moves on
    // until the wait has ended.
    if (!arrived || c.steps.find("silent") != std::string::npos) {
      // Each round gives the analysis 5 ms of real time and then jumps 31 s, just past the limit
      // of 30 s. If a jump is lost to a wait that starts afresh, the next one ends it.
      while (analysis.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        clock.advance(std::chrono::seconds(31));
    }
    // The wait is over by now or ends with the final answer, so this returns; the checks follow
    // after the thread has stopped using the outputs.
    const auto [ok, code] = analysis.get();
    EXPECT_TRUE(arrived) << c.name;
    EXPECT_FALSE(ok) << c.name;
    // The channel received before the failure stays in the caller's list and is not taken back.
    EXPECT_EQ(channels.size(), c.channels) << c.name;
    EXPECT_EQ(device == callerDevice(), !c.deviceChanged) << c.name;
    EXPECT_EQ(text1, c.text1) << c.name;
    EXPECT_EQ(code, 19) << c.name;
  }
}

}  // namespace
}  // namespace DevicesTest
