// SFP file downloads against the simulated logger: exact bytes for files of every shape, the
// file names, the result codes of refused and stalled transfers and of failed client threads,
// and the abort that ends a download.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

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
#include "platform/Clock.h"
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
  // Waits until the logger has written the line of a VERSION request sent now: it takes the
  // requests of one socket in order, so every request line before it is there too.
  void settleWithLogger() {
    const size_t before = sim.linesStartingWith("SFP CM ").size();
    ASSERT_TRUE(client.checkConnection());
    for (size_t n = before + 1;; ++n) {
      const std::vector<std::string> lines = sim.waitForLinesStartingWith("SFP CM ", n);
      ASSERT_GE(lines.size(), n) << "no answer line of the VERSION request";
      if (words(lines[n - 1])[4] == "64") return;
    }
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
  // Every file completes. On a loaded machine a quiet spell may bring a re-request (the loss
  // tests cover those), so the figures of the completion lines and the number of requests are
  // not fixed here.
  EXPECT_EQ(countLinesWith(lines, " COMPLETED - Required chunk range reorders: "), sizes.size());
  // At least one request per file, logged, and the status of each first request.
  EXPECT_GE(countLinesWith(lines, "[SFPClient::sendRequestChunksMessage] Send RC (ID="), sizes.size());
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
  int32_t sendRequestChunksMessage(uint32_t startChunk, uint32_t amountChunks, bool log,
                                   const IdNote& onId) override {
    SFPClient::sendRequestChunksMessage(startChunk, amountChunks, log, onId);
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

// A download its owner ends while the logger still streams fails as cancelled at once, long
// before the stream would end, and stops its request; the next download runs as usual. After
// cancelTransfers the client asks the logger for nothing more.
TEST_F(Download, AbortEndsARunningDownloadAtOnceAndCancelRefusesTheNext) {
  constexpr uint64_t kSize = 2000 * 4096;
  addFile(40, kSize, 4);
  addFile(41, 10000, 5);
  // One datagram every 20 ms: the file would take 40 s, and no gap reaches the data time-out.
  ASSERT_TRUE(sim.sfp("delayunit 20000000"));
  ASSERT_TRUE(sim.sfp("delay 1"));
  MemoryCache cache;
  auto slow = std::async(std::launch::async, [&] { return client.downloadFileContent("40", cache, kSize); });
  ASSERT_FALSE(sim.waitForLinesStartingWith("SFP RC ", 1).empty());
  client.abortTransfers();
  ASSERT_EQ(slow.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_FALSE(slow.get());
  EXPECT_EQ(client.getLastErrorCode(), FTP_TRANSFER_USER_CANCELED);
  EXPECT_EQ(cache.getSize(), kSize);
  EXPECT_EQ(countLinesWith(log.take(), "Download of file 40 aborted"), 1u);
  ASSERT_FALSE(sim.waitForLinesStartingWith("SFP ABORT ", 1).empty());

  ASSERT_TRUE(sim.sfp("delay 0"));
  MemoryCache next;
  ASSERT_TRUE(client.downloadFileContent("41", next, 10000)) << client.getLastErrorCode();
  EXPECT_TRUE(holdsContent(next, 5, 10000));

  settleWithLogger();
  const size_t requests = ownLines("SFP RC ").size();
  client.cancelTransfers();
  MemoryCache refused;
  EXPECT_FALSE(client.downloadFileContent("41", refused, 10000));
  EXPECT_EQ(client.getLastErrorCode(), FTP_TRANSFER_USER_CANCELED);
  settleWithLogger();
  EXPECT_EQ(ownLines("SFP RC ").size(), requests);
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

// The numbers of the chunk requests the simulated logger got from this client.
std::set<std::string> requestIds(SimLoggerProcess& sim, int32_t localPort) {
  std::set<std::string> ids;
  for (const std::string& line : sim.linesStartingWith("SFP RC "))
    if (words(line)[2] == std::to_string(localPort)) ids.insert(words(line)[3]);
  return ids;
}

// A download on a clock that stands still: it moves only on what arrives, never on a time-out.
class FrozenDownload : public Download {
 protected:
  sfptest::FrozenClock frozen;
  platform::ScopedClock scopedClock{frozen};
};

// Chunks come that are not the download's: chunks of another file under the download's own
// request IDs, and chunks under request IDs that are not the download's. The first are dropped
// (aborting their request would stop the download's own data); the requests of the others are
// aborted once, from the client's own socket (a logger matches requests by socket), and the
// download goes on to the end. The clock stands, so no pause of a loaded machine makes the
// client ask again and abort a request of its own at the end.
TEST_F(FrozenDownload, UnexpectedChunksAreDroppedAndOnlyForeignRequestsAborted) {
  constexpr uint64_t kSize = 2u << 20;
  addFile(40, kSize, 12);
  ASSERT_TRUE(sim.sfp("fault stale 0.05"));
  MemoryCache cache;
  ASSERT_TRUE(client.downloadFileContent("40", cache, kSize));
  EXPECT_TRUE(holdsContent(cache, 12, kSize));
  EXPECT_GT(client.getUnexpectedChunkCount(), 0u);

  // Once the logger has the VERSION request sent now, it has every abort sent before; the reader
  // warns of a request before it aborts it, so every abort line read here was warned of.
  settleWithLogger();
  const std::vector<std::string> aborts = sim.linesStartingWith("SFP ABORT ");
  std::multiset<std::string> warned;
  for (const std::string& line : log.take()) {
    const size_t at = line.find("Received unexpected CC from File-ID ");
    if (at == std::string::npos) continue;
    EXPECT_EQ(line.find("File-ID 1040 "), std::string::npos) << line;
    warned.insert(words(line.substr(at))[8]);
  }
  ASSERT_FALSE(warned.empty());
  for (const std::string& rcId : warned) EXPECT_EQ(warned.count(rcId), 1u) << rcId;
  const std::set<std::string> own = requestIds(sim, client.getLocalPort());
  size_t byRequest = 0;
  for (const std::string& line : aborts) {
    if (words(line)[4] == "guard") continue;
    ++byRequest;
    EXPECT_EQ(words(line)[2], std::to_string(client.getLocalPort())) << line;
    EXPECT_EQ(own.count(words(line)[4]), 0u) << "the download's own request was aborted: " << line;
    EXPECT_EQ(warned.count(words(line)[4]), 1u) << line;
  }
  EXPECT_GE(byRequest, 1u);
}

// The last chunk of a file that ends inside it, sent with exactly the bytes left, whole or in
// parts, completes the file.
TEST_F(Download, LastChunkWithoutPaddingCompletesTheFile) {
  ASSERT_TRUE(sim.sfp("padding off"));
  const std::vector<uint64_t> sizes = {1, 4097, 3 * 4096 + 17};
  int32_t id = 60;
  for (const char* parts : {"off", "1472"}) {
    ASSERT_TRUE(sim.sfp(std::string("parts ") + parts));
    for (const uint64_t size : sizes) {
      SCOPED_TRACE(std::to_string(size) + " parts " + parts);
      addFile(++id, size, 5);
      MemoryCache cache;
      ASSERT_TRUE(client.downloadFileContent(std::to_string(id), cache, static_cast<uint32_t>(size)))
          << client.getLastErrorCode();
      EXPECT_TRUE(holdsContent(cache, 5, size));
    }
  }
}

// The logger goes quiet in the middle of a file, keeps the requests it gets and serves them one
// after another once it goes on, long after the client gave up. The failed download stops its
// requests from its own socket, so the next download is served at once.
TEST_F(Download, StalledLoggerDoesNotPoisonTheNextDownload) {
  constexpr uint64_t kSize = 64u << 20;
  addFile(70, kSize, 6);
  addFile(71, 100000, 7);
  ASSERT_TRUE(sim.sfp("serve fifo"));
  // A logger that does not know the client's guard word: only the aborts by request ID work.
  ASSERT_TRUE(sim.sfp("guard 0x7FFFFFFF"));
  ASSERT_TRUE(sim.sfp("fault stall 100 400"));
  {
    MemoryCache cache;
    EXPECT_FALSE(client.downloadFileContent("70", cache, kSize));
    EXPECT_EQ(client.getLastErrorCode(), FTP_NOT_CONNECTED);
    EXPECT_EQ(client.getLastReceivedBytes(), 100u * 4096);
  }
  ASSERT_FALSE(sim.waitForLinesStartingWith("SFP RESUME").empty());
  MemoryCache cache;
  ASSERT_TRUE(client.downloadFileContent("71", cache, 100000)) << client.getLastErrorCode();
  EXPECT_TRUE(holdsContent(cache, 7, 100000));
  // Every request of the first file was stopped by an abort from the client's own port.
  const std::string port = std::to_string(client.getLocalPort());
  size_t stopped = 0;
  for (const std::string& line : sim.linesStartingWith("SFP ABORT "))
    if (words(line)[2] == port) stopped += std::stoul(words(line)[5]);
  size_t firstFileRequests = 0;
  for (const std::string& line : sim.linesStartingWith("SFP RC "))
    if (words(line)[2] == port && words(line)[4] == "70") ++firstFileRequests;
  EXPECT_EQ(stopped, firstFileRequests);
}

// A logger that serves its requests interleaved, losing a tenth of the chunks: the client asks
// again only for what was lost, not for the parts of older requests still on their way.
TEST_F(Download, InterleavedServingUnderLossCostsLittleTraffic) {
  constexpr uint64_t kChunks = 4096;
  addFile(80, kChunks * 4096, 8);
  ASSERT_TRUE(sim.sfp("seed 3"));
  ASSERT_TRUE(sim.sfp("fault loss 0.1"));
  MemoryCache cache;
  ASSERT_TRUE(client.downloadFileContent("80", cache, kChunks * 4096)) << client.getLastErrorCode();
  EXPECT_TRUE(holdsContent(cache, 8, kChunks * 4096));
  ASSERT_TRUE(sim.sfp("stats"));
  const std::vector<std::string> stats = words(sim.waitForLinesStartingWith("SFP STATS ").at(0));
  const uint64_t datagrams = std::stoull(stats[2]) + std::stoull(stats[3]);
  // Each chunk goes out once, the lost tenth again, a tenth of those again...: about 1.11 times.
  EXPECT_LT(datagrams, kChunks * 3 / 2);
}

// A logger that refuses every request: the refused range is asked for again after a pause that
// grows, not hundreds of times, until the download gives up for want of data.
TEST_F(Download, RefusalsAreAskedAgainAfterAGrowingPause) {
  addFile(90, 100000, 9);
  ASSERT_TRUE(sim.sfp("fault nack always"));
  MemoryCache cache;
  EXPECT_FALSE(client.downloadFileContent("90", cache, 100000));
  EXPECT_EQ(client.getLastErrorCode(), SFP_FILE_TRANSFER_NOT_ACKNOWLEDGED);
  EXPECT_TRUE(client.checkConnection());
  const size_t requests = requestIds(sim, client.getLocalPort()).size();
  EXPECT_GE(requests, 3u);
  EXPECT_LE(requests, 20u);
}

// Real waits ten times longer than asked: a wait for an answer that never comes shows.
class SlowWaitClock final : public platform::Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point systemNow() const override { return std::chrono::system_clock::now(); }
  void sleepFor(Duration d) override { std::this_thread::sleep_for(toRealDuration(d)); }
  Duration toRealDuration(Duration d) const override { return 10 * d; }
};

// The logger never answers the ABORT that ends a download: the download does not wait for it,
// and no chunk request follows it.
TEST_F(Download, EndAbortIsNotWaitedForAndNothingIsRequestedAfterIt) {
  addFile(95, 300000, 10);
  ASSERT_TRUE(sim.sfp("fault silent 16"));
  ASSERT_TRUE(sim.sfp("fault reorder 1"));
  SlowWaitClock slow;
  std::mutex mutex;
  std::condition_variable returned;
  bool done = false;
  bool ok = false;
  MemoryCache cache;
  std::thread download;
  {
    platform::ScopedClock scoped(slow);
    download = std::thread([&] {
      const bool result = client.downloadFileContent("95", cache, 300000);
      std::lock_guard<std::mutex> lock(mutex);
      ok = result;
      done = true;
      returned.notify_all();
    });
    ASSERT_FALSE(sim.waitForLinesStartingWith("SFP SILENT ").empty());
    std::unique_lock<std::mutex> lock(mutex);
    // An answer awaited would hold the download for ten seconds.
    EXPECT_TRUE(returned.wait_for(lock, std::chrono::seconds(5), [&] { return done; }));
  }
  download.join();
  EXPECT_TRUE(ok);
  EXPECT_TRUE(holdsContent(cache, 10, 300000));
  EXPECT_TRUE(client.checkConnection());
  const std::string port = std::to_string(client.getLocalPort());
  bool ended = false;
  for (const std::string& line : sim.lines()) {
    const std::vector<std::string> w = words(line);
    if (w.size() > 4 && w[0] == "SFP" && w[1] == "CM" && w[2] == port && w[4] == "16") ended = true;
    if (ended && w.size() > 2 && w[0] == "SFP" && w[1] == "RC" && w[2] == port) ADD_FAILURE() << "after the end: " << line;
  }
  EXPECT_TRUE(ended);
}

// A logger that keeps its requests through a silence and does not stop them when asked: once
// it goes on, it serves the failed download's requests, one after another, before the next
// download's. Each file's time-out counts from its own data: only the download that the
// silence broke fails. A queue that never ends is waited out only as long as the client's limit.
TEST_F(Download, QueueServedAfterASilenceDoesNotFailTheNextDownloads) {
  constexpr uint64_t kSize = 256 * 4096;
  for (const int32_t id : {105, 109, 110}) addFile(id, kSize, static_cast<uint64_t>(id));
  ASSERT_TRUE(sim.sfp("serve fifo"));
  ASSERT_TRUE(sim.sfp("fault ignoreabort"));
  // 100 us a datagram: the queue takes longer than a data time-out.
  ASSERT_TRUE(sim.sfp("delay 100"));
  ASSERT_TRUE(sim.sfp("fault stall 100 300"));
  const std::vector<int32_t> files = {110, 105, 109, 110};
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE("download " + std::to_string(i) + " of file " + std::to_string(files[i]));
    MemoryCache cache;
    const bool ok = client.downloadFileContent(std::to_string(files[i]), cache, kSize);
    if (i == 0) continue;
    EXPECT_TRUE(ok) << client.getLastErrorCode();
    EXPECT_TRUE(holdsContent(cache, static_cast<uint64_t>(files[i]), kSize));
  }

  // The same silence before a queue of two seconds: a download whose limit is 300 ms fails
  // with nothing received while the queue still streams.
  addFile(70, 32u << 20, 6);
  ASSERT_TRUE(sim.sfp("delay 250"));
  ASSERT_TRUE(sim.sfp("fault stall 100 300"));
  SFPClient limited(false);
  limited.setFirstDataWaitLimit(std::chrono::milliseconds(300));
  ASSERT_TRUE(limited.connect("127.0.0.1", port));
  {
    MemoryCache cache;
    EXPECT_FALSE(limited.downloadFileContent("70", cache, 32u << 20));
  }
  MemoryCache cache;
  EXPECT_FALSE(limited.downloadFileContent("105", cache, kSize));
  EXPECT_EQ(limited.getLastErrorCode(), FTP_NOT_CONNECTED);
  EXPECT_EQ(limited.getLastReceivedBytes(), 0u);
  EXPECT_TRUE(sim.linesStartingWith("SFP DONE " + std::to_string(limited.getLocalPort())).empty())
      << "the queue was served to its end before the download gave up";
}

}  // namespace
}  // namespace SFPClientDownloadTest
