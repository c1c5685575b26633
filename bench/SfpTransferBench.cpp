// SFP file download of 256 MiB from the simulated logger over loopback.
//
// Without loss the limit, measured in the same run, is a bare UDP blast of the same 4112-byte
// datagrams (header and chunk) from a thread of this process into a plain receive loop that
// copies each chunk to its offset in a freshly made, zeroed target (a download makes its cache
// the same way): what the loopback path gives without any protocol. Goal: at least 70 % of it
// (ratio at most 1.43). Shown beside it: the blast's transfer alone (blast_wire), the download
// less the making of a zeroed cache of its size (sfp_wire), and what the simulated logger can
// send to a bare socket (server_raw). With 1 % and 10 % of the chunk datagrams lost the
// limit is the loss-free download, measured in the same iteration: at least 50 % of it (ratio
// at most 2). Every download is checked byte for byte outside the timed part ("failures").

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "common/ClientLogHandler.h"
#include "download/sfp/SFPClient.h"
#include "messages/core/MemoryCache.h"
#include "simlogger/SimLoggerProcess.h"
#include "support/SfpTestContent.h"

namespace {

using BenchClock = std::chrono::steady_clock;

constexpr uint64_t kSfpBenchSize = 256ull << 20;
constexpr uint64_t kSfpBenchSeed = 99;
constexpr size_t kSfpBenchChunk = 4096;
constexpr size_t kSfpBenchDatagram = 16 + kSfpBenchChunk;

bool sfpBenchExact(const MemoryCache& cache) {
  if (cache.getSize() != kSfpBenchSize) return false;
  uint64_t offset = 0;
  for (size_t i = 0; i < cache.getChunkCount(); ++i) {
    if (testsupport::sfpFirstMismatch(kSfpBenchSeed, offset, cache.getChunkData(i), cache.getChunkSize(i)) != SIZE_MAX)
      return false;
    offset += cache.getChunkSize(i);
  }
  return true;
}

// The bare path: one thread sends every chunk of the file as a datagram (in batches, as the
// simulated logger does), the receiving loop copies each into place in a zeroed target made for
// this run, as a download makes its cache. Returns the seconds from the start to the last chunk
// received, the seconds of the transfer alone (wire), and the chunks that arrived.
double sfpBenchBlast(const std::vector<uint8_t>& file, double& wireSeconds, uint64_t& received) {
  const int rx = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int tx = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int size = 150 << 20;
  ::setsockopt(rx, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
  ::setsockopt(rx, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(rx, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(rx, reinterpret_cast<sockaddr*>(&address), &length);

  const uint64_t chunks = file.size() / kSfpBenchChunk;
  const auto start = BenchClock::now();
  std::vector<uint8_t> target(file.size());
  const auto wireStart = BenchClock::now();
  std::thread sender([&] {
    constexpr size_t kBatch = 64;
    std::vector<std::vector<uint8_t>> datagrams(kBatch, std::vector<uint8_t>(kSfpBenchDatagram, 0));
    std::vector<iovec> iov(kBatch);
    std::vector<mmsghdr> messages(kBatch);
    for (uint64_t first = 0; first < chunks; first += kBatch) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kBatch, chunks - first));
      for (size_t i = 0; i < n; ++i) {
        uint8_t* d = datagrams[i].data();
        d[0] = 0x21;
        const uint32_t chunk = static_cast<uint32_t>(first + i);
        d[9] = static_cast<uint8_t>(chunk >> 24);
        d[10] = static_cast<uint8_t>(chunk >> 16);
        d[11] = static_cast<uint8_t>(chunk >> 8);
        d[12] = static_cast<uint8_t>(chunk);
        std::memcpy(d + 16, file.data() + chunk * kSfpBenchChunk, kSfpBenchChunk);
        iov[i] = {d, kSfpBenchDatagram};
        messages[i] = {};
        messages[i].msg_hdr.msg_name = &address;
        messages[i].msg_hdr.msg_namelen = sizeof address;
        messages[i].msg_hdr.msg_iov = &iov[i];
        messages[i].msg_hdr.msg_iovlen = 1;
      }
      for (size_t sent = 0; sent < n;) {
        const int r = ::sendmmsg(tx, messages.data() + sent, static_cast<unsigned>(n - sent), 0);
        if (r > 0) sent += static_cast<size_t>(r);
      }
    }
  });
  std::vector<uint8_t> buffer(kSfpBenchDatagram);
  received = 0;
  auto last = start;
  while (received < chunks) {
    pollfd pfd{rx, POLLIN, 0};
    if (::poll(&pfd, 1, 200) <= 0) break;  // the rest was lost
    const ssize_t n = ::recv(rx, buffer.data(), buffer.size(), 0);
    if (n != static_cast<ssize_t>(kSfpBenchDatagram)) continue;
    const uint32_t chunk = static_cast<uint32_t>(buffer[9]) << 24 | static_cast<uint32_t>(buffer[10]) << 16 |
                           static_cast<uint32_t>(buffer[11]) << 8 | buffer[12];
    if (chunk < chunks)
      std::memcpy(target.data() + static_cast<size_t>(chunk) * kSfpBenchChunk, buffer.data() + 16, kSfpBenchChunk);
    ++received;
    last = BenchClock::now();
  }
  sender.join();
  ::close(rx);
  ::close(tx);
  wireSeconds = std::chrono::duration<double>(last - wireStart).count();
  return std::chrono::duration<double>(last - start).count();
}

struct SfpBenchRig;
double sfpBenchServerRaw(SfpBenchRig& rig);

struct SfpBenchRig {
  SfpBenchRig() {
    ClientLogHandler::setWriteToCout(false);
    port = sim.startSfp();
    sim.sfp("file 1 " + std::to_string(kSfpBenchSize) + " " + std::to_string(kSfpBenchSeed));
    client.connect("127.0.0.1", port);
  }
  // Seconds of one download, or a negative value when it failed or was not exact.
  double download(const std::string& fault) {
    sim.sfp("fault none");
    if (!fault.empty()) sim.sfp("fault " + fault);
    MemoryCache cache;
    const auto start = BenchClock::now();
    const bool ok = client.downloadFileContent("1", cache, static_cast<uint32_t>(kSfpBenchSize));
    const double seconds = std::chrono::duration<double>(BenchClock::now() - start).count();
    return ok && sfpBenchExact(cache) ? seconds : -seconds;
  }

