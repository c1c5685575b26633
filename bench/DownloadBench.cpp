// The download pipeline fetching 200 blocks of 10 MiB from the simulated logger's FTP test
// server, beside the limit measured in the same run on the same files: the curl program
// fetching them one after another, as one process for all files (one control connection) in
// passive and in active mode, and as one process per file (a fresh connection each). The
// fastest is the limit; the goal is at least its rate (ratio at most 1). Active mode is there
// because curl's passive mode can sit idle before it connects the data connection (up to a
// second per file, at random, when the server answers quickly), which would flatter the pool.
// The server runs a thread per connection, so that neither side waits for the other's
// connection in one event loop. Peak RSS of this process is reported beside it, with the
// bound it should stay within: the writer's memory bound plus a buffer per download thread.
//
// The pool hands each file to the file-writer thread, as an unsorted download does; the
// writer's owner writes the chunks to /dev/null, as curl does, so both sides measure the
// transfer and the hand-over and neither the disk.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "PipelineBenchSupport.h"
#include "communication/ftp/CurlFTP.h"
#include "download/FileWriterThread.h"
#include "messages/core/MemoryCache.h"
#include "platform/Process.h"
#include "support/FtpTestServer.h"
#include "support/TempDir.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kBlocks = 200;
constexpr size_t kBlockSize = 10u << 20;
constexpr char kFolder[] = "/var/opt/ostrelin/data/bench/";

// Writes every fetched block to /dev/null, as curl does.
class DownloadBenchConsumer final : public benchsupport::PipelineConsumer {
 public:
  DownloadBenchConsumer() : sink_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  ~DownloadBenchConsumer() { ::close(sink_); }

 private:
  bool store(const DownloadParameter&, const MemoryCache& data, uint64_t& bytes) override {
    bytes = writeChunks(sink_, data);
    return bytes == data.getSize();
  }

  int sink_;
};

// Different bytes in every file (xorshift per file), so nothing along the way can take a
// shortcut over repeated content.
void writeBenchFile(const std::string& path, uint64_t seed) {
  std::string content(kBlockSize, '\0');
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i + 8 <= content.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(&content[i], &x, 8);
  }
  testsupport::writeFile(path, content);
}

