/*
 * Lends connected transfer clients to callers, one caller per client at a time. connect fills two
 * tables keyed by logger address, which own the clients; a client is free when it is missing from
 * the in-use set. Both getFree methods collect the candidates of one logger and leave the waiting
 * and marking to takeFirstFree, while releaseClient unmarks and wakes the waiters. A Lease wraps
 * such a pair so that the return cannot be forgotten.
 */
#include "download/FTPClientPool.h"

#include "common/ClientLogHandler.h"
#include "common/HiddenSettings.h"
#include "communication/ftp/IFileTransferClient.h"
#include "platform/Clock.h"

namespace {
constexpr char kFTPClientPoolGetFtp[] = "FTPClientPool::getFreeFTPClient";
constexpr char kFTPClientPoolGetSfp[] = "FTPClientPool::getFreeSFPClient";
}  // namespace

// Gives back the client held so far before taking over the other's. Without the self test, reset
// would release the very client that is to be kept. The source is emptied so that only one lease
// returns the client.
FTPClientPool::Lease& FTPClientPool::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    reset();
    pool_ = other.pool_;
    client_ = other.client_;
    other.client_ = nullptr;
  }
  return *this;
}

// Clearing client_ makes a second call, or the destructor after an early reset, do nothing.
void FTPClientPool::Lease::reset() {
  if (client_ != nullptr && pool_ != nullptr) pool_->releaseClient(client_);
  client_ = nullptr;
}

FTPClientPool::FTPClientPool(int ftpClientsPerLogger, const LogInstance* parent, bool jumboFrames,
                             TransferClientFactory& factory)
    : ftpClientsPerLogger_(ftpClientsPerLogger), parent_(parent), jumboFrames_(jumboFrames), factory_(factory) {}

FTPClientPool::~FTPClientPool() {
  ftpTable_.clear();
  sfpTable_.clear();
}

// Only creates; nothing is connected yet. An address already in ftpTable_ is skipped, so a
// repeated logger does not replace clients. Both tables get their entry in the same pass, so an
// address is in both or in neither.
void FTPClientPool::createClients(const std::vector<FtpConnectionSettings>& loggers) {
  for (const FtpConnectionSettings& settings : loggers) {
    const std::string& key = settings.getHostAddress();
    if (ftpTable_.count(key) != 0) continue;
    // Unlike the download thread pool, the lower limit is never forced to 0 here.
    SfpDelays delays;
    delays.start = getSFPStartDelay(jumboFrames_ ? 40 : 12);
    delays.lower = getSFPLowerDelayLimit(jumboFrames_ ? 32 : 8);
    delays.upper = getSFPUpperDelayLimit(-1);
    std::unique_ptr<IFileTransferClient> sfp = factory_.createSfpClient(parent_, "");
    factory_.setSfpDelays(*sfp, delays);
    sfpTable_[key] = std::move(sfp);
    auto& list = ftpTable_[key];
    for (int i = 0; i < ftpClientsPerLogger_; ++i) list.push_back(factory_.createFtpClient(parent_));
  }
}

bool FTPClientPool::connect(const std::vector<FtpConnectionSettings>& loggers) {
  createClients(loggers);
  for (const FtpConnectionSettings& settings : loggers) {
    // createClients has made an entry for each address of the list, so the look-ups with [] below
    // find existing clients and insert nothing.
    const std::string& key = settings.getHostAddress();
    for (const auto& ftp : ftpTable_[key]) {
      if (!factory_.connectFtp(*ftp, settings)) {
        lastErrorCode_ = static_cast<int>(ftp->getLastErrorCode());
        lastErrorText_ = ftp->getLastErrorText();
        return false;
      }
    }
    IFileTransferClient& sfp = *sfpTable_[key];
    if (!factory_.connectSfp(sfp, settings.getSfpAddress(), settings.getSfpPort())) {
      lastErrorCode_ = static_cast<int>(sfp.getLastErrorCode());
      lastErrorText_ = sfp.getLastErrorText();
      return false;
    }
  }
  return true;
}

// Searching and marking happen under one lock, so two callers cannot get the same client.
// Candidates are tried in list order: with the first of three in use, the second is handed out.
IFileTransferClient* FTPClientPool::takeFirstFree(const std::vector<IFileTransferClient*>& candidates,
                                                  const char* method, const char* waitText) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Tested before the search, so after a disconnect even a free client is no longer handed out.
    if (disconnected_) return nullptr;
    for (IFileTransferClient* c : candidates) {
      if (inUse_.count(c) == 0) {
        inUse_.insert(c);
        return c;
      }
    }
    // Wakes at a release; the time-out only spaces the wait lines.
    if (!platform::waitFor(released_, lock, kWaitLogInterval, [&] {
          if (disconnected_) return true;
          for (IFileTransferClient* c : candidates)
            if (inUse_.count(c) == 0) return true;
          return false;
        }))
      ClientLogHandler::log(LogLevel::Info, method, waitText);
  }
}

// The table is read without the mutex, which is sound only because connect has finished before
// callers arrive.
IFileTransferClient* FTPClientPool::getFreeFTPClient(const std::string& address) {
  const auto it = ftpTable_.find(address);
  if (it == ftpTable_.end()) {
    ClientLogHandler::log(LogLevel::Warning, kFTPClientPoolGetFtp, "No ftp instance found for " + address);
    return nullptr;
  }
  std::vector<IFileTransferClient*> candidates;
  for (const auto& c : it->second) candidates.push_back(c.get());
  return takeFirstFree(candidates, kFTPClientPoolGetFtp, "Wait for free ftp, maximum number in use.");
}

// One SFP client per logger means that callers for the same address take turns.
IFileTransferClient* FTPClientPool::getFreeSFPClient(const std::string& address) {
  const auto it = sfpTable_.find(address);
  if (it == sfpTable_.end()) return nullptr;
  return takeFirstFree({it->second.get()}, kFTPClientPoolGetSfp, "Wait for free sfp, maximum number in use.");
}

// The lease is empty when no client was obtained, so callers must test it before using it.
FTPClientPool::Lease FTPClientPool::acquireFTPClient(const std::string& address) {
  return Lease(this, getFreeFTPClient(address));
}

FTPClientPool::Lease FTPClientPool::acquireSFPClient(const std::string& address) {
  return Lease(this, getFreeSFPClient(address));
}

void FTPClientPool::releaseClient(IFileTransferClient* client) {
  if (client == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // All waiters are woken, not one: they may wait for different loggers, and a single wake-up
  // could go to a caller who cannot use this client. A repeated release erases nothing and wakes
  // nobody.
  if (inUse_.erase(client) != 0) released_.notify_all();
}

int FTPClientPool::getLastError(std::string& text) const {
  text = lastErrorText_;
  return lastErrorCode_;
}

void FTPClientPool::disconnectAll() {
  for (auto& [address, list] : ftpTable_)
    for (auto& c : list) c->disconnect();
  for (auto& [address, c] : sfpTable_) c->disconnect();
  std::lock_guard<std::mutex> lock(mutex_);
  // The flag is never set back, so a disconnected pool hands out nothing more.
  disconnected_ = true;
  released_.notify_all();
}
