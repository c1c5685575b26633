/*
 * Tests connecting, file transfer, retries, cancelling and error reporting of CurlFTP, mostly
 * against a test server run by the FtpServerTest fixture. A typical test puts files on the server,
 * sets faults and time-outs, gets a client, makes one call and compares the bytes, the error code
 * and text, and the log. Error code and text are cleared by reading them and belong to the thread
 * whose call failed, so the tests read them on that thread and only once per failure. The retry
 * tests swap the clock, and some swap the downloads too, so that attempts and pauses can be
 * counted without waiting. The last tests share one client between threads.
 */
#include "communication/ftp/CurlFTP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FtpTestSupport.h"
#include "common/Md5Digest.h"
#include "communication/ftp/FtpAccount.h"
#include "messages/core/MemoryCache.h"
#include "platform/Clock.h"
#include "support/LogCapture.h"

namespace CurlFTPTest {

namespace {

using ftptest::FtpServerTest;
using testsupport::FtpFaults;
using testsupport::FtpTestServer;

// Ends in a slash so that file names can be appended directly.
constexpr char kData[] = "/var/opt/ostrelin/data/";

// Transfers are compared by digest, so a mismatch in a file of megabytes prints two short strings
// and not the whole content.
std::string md5(const std::string& bytes) { return Md5Digest::of(bytes.data(), bytes.size()); }

// Bytes that show any change in transfer: every byte value (CR and LF among them) and, for
// larger sizes, seeded random bytes.
std::string patternBytes(size_t size, unsigned seed) {
  // The generator is local and seeded, so the same size and seed give the same bytes in every run
  // and a test can rebuild the expected content at any point.
  std::string out(size, '\0');
  std::mt19937 gen(seed);
  // The first 256 bytes equal their index and the rest are random: a size of 300 gives 0 to 255 in
  // order and then 44 random bytes. Smaller sizes do not depend on the seed at all.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i < 256 ? i : gen() & 0xFF);
  return out;
}

// Copies the whole cache out, so content that was there before a download shows up in the
// comparison as well.
std::string cacheBytes(const MemoryCache& cache) {
  std::string out(cache.getSize(), '\0');
  cache.copyTo(out.data(), out.size());
  return out;
}

// ---------------------------------------------------------------- connection check

enum class Peer { Ready, SlowLogin, WrongPassword, Silent, Closed, Dropping };

// One kind of peer and the outcome expected from connecting to it. The peer decides which server
// setup the test performs before it connects.
struct ConnectCase {
  const char* label;
  Peer peer;
  bool ok;
  FileTransferError code;
  const char* firstLogText;  // null: no line
};

void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.label; }

class ConnectTest : public FtpServerTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectTest, ReportsTheOutcome) {
  const ConnectCase& c = GetParam();
  FtpConnectionSettings s = settings(c.peer == Peer::WrongPassword ? "wrong-pw" : FtpTestServer::kPassword);
  // Port 1 is privileged, and nothing listens there on a test machine.
  if (c.peer == Peer::Closed) s = FtpConnectionSettings("127.0.0.1", "u", "p", 1, "", 0);
  // Every setup step has to come before connect, which does its check at once.
  if (c.peer == Peer::Dropping) server().setDown(testsupport::FtpDown::Close);
  if (c.peer == Peer::Silent) {
    FtpFaults f;
    f.stallGreeting = true;
    server().setFaults(f);
    fastTimeOuts();
  }
  if (c.peer == Peer::SlowLogin) {
    // On the fast clock the connect time-out is 250 ms and each answer may take 500 ms; the
    // greeting and the login's three answers, each 120 ms late, take longer than the first.
    setFtpTimeouts(FtpTimeouts{1, 2, 2});
    FtpFaults f;
    // Four answers at 120 ms add up to 480 ms, nearly twice the 250 ms allowed for connecting,
    // while each one stays far below its own 500 ms.
    f.replyDelay = std::chrono::milliseconds(120);
    server().setFaults(f);
    fastTimeOuts();
  }
  CurlFTP ftp(&owner_, false);
  const bool ok = ftp.connect(s);
  // The log is taken right after the call, so it holds the lines of this connect and nothing that
  // later checks might add.
  const std::vector<std::string> log = takeLog();
  EXPECT_EQ(ok, c.ok);
  // The code is read exactly once, because reading it resets it. The text after << is fetched only
  // if the comparison fails.
  EXPECT_EQ(ftp.getLastErrorCode(), c.code) << ftp.getLastErrorText();
  // A successful connect has to be silent, so even a harmless extra line fails the rows without a
  // log text.
  if (c.firstLogText == nullptr) {
    EXPECT_TRUE(log.empty()) << log.front();
    return;
  }
  // A failure logs on two levels: the check writes the cause first, and connect closes with a line
  // naming host and port.
  ASSERT_GE(log.size(), 2u);
  EXPECT_NE(log[0].find(std::string("[ERROR][logger7][ftp][TID=")), std::string::npos) << log[0];
  EXPECT_NE(log[0].find(std::string("][CurlFTP::checkConnection2] ") + c.firstLogText), std::string::npos) << log[0];
  EXPECT_NE(log.back().find("][CurlFTP::connect] Failed to connect FTP at 127.0.0.1:" + std::to_string(s.ftpPort)),
            std::string::npos)
      << log.back();
  // Neither the password tried nor the real one ever reaches the log.
  EXPECT_FALSE(anyLineHas(log, "wrong-pw"));
  EXPECT_FALSE(anyLineHas(log, FtpTestServer::kPassword));
}

