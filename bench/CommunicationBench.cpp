// Logger requests against the simulated logger (its own program, on loopback):
// - the round trip of getVersions through the communication object (lock, state, bus proxy,
//   wait), beside the limit measured in the same run: a plain TCP echo over loopback that
//   writes the same request frame and reads back the same response frame, one at a time. The
//   goal is a round trip of at most twice the echo plus 1 ms (counters roundtrip_us, echo_us,
//   goal_us, within_goal);
// - eight threads running eight different requests on one object against one thread running
//   the same mix (counter speedup; the goal is at least 4). The limit is the same simulator
//   answering the same eight request frames on a connection of its own, written raw with eight
//   kept open (peer_eight_per_s; peer_one_per_s with one open), so that a peer that cannot keep
//   up shows in the limit and not as our fault; the goal is judged as one_caller_ratio (one
//   thread's rate over eight threads', at most 0.25). Beside it, what eight callers gain over one in a plain loopback exchange of
//   the same frames with one single-threaded peer (counter echo_speedup, from the rates
//   echo_one_per_s and echo_eight_per_s): loopback and the scheduler cap the speedup there too.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "communication/bus/QDPBusClient.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/system/RouterMessage.h"
#include "protocol/ProtocolMessageFactories.h"
#include "protocol/QDPMessageResponse.h"
#include "protocol/QDPNames.h"
#include "simlogger/SimLoggerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

// A versions text of realistic length (as a logger reports it), behind its 2-byte length.
const std::string kVersions =
    "System SW=5.4.2-r1187;mb Description=MB-4 rev C;ext Description=EXT-2 rev A;FPGA=2.18;Boot=1.9.3;"
    "Kernel=5.10.168;RDB=3.2;QDT=4.1;Bus=CAN x8, CAN FD x4, LIN x2, FlexRay x1, Ethernet x2";

std::string hexOf(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 15]);
  }
  return text;
}

std::vector<uint8_t> textPayload(const std::string& text, unsigned lengthBytes) {
  std::vector<uint8_t> bytes;
  if (lengthBytes == 2) bytes.push_back(static_cast<uint8_t>(text.size() >> 8));
  bytes.push_back(static_cast<uint8_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

void registerCommunicationBenchFactories() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerAllMessageFactories();
    registerProtocolMessageFactories();
  });
}

// The simulated logger answering eight requests at once, and one communication object on it.
// All size bytes sent on the socket; false when the peer is gone.
bool sendAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

struct Rig {
  simlogger::SimLoggerProcess logger;
  KRNXLoggerCommunication comm;

  static std::string script() {
    return "request 0x0c ok " + hexOf(textPayload(kVersions, 2)) + "\n" +
           "request 0x2f ok " + hexOf(textPayload("Client=3.0;Fw=5.4", 2)) + "\n" +
           "request 0x7d ok " + hexOf(textPayload("4.1", 1)) + "\n" +
           "request 0x35 ok " + hexOf(textPayload("CET-1CEST,M3.5.0,M10.5.0/3", 1)) + "\n" +
           "request 0x3d ok 0008534e31323334353600054131323334\n"
           "request 0x05 ok 0000000065a1b2c3\n"
           "request 0x17 ok 02\n"
           "request 0x4f ok 01d1280a00000000007705010000000000000000\n";
  }

  Rig() : logger(script()) {
    registerCommunicationBenchFactories();
    LoggerConnectionInfo info;
    info.ipAddress = "127.0.0.1";
    info.tcpPort = logger.port();
    if (!comm.connectQDPBus(info, comm.buildClientName())) throw std::runtime_error("no bus link to the simulator");
  }
};

// A plain TCP echo peer on loopback: reads one request frame, writes one response frame.
class FrameEcho {
 public:
  FrameEcho(size_t requestSize, std::vector<uint8_t> response) : requestSize_(requestSize), response_(std::move(response)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("echo listener");
    }
    client_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("echo connect");
    server_ = ::accept(listener_, nullptr, nullptr);
    const int one = 1;
    ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(server_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    peer_ = std::thread([this] { serve(); });
  }
  ~FrameEcho() {
    ::shutdown(client_, SHUT_RDWR);
    peer_.join();
    ::close(client_);
    ::close(server_);
    ::close(listener_);
  }

