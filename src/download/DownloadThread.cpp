#include "download/DownloadThread.h"

#include <new>
#include <sstream>
#include <utility>

#include "client/base/KRNXClientException.h"
#include "communication/ftp/IFileTransferClient.h"
#include "download/DownloadFileTask.h"
#include "download/DownloadThreadListener.h"
#include "download/TransferClientFactory.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/QdSimpleException.h"
#include "platform/StructuredExceptionWrapper.h"

namespace {

constexpr char kDownloadThreadCode[] = "DownloadThread::threadCode";
constexpr char kDownloadThreadDownload[] = "DownloadThread::download";
constexpr char kDownloadThreadStart[] = "DownloadThread::startThread";

// Thread numbers are process-wide and never reused, so a listener can tell threads of
// different pools apart.
unsigned downloadThreadNextId() {
  static std::mutex mutex;
  static unsigned nextDownloadThreadId = 1;
  std::lock_guard<std::mutex> lock(mutex);
  return nextDownloadThreadId++;
}

}  // namespace

DownloadThread::DownloadThread(const LogInstance& identity, Kind kind, TransferClientFactory& factory,
                               std::mutex* sfpLock)
    : LogInstance(&identity),
      kind_(kind),
      factory_(factory),
      client_(kind == Kind::Ftp ? factory.createFtpClient(&identity) : factory.createSfpClient(&identity, "Download")),
      sfpLock_(kind == Kind::Sfp ? sfpLock : nullptr),
      id_(downloadThreadNextId()) {}

DownloadThread::~DownloadThread() {
  // Whoever wants the queue downloaded stops and joins first; destruction does not wait for
  // files nobody will take any more.
  cancel();
  stop();
  joinThread();
}

void DownloadThread::addListener(DownloadThreadListener* listener) {
  if (listener != nullptr) listeners_.push_back(listener);
}

void DownloadThread::addDownloadTask(const DownloadParameter& parameter, bool atFront) {
  std::lock_guard<std::mutex> lock(queueMutex_);
  if (cancelled_) return;
  if (atFront)
    queue_.push_front(parameter);
  else
    queue_.push_back(parameter);
  queueChanged_.notify_all();
  if (!worker_.joinable()) startThread();
}

void DownloadThread::startThread() {
  worker_ = std::thread(&DownloadThread::threadCode, this);
  std::ostringstream id;
  id << worker_.get_id();
  logInfo(kDownloadThreadStart, std::string(kind_ == Kind::Ftp ? "Started FTP download thread for IP "
                                                               : "Started SFP download thread for SFP-IP ") +
                                    client_->getHost() + " - Thread-ID = " + id.str());
}

void DownloadThread::cancel() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    discarded_ += queue_.size();
    queue_.clear();
    cancelled_ = true;
    queueChanged_.notify_all();
  }
  // The file in progress ends now, not when its running attempt times out; the client is this
  // thread's own and transfers nothing more.
  client_->cancelTransfers();
}

void DownloadThread::stop() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  running_ = false;
  queueChanged_.notify_all();
}

void DownloadThread::joinThread() {
  if (worker_.joinable()) worker_.join();
}

bool DownloadThread::isRunning() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return running_;
}

bool DownloadThread::isIdle() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return !current_ && queue_.empty();
}

size_t DownloadThread::getQueueSize() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return queue_.size();
}

uint64_t DownloadThread::getQueuedBytes() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  uint64_t bytes = current_ ? current_->traceBlock.getDataFileSize() : 0;
  for (const DownloadParameter& p : queue_) bytes += p.traceBlock.getDataFileSize();
  return bytes;
}

bool DownloadThread::isCancelled() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return cancelled_;
}

uint64_t DownloadThread::getDiscardedTaskCount() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return discarded_;
}

bool DownloadThread::connectClient(const FtpConnectionSettings& settings) {
  {
    std::lock_guard<std::mutex> lock(connectionMutex_);
    settings_ = settings;
  }
  if (kind_ == Kind::Ftp) return factory_.connectFtp(*client_, settings);
  return factory_.connectSfp(*client_, settings.getSfpAddress(), settings.getSfpPort());
}