// The rows separate four failures: a rejected login, a peer that accepts but stays silent, a
// refused connection and one dropped at once. The refused one is pinned to libcurl's code 7,
// "could not connect"; for the dropped one only the prefix is compared, so its number is left
// open.
const ConnectCase kConnectCases[] = {
    {"ready", Peer::Ready, true, FTP_NOERROR, nullptr},
    // The connect time-out bounds making the connection; the login's answers are each bounded
    // by the response time-out, so a peer slow to answer several of them is still reached.
    {"slow_login", Peer::SlowLogin, true, FTP_NOERROR, nullptr},
    {"wrong_password", Peer::WrongPassword, false, FTP_LOGIN_FAILED, "Login denied"},
    {"silent_server", Peer::Silent, false, FTP_SERVER_NOT_FOUND, "Operation timed out - Server not found"},
    // A refused or dropped connection is a lost link, which callers tell from other failures.
    {"nobody_listening", Peer::Closed, false, FTP_NOT_CONNECTED, "CURL Error: 7"},
    {"connection_dropped_at_once", Peer::Dropping, false, FTP_NOT_CONNECTED, "CURL Error: "},
};

INSTANTIATE_TEST_SUITE_P(Peers, ConnectTest, ::testing::ValuesIn(kConnectCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FtpServerTest, CheckOfAnUnknownHostLeavesTheTextAlone) {
  CurlFTP ftp(&owner_, false);
  // Names under .invalid are reserved and never resolve, so the lookup fails on any correctly
  // configured network.
  ftp.setConnection(FtpConnectionSettings("no-such-host.invalid", "u", "p", 21, "", 0));
  // An earlier failure's text must survive the check.
  ASSERT_FALSE(ftp.downloadFile("/x\n", scratch_.file("x"), IFileTransferClient::kNoSizeHint));
  // The check replaces the stored code but not the stored text. The code read below is thus the
  // check's own, while the text still belongs to the refused download.
  EXPECT_FALSE(ftp.checkConnection2(1));
  const std::vector<std::string> log = takeLog();
  // A resolver may answer "unknown" at once or not within the time allowed, so either message is
  // accepted.
  EXPECT_TRUE(anyLineHas(log, "] Server not found") || anyLineHas(log, "Operation timed out - Server not found"));
  EXPECT_EQ(ftp.getLastErrorCode(), FTP_SERVER_NOT_FOUND);
  // The path that was refused is stored in quotes with its line break written as an escape, which
  // keeps the text on one line.
  EXPECT_EQ(ftp.getLastErrorText(), "\"/x\\n\"");
}

// checkConnection, unlike the check in the previous test, does store a text, and libcurl's number
// has to be part of it.
TEST_F(FtpServerTest, FailedCheckKeepsLibcurlsTextAndCode) {
  CurlFTP ftp(&owner_, false);
  ftp.setConnection(FtpConnectionSettings("127.0.0.1", "u", "p", 1, "", 0));
  EXPECT_FALSE(ftp.checkConnection());
  const std::string text = ftp.getLastErrorText();
  EXPECT_NE(text.find(" - CURL Error code 7"), std::string::npos) << text;
  const std::vector<std::string> log = takeLog();
  EXPECT_TRUE(anyLineHas(log, "curl_easy_strerror: "));
}

// ---------------------------------------------------------------- downloads and uploads

struct FileCase {
  const char* label;
  std::string name;
  size_t size;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.label; }

// The sizes cover no data at all, a single byte, each byte value once and a length of 3145745,
// which is no round block size. The names hold characters with a meaning in URLs: unescaped, "%41"
// would be read as "A", and "#" or "?" would cut the path short.
const FileCase kFileCases[] = {
    {"empty", "empty.bin", 0},
    {"one_byte", "one.bin", 1},
    {"every_byte_value", "bytes.bin", 256},
    {"several_megabytes", "big.bin", 3 * 1024 * 1024 + 17},
    {"name_with_blank_percent_hash", "run 1 %41#x?.qdt", 1000},
    {"name_with_utf8", "Messung-\xC3\xA4\xC3\xB6.bin", 300},
};

class TransferTest : public FtpServerTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(TransferTest, DownloadToFileIsByteExact) {
  const FileCase& c = GetParam();
  const std::string bytes = patternBytes(c.size, 7);
  serve(kData + c.name, bytes);
  auto ftp = client();
  // Neither folder exists yet, so the download has to create the missing parents itself.
  const std::string local = scratch_.file("deep/er/" + c.name);
  ASSERT_TRUE(ftp->downloadFile(kData + c.name, local, IFileTransferClient::kNoSizeHint)) << takeLog().front();
  EXPECT_EQ(md5(testsupport::readFile(local)), md5(bytes));
  // Data is written under the temporary name first and renamed when complete, so nothing may be
  // left under that name after a success.
  EXPECT_FALSE(std::filesystem::exists(local + ".tmp"));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_NOERROR);
}