  // One request out, one response back; false when the peer is gone.
  bool exchange(const std::vector<uint8_t>& request, std::vector<uint8_t>& buffer) {
    if (!writeAll(client_, request.data(), request.size())) return false;
    return readAll(client_, buffer.data(), response_.size());
  }

 private:
  static bool writeAll(int fd, const uint8_t* data, size_t size) { return sendAll(fd, data, size); }
  static bool readAll(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::recv(fd, data, size, 0);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  void serve() {
    std::vector<uint8_t> request(requestSize_);
    while (readAll(server_, request.data(), requestSize_)) {
      if (!writeAll(server_, response_.data(), response_.size())) return;
    }
  }

  size_t requestSize_;
  std::vector<uint8_t> response_;
  int listener_ = -1;
  int client_ = -1;
  int server_ = -1;
  std::thread peer_;
};

// The request and response frames of one getVersions exchange with the rig's simulator: the
// request as the simulator received it, the answer as it writes it.
bool versionsFrames(Rig& rig, std::vector<uint8_t>& requestFrame, std::vector<uint8_t>& responseFrame) {
  std::string versions;
  if (!rig.comm.getVersions(versions) || versions != kVersions) return false;
  const auto records = rig.logger.waitForRecords(
      [](const simlogger::ReceivedRecord& r) { return r.isRequest() && r.protocolId() == 0x0c; });
  if (records.empty()) return false;
  requestFrame = records[0].bytes;
  const std::vector<uint8_t> payload = textPayload(kVersions, 2);
  RouterMessage answer(records[0].destination(), records[0].source(),
                       std::make_unique<QDPMessageResponse>(QDPMessageBase::QDPID_GETVERSIONS, QDPSTATUS_OK,
                                                            payload.data(), payload.size()),
                       0);
  responseFrame.clear();
  answer.serialize(responseFrame, true, false);
  return true;
}

void BM_GetVersionsRoundTrip(benchmark::State& state) {
  Rig rig;
  std::string versions;
  std::vector<uint8_t> requestFrame;
  std::vector<uint8_t> responseFrame;
  if (!versionsFrames(rig, requestFrame, responseFrame)) {
    state.SkipWithError("getVersions failed");
    return;
  }

  // The limit, in the same run: the same frames over a plain loopback echo.
  constexpr int kEchoRounds = 2000;
  double echoSeconds = 0;
  {
    FrameEcho echo(requestFrame.size(), responseFrame);
    std::vector<uint8_t> buffer(responseFrame.size());
    for (int i = 0; i < 100; ++i) echo.exchange(requestFrame, buffer);
    const auto start = Clock::now();
    for (int i = 0; i < kEchoRounds; ++i) {
      if (!echo.exchange(requestFrame, buffer)) {
        state.SkipWithError("echo failed");
        return;
      }
    }
    echoSeconds = std::chrono::duration<double>(Clock::now() - start).count() / kEchoRounds;
  }

  int64_t failures = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    if (!rig.comm.getVersions(versions)) ++failures;
  }
  const double roundTripSeconds =
      std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
  const double goalSeconds = 2 * echoSeconds + 0.001;
  state.SetItemsProcessed(state.iterations());
  state.counters["roundtrip_us"] = roundTripSeconds * 1e6;
  state.counters["echo_us"] = echoSeconds * 1e6;
  state.counters["goal_us"] = goalSeconds * 1e6;
  state.counters["within_goal"] = roundTripSeconds <= goalSeconds ? 1 : 0;
  state.counters["failures"] = static_cast<double>(failures);
  // Rates per second; the target is the ratio the goal allows.
  benchsupport::reportLimit(state, 1 / echoSeconds, 1 / roundTripSeconds, goalSeconds / echoSeconds);
}
BENCHMARK(BM_GetVersionsRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The ceiling that loopback and the scheduler set for eight callers and one peer thread: eight
// client threads, each with its own connection, against one server thread that polls them all
// and answers every whole request it has read with one send. Each client writes a request frame
// and reads the response frame, one at a time. Returns requests per second.
class EchoCeiling {
 public:
  EchoCeiling(size_t requestSize, std::vector<uint8_t> response, int clients)
      : requestSize_(requestSize), response_(std::move(response)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, clients) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("ceiling listener");
    }
    const int one = 1;
    for (int i = 0; i < clients; ++i) {
      const int client = ::socket(AF_INET, SOCK_STREAM, 0);
      if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("ceiling connect");
      }
      const int server = ::accept(listener_, nullptr, nullptr);
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      clients_.push_back(client);
      servers_.push_back(server);
    }
    if (::pipe(stopPipe_) != 0) throw std::runtime_error("ceiling pipe");
    peer_ = std::thread([this] { serve(); });
  }
  ~EchoCeiling() {
    // The peer stops on any byte; should the write fail, the closed clients end it as well.
    if (::write(stopPipe_[1], "x", 1) != 1) ::shutdown(servers_.front(), SHUT_RDWR);
    peer_.join();
    for (int fd : clients_) ::close(fd);
    for (int fd : servers_) ::close(fd);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::close(listener_);
  }

  double rate(int threads, int perThread) {
    std::vector<std::thread> callers;
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t) {
      callers.emplace_back([this, t, perThread] {
        const std::vector<uint8_t> request(requestSize_, 0x5a);
        std::vector<uint8_t> answer(response_.size());
        for (int i = 0; i < perThread; ++i) {
          const ssize_t sent = ::send(clients_[t], request.data(), request.size(), MSG_NOSIGNAL);
          if (sent != static_cast<ssize_t>(request.size())) return;
          for (size_t got = 0; got < answer.size();) {
            const ssize_t n = ::recv(clients_[t], answer.data() + got, answer.size() - got, 0);
            if (n <= 0) return;
            got += static_cast<size_t>(n);
          }
        }
      });
    }
    for (std::thread& caller : callers) caller.join();
    return threads * perThread / std::chrono::duration<double>(Clock::now() - start).count();
  }

 private:
  void serve() {
    std::vector<size_t> pending(servers_.size(), 0);
    std::vector<uint8_t> chunk(65536);
    std::vector<uint8_t> out;
    for (;;) {
      std::vector<pollfd> fds{{stopPipe_[0], POLLIN, 0}};
      for (int fd : servers_) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) return;
      if (fds[0].revents != 0) return;
      for (size_t i = 0; i < servers_.size(); ++i) {
        if (fds[i + 1].revents == 0) continue;
        const ssize_t n = ::recv(servers_[i], chunk.data(), chunk.size(), 0);
        if (n <= 0) return;
        pending[i] += static_cast<size_t>(n);
        out.clear();
        for (; pending[i] >= requestSize_; pending[i] -= requestSize_) out.insert(out.end(), response_.begin(), response_.end());
        if (!out.empty() && ::send(servers_[i], out.data(), out.size(), MSG_NOSIGNAL) <= 0) return;
      }
    }
  }

  size_t requestSize_;
  std::vector<uint8_t> response_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::vector<int> clients_;
  std::vector<int> servers_;
  std::thread peer_;
};

