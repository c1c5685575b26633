// Configuration, database and file transfers against the simulated logger: the request bytes as
// the logger received them, the results as the caller sees them, and the prepared files fetched
// through the FTP test server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../bus/BusTestSupport.h"
#include "communication/ftp/FtpAccount.h"
#include "communication/ftp/FtpTimeouts.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/LoggerTestSupport.h"
#include "messages/core/BigEndian.h"
#include "platform/Clock.h"
#include "simlogger/SimLoggerProcess.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "simlogger/SimScript.h"
#include "support/FtpTestServer.h"
#include "support/TempDir.h"

namespace FilesTest {
namespace {

using loggertest::loggerAt;
using loggertest::requestsFor;

using simlogger::ReceivedRecord;
using simlogger::SimLoggerProcess;
using simlogger::SimLoggerWithFtp;
using Bytes = std::vector<uint8_t>;

// Counts requests of every kind in one reading of the records. It does no waiting of its own, so
// callers first fetch the last request they sent with requestsFor and count afterwards.
size_t requestCount(SimLoggerProcess& logger) {
  size_t count = 0;
  for (const ReceivedRecord& r : logger.records()) count += r.isRequest() ? 1 : 0;
  return count;
}

// rfind with position 0 can match only at the start of the command, so this is a prefix test:
// "USER" counts "USER name" but not a command that merely contains the word.
size_t commandCount(const testsupport::FtpTestServer& ftp, const std::string& verb) {
  size_t count = 0;
  for (const std::string& command : ftp.commands()) count += command.rfind(verb, 0) == 0 ? 1 : 0;
  return count;
}

// Two texts behind two-byte lengths, as a compile answer carries them, in script hex.
std::string compileAnswerHex(const std::string& log, const std::string& path) {
  Bytes bytes;
  // The log goes first and the path second. An empty text still contributes its length, so "done"
  // and "" give 0004 646f6e65 0000.
  for (const std::string* text : {&log, &path}) {
    // High byte first. The two casts keep the low 16 bits of the size, so a text may have at most
    // 65535 bytes.
    bytes.push_back(static_cast<uint8_t>(text->size() >> 8));
    bytes.push_back(static_cast<uint8_t>(text->size()));
    bytes.insert(bytes.end(), text->begin(), text->end());
  }
  return simlogger::toHex(bytes.data(), bytes.size());
}

// Fetching also consumes the error: a second call with no failure in between returns 0. A test
// that needs both the code and the text must therefore take them in one call, through the optional
// pointer.
int32_t lastError(KRNXLoggerCommunication& comm, std::string* text = nullptr) {
  std::string got;
  const int32_t code = comm.getLastError(got);
  if (text != nullptr) *text = got;
  return code;
}

// The FTP timeouts are process-wide state, which each test changes and gives back. GoogleTest
// builds a new fixture for each test, so scratch_ and the saved values are not shared between
// tests.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bustest::registerFactories();
    // Must be read before the next line overwrites the values, or TearDown would restore the
    // test's own short timeouts.
    savedTimeouts_ = ftpTimeouts();
    setFtpTimeouts(FtpTimeouts{1, 1, 1});
  }
  // GoogleTest runs this after a failed ASSERT in the test body too, so timeouts a test sets for
  // itself do not reach the next test.
  void TearDown() override { setFtpTimeouts(savedTimeouts_); }

  // Returns void because ASSERT_TRUE needs a plain return; on failure it leaves this helper, not
  // the test that called it.
  static void connectBus(KRNXLoggerCommunication& comm, SimLoggerProcess& logger) {
    ASSERT_TRUE(comm.connectQDPBus(loggerAt(logger.port()), comm.buildClientName()));
  }

  // Bus to the simulated logger, FTP to its server.
  static void connectBoth(KRNXLoggerCommunication& comm, SimLoggerWithFtp& rig) {
    // The bus comes up first; the FTP account is then set with the ports of the same rig, so the
    // path named in an answer is looked up on the server that belongs to this logger.
    connectBus(comm, rig.logger());
    const bool connected = loggertest::connectFtpWithTestAccount(comm, loggerAt(rig.logger().port(), rig.ftp().port()));
    ASSERT_TRUE(connected);
  }

  testsupport::TempDir scratch_;

 private:
  FtpTimeouts savedTimeouts_;
};

