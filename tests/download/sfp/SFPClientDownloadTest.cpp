// SFP file downloads against the simulated logger: exact bytes for files of every shape, the
// file names, the result codes of refused and stalled transfers and of failed client threads,
// and the abort that ends a download.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/base/KRNXClientException.h"
#include "common/ClientLogHandler.h"
#include "download/sfp/SFPClient.h"
#include "download/sfp/SFPCompletionChunksMessage.h"
#include "download/sfp/SFPControlMessage.h"
#include "download/sfp/SFPSocketReaderListener.h"
#include "download/sfp/SfpDownloadCheck.h"
#include "messages/core/MemoryCache.h"
#include "simlogger/SimLoggerProcess.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace SFPClientDownloadTest {
namespace {

using sfptest::holdsContent;
using sfptest::zeroFrom;
using simlogger::SimLoggerProcess;

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

size_t countLinesWith(const std::vector<std::string>& lines, const std::string& text) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    port = sim.startSfp();
    ASSERT_TRUE(client.connect("127.0.0.1", port));
  }
  void TearDown() override { client.disconnect(); }
  void addFile(int32_t id, uint64_t size, uint64_t seed) {
    ASSERT_TRUE(sim.sfp("file " + std::to_string(id) + " " + std::to_string(size) + " " + std::to_string(seed)));
  }
  // Lines of the simulated logger about this client's own socket.
  std::vector<std::string> ownLines(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : sim.linesStartingWith(prefix))
      if (words(line)[2] == std::to_string(client.getLocalPort())) out.push_back(line);
    return out;
  }

  testsupport::LogCapture log;
  SimLoggerProcess sim;
  uint16_t port = 0;
  SFPClient client{false};
};

TEST_F(Download, FilesOfEveryShapeArriveByteExact) {
  const std::vector<uint64_t> sizes = {1, 4095, 4096, 4097, 3 * 4096 + 17, (1u << 20) + 13};
  for (size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    const int32_t id = static_cast<int32_t>(100 + i);
    addFile(id, sizes[i], 7 + i);
    MemoryCache cache;
    ASSERT_TRUE(client.downloadFileContent(std::to_string(id), cache, static_cast<uint32_t>(sizes[i])));
    EXPECT_EQ(client.getLastErrorCode(), FTP_NOERROR);
    EXPECT_TRUE(holdsContent(cache, 7 + i, sizes[i]));
  }
  const std::vector<std::string> lines = log.take();
  EXPECT_EQ(countLinesWith(lines,
                           " COMPLETED - Required chunk range reorders: 0 (Number of chunks 0, number of "
                           "redundant received UDP packets: 0)"),
            sizes.size());
  // One request per file, logged, and the status of each first request.
  EXPECT_EQ(countLinesWith(lines, "[SFPClient::sendRequestChunksMessage] Send RC (ID="), sizes.size());
  EXPECT_TRUE(countLinesWith(lines, "Send RC (ID=") > 0 &&
              countLinesWith(lines, ", File-ID=105, startChunk=0, amountChunks=257)") == 1);
}

TEST_F(Download, EmptyFileIsCompleteWithoutARequest) {
  addFile(5, 0, 1);
  MemoryCache cache;
  ASSERT_TRUE(client.downloadFileContent("5", cache, 0));
  EXPECT_EQ(client.getLastErrorCode(), FTP_NOERROR);
  EXPECT_EQ(cache.getSize(), 0u);
  EXPECT_TRUE(client.checkConnection());  // its CM line follows any request the logger got
  ASSERT_FALSE(sim.waitForLinesStartingWith("SFP CM ", 1).empty());
  EXPECT_TRUE(sim.linesStartingWith("SFP RC ").empty());
}