TEST_P(TransferTest, DownloadToMemoryIsByteExactAndAppends) {
  const FileCase& c = GetParam();
  const std::string bytes = patternBytes(c.size, 8);
  serve(kData + c.name, bytes);
  auto ftp = client();
  MemoryCache cache;
  // Content already in the cache has to stay in front of the new bytes; the download must not
  // clear it.
  cache.append("head", 4);
  ASSERT_TRUE(ftp->downloadFileContent(kData + c.name, cache, IFileTransferClient::kNoSizeHint));
  EXPECT_EQ(md5(cacheBytes(cache)), md5("head" + bytes));
}

// The server's copy is read straight from disk, so a fault in the client's download path cannot
// hide one in its upload path.
TEST_P(TransferTest, UploadIsByteExact) {
  const FileCase& c = GetParam();
  const std::string bytes = patternBytes(c.size, 9);
  const std::string local = scratch_.file("up.bin");
  testsupport::writeFile(local, bytes);
  auto ftp = client();
  ASSERT_TRUE(ftp->uploadFile(local, kData + c.name)) << takeLog().front();
  EXPECT_EQ(md5(testsupport::readFile(server().local(kData + c.name))), md5(bytes));
}

INSTANTIATE_TEST_SUITE_P(Files, TransferTest, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.label); });

// With a kept handle, two downloads and an existence check share one login. The inner scope ends
// before the second count, because the destructor adds a login that must not be mixed with the
// first.
TEST_F(FtpServerTest, KeptHandleLogsInOnceForManyTransfers) {
  serve("/var/opt/ostrelin/data/a", "alpha");
  serve("/var/opt/ostrelin/data/b", "beta");
  {
    auto ftp = client(true);
    MemoryCache cache;
    // A size hint of 0 is no limit: all five bytes of "alpha" still arrive.
    ASSERT_TRUE(ftp->downloadFileContent("/var/opt/ostrelin/data/a", cache, 0));
    ASSERT_TRUE(ftp->downloadFileContent("/var/opt/ostrelin/data/b", cache, 0));
    bool found = false;
    ASSERT_TRUE(ftp->fileExists("/var/opt/ostrelin/data/a", found));
    EXPECT_TRUE(found);
    EXPECT_EQ(cacheBytes(cache), "alphabeta");
    EXPECT_EQ(server().loginCount(), 1u);
  }
  // The destructor checks the connection on a login of its own.
  EXPECT_EQ(server().loginCount(), 2u);
}

TEST_F(FtpServerTest, KeptHandleIsFreedWhenTheServerIsGone) {
  auto ftp = client(true);
  MemoryCache cache;
  serve("/var/opt/ostrelin/data/a", "alpha");
  ASSERT_TRUE(ftp->downloadFileContent("/var/opt/ostrelin/data/a", cache, 0));
  // The server goes away while the client still holds its open connection, so the check made on
  // destruction finds nobody there.
  stopServer();
  ftp.reset();  // must neither hang nor crash; ASan reports a handle that is never freed
}

// A download that fails leaves no file under either name, and an earlier file of the final
// name as it was.
struct DownloadFailureCase {
  const char* label;
  FtpFaults faults;
  std::string remoteName;  // served with 100000 bytes unless "missing"
  FileTransferError code;
  // When false, the failure stores a code only, and the text of the failure before it must remain.
  bool textIsRemotePath;
  const char* logText;
};

void PrintTo(const DownloadFailureCase& c, std::ostream* os) { *os << c.label; }

class DownloadFailureTest : public FtpServerTest, public ::testing::WithParamInterface<DownloadFailureCase> {};

TEST_P(DownloadFailureTest, ReportsAndLeavesNoPartialFile) {
  const DownloadFailureCase& c = GetParam();
  const std::string remote = kData + c.remoteName;
  // The name "missing" is simply never created, so that row needs no fault to get its refusal from
  // the server.
  if (c.remoteName != "missing") serve(remote, patternBytes(100000, 3));
  server().setFaults(c.faults);
  // Only rows that expect a time-out run on the short ones. The others keep the normal limits, so
  // a slow machine cannot turn their failure into a time-out.
  if (c.code == FTP_SERVER_NOT_FOUND) fastTimeOuts();
  const std::string local = scratch_.file("target.bin");
  // Stands for the result of an earlier download, which a failed one must neither truncate nor
  // replace.
  testsupport::writeFile(local, "earlier");
  auto ftp = client();
  // A text left by an earlier failure shows which failures leave the text alone.
  ASSERT_FALSE(ftp->mkDir("/var/opt/ostrelin/data/\r"));

  EXPECT_FALSE(ftp->downloadFile(remote, local, IFileTransferClient::kNoSizeHint));
  const std::vector<std::string> log = takeLog();
  EXPECT_TRUE(anyLineHas(log, "][CurlFTP::downloadFile] " + std::string(c.logText) + remote)) << log.back();
  EXPECT_EQ(ftp->getLastErrorCode(), c.code);
  // Either the remote path, or the quoted and escaped path of the refused mkDir, which shows that
  // this download did not touch the text.
  EXPECT_EQ(ftp->getLastErrorText(), c.textIsRemotePath ? remote : "\"/var/opt/ostrelin/data/\\r\"");
  EXPECT_EQ(testsupport::readFile(local), "earlier");
  EXPECT_FALSE(std::filesystem::exists(local + ".tmp"));
}

