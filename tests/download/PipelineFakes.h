#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <new>
#include <stdexcept>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/LogInstance.h"
#include "communication/ftp/IFileTransferClient.h"
#include "download/TransferClientFactory.h"
#include "download/sfp/TransferProgressSource.h"
#include "messages/core/MemoryCache.h"
#include "platform/Clock.h"
#include "rdb/RdbTraceBlock.h"

// Scripted transfer clients and a factory for them: the download task, threads and pools are
// driven through every outcome a logger can give without a network.
namespace pipelinefakes {

// The bytes of a served file: they differ per file and position, so a swapped or shifted
// file shows.
inline uint8_t patternByte(const std::string& name, uint64_t i) {
  return static_cast<uint8_t>((name.size() * 31 + (name.empty() ? 0 : name.back()) + i * 7) ^ (i >> 9));
}

inline std::vector<uint8_t> bytesOf(const MemoryCache& cache) {
  std::vector<uint8_t> out(cache.getSize());
  cache.copyTo(out.data(), out.size());
  return out;
}

// Steady time as it is, sleeps counted and skipped: the 500 ms pauses cost nothing.
class PauseCountingClock final : public platform::Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point systemNow() const override { return std::chrono::system_clock::now(); }
  void sleepFor(Duration d) override {
    ++sleeps;
    slept += d;
  }
  Duration toRealDuration(Duration d) const override { return d; }

  std::atomic<int> sleeps{0};
  Duration slept{};
};

// One attempt's outcome.
struct Outcome {
  bool ok = true;
  uint64_t bytes = 0;     // delivered, when ok
  uint32_t code = 0;      // last error code, when not ok
  std::string text;       // last error text
  bool throwBadAlloc = false;
  bool throwRuntime = false;
  uint64_t received = 0;  // of the file, when not ok (as a client that reports its progress says)
};

class FakeClient : public IFileTransferClient, public TransferProgressSource {
 public:
  explicit FakeClient(bool sfp) : sfp_(sfp) {}

  // ---- script (set before use)
  void push(Outcome o) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.push_back(std::move(o));
  }
  // Used once the script is empty.
  void setFallback(Outcome o) {
    std::lock_guard<std::mutex> lock(mutex_);
    fallback_ = std::move(o);
  }
  // Answers of checkConnection, in order; `defaultCheck` afterwards.
  void pushChecks(std::vector<bool> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (bool a : answers) checks_.push_back(a);
  }
  std::atomic<bool> defaultCheck{true};
  // Runs at the start of every attempt, on the attempt's thread (may block).
  std::function<void(const std::string&)> onAttempt;
  // A mutex whose state is recorded at every attempt.
  std::mutex* watched = nullptr;

  // ---- record
  std::vector<std::string> attempted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return attempted_;
  }
  int checkCount() const { return checkCount_; }
  int attemptsUnderWatched() const { return underWatched_; }
  std::string host = "127.0.0.1";
  int32_t port = 21;
  std::atomic<int> disconnects{0};

  // ---- IFileTransferClient
  bool isSFPClient() override { return sfp_; }
  bool checkConnection() override {
    ++checkCount_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (checks_.empty()) return defaultCheck;
    const bool a = checks_.front();
    checks_.pop_front();
    return a;
  }
  void disconnect() override { ++disconnects; }
  bool downloadFile(const std::string&, const std::string&, uint32_t) override { return false; }
  bool downloadFileContent(const std::string& name, MemoryCache& content, uint32_t /*sizeHint*/) override {
    if (onAttempt) onAttempt(name);
    Outcome o;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      attempted_.push_back(name);
      if (!script_.empty()) {
        o = script_.front();
        script_.pop_front();
      } else {
        o = fallback_;
      }
    }
    if (watched != nullptr) {
      if (watched->try_lock())
        watched->unlock();
      else
        ++underWatched_;
    }
    if (o.throwBadAlloc) throw std::bad_alloc();
    if (o.throwRuntime) throw std::runtime_error("scripted failure");
    if (!o.ok) {
      code_ = o.code;
      text_ = o.text;
      received_ = o.received;
      return false;
    }
    for (uint64_t i = 0; i < o.bytes; ++i) content.appendByte(patternByte(name, i));
    received_ = o.bytes;
    return true;
  }
  uint64_t getLastReceivedBytes() const override { return received_; }
  FileTransferError getLastErrorCode() override {
    const uint32_t c = code_;
    code_ = 0;
    return static_cast<FileTransferError>(c);
  }
  const std::string& getLastErrorText() override { return text_; }
  std::string getHost() override { return host; }
  void setError(uint32_t code, const std::string& text) {
    code_ = code;
    text_ = text;
  }
  int32_t getPort() override { return port; }
  void cancelTransfers() override { ++cancels; }
  std::atomic<int> cancels{0};

 private:
  bool sfp_;
  std::mutex mutex_;
  std::deque<Outcome> script_;
  Outcome fallback_;
  std::deque<bool> checks_;
  std::vector<std::string> attempted_;
  std::atomic<int> checkCount_{0};
  std::atomic<int> underWatched_{0};
  uint32_t code_ = 0;
  std::string text_;
  std::atomic<uint64_t> received_{0};
};