int64_t peakRssKiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_PoolDownload200Blocks(benchmark::State& state) {
  testsupport::FtpTestServer server(testsupport::FtpServing::ThreadPerConnection);
  std::vector<RdbTraceBlock> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    RdbTraceBlock b;
    b.FilePath = kFolder;
    b.FileName = "block" + std::to_string(i) + ".qdt";
    b.DataFileSize = kBlockSize;
    writeBenchFile(server.local(b.getLssFileId()), static_cast<uint64_t>(i));
    blocks.push_back(b);
  }
  const FtpConnectionSettings settings("127.0.0.1", testsupport::FtpTestServer::kUser,
                                       testsupport::FtpTestServer::kPassword, server.port(), "", 0);
  std::vector<std::string> curlArgs = {"curl", "--silent", "--show-error", "--fail", "--user",
                                       std::string(testsupport::FtpTestServer::kUser) + ":" +
                                           testsupport::FtpTestServer::kPassword};
  for (const RdbTraceBlock& b : blocks) {
    curlArgs.push_back("ftp://127.0.0.1:" + std::to_string(server.port()) + b.getLssFileId());
    curlArgs.push_back("--output");
    curlArgs.push_back("/dev/null");
  }
  const double totalBytes = static_cast<double>(kBlocks) * kBlockSize;

  // Active mode: curl listens, the server connects to it.
  std::vector<std::string> curlActiveArgs = curlArgs;
  curlActiveArgs.insert(curlActiveArgs.begin() + 1, {"--ftp-port", "127.0.0.1"});

  std::vector<std::vector<std::string>> curlEach;
  for (size_t i = 6; i < curlArgs.size(); i += 3) {
    std::vector<std::string> one(curlArgs.begin(), curlArgs.begin() + 6);
    one.insert(one.end(), curlArgs.begin() + static_cast<std::ptrdiff_t>(i),
               curlArgs.begin() + static_cast<std::ptrdiff_t>(i + 3));
    curlEach.push_back(std::move(one));
  }

  double curlSeconds = 0;
  double curlActiveSeconds = 0;
  double curlEachSeconds = 0;
  double clientSeconds = 0;
  double poolSeconds = 0;
  int64_t failures = 0;
  LogInstance owner("bench", "download");
  DownloadBenchConsumer consumer;
  for (auto _ : state) {
    // The limit first, on the same files and the same machine load.
    platform::ProcessOptions curl;
    curl.arguments = curlArgs;
    curl.stdoutMode = platform::OutputMode::Discard;
    auto start = SteadyClock::now();
    const platform::ProcessResult r = platform::runProcess(curl);
    curlSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
    if (!r.succeeded()) ++failures;
    curl.arguments = curlActiveArgs;
    start = SteadyClock::now();
    if (!platform::runProcess(curl).succeeded()) ++failures;
    curlActiveSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
    start = SteadyClock::now();
    for (const auto& args : curlEach) {
      curl.arguments = args;
      if (!platform::runProcess(curl).succeeded()) ++failures;
    }
    curlEachSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();

    // For reading the figures: the FTP client alone, one file after another into memory, so
    // that what the pool adds and what the client costs can be told apart.
    start = SteadyClock::now();
    {
      CurlFTP ftp(&owner, false);
      ftp.setConnection(settings);
      for (const RdbTraceBlock& b : blocks) {
        MemoryCache cache;
        if (!ftp.downloadFileContent(b.getLssFileId(), cache, IFileTransferClient::kNoSizeHint)) ++failures;
      }
    }
    clientSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();

    start = SteadyClock::now();
    if (!consumer.run(blocks, settings, owner)) {
      state.SkipWithError("the pool could not connect");
      return;
    }
    const double poolIteration = std::chrono::duration<double>(SteadyClock::now() - start).count();
    poolSeconds += poolIteration;
    // The rate printed is the pool's: only its part of the iteration counts as the time.
    state.SetIterationTime(poolIteration);
    if (consumer.failures() != 0 || consumer.bytes() != static_cast<uint64_t>(totalBytes)) ++failures;
  }
  const double runs = static_cast<double>(state.iterations());
  const double poolRate = totalBytes * runs / poolSeconds;
  const double curlRate = totalBytes * runs / curlSeconds;
  state.counters["pool_MiB_per_s"] = poolRate / (1 << 20);
  const double curlEachRate = totalBytes * runs / curlEachSeconds;
  state.counters["curl_MiB_per_s"] = curlRate / (1 << 20);
  state.counters["curl_each_MiB_per_s"] = curlEachRate / (1 << 20);
  const double curlActiveRate = totalBytes * runs / curlActiveSeconds;
  state.counters["curl_active_MiB_per_s"] = curlActiveRate / (1 << 20);
  state.counters["client_alone_MiB_per_s"] = totalBytes * runs / clientSeconds / (1 << 20);
  state.counters["peak_rss_MiB"] = static_cast<double>(peakRssKiB()) / 1024;
  // Two FTP threads and one SFP thread, each holding at most one buffer of a block's size.
  const uint64_t bound = FileWriterThread::kMemoryWaitBytes + 3 * kBlockSize;
  state.counters["rss_bound_MiB"] = static_cast<double>(bound) / (1 << 20);
  state.counters["failures"] = static_cast<double>(failures);
  benchsupport::reportLimit(state, std::max({curlRate, curlActiveRate, curlEachRate}), poolRate, 1.0);
  state.SetBytesProcessed(static_cast<int64_t>(totalBytes * runs));
}

BENCHMARK(BM_PoolDownload200Blocks)->Unit(benchmark::kSecond)->Iterations(2)->UseManualTime();

}  // namespace