// Makes the server refuse the given command with reply 550, which FTP uses for a file that is not
// available.
FtpFaults fail550(const char* command) {
  FtpFaults f;
  f.fail550.push_back({command, "*"});
  return f;
}

// Makes the server leave the given command unanswered, so the client can get out only through its
// own time-out.
FtpFaults stall(const char* command) {
  FtpFaults f;
  f.stall.push_back(command);
  return f;
}

// Disturbs the data connection of a download once the given number of bytes has been sent; the
// rate matters to the throttled row only.
FtpFaults dataFault(const char* mode, int64_t after, int64_t rate = 1) {
  FtpFaults f;
  f.dataFaults.push_back({"RETR", mode, after, rate});
  return f;
}

// The rows show how a cause is turned into a code. A 550 reply counts as a missing file whether or
// not the file exists, and a connection lost midway is a read error. Stalled, throttled and
// unanswered transfers all become time-outs, even though the throttled one still delivers data.
// Since the retry logic repeats after time-outs only, moving a row to another code also changes
// what gets retried.
const DownloadFailureCase kDownloadFailures[] = {
    {"missing_file", {}, "missing", FTP_REMOTE_PATH_NOT_FOUND, true, "Failed to download file (file not found): "},
    {"retr_refused_550", fail550("RETR"), "f.bin", FTP_REMOTE_PATH_NOT_FOUND, true,
     "Failed to download file (file not found): "},
    {"data_connection_dropped", dataFault("drop", 1000), "f.bin", FTP_READ_REMOTE_FILE_ERROR, true,
     "Failed to read remote file: "},
    {"data_connection_stalled", dataFault("stall", 1000), "f.bin", FTP_SERVER_NOT_FOUND, false,
     "Failed to download file (timed out): "},
    {"data_connection_throttled", dataFault("throttle", 1000, 3), "f.bin", FTP_SERVER_NOT_FOUND, false,
     "Failed to download file (timed out): "},
    {"retr_never_answered", stall("RETR"), "f.bin", FTP_SERVER_NOT_FOUND, false,
     "Failed to download file (timed out): "},
};

INSTANTIATE_TEST_SUITE_P(Faults, DownloadFailureTest, ::testing::ValuesIn(kDownloadFailures),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FtpServerTest, DownloadToMemoryKeepsBytesReceivedBeforeAFailure) {
  serve("/var/opt/ostrelin/data/f.bin", patternBytes(100000, 4));
  server().setFaults(dataFault("drop", 1000));
  auto ftp = client();
  MemoryCache cache;
  EXPECT_FALSE(ftp->downloadFileContent("/var/opt/ostrelin/data/f.bin", cache, 0));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_READ_REMOTE_FILE_ERROR);
  // Exactly the 1000 bytes sent before the drop are kept. A memory download has no temporary
  // stage, so after a failure the caller holds partial data and has to decide what to do with it.
  EXPECT_EQ(md5(cacheBytes(cache)), md5(patternBytes(100000, 4).substr(0, 1000))) << cache.getSize();
}

TEST_F(FtpServerTest, DownloadToMemoryOfAMissingFile) {
  auto ftp = client();
  MemoryCache cache;
  EXPECT_FALSE(ftp->downloadFileContent("/var/opt/ostrelin/data/none", cache, 0));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_REMOTE_PATH_NOT_FOUND);
  EXPECT_EQ(ftp->getLastErrorText(), "/var/opt/ostrelin/data/none");
  EXPECT_TRUE(anyLineHas(takeLog(), "][CurlFTP::downloadFileContent] Failed to download file (file not found): "
                                    "/var/opt/ostrelin/data/none"));
}

TEST_F(FtpServerTest, DownloadIntoAFolderThatCannotBeMade) {
  serve("/var/opt/ostrelin/data/f", "x");
  // A plain file takes the place of the parent folder, so creating "plain/sub" must fail whatever
  // the user's rights are.
  testsupport::writeFile(scratch_.file("plain"), "a file, not a folder");
  auto ftp = client();
  EXPECT_FALSE(ftp->downloadFile("/var/opt/ostrelin/data/f", scratch_.file("plain/sub/f"), 0));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_CREATE_LOCAL_DIR_ERROR);
  EXPECT_TRUE(anyLineHas(takeLog(), "Failed create local directory: " + scratch_.file("plain/sub")));
  // The local folder is prepared before the server is contacted, so a local problem costs no
  // login.
  EXPECT_TRUE(server().commands().empty());
}

TEST_F(FtpServerTest, DownloadToAFileThatCannotBeOpened) {
  serve("/var/opt/ostrelin/data/f", "x");
  const std::string local = scratch_.file("f");
  std::filesystem::create_directories(local + ".tmp");  // the temporary name is taken by a folder
  auto ftp = client();
  EXPECT_FALSE(ftp->downloadFile("/var/opt/ostrelin/data/f", local, 0));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_WRITE_LOCAL_FILE_ERROR);
  // The error names the file the caller asked for and not the temporary name that could not be
  // opened.
  EXPECT_EQ(ftp->getLastErrorText(), local);
  EXPECT_TRUE(anyLineHas(takeLog(), "Failed to open local file: " + local));
}