// Makes FakeClients and records what the pipeline did with them.
class FakeFactory : public TransferClientFactory {
 public:
  struct Made {
    FakeClient* client;
    bool sfp;
    std::string instance;
    std::string subName;
    std::string name;
  };
  struct Connect {
    FakeClient* client;
    std::string target;  // FTP: host ":" port; SFP: address ":" port
  };

  std::unique_ptr<IFileTransferClient> createFtpClient(const LogInstance* identity) override {
    return make(false, identity, "");
  }
  std::unique_ptr<IFileTransferClient> createSfpClient(const LogInstance* identity, const std::string& name) override {
    return make(true, identity, name);
  }
  bool connectFtp(IFileTransferClient& client, const FtpConnectionSettings& settings) override {
    auto& c = static_cast<FakeClient&>(client);
    c.host = settings.getHost();
    c.port = static_cast<int32_t>(settings.getFtpPort());
    return record(c, settings.getHostAddress());
  }
  bool checkFtpLink(const FtpConnectionSettings&, int64_t timeoutSeconds) override {
    ++linkChecks;
    lastLinkTimeout = timeoutSeconds;
    if (onLinkCheck) onLinkCheck();
    return linkWorks;
  }
  void setSfpDelays(IFileTransferClient& client, const SfpDelays& d) override {
    std::lock_guard<std::mutex> lock(mutex_);
    delays.emplace_back(static_cast<FakeClient*>(&client), d);
  }
  bool connectSfp(IFileTransferClient& client, const std::string& address, int32_t port) override {
    auto& c = static_cast<FakeClient&>(client);
    c.host = address;
    c.port = port;
    return record(c, address + ":" + std::to_string(port));
  }

  std::vector<Made> made() {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_;
  }
  std::vector<Connect> connects() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connects_;
  }

  // The connect with this number (from 1) fails with the code and text.
  int failConnectNumber = 0;
  uint32_t failCode = FTP_LOGIN_FAILED;
  std::string failText = "login refused";
  std::atomic<bool> linkWorks{true};
  std::atomic<int> linkChecks{0};
  std::atomic<int64_t> lastLinkTimeout{0};
  std::function<void()> onLinkCheck;
  // Applied to every client made.
  std::function<void(FakeClient&)> setUp;
  std::vector<std::pair<FakeClient*, SfpDelays>> delays;

 private:
  std::unique_ptr<IFileTransferClient> make(bool sfp, const LogInstance* identity, const std::string& name) {
    auto c = std::make_unique<FakeClient>(sfp);
    if (setUp) setUp(*c);
    std::lock_guard<std::mutex> lock(mutex_);
    made_.push_back({c.get(), sfp, identity ? identity->getLogInstanceName() : "",
                     identity ? identity->getLogSubName() : "", name});
    return c;
  }
  bool record(FakeClient& c, const std::string& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    connects_.push_back({&c, target});
    if (static_cast<int>(connects_.size()) == failConnectNumber) {
      c.setError(failCode, failText);
      failedClient = &c;
      return false;
    }
    return true;
  }

 public:
  FakeClient* failedClient = nullptr;

 private:
  std::mutex mutex_;
  std::vector<Made> made_;
  std::vector<Connect> connects_;
};

// A trace block of the given file size; LSS blocks carry the mark, folder and comment of the
// logger's LSS store.
inline RdbTraceBlock block(const std::string& fileName, uint64_t size, bool lss = false) {
  RdbTraceBlock b;
  b.FileName = fileName;
  b.FilePath = lss ? "lss/" : "data/";
  b.DataFileSize = size;
  if (lss) {
    b.setLssFlag(true);
    b.Comment = "lss0x1f";
  }
  return b;
}

}  // namespace pipelinefakes