// ---------------------------------------------------------------- requests answered by a text

struct TextCase {
  // Becomes the last part of the test's name, so it must be unique within the table and hold only
  // letters, digits and underscores.
  const char* label;
  uint8_t id;
  unsigned width;  // bytes of the answer text's length
  // Returns the operation's own result and hands its answer out through the string, so one test
  // body can serve operations with different signatures.
  std::function<bool(KRNXLoggerCommunication&, std::string&)> call;
  Bytes payload;
};

// GoogleTest finds this by argument-dependent lookup and shows the label in its messages; without
// it the parameter would be printed as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class FileTextRequestTest : public FilesTest, public ::testing::WithParamInterface<TextCase> {};

// Each occurrence of the request meets the next answer: OK, error, a cut text, no payload.
TEST_P(FileTextRequestTest, AnswersTheTextKeepsTheOutValueOnFailureAndTakesNoPayloadAsEmpty) {
  // The steps of this test depend on each other: the script holds four answers separated by "|",
  // and the n-th call below meets the n-th of them. Adding or moving a call shifts every later
  // expectation.
  const TextCase& c = GetParam();
  // The width picks the script words (text2, error2 or text1, error) and also the damaged answer:
  // 000541 and 0541 both announce five bytes of text and deliver one.
  const bool wide = c.width == 2;
  char id[8];
  std::snprintf(id, sizeof id, "0x%02x", c.id);
  const std::string script =
      std::string("request ") + id + (wide ? " ok text2 /tmp/a b.txt" : " ok text1 /tmp/a b.txt") +
      (wide ? " | error2 7 busy" : " | error 7 busy") + (wide ? " | ok 000541" : " | ok 0541") + " | ok\n";
  SimLoggerProcess logger(script);
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);

  // A marker that none of the answers contains, so the later checks can tell an untouched out
  // value from one that was written.
  std::string out = "keep";
  ASSERT_TRUE(c.call(comm, out));
  EXPECT_EQ(out, "/tmp/a b.txt");
  const auto got = requestsFor(logger, c.id);
  // An ASSERT, because the next lines index got[0].
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].destination(), "ClientHandler");
  EXPECT_EQ(got[0].payload(), c.payload);

  // The successful call has replaced the marker, so it is set again before the failing ones.
  out = "keep";
  std::string text;
  EXPECT_FALSE(c.call(comm, out)) << "error answer";
  EXPECT_EQ(out, "keep");
  // The logger's own code, 7, is not what the caller gets: an error answer is reported as 19, and
  // only the logger's text is passed on.
  EXPECT_EQ(lastError(comm, &text), 19);
  EXPECT_EQ(text, "busy");

  // A text that runs past its payload is a damaged answer, not a success with the old value.
  EXPECT_FALSE(c.call(comm, out)) << "cut text";
  EXPECT_EQ(out, "keep");
  EXPECT_EQ(lastError(comm), 19);

  // The logger answers no payload when it has nothing to name.
  ASSERT_TRUE(c.call(comm, out)) << "no payload";
  // The marker is still "keep" at this point, so an empty string shows that the call cleared the
  // value and did not just leave it alone.
  EXPECT_EQ(out, "");
}

// For the RDB request the two flags become one byte in which the first flag wins: true with either
// second value gives 2, the second flag alone gives 1, neither gives 0. The database kinds 0, 1
// and 2 choose the request itself (0x18, 0x8F, 0x90) and send no payload.
const TextCase kTextCases[] = {
    {"getQRZPackage", 0x67, 2, [](KRNXLoggerCommunication& c, std::string& s) { return c.getQRZPackage(s); }, {}},
    {"getQRZRunLog", 0x66, 2, [](KRNXLoggerCommunication& c, std::string& s) { return c.getQRZRunLog(s); }, {}},
    {"getWLANEAPFiles", 0x87, 2, [](KRNXLoggerCommunication& c, std::string& s) { return c.getWLANEAPFiles(s); }, {}},
    {"getWineDLLList", 0x36, 2, [](KRNXLoggerCommunication& c, std::string& s) { return c.getWineDLLList(s); }, {}},
    {"prepareRDB_both_flags", 0x09, 1,
     [](KRNXLoggerCommunication& c, std::string& s) { return c.prepareRDBForDownload(s, true, true); }, {2}},
    {"prepareRDB_first_flag", 0x09, 1,
     [](KRNXLoggerCommunication& c, std::string& s) { return c.prepareRDBForDownload(s, true, false); }, {2}},
    {"prepareRDB_second_flag", 0x09, 1,
     [](KRNXLoggerCommunication& c, std::string& s) { return c.prepareRDBForDownload(s, false, true); }, {1}},
    {"prepareRDB_no_flag", 0x09, 1,
     [](KRNXLoggerCommunication& c, std::string& s) { return c.prepareRDBForDownload(s, false, false); }, {0}},
    {"prepareFDB", 0x18, 1,
     [](KRNXLoggerCommunication& c, std::string& s) { return c.prepareSQLiteDBForDownload(0, s); }, {}},
    {"prepareADB", 0x8F, 1,
     [](KRNXLoggerCommunication& c, std::string& s) { return c.prepareSQLiteDBForDownload(1, s); }, {}},
    {"prepareSDB", 0x90, 1,
     [](KRNXLoggerCommunication& c, std::string& s) { return c.prepareSQLiteDBForDownload(2, s); }, {}},
};