// What the simulated logger itself can answer, measured on a connection of its own with
// nothing of ours in the timed path: the request frames it received from the object, written
// raw, their answers counted by the record framing (sync word, length word). With `inFlight`
// requests outstanding, each answer that completes sends the next request at once, so the
// peer is never left waiting for a caller: the most any client gets from this peer with that
// many requests open. Returns requests per second.
class PeerCeiling {
 public:
  PeerCeiling(const std::string& ip, uint16_t port, std::vector<std::vector<uint8_t>> requests)
      : link_("BenchPeerCeiling", ip, port, true), requests_(std::move(requests)) {
    if (!link_.isConnected() || requests_.empty()) throw std::runtime_error("peer ceiling connect");
    fd_ = link_.getSocket();
    // A receive that waits this long ends the measurement rather than hanging it; set once, so
    // that the timed reads are one call each.
    const timeval wait{5, 0};
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) throw std::runtime_error("peer ceiling timeout");
  }

  double rate(int inFlight, int total) {
    const auto start = Clock::now();
    int sent = 0;
    int answered = 0;
    size_t next = 0;
    std::vector<uint8_t> out;
    const auto sendSome = [&](int count) {
      out.clear();
      for (int i = 0; i < count && sent < total; ++i, ++sent) {
        const std::vector<uint8_t>& frame = requests_[next];
        next = (next + 1) % requests_.size();
        out.insert(out.end(), frame.begin(), frame.end());
      }
      return writeAll(out.data(), out.size());
    };
    if (!sendSome(inFlight)) return 0;
    while (answered < total) {
      const int completed = readAnswers();
      if (completed < 0) return 0;
      answered += completed;
      if (!sendSome(completed)) return 0;
    }
    return total / std::chrono::duration<double>(Clock::now() - start).count();
  }

 private:
  bool writeAll(const uint8_t* data, size_t size) { return sendAll(fd_, data, size); }
  // Receives once; returns the records completed by it (-1 when the peer is gone, silent for
  // seconds, or sends something that is no record).
  int readAnswers() {
    uint8_t chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return -1;
    pending_.insert(pending_.end(), chunk, chunk + n);
    int records = 0;
    size_t at = 0;
    while (pending_.size() - at >= 4) {
      if (pending_[at] != 0x55 || pending_[at + 1] != 0xAA) return -1;
      const size_t size = 4 + (static_cast<size_t>(pending_[at + 2]) << 8 | pending_[at + 3]);
      if (pending_.size() - at < size) break;
      at += size;
      ++records;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return records;
  }

  QDPBusClient link_;  // connects and announces itself; never reads, the socket is ours
  std::vector<std::vector<uint8_t>> requests_;
  std::vector<uint8_t> pending_;
  int fd_ = -1;
};

