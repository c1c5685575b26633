/*
 * Routes blocks to the download threads and carries the threads' reports back to one listener.
 * init builds a record of threads per logger address and enters each thread's number in a second
 * map, so that a report arriving with only a thread number can be traced back to its logger.
 * Callers pick a thread through getDownloadThread and queue the block on it themselves. The pool
 * owns the records and the SFP lock that its SFP threads share, so all threads must have ended
 * before its members go.
 */
#include "download/DownloadThreadPool.h"

#include "common/CommonFunc.h"
#include "common/HiddenSettings.h"
#include "communication/ftp/FtpTimeouts.h"
#include "communication/ftp/IFileTransferClient.h"
#include "download/DownloadThreadPoolListener.h"
#include "download/FTPDownloadThread.h"
#include "download/SFPDownloadThread.h"
#include "rdb/RdbTraceBlock.h"

DownloadThreadPool::DownloadThreadPool(const LogInstance* parent, TransferClientFactory& factory)
    : LogInstance(parent), factory_(factory) {}

// The threads have to end in this body: sfpLock_ is declared after byAddress_, so it would be
// destroyed before the records whose SFP threads hold its address.
DownloadThreadPool::~DownloadThreadPool() {
  logInfo("DownloadThreadPool::~DownloadThreadPool", "DownloadThreadPool Destructor");
  // A download that is to finish ends with stopThreads; destruction downloads nothing more.
  cancel();
  // Each record stops and joins its threads in order; the address map's order is kept.
  for (auto& [address, device] : byAddress_) device.reset();
  // byThread_ is cleared last, because a thread that is still ending may report through
  // findByThread, which reads it.
  byAddress_.clear();
  byThread_.clear();
}

// Example without hidden settings: jumbo frames on a 10G link give start 40, lower 0, upper -1;
// neither flag gives 12, 8 and -1. The 0 is assigned after the hidden setting was read, so it
// overrides that as well.
SfpDelays DownloadThreadPool::sfpDelays(bool jumboFrames, bool tenGLink) {
  SfpDelays d;
  d.start = getSFPStartDelay(jumboFrames ? 40 : 12);
  d.lower = getSFPLowerDelayLimit(jumboFrames ? 32 : 8);
  if (tenGLink) d.lower = 0;
  d.upper = getSFPUpperDelayLimit(-1);
  return d;
}

std::string DownloadThreadPool::getMinimum10GLoggerVersion(bool override) {
  return override ? "-1" : kMinimum10GLoggerVersion;
}

bool DownloadThreadPool::supports10GLinkSpeed(bool override, const std::string& version) {
  if (override) return true;
  // 2: the minimum is the newer one.
  return CommonFunc::compareVersions(version, getMinimum10GLoggerVersion(false)) != 2;
}

// The pool registers itself as listener before anyone else sees the thread, so no report is lost.
// SFP threads all receive the address of the same sfpLock_, which is what makes their transfers
// take turns across loggers.
std::unique_ptr<DownloadThread> DownloadThreadPool::makeThread(DownloadThread::Kind kind,
                                                               const LogInstance& identity) {
  std::unique_ptr<DownloadThread> t;
  if (kind == DownloadThread::Kind::Sfp)
    t = std::make_unique<SFPDownloadThread>(identity, &sfpLock_, factory_);
  else
    t = std::make_unique<FTPDownloadThread>(identity, factory_);
  t->addListener(this);
  return t;
}

// Copies code and text at the moment of failure, so getLastError needs no access to the client
// later.
void DownloadThreadPool::recordError(IFileTransferClient& client) {
  lastErrorCode_ = static_cast<int>(client.getLastErrorCode());
  lastErrorText_ = client.getLastErrorText();
}

bool DownloadThreadPool::init(const std::vector<FtpConnectionSettings>& loggers) {
  byAddress_.clear();
  byThread_.clear();
  for (const FtpConnectionSettings& settings : loggers) {
    const std::string key = settings.getHostAddress();
    // The first entry with an address wins; a second one would replace the record and destroy
    // threads that byThread_ still points to.
    if (byAddress_.count(key) != 0) continue;

    LogInstance sfpIdentity(getLogInstanceName(), getLogSubName());
    LogInstance ftpIdentity(getLogInstanceName(), getLogSubName());
    // Only with several entries do the log names need a suffix to tell the loggers apart. The test
    // counts list entries, including those skipped as duplicates.
    if (loggers.size() > 1) {
      sfpIdentity.setLogNames(getLogInstanceName(), getLogSubName() + " " + settings.getSfpAddress());
      ftpIdentity.setLogNames(getLogInstanceName(), getLogSubName() + " " + settings.getHost());
    }

    auto device = std::make_unique<DeviceDownloadThreads>();
    device->address = key;
    device->sfpThread = makeThread(DownloadThread::Kind::Sfp, sfpIdentity);
    device->ftpThread = makeThread(DownloadThread::Kind::Ftp, ftpIdentity);
    // A logger without an SFP address gets a second FTP thread, between which getDownloadThread
    // then balances; otherwise secondFtpThread stays null, and loops over the three threads must
    // test for that.
    if (settings.getSfpAddress().empty()) device->secondFtpThread = makeThread(DownloadThread::Kind::Ftp, ftpIdentity);
    for (const auto* t : {&device->sfpThread, &device->ftpThread, &device->secondFtpThread})
      if (*t) byThread_[(*t)->getId()] = device.get();

    // The two flags are read here only, so setting them after init does not change the delays of
    // existing clients.
    factory_.setSfpDelays(*device->sfpThread->getClient(), sfpDelays(jumboFrames_, tenGLink_));
    bool ok = device->sfpThread->connectClient(settings);
    if (!ok) recordError(*device->sfpThread->getClient());
    // Each connect runs only if the one before succeeded, so the recorded error is that of the
    // first client that failed.
    if (ok) {
      ok = device->ftpThread->connectClient(settings);
      if (!ok) recordError(*device->ftpThread->getClient());
    }
    if (ok && device->secondFtpThread) {
      ok = device->secondFtpThread->connectClient(settings);
      if (!ok) recordError(*device->secondFtpThread->getClient());
    }
    // The record is stored even when a connect failed: byThread_ already holds raw pointers to it,
    // and cancel or stopThreads must still reach its threads.
    byAddress_[key] = std::move(device);
    if (!ok) return false;
  }
  return true;
}