// Here the transfer itself succeeds and the last step fails, since a file cannot be renamed onto a
// folder. The finished temporary file has to be removed again, and the folder must keep its
// content.
TEST_F(FtpServerTest, DownloadOntoAFolderFailsAtTheRename) {
  serve("/var/opt/ostrelin/data/f", "x");
  const std::string local = scratch_.file("f");
  std::filesystem::create_directories(local + "/inner");
  auto ftp = client();
  EXPECT_FALSE(ftp->downloadFile("/var/opt/ostrelin/data/f", local, 0));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_WRITE_LOCAL_FILE_ERROR);
  EXPECT_FALSE(std::filesystem::exists(local + ".tmp"));
  EXPECT_TRUE(std::filesystem::exists(local + "/inner"));
}

// ---------------------------------------------------------------- uploads that fail

TEST_F(FtpServerTest, UploadOfAMissingLocalFileMakesNoTransfer) {
  auto ftp = client();
  const std::string local = scratch_.file("none.bin");
  EXPECT_FALSE(ftp->uploadFile(local, "/var/opt/ostrelin/data/none.bin"));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_LOCAL_PATH_NOT_FOUND);
  EXPECT_EQ(ftp->getLastErrorText(), local);
  EXPECT_TRUE(anyLineHas(takeLog(), "][CurlFTP::uploadFile] Failed to read local file (file not found): " + local));
  EXPECT_TRUE(server().commands().empty());
}

// On Linux a folder can be opened for reading and fails only when it is read. Without a check
// beforehand the server could already have created an empty file by then.
TEST_F(FtpServerTest, UploadOfAFolderIsRefusedBeforeTheTransfer) {
  auto ftp = client();
  EXPECT_FALSE(ftp->uploadFile(scratch_.str(), "/var/opt/ostrelin/data/dir"));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_READ_LOCAL_FILE_ERROR);
  EXPECT_TRUE(anyLineHas(takeLog(), "Failed to read local file: " + scratch_.str()));
  EXPECT_FALSE(std::filesystem::exists(server().local("/var/opt/ostrelin/data/dir")));
}

struct UploadFailureCase {
  const char* label;
  FtpFaults faults;
  FileTransferError code;
  const char* logText;
};

void PrintTo(const UploadFailureCase& c, std::ostream* os) { *os << c.label; }

class UploadFailureTest : public FtpServerTest, public ::testing::WithParamInterface<UploadFailureCase> {};

TEST_P(UploadFailureTest, Reports) {
  const UploadFailureCase& c = GetParam();
  const std::string local = scratch_.file("up.bin");
  testsupport::writeFile(local, patternBytes(5000, 5));
  server().setFaults(c.faults);
  // Short time-outs are used only where one is expected, for the same reason as with the
  // downloads.
  if (c.code == FTP_SERVER_NOT_FOUND) fastTimeOuts();
  auto ftp = client();
  EXPECT_FALSE(ftp->uploadFile(local, "/var/opt/ostrelin/data/up.bin"));
  const std::vector<std::string> log = takeLog();
  EXPECT_TRUE(anyLineHas(log, std::string(c.logText) + "/var/opt/ostrelin/data/up.bin"));
  EXPECT_TRUE(anyLineHas(log, "][CurlFTP::uploadFile] curl_easy_strerror: "));
  EXPECT_EQ(ftp->getLastErrorCode(), c.code);
}

// The 550 that means a missing file for a download is a write error for an upload. An unanswered
// STOR gets the common time-out code.
const UploadFailureCase kUploadFailures[] = {
    {"stor_refused_550", fail550("STOR"), FTP_WRITE_REMOTE_FILE_ERROR, "Failed to write remote file: "},
    {"stor_never_answered", stall("STOR"), FTP_SERVER_NOT_FOUND, "Failed to upload file (timed out): "},
};