  simlogger::SimLoggerProcess sim;
  uint16_t port = 0;
  SFPClient client{false};
};

// What the simulated logger itself can send: one request for the whole file from a bare socket
// that only counts what arrives (no protocol, no copy). Shown beside the limit, so that a gap
// between the download and the blast can be told apart from the server's own ceiling.
double sfpBenchServerRaw(SfpBenchRig& rig) {
  rig.sim.sfp("fault none");
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int size = 150 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  server.sin_port = htons(rig.port);
  uint8_t rc[16] = {0x20, 0xFF, 0xF0, 0, 0, 0, 1, 0, 0, 0, 0};
  const uint32_t chunks = static_cast<uint32_t>(kSfpBenchSize / kSfpBenchChunk);
  rc[11] = static_cast<uint8_t>(chunks >> 24);
  rc[12] = static_cast<uint8_t>(chunks >> 16);
  rc[13] = static_cast<uint8_t>(chunks >> 8);
  rc[14] = static_cast<uint8_t>(chunks);
  std::vector<uint8_t> buffer(kSfpBenchDatagram);
  const auto start = BenchClock::now();
  auto last = start;
  ::sendto(fd, rc, sizeof rc, 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
  uint64_t received = 0;
  while (received < chunks) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 200) <= 0) break;
    if (::recv(fd, buffer.data(), buffer.size(), 0) == static_cast<ssize_t>(kSfpBenchDatagram)) {
      ++received;
      last = BenchClock::now();
    }
  }
  ::close(fd);
  const double seconds = std::chrono::duration<double>(last - start).count();
  return received ? seconds * chunks / static_cast<double>(received) : seconds;
}

void BM_SfpDownload(benchmark::State& state) {
  const int lossPerMille = static_cast<int>(state.range(0));
  SfpBenchRig rig;
  std::vector<uint8_t> file;
  if (lossPerMille == 0) {
    file.resize(kSfpBenchSize);
    testsupport::sfpFillContent(kSfpBenchSeed, 0, file.data(), file.size());
  }
  const std::string fault = lossPerMille ? "loss " + std::to_string(lossPerMille / 1000.0) : "";

  double sfpSeconds = 0;
  double limitSeconds = 0;
  double serverSeconds = 0;
  double wireSeconds = 0;
  double cacheSeconds = 0;
  int64_t failures = 0;
  uint64_t blastLost = 0;
  for (auto _ : state) {
    if (lossPerMille == 0) {
      uint64_t received = 0;
      double wire = 0;
      const double seconds = sfpBenchBlast(file, wire, received);
      blastLost += kSfpBenchSize / kSfpBenchChunk - received;
      // The blast loses what the loop cannot take in time; its rate is that of the delivered
      // bytes: the transfer scaled to the whole file, plus making the target.
      const double scale = received ? static_cast<double>(kSfpBenchSize / kSfpBenchChunk) / received : 1.0;
      limitSeconds += (seconds - wire) + wire * scale;
      wireSeconds += wire * scale;
      serverSeconds += sfpBenchServerRaw(rig);
      // What making a zeroed cache of the file's size costs on its own (a download starts so).
      const auto cacheStart = BenchClock::now();
      {
        MemoryCache cache;
        cache.resize(kSfpBenchSize);
        benchmark::DoNotOptimize(cache.getSize());
      }
      cacheSeconds += std::chrono::duration<double>(BenchClock::now() - cacheStart).count();
    } else {
      const double clean = rig.download("");
      if (clean < 0) ++failures;
      limitSeconds += clean < 0 ? -clean : clean;
    }
    const double seconds = rig.download(fault);
    if (seconds < 0) ++failures;
    state.SetIterationTime(seconds < 0 ? -seconds : seconds);
    sfpSeconds += seconds < 0 ? -seconds : seconds;
  }
  const double mib = static_cast<double>(kSfpBenchSize) / (1 << 20) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(kSfpBenchSize) * state.iterations());
  state.counters["sfp_MiB_per_s"] = mib / sfpSeconds;
  state.counters["limit_MiB_per_s"] = mib / limitSeconds;
  state.counters["failures"] = static_cast<double>(failures);
  if (lossPerMille == 0) {
    state.counters["blast_lost_chunks"] = static_cast<double>(blastLost);
    state.counters["server_raw_MiB_per_s"] = mib / serverSeconds;
    state.counters["blast_wire_MiB_per_s"] = mib / wireSeconds;
    // The download without the making of its cache: to compare with blast_wire.
    state.counters["sfp_wire_MiB_per_s"] = sfpSeconds > cacheSeconds ? mib / (sfpSeconds - cacheSeconds) : 0;
  }
  benchsupport::reportLimit(state, mib / limitSeconds * (1 << 20), mib / sfpSeconds * (1 << 20),
                            lossPerMille == 0 ? 1.43 : 2.0);
}
// Argument: chunk datagrams lost per thousand.
BENCHMARK(BM_SfpDownload)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