int DownloadThreadPool::getLastError(std::string& text) const {
  text = lastErrorText_;
  return lastErrorCode_;
}

// Example with both FTP threads busy: queue sizes 2 and 3 choose the first thread, 3 and 3 the
// second. The sizes may change right after they are read, so the choice balances load but promises
// nothing. An LSS block goes to the SFP thread only if its comment also contains "lss0x";
// otherwise it is treated like the rest.
DownloadThread* DownloadThreadPool::getDownloadThread(const RdbTraceBlock& block, const std::string& address) {
  const auto it = byAddress_.find(address);
  if (it == byAddress_.end()) return nullptr;
  DeviceDownloadThreads& d = *it->second;
  if (block.isLssBlock() && block.Comment.find("lss0x") != std::string::npos) return d.sfpThread.get();
  if (d.ftpThread->isIdle()) return d.ftpThread.get();
  if (!d.secondFtpThread) return d.ftpThread.get();
  if (d.secondFtpThread->isIdle()) return d.secondFtpThread.get();
  return d.ftpThread->getQueueSize() < d.secondFtpThread->getQueueSize() ? d.ftpThread.get()
                                                                           : d.secondFtpThread.get();
}

// Reaches every thread before anyone joins one, so that ending the first thread does not leave the
// others downloading meanwhile.
void DownloadThreadPool::cancel() {
  for (auto& [address, d] : byAddress_)
    for (const auto* t : {&d->sfpThread, &d->ftpThread, &d->secondFtpThread})
      if (*t) {
        (*t)->cancel();
        (*t)->stop();
      }
}

// Joins thread by thread; those later in the order keep working on their queues while an earlier
// one drains. The call may therefore last as long as the longest queue.
void DownloadThreadPool::stopThreads() {
  for (auto& [address, d] : byAddress_)
    for (const auto* t : {&d->sfpThread, &d->ftpThread, &d->secondFtpThread})
      if (*t) {
        (*t)->stop();
        (*t)->joinThread();
      }
}

bool DownloadThreadPool::isIdle() {
  for (auto& [address, d] : byAddress_)
    if (!d->isIdle()) return false;
  return true;
}

bool DownloadThreadPool::checkConnection() {
  if (byAddress_.empty()) return false;
  // On a connection of its own: the thread's client may be transferring.
  return byAddress_.begin()->second->ftpThread->checkConnection(ftpTimeouts().connectTimeOut);
}

uint64_t DownloadThreadPool::getDiscardedTaskCount() {
  uint64_t n = 0;
  for (auto& [address, d] : byAddress_)
    for (const auto* t : {&d->sfpThread, &d->ftpThread, &d->secondFtpThread})
      if (*t) n += (*t)->getDiscardedTaskCount();
  return n;
}

// The records are asked one after another, so while threads run the sum is an approximation, not a
// snapshot.
uint64_t DownloadThreadPool::getQueuedBytes() {
  uint64_t n = 0;
  for (auto& [address, d] : byAddress_) n += d->getQueuedBytes();
  return n;
}

DeviceDownloadThreads* DownloadThreadPool::findByThread(unsigned threadId) {
  std::lock_guard<std::mutex> lock(poolMutex_);
  const auto it = byThread_.find(threadId);
  return it == byThread_.end() ? nullptr : it->second;
}

// The buffer travels as a raw pointer with ownership, so without a listener it must be freed here
// or it would leak.
void DownloadThreadPool::onDownloadFinished(DownloadParameter parameter, MemoryCache* data, int result) {
  if (listener_ == nullptr) {
    delete data;
    return;
  }
  listener_->onDownloadFinished(std::move(parameter), data, result);
}

// The listener is asked only when the logger's FTP link is down too. If an SFP thread reports a
// break while the FTP thread is unbroken and its test succeeds, the answer is true at once. An
// unknown thread number or an absent listener also means keep retrying.
bool DownloadThreadPool::onConnectionBroken(unsigned threadId) {
  DeviceDownloadThreads* d = findByThread(threadId);
  if (d == nullptr) return true;
  // The link test may take a second and the listener may ask the caller's listeners: neither
  // runs under the pool's lock, so the other threads' reports are not held up behind them.
  if (!d->ftpThread->isConnectionBroken() && d->ftpThread->checkConnection()) return true;
  return listener_ == nullptr || listener_->onFileTransferConnectionBroken(d->address);
}

void DownloadThreadPool::onConnectionStable(unsigned threadId) {
  DeviceDownloadThreads* d = findByThread(threadId);
  if (d != nullptr && listener_ != nullptr) listener_->onFileTransferConnectionStable(d->address);
}

bool DownloadThreadPool::isDownloadCancelled() { return listener_ != nullptr && listener_->isDownloadCancelled(); }

void DownloadThreadPool::onDownloadThreadError(const std::string& text, unsigned threadId) {
  if (listener_ != nullptr) listener_->onDownloadThreadError(text, threadId);
}