INSTANTIATE_TEST_SUITE_P(Faults, UploadFailureTest, ::testing::ValuesIn(kUploadFailures),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- remote paths that carry commands

struct InjectionCase {
  const char* label;
  // Brings operations with different signatures to one form, where true means the operation claims
  // success. Each adapter uses the arguments it needs and ignores the others.
  std::function<bool(CurlFTP&, const std::string& remote, const std::string& local)> run;
};

void PrintTo(const InjectionCase& c, std::ostream* os) { *os << c.label; }

class InjectionTest : public FtpServerTest, public ::testing::WithParamInterface<InjectionCase> {};

TEST_P(InjectionTest, PathWithLineBreakIsRefusedBeforeAnythingIsSent) {
  serve("/var/opt/ostrelin/data/victim", "keep me");
  const std::string local = scratch_.file("local.bin");
  testsupport::writeFile(local, "payload");
  auto ftp = client();
  // The breaks tried are CR LF, a lone LF and a NUL. The last string needs its length given,
  // because a plain literal would end at the NUL: 24 characters come before it, so 25 includes it.
  for (const std::string& remote : {std::string("/var/opt/ostrelin/data/x\r\nDELE /var/opt/ostrelin/data/victim"),
                                   std::string("/var/opt/ostrelin/data/x\nDELE /var/opt/ostrelin/data/victim"),
                                   std::string("/var/opt/ostrelin/data/x\0y", 25)}) {
    EXPECT_FALSE(GetParam().run(*ftp, remote, local));
    EXPECT_EQ(ftp->getLastErrorCode(), FTP_PARAMETER_MISMATCH);
    const std::vector<std::string> log = takeLog();
    // Exactly one line per refusal: the operation must stop at the path check and add no failure
    // message of its own.
    ASSERT_EQ(log.size(), 1u);
    // The text searched for ends in a backslash, which is where the escaped control character
    // begins. Finding it proves that the raw character did not get into the log.
    EXPECT_NE(log[0].find("Refused remote path with a line break or NUL: \"/var/opt/ostrelin/data/x\\"),
              std::string::npos)
        << log[0];
  }
  // No command at all arrived, not even those of a login, so the refusal happens before a
  // connection is made.
  EXPECT_TRUE(server().commands().empty());
  EXPECT_EQ(testsupport::readFile(server().local("/var/opt/ostrelin/data/victim")), "keep me");
}

// Each operation that takes a remote path has a row here; an operation added to the client needs
// one too. The download writes to a second local name so that the upload's payload file stays as
// it is, and the count is compared with 0 because 0 is what getNumDirItems returns on failure.
const InjectionCase kInjectionCases[] = {
    {"downloadFile", [](CurlFTP& f, const std::string& r, const std::string& l) { return f.downloadFile(r, l + "2", 0); }},
    {"downloadFileContent",
     [](CurlFTP& f, const std::string& r, const std::string&) {
       MemoryCache c;
       return f.downloadFileContent(r, c, 0);
     }},
    {"uploadFile", [](CurlFTP& f, const std::string& r, const std::string& l) { return f.uploadFile(l, r); }},
    {"fileExists",
     [](CurlFTP& f, const std::string& r, const std::string&) {
       bool e = false;
       return f.fileExists(r, e);
     }},
    {"getNumDirItems", [](CurlFTP& f, const std::string& r, const std::string&) { return f.getNumDirItems(r) != 0; }},
    {"readDirectory",
     [](CurlFTP& f, const std::string& r, const std::string&) {
       DirItem items[2];
       uint64_t n = 2;
       return f.readDirectory(r, items, n);
     }},
    {"mkDir", [](CurlFTP& f, const std::string& r, const std::string&) { return f.mkDir(r); }},
    {"rmDir", [](CurlFTP& f, const std::string& r, const std::string&) { return f.rmDir(r, true); }},
    {"rmFile", [](CurlFTP& f, const std::string& r, const std::string&) { return f.rmFile(r); }},
};

INSTANTIATE_TEST_SUITE_P(Operations, InjectionTest, ::testing::ValuesIn(kInjectionCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- retries

// Counts the pauses made through the injectable clock, without waiting; its time runs
// `factor` times faster than real time.
class CountingClock final : public platform::Clock {
 public:
  // With a factor of 4, a real quarter of a second counts as one second on this clock.
  explicit CountingClock(int factor = 1) : factor_(factor) {}
  TimePoint now() const override { return start_ + (std::chrono::steady_clock::now() - start_) * factor_; }
  std::chrono::system_clock::time_point systemNow() const override { return std::chrono::system_clock::now(); }
  // Only records the pause. The clock does not move forward by it, so time passes for the tested
  // code solely through real waiting.
  void sleepFor(Duration d) override { pauses.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d)); }
  // The inverse of the scaling in now(): a wait of 1 s on this clock lasts 250 ms in real time.
  // Both have to use the same factor, or waits and elapsed time would disagree.
  Duration toRealDuration(Duration d) const override { return d / factor_; }
  std::vector<std::chrono::milliseconds> pauses;

 private:
  int factor_;
  TimePoint start_ = std::chrono::steady_clock::now();
};

// Each download fails with the next code of a script (FTP_NOERROR: succeeds).
class ScriptedDownloads : public CurlFTP {
 public:
  // There is no owner and no server behind this client; the overridden download never touches the
  // network.
  explicit ScriptedDownloads(std::vector<FileTransferError> script) : CurlFTP(nullptr, false), script_(script) {}
  bool downloadFile(const std::string&, const std::string&, uint32_t) override {
    // Attempts beyond the script count as time-outs, which invite another try. A retry loop that
    // runs too long therefore shows up as a wrong number of attempts.
    const FileTransferError code = attempts < script_.size() ? script_[attempts] : FTP_SERVER_NOT_FOUND;
    ++attempts;
    if (code == FTP_NOERROR) return true;
    // The caller sees just false, so the stored code is what tells the retry loop whether another
    // attempt makes sense.
    setError(code);
    return false;
  }
  size_t attempts = 0;

 private:
  std::vector<FileTransferError> script_;
};

struct RetryCase {
  const char* label;
  std::vector<FileTransferError> script;
  // The total number of attempts, the first one included, and not the number of repeats.
  uint64_t tries;
  bool ok;
  size_t attempts;
  size_t pauses;
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.label; }

class RetryTest : public ::testing::TestWithParam<RetryCase> {};

// The path arguments are placeholders, since the scripted download ignores them. The recorded
// pauses prove both that the loop waited through the replaced clock and that it used the 200 ms it
// was given.
TEST_P(RetryTest, RepeatsOnlyAfterTimeOuts) {
  const RetryCase& c = GetParam();
  CountingClock clock;
  platform::ScopedClock scoped(clock);
  ScriptedDownloads ftp(c.script);
  EXPECT_EQ(ftp.downloadFileWithRetries("/r", "/tmp/unused", c.tries, 200, IFileTransferClient::kNoSizeHint), c.ok);
  EXPECT_EQ(ftp.attempts, c.attempts);
  ASSERT_EQ(clock.pauses.size(), c.pauses);
  for (auto p : clock.pauses) EXPECT_EQ(p.count(), 200);
}

// Pauses lie between attempts, so four time-outs with four tries give three pauses and none after
// the last. Any other failure ends the loop at once, even after an earlier time-out, and zero
// tries return false without a single attempt.
const RetryCase kRetryCases[] = {
    {"four_time_outs", {FTP_SERVER_NOT_FOUND, FTP_SERVER_NOT_FOUND, FTP_SERVER_NOT_FOUND, FTP_SERVER_NOT_FOUND},
     4, false, 4, 3},
    {"missing_file_once", {FTP_REMOTE_PATH_NOT_FOUND}, 4, false, 1, 0},
    {"time_out_then_success", {FTP_SERVER_NOT_FOUND, FTP_NOERROR}, 4, true, 2, 1},
    {"time_out_then_other_failure", {FTP_SERVER_NOT_FOUND, FTP_READ_REMOTE_FILE_ERROR}, 4, false, 2, 1},
    {"no_tries", {}, 0, false, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Scripts, RetryTest, ::testing::ValuesIn(kRetryCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FtpServerTest, RetriesAServerThatNeverAnswersFourTimes) {
  serve("/var/opt/ostrelin/data/f", "x");
  server().setFaults(stall("RETR"));
  CountingClock clock(4);  // the 1 s time-outs take 250 ms
  platform::ScopedClock scoped(clock);
  auto ftp = client();
  EXPECT_FALSE(ftp->downloadFileWithRetries("/var/opt/ostrelin/data/f", scratch_.file("f"), 4, 200, 0));
  // This client does not keep its handle, so each attempt logs in anew and the logins count the
  // attempts.
  EXPECT_EQ(server().loginCount(), 4u);
  EXPECT_EQ(clock.pauses.size(), 3u);
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_SERVER_NOT_FOUND);
}

// The counterpart with a real server: a clear "not found" gives one login and no pause, although
// four tries are allowed.
TEST_F(FtpServerTest, RetriesAMissingFileOnce) {
  CountingClock clock;
  platform::ScopedClock scoped(clock);
  auto ftp = client();
  EXPECT_FALSE(ftp->downloadFileWithRetries("/var/opt/ostrelin/data/none", scratch_.file("f"), 4, 200, 0));
  EXPECT_EQ(server().loginCount(), 1u);
  EXPECT_TRUE(clock.pauses.empty());
}

// An owner that transfers no more (a cancelled download) ends the running download at once,
// long before its time-outs (a minute) would, and no later transfer even logs in. Ended on its
// owner's word, the transfer failed at nothing: no error is logged.
TEST_F(FtpServerTest, CancelEndsTheRunningTransferAndRefusesLaterOnes) {
  testsupport::LogCapture log;
  setFtpTimeouts(FtpTimeouts{2, 60, 60});
  serve("/var/opt/ostrelin/data/f", std::string(100000, 'x'));
  server().setFaults(stall("RETR"));
  auto ftp = client();
  // The error code is read inside the task, because it is kept for the thread that ran the
  // download and would not be visible to the main thread.
  auto running = std::async(std::launch::async, [&] {
    const bool ok = ftp->downloadFile("/var/opt/ostrelin/data/f", scratch_.file("f"), IFileTransferClient::kNoSizeHint);
    return std::make_pair(ok, ftp->getLastErrorCode());
  });
  // Waits until the server has received RETR, so that the cancel meets a transfer under way and
  // not one that has yet to start.
  ASSERT_TRUE(server().waitForCommand("RETR"));
  ftp->cancelTransfers();
  // Thirty seconds are generous for a slow machine, yet half of the 60 s time-outs, so finishing
  // in time can only be the cancel's doing.
  ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(running.get(), std::make_pair(false, FTP_TRANSFER_USER_CANCELED));

  // Counted before the second download, so that an unchanged number proves it was refused without
  // contacting the server.
  const size_t logins = server().loginCount();
  EXPECT_FALSE(ftp->downloadFile("/var/opt/ostrelin/data/f", scratch_.file("g"), IFileTransferClient::kNoSizeHint));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_TRANSFER_USER_CANCELED);
  EXPECT_EQ(server().loginCount(), logins);
  EXPECT_EQ(log.count("Transfer aborted: /var/opt/ostrelin/data/f"), 2u);  // the running one, the refused one
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << line;
}

// ---------------------------------------------------------------- error code and text

TEST_F(FtpServerTest, ErrorCodeAndTextAreHandedOutOnce) {
  auto ftp = client();
  EXPECT_FALSE(ftp->rmFile("/var/opt/ostrelin/data/none"));
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_REMOVE_REMOTE_FILE_ERROR);
  EXPECT_EQ(ftp->getLastErrorCode(), FTP_NOERROR);
  // This is a reference and not a copy, so it is compared before getLastErrorText is called again.
  const std::string& text = ftp->getLastErrorText();
  EXPECT_EQ(text, "/var/opt/ostrelin/data/none");
  EXPECT_EQ(ftp->getLastErrorText(), "");
}