INSTANTIATE_TEST_SUITE_P(Operations, FileTextRequestTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- requests with a payload

TEST_F(FilesTest, GetFileSizeSendsThePathAndAnswersTheSizeIncludingZero) {
  // The size is four bytes, high byte first, so 00012345 reads as 0x12345. The four answers are
  // used up in order by the four calls below.
  SimLoggerProcess logger("request 0x41 ok 00012345 | ok 00000000 | error 2 no such file | ok 0001\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  // 7 is not among the scripted sizes, so it can only remain if the call leaves the value alone.
  uint32_t size = 7;
  ASSERT_TRUE(comm.getFileSize("/a/b.c", size));
  EXPECT_EQ(size, 0x12345u);
  const auto got = requestsFor(logger, 0x41);
  ASSERT_EQ(got.size(), 1u);
  // The path travels behind a single length byte: "/a/b.c" has six characters, hence the leading
  // 6.
  EXPECT_EQ(got[0].payload(), (Bytes{6, '/', 'a', '/', 'b', '.', 'c'}));

  ASSERT_TRUE(comm.getFileSize("/empty", size));
  EXPECT_EQ(size, 0u) << "an empty file is a valid answer";

  // Set again because the previous answer left 0; both failing calls below must keep this value.
  size = 7;
  std::string text;
  EXPECT_FALSE(comm.getFileSize("/none", size));
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(lastError(comm, &text), 19);
  EXPECT_EQ(text, "no such file");

  EXPECT_FALSE(comm.getFileSize("/short", size)) << "fewer than four size bytes";
  EXPECT_EQ(size, 7u);
}

TEST_F(FilesTest, CpyDLLsToWineSendsValueAndTextAndAnswersTheStatus) {
  SimLoggerProcess logger("request 0x37 ok | error 4 copy failed\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  ASSERT_TRUE(comm.cpyDLLsToWine(1, "ab"));
  const auto got = requestsFor(logger, 0x37);
  ASSERT_EQ(got.size(), 1u);
  // The value comes first, then the length byte 2 and the two characters.
  EXPECT_EQ(got[0].payload(), (Bytes{1, 2, 'a', 'b'}));
  EXPECT_EQ(got[0].destination(), "ClientHandler");

  std::string text;
  EXPECT_FALSE(comm.cpyDLLsToWine(0, ""));
  EXPECT_EQ(lastError(comm, &text), 19);
  EXPECT_EQ(text, "copy failed");
  // An empty text is still sent with its length, so the second request is the value 0 followed by
  // a length of 0. Index 1 is the second record, which is why two are asked for.
  EXPECT_EQ(requestsFor(logger, 0x37, 2)[1].payload(), (Bytes{0, 0}));
}

TEST_F(FilesTest, CompileFillsLogAndPathOnSuccessAndOnACompileError) {
  const std::string ok = compileAnswerHex("compiled, 0 warnings", "/tmp/out/p.qrz");
  const std::string failed = compileAnswerHex("line 3: syntax error", "");
  // Status 2 is an error answer; its payload is the compile answer as it is.
  SimLoggerProcess logger("request 0x63 ok " + ok + " | status 2 " + failed + "\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);

  std::string log;
  std::string path;
  ASSERT_TRUE(comm.compileQRZPackage("/tmp/p.qrz", log, path));
  EXPECT_EQ(log, "compiled, 0 warnings");
  EXPECT_EQ(path, "/tmp/out/p.qrz");
  const auto got = requestsFor(logger, 0x63);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload(), (Bytes{10, '/', 't', 'm', 'p', '/', 'p', '.', 'q', 'r', 'z'}));

  // Unlike the other text requests, a failed compile does overwrite its out values: log and path
  // still hold the results of the first call and must be replaced by the ones in the status 2
  // answer, including the empty path.
  EXPECT_FALSE(comm.compileQRZPackage("/tmp/p.qrz", log, path));
  EXPECT_EQ(log, "line 3: syntax error") << "the caller shows what the compiler said";
  EXPECT_EQ(path, "");
  std::string text;
  EXPECT_EQ(lastError(comm, &text), 19);
  // The compile log doubles as the error text, so a caller that looks only at getLastError sees
  // the same message.
  EXPECT_EQ(text, "line 3: syntax error");
}

TEST_F(FilesTest, CompileWaitsNinetySecondsWhereOtherRequestsGiveUpAfterThirty) {
  // Installed before the communication, so that its proxy thread never sees the clock go.
  platform::FastClock fast(100);  // 30 s become 300 ms, 90 s 900 ms
  platform::ScopedClock scoped(fast);
  // 500 ms lies between the two scaled limits, so the same delay is too late for the 300 ms
  // request and in time for the 900 ms one.
  SimLoggerProcess logger("request 0x63 after 500 ok " + compileAnswerHex("done", "/tmp/p.qrz") +
                          "\nrequest 0x66 after 500 ok text2 run log\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  std::string runLog = "keep";
  EXPECT_FALSE(comm.getQRZRunLog(runLog));
  EXPECT_EQ(runLog, "keep");
  EXPECT_EQ(lastError(comm), 19);

  std::string log;
  std::string path;
  // The late answer to the run log request falls due while this call waits. The log must
  // nevertheless be "done", which only the compile answer carries.
  EXPECT_TRUE(comm.compileQRZPackage("/tmp/p.qrz", log, path));
  EXPECT_EQ(log, "done");
}

TEST_F(FilesTest, TextsTooLongForTheirLengthByteAreRefusedNotCut) {
  // The script would answer each of the three requests with success, so a failure below can only
  // come from the client's own check.
  SimLoggerProcess logger("request 0x41 ok 00000001\nrequest 0x37 ok\nrequest 0x63 ok " +
                          compileAnswerHex("", "") + "\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  // 256 is the first length that does not fit in one byte; cut to a byte it would be sent as 0.
  const std::string tooLong(256, 'x');
  uint32_t size = 7;
  std::string log = "keep";
  std::string path = "keep";
  struct Case {
    const char* label;
    std::function<bool()> call;
  };
  const Case cases[] = {
      {"getFileSize", [&] { return comm.getFileSize(tooLong, size); }},
      {"cpyDLLsToWine", [&] { return comm.cpyDLLsToWine(1, tooLong); }},
      {"compileQRZPackage", [&] { return comm.compileQRZPackage(tooLong, log, path); }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.label;
    // 18 stands for an argument refused before sending, as opposed to the 19 seen when the
    // logger's answer is at fault.
    EXPECT_EQ(lastError(comm), 18) << c.label;
  }
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(log, "keep");
  EXPECT_EQ(path, "keep");

  // 255 bytes still fit, and go out whole.
  ASSERT_TRUE(comm.getFileSize(tooLong.substr(1), size));
  // This request was sent last, so once its record is in, a refused request that had slipped out
  // earlier would be in the count below as well.
  const auto got = requestsFor(logger, 0x41);
  ASSERT_EQ(got.size(), 1u);
  // One length byte plus 255 characters.
  EXPECT_EQ(got[0].payload().size(), 256u);
  EXPECT_EQ(got[0].payload()[0], 255);
  EXPECT_EQ(requestCount(logger), 1u) << "none of the refused requests reached the logger";
}

// ---------------------------------------------------------------- downloads

struct DownloadCase {
  const char* label;
  // "prepare" puts a file on the server and names it in the answer, with the number giving the
  // width of the path's length. "write ... ; ok" puts the file there but answers an empty path or
  // nothing, which sends the client to its default place.
  std::string script;
  std::function<bool(KRNXLoggerCommunication&, const std::string&)> call;
  uint8_t id;
  Bytes payload;
  std::string content;  // of the file that must arrive
};

void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.label; }

class FileDownloadTest : public FilesTest, public ::testing::WithParamInterface<DownloadCase> {};

// A download has two halves: a bus request that makes the logger prepare a file, then an FTP
// transfer of the path it named. The content check covers the second half, the record checks the
// first.
TEST_P(FileDownloadTest, FetchesTheFileTheLoggerNamesOrItsDefaultPlace) {
  const DownloadCase& c = GetParam();
  SimLoggerWithFtp rig(c.script);
  KRNXLoggerCommunication comm;
  connectBoth(comm, rig);
  const std::string local = scratch_.file("member/got.bin");
  ASSERT_TRUE(c.call(comm, local)) << lastError(comm);
  EXPECT_EQ(testsupport::readFile(local), c.content);
  const auto got = requestsFor(rig.logger(), c.id);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload(), c.payload);
  EXPECT_EQ(got[0].destination(), "ClientHandler");
  // The bus carries only the one prepare request; nothing else is sent there before or after the
  // transfer.
  EXPECT_EQ(requestCount(rig.logger()), 1u);
}

// The empty_path and no_payload rows must behave alike: a zero length byte (ok 00) and a missing
// payload (ok) both mean the default place, such as /tmp/rdb.sqlite for the RDB. The package row
// uses width 2, since its answer has a two-byte length.
const DownloadCase kDownloadCases[] = {
    {"config", "request 0x0b prepare 1 /tmp/config.zip text current",
     [](KRNXLoggerCommunication& c, const std::string& l) { return c.downloadConfig(l); }, 0x0b, {}, "current"},
    {"default_config", "request 0x1f prepare 1 /tmp/default.zip text default",
     [](KRNXLoggerCommunication& c, const std::string& l) { return c.downloadDefaultConfig(l); }, 0x1f, {},
     "default"},
    {"xslts", "request 0x34 prepare 1 /tmp/xslts.zip text xslt",
     [](KRNXLoggerCommunication& c, const std::string& l) { return c.downloadXsltsConfig(l); }, 0x34, {}, "xslt"},
    {"rdb_answered_path", "request 0x09 prepare 1 /var/opt/ostrelin/data/r.sqlite text rdb",
     [](KRNXLoggerCommunication& c, const std::string& l) { return c.downloadRdb(l, true, false); }, 0x09, {2},
     "rdb"},
    {"rdb_empty_path", "request 0x09 write /tmp/rdb.sqlite text default rdb ; ok 00",
     [](KRNXLoggerCommunication& c, const std::string& l) { return c.downloadRdb(l, false, false); }, 0x09, {0},
     "default rdb"},
    {"rdb_no_payload", "request 0x09 write /tmp/rdb.sqlite text default rdb ; ok",
     [](KRNXLoggerCommunication& c, const std::string& l) { return c.downloadRdb(l, false, true); }, 0x09, {1},
     "default rdb"},
    {"fdb_empty_path", "request 0x18 write /tmp/fdb.zip text fdb ; ok 00",
     [](KRNXLoggerCommunication& c, const std::string& l) { return c.downloadSQliteDB(0, l); }, 0x18, {}, "fdb"},
    {"adb_answered_path", "request 0x8f prepare 1 /tmp/x/adb.sqlite text adb",
     [](KRNXLoggerCommunication& c, const std::string& l) { return c.downloadSQliteDB(1, l); }, 0x8f, {}, "adb"},
    {"sdb_no_payload", "request 0x90 write /tmp/sdb.sqlite text sdb ; ok",
     [](KRNXLoggerCommunication& c, const std::string& l) { return c.downloadSQliteDB(2, l); }, 0x90, {}, "sdb"},
    {"qrz_package", "request 0x67 prepare 2 /tmp/qrz/p.qrz text package",
     [](KRNXLoggerCommunication& c, const std::string& l) { return c.downloadQRZPackage(l); }, 0x67, {}, "package"},
};

INSTANTIATE_TEST_SUITE_P(Operations, FileDownloadTest, ::testing::ValuesIn(kDownloadCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FilesTest, AFailedPreparationOrTransferFailsTheDownloadWithItsReason) {
  SimLoggerWithFtp rig(
      "request 0x0b error 7 busy\n"
      "request 0x1f ok text1 /tmp/none.zip\n"
      // A cut answer must not send the client after a stale file at the default place.
      "request 0x09 write /tmp/rdb.sqlite text stale ; ok 0541\n");
  KRNXLoggerCommunication comm;
  connectBoth(comm, rig);
  const std::string local = scratch_.file("got.zip");
  // Drops whatever connecting may have sent, so the USER counts below start from zero.
  rig.ftp().clearCommands();

  std::string text;
  EXPECT_FALSE(comm.downloadConfig(local));
  EXPECT_EQ(lastError(comm, &text), 19);
  EXPECT_EQ(text, "busy");

  EXPECT_FALSE(comm.downloadRdb(local, false, false));
  EXPECT_EQ(lastError(comm), 19);
  // USER opens an FTP login, so its count tells how many times a transfer was tried. This check
  // has to come before downloadDefaultConfig, the one call here that gets as far as the FTP
  // server.
  EXPECT_EQ(commandCount(rig.ftp(), "USER"), 0u) << "nothing fetched without a sound answer";

  // The logger answers with a path, but no step of the script puts a file there, so the request
  // succeeds and the transfer fails.
  EXPECT_FALSE(comm.downloadDefaultConfig(local));
  EXPECT_EQ(lastError(comm), 9) << "the FTP client's reason";
  EXPECT_EQ(commandCount(rig.ftp(), "USER"), 1u) << "a missing file is not asked for again";
  EXPECT_FALSE(std::filesystem::exists(local));
}

// Two failures on one thread, the error fetched only after the second: it is the second
// operation's, whichever layer (the request or the FTP transfer) failed in each; the first,
// never fetched, does not come out later either.
TEST_F(FilesTest, TheLastErrorIsTheOneOfTheOperationThatFailedLast) {
  using Operation = std::function<bool(KRNXLoggerCommunication&, const std::string&)>;
  // Fails in the request layer: the script answers 0x0b with an error, so no transfer begins.
  const Operation refused = [](KRNXLoggerCommunication& c, const std::string& l) { return c.downloadConfig(l); };
  // Fails in the transfer layer: 0x1f is answered with the path of a file that is not on the
  // server.
  const Operation missing = [](KRNXLoggerCommunication& c, const std::string& l) {
    return c.downloadDefaultConfig(l);
  };
  struct Case {
    const char* name;
    Operation first;
    Operation second;
    int32_t code;
    // Null where the wording is not checked; only the refused request has a text fixed by the
    // script.
    const char* text;
  };
  const Case cases[] = {
      {"a missing file after a refused request", refused, missing, 9, nullptr},
      {"a refused request after a missing file", missing, refused, 19, "busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig and communication for each case, so that neither script position nor a stored
    // error carries over.
    SimLoggerWithFtp rig("request 0x0b error 7 busy\nrequest 0x1f ok text1 /tmp/none.zip\n");
    KRNXLoggerCommunication comm;
    connectBoth(comm, rig);
    const std::string local = scratch_.file("got.zip");
    EXPECT_FALSE(c.first(comm, local));
    EXPECT_FALSE(c.second(comm, local));
    std::string text;
    EXPECT_EQ(lastError(comm, &text), c.code);
    if (c.text != nullptr) { EXPECT_EQ(text, c.text); }
    // The fetch above cleared the error. A nonzero code here would mean that the first failure had
    // been queued behind the second.
    EXPECT_EQ(lastError(comm, &text), 0) << text;
  }
}

TEST_F(FilesTest, AnUnknownDatabaseKindSendsNothing) {
  SimLoggerProcess logger("request 0x18 ok 00\n");
  KRNXLoggerCommunication comm;
  connectBus(comm, logger);
  std::string remote = "keep";
  // The values just outside the valid kinds 0 to 2, one on each side.
  for (const int32_t kind : {3, -1}) {
    EXPECT_FALSE(comm.prepareSQLiteDBForDownload(kind, remote)) << kind;
    EXPECT_EQ(lastError(comm), 18) << kind;
    EXPECT_FALSE(comm.downloadSQliteDB(kind, scratch_.file("x"))) << kind;
    EXPECT_EQ(lastError(comm), 18) << kind;
  }
  EXPECT_EQ(remote, "keep");
  // No state exists for any of the three database requests, so the refusal came before a request
  // was even set up.
  EXPECT_EQ(comm.findRequestState(0x18), nullptr);
  EXPECT_EQ(comm.findRequestState(0x8F), nullptr);
  EXPECT_EQ(comm.findRequestState(0x90), nullptr);
  // A valid kind on the same link, whose request serves as the marker for the count below.
  ASSERT_TRUE(comm.prepareSQLiteDBForDownload(0, remote));
  // Once this request's record is in, so is every one sent before it on the link.
  requestsFor(logger, 0x18);
  EXPECT_EQ(requestCount(logger), 1u);
}

// ---------------------------------------------------------------- retries of the transfer

// Counts the pauses made through the injectable clock, without waiting.
class CountingClock final : public platform::Clock {
 public:
  // Real time, so request time-outs measured with this clock still run normally; only the pauses
  // are skipped.
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point systemNow() const override { return std::chrono::system_clock::now(); }
  void sleepFor(Duration d) override {
    // The communication's proxy thread uses the installed clock too, so pauses can be recorded
    // from more than one thread.
    std::lock_guard lock(mutex_);
    pauses_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
  }
  Duration toRealDuration(Duration d) const override { return d; }
  // Returns a copy made under the lock, so the caller can walk through it while other threads go
  // on recording.
  std::vector<std::chrono::milliseconds> pauses() {
    std::lock_guard lock(mutex_);
    return pauses_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::chrono::milliseconds> pauses_;
};

// Each transfer fails with the next code of a script (FTP_NOERROR: succeeds) and records the
// size hint it was given.
class ScriptedTransfers : public KRNXLoggerCommunication {
 public:
  explicit ScriptedTransfers(std::vector<FileTransferError> script) : script_(std::move(script)) {}
  // The bus proxy's thread calls this object until the link is down: it goes down before this
  // part of the object does.
  ~ScriptedTransfers() override { disconnect(); }
  // Takes the place of the FTP transfer, so the retry logic of the base class runs against chosen
  // results. Past the end of the script it keeps reporting a time-out, so an attempt too many
  // shows up as a higher count and not as an access outside the vector.
  bool downloadFile(const std::string&, const std::string&, uint32_t sizeHint) override {
    const FileTransferError code = attempts < script_.size() ? script_[attempts] : FTP_SERVER_NOT_FOUND;
    ++attempts;
    hints.push_back(sizeHint);
    if (code == FTP_NOERROR) return true;
    // Set before returning false, so the caller finds the reason for this attempt's failure.
    setError(code);
    return false;
  }
  size_t attempts = 0;
  std::vector<uint32_t> hints;

 private:
  std::vector<FileTransferError> script_;
};

struct RetryCase {
  const char* label;
  std::function<bool(KRNXLoggerCommunication&)> call;
  std::vector<FileTransferError> script;
  bool ok;
  // Includes the first attempt, so 1 means no retry.
  size_t attempts;
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.label; }

class DownloadRetryTest : public FilesTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(DownloadRetryTest, PreparedFilesAreRetriedAfterTimeOutsOnlyAndThePackageNever) {
  const RetryCase& c = GetParam();
  // Declared before the logger and the communication, hence destroyed after them: no thread of
  // theirs can reach a clock that is gone.
  CountingClock clock;
  platform::ScopedClock scoped(clock);
  SimLoggerProcess logger(
      "request 0x0b ok text1 /tmp/c.zip\nrequest 0x09 ok text1 /tmp/r.sqlite\nrequest 0x67 ok text2 /tmp/p.qrz\n");
  ScriptedTransfers comm(c.script);
  connectBus(comm, logger);
  EXPECT_EQ(c.call(comm), c.ok);
  EXPECT_EQ(comm.attempts, c.attempts);
  size_t pauses = 0;
  // Only pauses of exactly 200 ms are counted, because other code may pause through the same clock
  // for other lengths.
  for (const auto pause : clock.pauses()) pauses += pause == std::chrono::milliseconds(200) ? 1 : 0;
  // Four attempts give three pauses, a single attempt gives none.
  EXPECT_EQ(pauses, c.attempts - 1) << "200 ms between attempts, none after the last";
  for (const uint32_t hint : comm.hints) EXPECT_EQ(hint, 0xFFFFFFFFu) << "no size is known";
}

// Four attempts are the limit: success on the fourth still counts, and a fourth time-out ends the
// download. In the package row the second entry would succeed, so a retry there would change both
// the result and the count.
const RetryCase kRetryCases[] = {
    {"config_three_time_outs_then_success",
     [](KRNXLoggerCommunication& c) { return c.downloadConfig("/tmp/unused"); },
     {FTP_SERVER_NOT_FOUND, FTP_SERVER_NOT_FOUND, FTP_SERVER_NOT_FOUND, FTP_NOERROR}, true, 4},
    {"config_four_time_outs", [](KRNXLoggerCommunication& c) { return c.downloadConfig("/tmp/unused"); },
     {FTP_SERVER_NOT_FOUND, FTP_SERVER_NOT_FOUND, FTP_SERVER_NOT_FOUND, FTP_SERVER_NOT_FOUND}, false, 4},
    {"rdb_missing_file", [](KRNXLoggerCommunication& c) { return c.downloadRdb("/tmp/unused", false, false); },
     {FTP_REMOTE_PATH_NOT_FOUND}, false, 1},
    {"qrz_package_time_out", [](KRNXLoggerCommunication& c) { return c.downloadQRZPackage("/tmp/unused"); },
     {FTP_SERVER_NOT_FOUND, FTP_NOERROR}, false, 1},
};

INSTANTIATE_TEST_SUITE_P(Scripts, DownloadRetryTest, ::testing::ValuesIn(kRetryCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A configuration download crawls (the logger sends a byte a second, which the FTP client
// would bear for its low-speed time): destroying the communication, or disconnecting it, ends
// the transfer at once instead of waiting for it.
TEST_F(FilesTest, DestructionOrDisconnectEndsAThrottledDownloadAtOnce) {
  // The third value goes up to 60 so that the FTP client's own time-out cannot end the transfer
  // within the 5 seconds allowed below; only the destruction or the disconnect can.
  setFtpTimeouts(FtpTimeouts{1, 1, 60});
  for (const bool destroy : {true, false}) {
    SimLoggerWithFtp rig("request 0x0b prepare 1 /tmp/config.zip size 100000\n");
    testsupport::FtpFaults faults;
    faults.dataFaults.push_back({"RETR", "throttle", 1000, 1});
    rig.ftp().setFaults(faults);
    auto comm = std::make_unique<KRNXLoggerCommunication>();
    connectBoth(*comm, rig);
    // The thread works with this plain pointer because the test resets the unique_ptr while the
    // download is still running.
    KRNXLoggerCommunication* const object = comm.get();
    // Both start with values that the expectations reject, so a thread that failed to store its
    // outcome would be noticed.
    std::atomic<bool> result{true};
    std::atomic<int32_t> code{-1};
    // The thread that ran the download fetches its error, unless the object is gone by then.
    std::thread downloading([object, destroy, &result, &code, path = scratch_.file("config.zip")] {
      // In the destroy case this store is the last thing the thread does, and it goes to a local
      // of the test, not to the object.
      result = object->downloadConfig(path);
      if (!destroy) code = lastError(*object);
    });
    // Request first, then RETR, then the clock: the interruption must hit the transfer itself, not
    // the wait for the logger's answer.
    ASSERT_EQ(requestsFor(rig.logger(), 0x0b).size(), 1u);
    // The transfer is under way.
    ASSERT_TRUE(rig.ftp().waitForCommand("RETR"));
    const auto start = std::chrono::steady_clock::now();
    if (destroy) {
      comm.reset();
    } else {
      comm->disconnect();
    }
    // Joined before the time is taken, so the measurement includes the return of the download call
    // and not just that of the destructor or disconnect.
    downloading.join();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.load()) << destroy;
    EXPECT_LT(took, std::chrono::seconds(5)) << (destroy ? "destruction" : "disconnect") << " took "
                                              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                              << " ms";
    // A transfer cut short by a disconnect reports a cancelled transfer.
    if (!destroy) {
      EXPECT_EQ(code.load(), 12);
    }
    // The part received before the interruption must not stay behind as a file that looks
    // complete.
    EXPECT_FALSE(std::filesystem::exists(scratch_.file("config.zip")));
  }
}

}  // namespace
}  // namespace FilesTest