// Eight requests of different kinds (each has its own lock, so they can run side by side).
std::vector<std::function<bool(KRNXLoggerCommunication&)>> benchOperations() {
  return {
      [](KRNXLoggerCommunication& c) { std::string s; return c.getVersions(s); },
      [](KRNXLoggerCommunication& c) { std::string s; return c.getRequiredVersions(s); },
      [](KRNXLoggerCommunication& c) { std::string s; return c.getQDTVersion(s); },
      [](KRNXLoggerCommunication& c) { std::string s; return c.getCurrentTimeZone(s); },
      [](KRNXLoggerCommunication& c) { std::string a, b; return c.getDeviceSN(a, b); },
      [](KRNXLoggerCommunication& c) { uint64_t t = 0; return c.getTime(t); },
      [](KRNXLoggerCommunication& c) { return c.getLoggerStatus() >= 0; },
      [](KRNXLoggerCommunication& c) { MemoryFillLevelInfo info; return c.getMemFillLevel(info); },
  };
}

void BM_EightThreadsOnOneObject(benchmark::State& state) {
  Rig rig;
  const auto operations = benchOperations();
  constexpr int kPerThread = 200;
  const int kThreads = static_cast<int>(operations.size());
  std::atomic<int64_t> failures{0};
  // Each thread runs its own kind; the single thread runs the same mix, one after the other.
  const auto runEight = [&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          if (!operations[t](rig.comm)) ++failures;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  };
  const auto runOne = [&] {
    for (int i = 0; i < kPerThread; ++i) {
      for (const auto& op : operations) {
        if (!op(rig.comm)) ++failures;
      }
    }
  };
  runOne();  // warm-up: every state, lock and connection made once
  std::vector<uint8_t> requestFrame;
  std::vector<uint8_t> responseFrame;
  if (!versionsFrames(rig, requestFrame, responseFrame)) {
    state.SkipWithError("getVersions failed");
    return;
  }
  // One request frame of each kind, as the simulator received them from the object.
  std::vector<std::vector<uint8_t>> kindFrames;
  {
    std::vector<uint8_t> seen;
    for (const simlogger::ReceivedRecord& record : simlogger::requestsOf(rig.logger.records())) {
      if (std::find(seen.begin(), seen.end(), record.protocolId()) != seen.end()) continue;
      seen.push_back(record.protocolId());
      kindFrames.push_back(record.bytes);
    }
  }
  if (kindFrames.size() != operations.size()) {
    state.SkipWithError("not every request kind reached the simulator");
    return;
  }
  PeerCeiling peer("127.0.0.1", rig.logger.port(), kindFrames);
  peer.rate(kThreads, kThreads * kPerThread);
  EchoCeiling ceiling(requestFrame.size(), responseFrame, kThreads);
  ceiling.rate(kThreads, kPerThread);
  double ceilingOne = 0;
  double ceilingEight = 0;
  double peerOne = 0;
  double peerEight = 0;
  bool peerFailed = false;
  double oneSeconds = 0;
  double eightSeconds = 0;
  for (auto _ : state) {
    // The ceiling beside each run, so that both see the same machine load.
    ceilingOne += ceiling.rate(1, kThreads * kPerThread);
    ceilingEight += ceiling.rate(kThreads, kPerThread);
    const double peerOneRun = peer.rate(1, kThreads * kPerThread);
    const double peerEightRun = peer.rate(kThreads, kThreads * kPerThread);
    if (peerOneRun <= 0 || peerEightRun <= 0) {
      state.SkipWithError("the simulator stopped answering the raw requests");
      peerFailed = true;
      break;
    }
    peerOne += peerOneRun;
    peerEight += peerEightRun;
    auto start = Clock::now();
    runOne();
    oneSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    runEight();
    const double eight = std::chrono::duration<double>(Clock::now() - start).count();
    eightSeconds += eight;
    state.SetIterationTime(eight);
  }
  if (peerFailed) return;
  const double requests = static_cast<double>(kPerThread) * kThreads * static_cast<double>(state.iterations());
  const double oneRate = requests / oneSeconds;
  const double eightRate = requests / eightSeconds;
  state.SetItemsProcessed(static_cast<int64_t>(requests));
  state.counters["one_thread_per_s"] = oneRate;
  state.counters["eight_threads_per_s"] = eightRate;
  state.counters["speedup"] = eightRate / oneRate;
  // What eight callers gain over one on this machine with nothing of ours in the way.
  state.counters["echo_speedup"] = ceilingEight / ceilingOne;
  state.counters["echo_one_per_s"] = ceilingOne / static_cast<double>(state.iterations());
  state.counters["echo_eight_per_s"] = ceilingEight / static_cast<double>(state.iterations());
  const double peerOneRate = peerOne / static_cast<double>(state.iterations());
  const double peerEightRate = peerEight / static_cast<double>(state.iterations());
  state.counters["peer_one_per_s"] = peerOneRate;
  state.counters["peer_eight_per_s"] = peerEightRate;
  // The most that eight callers can gain over our one caller against this simulator.
  state.counters["peer_speedup_bound"] = peerEightRate / oneRate;
  state.counters["failures"] = static_cast<double>(failures.load());
  // The goal: eight threads take at most a quarter of one thread's time per request, judged as
  // a further target of its own; the row's limit is the simulator answering the same frames
  // with eight open, at its best, so that a peer that cannot keep up shows there.
  state.counters["one_caller_ratio"] = oneRate / eightRate;
  state.counters["one_caller_ratio_target"] = 0.25;
  benchsupport::reportLimit(state, peerEightRate, eightRate);
}
BENCHMARK(BM_EightThreadsOnOneObject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