// Two threads share one client, as the operations of one logger communication do: each gets
// the code and text of its own failures, and never takes or clears the other's.
TEST_F(FtpServerTest, ThreadsSharingAClientEachGetTheirOwnErrors) {
  auto ftp = client();
  // The two sides differ in operation, code and path, so an error that crosses from one thread to
  // the other is recognised by either value.
  struct Side {
    std::string path;
    FileTransferError code;
    std::function<bool(CurlFTP&, const std::string&)> fail;
  };
  const Side sides[] = {
      {"/var/opt/ostrelin/data/none-a", FTP_REMOTE_PATH_NOT_FOUND,
       [](CurlFTP& c, const std::string& path) {
         MemoryCache cache;
         return c.downloadFileContent(path, cache, 0);
       }},
      {"/var/opt/ostrelin/data/none-b", FTP_REMOVE_REMOTE_FILE_ERROR,
       [](CurlFTP& c, const std::string& path) { return c.rmFile(path); }},
  };
  std::atomic<int> mixed{0};
  std::vector<std::thread> threads;
  for (const Side& side : sides) {
    threads.emplace_back([&, side] {
      for (int i = 0; i < 25; ++i) {
        // Neither path exists, so a success would be just as wrong as a foreign error and is
        // counted with the mix-ups.
        if (side.fail(*ftp, side.path)) ++mixed;
        const FileTransferError code = ftp->getLastErrorCode();
        const std::string text = ftp->getLastErrorText();
        if (code != side.code || text != side.path) ++mixed;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mixed.load(), 0);
}

// Connecting again while another thread's transfers run changes none of them under way: each
// transfer works with the settings it started with (ThreadSanitizer watches the rest).
TEST_F(FtpServerTest, ConnectingAgainDuringTransfersLeavesThemWhole) {
  serve("/var/opt/ostrelin/data/f", patternBytes(20000, 3));
  auto ftp = client();
  std::atomic<bool> done{false};
  std::thread reconnecting([&] {
    FtpConnectionSettings fresh = settings();
    // Replaces the settings without pause for as long as the downloads run, so that many
    // replacements fall into the middle of a transfer.
    while (!done) {
      // The same server under a new settings object each time: every string is reallocated.
      fresh = FtpConnectionSettings("127.0.0.1", testsupport::FtpTestServer::kUser,
                                    testsupport::FtpTestServer::kPassword, server().port(), "", 0);
      ftp->setConnection(fresh);
    }
  });
  int good = 0;
  for (int i = 0; i < 20; ++i) {
    MemoryCache cache;
    // A transfer counts only if it succeeded and its bytes are right; nothing is repeated, so a
    // single disturbed download makes the total fall short of 20.
    if (ftp->downloadFileContent("/var/opt/ostrelin/data/f", cache, 0) &&
        md5(cacheBytes(cache)) == md5(patternBytes(20000, 3)))
      ++good;
  }
  // The flag has to be set before the join, since the other thread leaves its loop only when it
  // sees it.
  done = true;
  reconnecting.join();
  EXPECT_EQ(good, 20);
}

TEST_F(FtpServerTest, InterfaceReportsHostAndPort) {
  auto ftp = client();
  IFileTransferClient& itf = *ftp;
  EXPECT_FALSE(itf.isSFPClient());
  EXPECT_EQ(itf.getHost(), "127.0.0.1");
  EXPECT_EQ(itf.getPort(), server().port());
  // True although no transfer has run yet: getting a client from the fixture sends no command, as
  // the tests with an empty command list show.
  EXPECT_TRUE(itf.isConnected());
}

TEST_F(FtpServerTest, ConnectionChecksFromSeveralThreadsAreSerialised) {
  // Checks may come from another thread than the transfers (the bus link's, for one); each
  // logs in on a connection of its own.
  constexpr int kThreads = 4, kChecks = 3;
  {
    auto ftp = client(true);
    std::vector<std::thread> threads;
    std::atomic<int> passed{0};
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        // Adds one per passed check. The sum has to be atomic because all the threads add to it.
        for (int i = 0; i < kChecks; ++i) passed += ftp->checkConnection() ? 1 : 0;
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(passed, kThreads * kChecks);
    EXPECT_EQ(ftp->getLastErrorCode(), FTP_NOERROR);
    // Four threads with three checks each make 12 logins. Although the client keeps its handle,
    // the checks do not share one connection.
    EXPECT_EQ(server().loginCount(), size_t{kThreads * kChecks});
  }
  // The destructor's check comes on top.
  EXPECT_EQ(server().loginCount(), size_t{kThreads * kChecks + 1});
}

}  // namespace

}  // namespace CurlFTPTest