TEST_F(Download, CompleteDownloadEndsWithExactlyOneGuardedAbort) {
  addFile(8, 50000, 3);
  MemoryCache cache;
  ASSERT_TRUE(client.downloadFileContent("8", cache, 50000));
  EXPECT_TRUE(client.checkConnection());
  ASSERT_EQ(sim.waitForLinesStartingWith("SFP ABORT ", 1).size(), 1u);
  // The ABORT's and the VERSION request's lines; once the later one is there, no second ABORT
  // is on its way.
  ASSERT_EQ(sim.waitForLinesStartingWith("SFP CM ", 2).size(), 2u);
  std::vector<std::string> versions;
  for (const std::string& line : ownLines("SFP CM "))
    if (words(line)[4] == "64") versions.push_back(line);
  ASSERT_EQ(versions.size(), 1u);

  std::vector<std::string> aborts;
  for (const std::string& line : ownLines("SFP CM "))
    if (words(line)[4] == "16") aborts.push_back(line);
  ASSERT_EQ(aborts.size(), 1u);
  EXPECT_EQ(words(aborts[0])[5], std::to_string(SFPControlMessage::magicWord()));
  const std::vector<std::string> stopped = sim.linesStartingWith("SFP ABORT ");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(words(stopped[0])[4], "guard");
  // The abort goes out without its own lines; only its answer is logged.
  const std::vector<std::string> lines = log.take();
  EXPECT_EQ(countLinesWith(lines, "Send CM (subOpCode=ABORT"), 0u);
  EXPECT_EQ(countLinesWith(lines, "MSG-ID " + words(aborts[0])[3] + ", Status = ACK"), 1u);
}

TEST_F(Download, FileNameIsReadAsADecimalFileId) {
  addFile(12, 9000, 4);
  MemoryCache cache;
  ASSERT_TRUE(client.downloadFileContent("12abc", cache, 9000));
  EXPECT_TRUE(holdsContent(cache, 4, 9000));

  for (const char* name : {"abc", "", "99999999999", "-", " x12"}) {
    SCOPED_TRACE(name);
    MemoryCache untouched;
    untouched.append("xyz", 3);
    EXPECT_FALSE(client.downloadFileContent(name, untouched, 9000));
    EXPECT_EQ(client.getLastErrorCode(), FTP_READ_REMOTE_FILE_ERROR);
    EXPECT_EQ(untouched.getSize(), 3u);
  }
  EXPECT_EQ(countLinesWith(log.take(), "Is not a valid file ID"), 5u);
}

TEST_F(Download, UnknownFileEndsAtOnceWithZeros) {
  MemoryCache cache;
  EXPECT_FALSE(client.downloadFileContent("404", cache, 10000));
  EXPECT_EQ(client.getLastErrorCode(), FTP_REMOTE_PATH_NOT_FOUND);
  EXPECT_TRUE(zeroFrom(cache, 0, 10000));
  EXPECT_EQ(cache.getSize(), 10000u);
  EXPECT_EQ(
      countLinesWith(log.take(), "File-ID 404, FTS_INVALID_FILE - return FTP_REMOTE_PATH_NOT_FOUND - host=127.0.0.1"),
      1u);
}

TEST_F(Download, StalledTransferKeepsWhatCameAndFailsWithCode1) {
  constexpr uint64_t kSize = 256 * 4096;
  addFile(3, kSize, 9);
  ASSERT_TRUE(sim.sfp("fault stall 100"));
  MemoryCache cache;
  EXPECT_FALSE(client.downloadFileContent("3", cache, kSize));
  EXPECT_EQ(client.getLastErrorCode(), FTP_NOT_CONNECTED);
  ASSERT_EQ(cache.getSize(), kSize);
  std::vector<uint8_t> head(100 * 4096);
  cache.read(0, head.data(), head.size());
  EXPECT_EQ(testsupport::sfpFirstMismatch(9, 0, head.data(), head.size()), SIZE_MAX);
  EXPECT_TRUE(zeroFrom(cache, 100 * 4096, kSize));
  EXPECT_EQ(countLinesWith(log.take(), "File-ID 3 INCOMPLETE - Number of received chunks 100 of 256"), 1u);
}

// A listener that breaks the reader's thread at the first chunk.
class Breaker : public SFPSocketReaderListener {
 public:
  explicit Breaker(bool clientException) : clientException_(clientException) {}
  void onMessageReceived(const SFPMessageBase& message) override {
    if (message.getOpCode() != 0x21) return;
    if (clientException_) throw KRNXClientException(KRNXClientException::kProxyThreadEndedWithText, "reader broke");
    throw std::runtime_error("not a client exception");
  }
  void onDataTimeOut(const uint64_t*) override {}

 private:
  bool clientException_;
};

// A client whose range scheduler's thread breaks right after its first request went out.
class BreakingRequester : public SFPClient {
 public:
  BreakingRequester() : SFPClient(false) {}
  int32_t sendRequestChunksMessage(uint32_t startChunk, uint32_t amountChunks, bool log) override {
    SFPClient::sendRequestChunksMessage(startChunk, amountChunks, log);
    throw KRNXClientException(KRNXClientException::kProxyThreadEndedWithText, "scheduler broke");
  }
};