bool DownloadThread::checkConnection(int64_t connectTimeoutSeconds) {
  if (kind_ != Kind::Ftp) return false;
  FtpConnectionSettings settings;
  {
    std::lock_guard<std::mutex> lock(connectionMutex_);
    settings = settings_;
  }
  // The test runs on its own connection without the lock: the flag stays readable meanwhile.
  const bool ok = factory_.checkFtpLink(settings, connectTimeoutSeconds);
  setConnectionBroken(!ok);
  return ok;
}

bool DownloadThread::isConnectionBroken() {
  std::lock_guard<std::mutex> lock(connectionMutex_);
  return connectionBroken_;
}

void DownloadThread::setConnectionBroken(bool broken) {
  std::lock_guard<std::mutex> lock(connectionMutex_);
  connectionBroken_ = broken;
}

bool DownloadThread::onFileTransferConnectionBroken(const std::string& /*address*/) {
  setConnectionBroken(true);
  // A cancelled download waits for no connection.
  if (isCancelled()) return false;
  for (DownloadThreadListener* l : listeners_)
    if (!l->onConnectionBroken(id_)) return false;
  return true;
}

void DownloadThread::onFileTransferConnectionStable(const std::string& /*address*/) {
  setConnectionBroken(false);
  for (DownloadThreadListener* l : listeners_) l->onConnectionStable(id_);
}

bool DownloadThread::isDownloadCancelled() {
  if (isCancelled()) return true;
  for (DownloadThreadListener* l : listeners_)
    if (l->isDownloadCancelled()) return true;
  return false;
}

bool DownloadThread::getNextTask(DownloadParameter& task) {
  std::unique_lock<std::mutex> lock(queueMutex_);
  queueChanged_.wait(lock, [this] { return !queue_.empty() || !running_; });
  if (queue_.empty()) return false;
  current_ = std::move(queue_.front());
  queue_.pop_front();
  task = *current_;
  return true;
}

void DownloadThread::finishTask() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  current_.reset();
}

void DownloadThread::reportThreadError(const std::string& text) {
  for (DownloadThreadListener* l : listeners_) l->onDownloadThreadError(text, id_);
}

void DownloadThread::threadCode() {
  installStructuredExceptionTranslator();
  try {
    DownloadParameter task;
    while (getNextTask(task)) {
      download(std::move(task));
      finishTask();
    }
  } catch (const KRNXClientException& e) {
    finishTask();
    reportThreadError(e.getErrorCode() == KRNXClientException::kProxyThreadEndedWithText ? e.getErrorText()
                                                                                         : std::string());
  } catch (const StructuredExceptionWrapper& e) {
    finishTask();
    logError(kDownloadThreadCode, "Unhandled Exception occurred - create mini dump");
    reportThreadError(writeMiniDump(e.getExceptionPointers()));
  } catch (...) {
    finishTask();
    logError(kDownloadThreadCode, "Unhandled Exception occurred");
    reportThreadError(std::string());
  }
}

void DownloadThread::download(DownloadParameter parameter) {
  std::unique_ptr<MemoryCache> data;
  int result = DownloadFileTask::kResultOutOfMemory;
  try {
    data = std::make_unique<MemoryCache>();
  } catch (const QdSimpleException&) {
    logError(kDownloadThreadDownload, "KRNX_BAD_ALLOC: " + parameter.fileId);
  } catch (const std::bad_alloc&) {
    logError(kDownloadThreadDownload, "KRNX_BAD_ALLOC: " + parameter.fileId);
  }

  if (data) {
    DownloadFileTask task(parameter.fileId, client_.get(), parameter.traceBlock, this);
    task.addListener(this);
    result = task.downloadFile(*data, sfpLock_);
    ++parameter.attempts;
    const std::string name = parameter.traceBlock.getEffectiveFileName();
    if (result != DownloadFileTask::kResultOk) {
      logError(kDownloadThreadDownload, "Failed to download " + name);
      if (result == DownloadFileTask::kResultClientThreadFailed) reportThreadError(task.getErrorText());
    } else if (data->getSize() < parameter.traceBlock.getDataFileSize()) {
      logError(kDownloadThreadDownload, "Failed to download " + name + " - Invalid file size");
      result = DownloadFileTask::kResultReadFailed;
    }
  }

  // The buffer goes to the first listener (the pool); any further one sees no buffer.
  MemoryCache* owned = data.release();
  for (DownloadThreadListener* l : listeners_) {
    l->onDownloadFinished(parameter, owned, result);
    owned = nullptr;
  }
  delete owned;
}