TEST_F(Download, FailedClientThreadFailsTheDownloadWithCode22) {
  struct Case {
    const char* name;
    bool breakScheduler;
    bool clientException;
    const char* text;
    size_t crashLines;
  };
  const std::vector<Case> cases = {
      {"reader, client exception", false, true, "reader broke", 0},
      {"reader, other exception", false, false, "", 1},
      {"scheduler", true, true, "scheduler broke", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SFPClient> own =
        c.breakScheduler ? std::make_unique<BreakingRequester>() : std::make_unique<SFPClient>(false);
    Breaker breaker(c.clientException);
    if (!c.breakScheduler) own->addSocketReaderListener(&breaker);
    ASSERT_TRUE(own->connect("127.0.0.1", port));
    addFile(30, 40000, 2);
    MemoryCache cache;
    EXPECT_FALSE(own->downloadFileContent("30", cache, 40000));
    EXPECT_EQ(static_cast<int32_t>(own->getLastErrorCode()), SFPClient::kThreadFailedCode);
    EXPECT_EQ(own->getLastErrorText(), c.text);
    EXPECT_EQ(cache.getSize(), 40000u);
    own->disconnect();
    EXPECT_EQ(countLinesWith(log.take(), "SFPSocketReader thread crashed without Mini dump"), c.crashLines);
  }
}

// A pooled client outlives the failure of one of its threads: once it has connected again,
// with fresh threads, it downloads as before.
TEST_F(Download, ReconnectedClientDownloadsAgainAfterAThreadFailed) {
  SFPClient own(false);
  Breaker breaker(true);
  own.addSocketReaderListener(&breaker);
  ASSERT_TRUE(own.connect("127.0.0.1", port));
  addFile(31, 40000, 3);
  MemoryCache failed;
  EXPECT_FALSE(own.downloadFileContent("31", failed, 40000));
  EXPECT_EQ(static_cast<int32_t>(own.getLastErrorCode()), SFPClient::kThreadFailedCode);

  own.getSocketReader().removeListener(&breaker);
  ASSERT_TRUE(own.reconnect());
  MemoryCache cache;
  ASSERT_TRUE(own.downloadFileContent("31", cache, 40000));
  EXPECT_TRUE(holdsContent(cache, 3, 40000));
}

TEST_F(Download, DownloadFileWritesTheLocalFile) {
  testsupport::TempDir dir;
  addFile(6, 10001, 11);
  const std::string path = dir.file("block.bin");
  ASSERT_TRUE(client.downloadFile("6", path, 10001));
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 10001u);
  EXPECT_EQ(testsupport::sfpFirstMismatch(11, 0, bytes.data(), bytes.size()), SIZE_MAX);

  EXPECT_FALSE(client.downloadFile("6", dir.file("missing/block.bin"), 10001));
  EXPECT_EQ(client.getLastErrorCode(), FTP_WRITE_LOCAL_FILE_ERROR);
}

// Chunks of another file arrive during a download: their request is aborted once, through a
// short-lived client of its own, while the download goes on to the end.
TEST_F(Download, UnexpectedChunksAreAbortedOncePerRequest) {
  constexpr uint64_t kSize = 2u << 20;
  addFile(40, kSize, 12);
  ASSERT_TRUE(sim.sfp("fault stale 0.05"));
  MemoryCache cache;
  ASSERT_TRUE(client.downloadFileContent("40", cache, kSize));
  EXPECT_TRUE(holdsContent(cache, 12, kSize));

  std::multiset<std::string> warned;
  for (const std::string& line : log.take()) {
    const size_t at = line.find("Received unexpected CC from File-ID ");
    if (at == std::string::npos) continue;
    EXPECT_NE(line.find("File-ID 1040 with RC-Message-ID "), std::string::npos) << line;
    warned.insert(words(line.substr(at))[8]);
  }
  ASSERT_FALSE(warned.empty());
  for (const std::string& rcId : warned) EXPECT_EQ(warned.count(rcId), 1u) << rcId;
  // Each abort names its request and comes from another socket than the download's.
  const std::vector<std::string> aborts = sim.waitForLinesStartingWith("SFP ABORT ", 2);
  size_t byRequest = 0;
  for (const std::string& line : aborts) {
    if (words(line)[4] == "guard") continue;
    ++byRequest;
    EXPECT_NE(words(line)[2], std::to_string(client.getLocalPort()));
    EXPECT_EQ(warned.count(words(line)[4]), 1u) << line;
  }
  EXPECT_GE(byRequest, 1u);
}

}  // namespace
}  // namespace SFPClientDownloadTest
