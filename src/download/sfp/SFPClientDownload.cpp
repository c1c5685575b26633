// The file download of SFPClient: the operation behind downloadFileContent and what serves
// only it (chunk requests, chunk reception, the aborts of requests that are no longer wanted,
// the result codes).

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
#include <vector>

#include "download/sfp/SFPClient.h"
#include "download/sfp/SFPCompletionChunksMessage.h"
#include "download/sfp/SFPControlMessage.h"
#include "download/sfp/SFPFileBuffer.h"
#include "download/sfp/SFPRangeDownloadScheduler.h"
#include "download/sfp/SFPRequestChunksMessage.h"
#include "messages/core/MemoryCache.h"

namespace {

constexpr const char* kDownloadTag = "SFPClient::downloadFileContent";

// A file name read as a decimal signed 32-bit file ID: leading blanks skipped, reading stops
// at the first character that cannot continue the number. False when there is no number or it
// does not fit.
bool sfpClientParseFileId(const std::string& name, int32_t& fileId) {
  size_t at = 0;
  while (at < name.size() && std::isspace(static_cast<unsigned char>(name[at]))) ++at;
  bool negative = false;
  if (at < name.size() && (name[at] == '+' || name[at] == '-')) {
    negative = name[at] == '-';
    ++at;
  }
  if (at >= name.size() || !std::isdigit(static_cast<unsigned char>(name[at]))) return false;
  int64_t value = 0;
  for (; at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])); ++at) {
    value = value * 10 + (name[at] - '0');
    if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return false;
  fileId = static_cast<int32_t>(value);
  return true;
}

}  // namespace

bool SFPClient::downloadFileContent(const std::string& fileName, MemoryCache& content, uint32_t size) {
  lastErrorCode_ = FTP_NOERROR;
  lastReceivedBytes_ = 0;
  if (refused_) {
    logInfo(kDownloadTag, "Download of file " + fileName + " refused: transfers were cancelled");
    lastErrorCode_ = FTP_TRANSFER_USER_CANCELED;
    return false;
  }
  if (!connected_) {
    logError(kDownloadTag, "Failed to download file " + fileName);
    logError(kDownloadTag, "SFP Socket not connected.");
    lastErrorCode_ = FTP_NOT_CONNECTED;
    return false;
  }
  int32_t fileId = 0;
  if (!sfpClientParseFileId(fileName, fileId)) {
    logError(kDownloadTag, "Failed to download file " + fileName);
    logError(kDownloadTag, "Is not a valid file ID");
    lastErrorCode_ = FTP_READ_REMOTE_FILE_ERROR;
    return false;
  }
  // A file without chunks is complete before anything is asked for.
  if (size == 0) {
    content.resize(0);
    return true;
  }

  {
    // The refusal is looked at again under the lock: a refusal followed by an abort either is
    // seen here or finds this download's buffer.
    std::lock_guard<std::mutex> lock(fileBufferMutex_);
    if (refused_) {
      lastErrorCode_ = FTP_TRANSFER_USER_CANCELED;
      return false;
    }
    fileBuffer_ = std::make_unique<SFPFileBuffer>(&content, size, static_cast<uint32_t>(fileId));
    downloadAborted_ = false;
    downloadStarted_ = platform::clock().now();
  }
  SFPFileBuffer* buffer = fileBuffer_.get();
  {
    std::lock_guard<std::mutex> lock(dataTimeoutMutex_);
    dataTimedOut_ = false;
  }

  auto scheduler = std::make_unique<SFPRangeDownloadScheduler>(this, buffer, &errorState_, this);
  socketReader_.addListener(scheduler.get());
  buffer->addListener(scheduler.get());
  scheduler->start();
  // Returns at the first request, or early when the scheduler's thread has ended; without a
  // request the data time-out below ends the download.
  scheduler->waitForFirstRequest(std::chrono::milliseconds(kControlTimeoutMs));

  delayThread_.setIdle(false);
  socketReader_.setDataTimeoutEnabled(true);
  {
    std::unique_lock<std::mutex> lock(downloadEventMutex_);
    // Every path that can end the download signals downloadEvent_, a failed client thread
    // through the error state; the slice is only a safety net.
    while (isDownloadRunning(buffer))
      platform::waitFor(downloadEvent_, lock, std::chrono::milliseconds(500),
                        [&] { return !isDownloadRunning(buffer); });
  }
  delayThread_.setIdle(true);
  socketReader_.setDataTimeoutEnabled(false);

  // No request may follow the end of the download: the scheduler stops first.
  scheduler->stop();
  scheduler->join();
  socketReader_.removeListener(scheduler.get());
  buffer->removeListener(scheduler.get());

  const SFPRequestStatus status = buffer->getStatus();
  const bool complete = buffer->isComplete();
  const int32_t statusValue = static_cast<int32_t>(status);
  if (!complete && downloadAborted_) {
    // Ended by its owner: whatever the requests' status, no fault of the logger or the link.
    logInfo(kDownloadTag, "Download of file " + fileName + " aborted");
    lastErrorCode_ = FTP_TRANSFER_USER_CANCELED;
  } else if (status == SFPRequestStatus::UNDEFINED) {
    onRequestChunksError(static_cast<int32_t>(SFPRequestStatus::NO_SM_RESPONSE), fileName);
  } else if (statusValue >= 2 && statusValue <= 8) {
    onRequestChunksError(statusValue, fileName);
  }
  if (!complete && lastErrorCode_ == FTP_NOERROR) lastErrorCode_ = FTP_NOT_CONNECTED;
  lastReceivedBytes_ = std::min<uint64_t>(buffer->getReceivedChunkCount() * kChunkSize, size);

  // Whatever the logger may still send for this download ends here, complete or not: a
  // request left running would stream into the next download.
  endRequests(*buffer);

  if (complete) {
    const int64_t reorders = static_cast<int64_t>(buffer->getRequestCount()) - 1;
    const int64_t extraChunks =
        static_cast<int64_t>(buffer->getRequestedChunkCount()) - static_cast<int64_t>(buffer->getNumChunks());
    logInfo(kDownloadTag, "File-ID " + std::to_string(fileId) + " COMPLETED" +
                              " - Required chunk range reorders: " + std::to_string(reorders) + " (Number of chunks " +
                              std::to_string(extraChunks) + ", number of redundant received UDP packets: " +
                              std::to_string(buffer->getRedundantChunkCount()) + ")");
  } else {
    logInfo(kDownloadTag, "File-ID " + std::to_string(fileId) + " INCOMPLETE - Number of received chunks " +
                              std::to_string(buffer->getReceivedChunkCount()) + " of " +
                              std::to_string(buffer->getNumChunks()));
  }

  bool result = complete;
  if (errorState_.isSet()) {
    lastErrorCode_ = kThreadFailedCode;
    lastErrorText_ = errorState_.getText();
    result = false;
  }
  {
    std::lock_guard<std::mutex> lock(fileBufferMutex_);
    fileBuffer_.reset();
    content.resize(size);
  }
  return result;
}

bool SFPClient::isDownloadRunning(SFPFileBuffer* buffer) {
  if (downloadAborted_ || errorState_.isSet() || buffer->isComplete() || buffer->hasFailed()) return false;
  std::lock_guard<std::mutex> lock(dataTimeoutMutex_);
  return !dataTimedOut_;
}

void SFPClient::cancelTransfers() {
  refuseTransfers();
  abortTransfers();
}

void SFPClient::abortTransfers() {
  {
    std::lock_guard<std::mutex> lock(fileBufferMutex_);
    if (!fileBuffer_) return;
    downloadAborted_ = true;
  }
  signalDownloadEvent();
}

int32_t SFPClient::sendRequestChunksMessage(uint32_t startChunk, uint32_t amountChunks, bool log,
                                            const IdNote& onId) {
  bool failed = false;
  int32_t result = -1;
  {
    std::lock_guard<std::mutex> lock(fileBufferMutex_);
    if (!fileBuffer_) return -1;
    const uint32_t fileId = fileBuffer_->getFileId();
    const SFPRequestChunksMessage rc(fileId, startChunk, amountChunks);
    const uint16_t id = rc.getMessageId();
    {
      std::lock_guard<std::mutex> pendingLock(pendingMutex_);
      pendingRequests_.insert(id);
    }
    {
      // The ID may come round again after 65,536 messages: it is no stale request any more.
      std::lock_guard<std::mutex> unexpectedLock(unexpectedMutex_);
      staleRequests_.erase(id);
    }
    fileBuffer_->addRequest(id, startChunk, amountChunks);
    if (onId) onId(id);
    if (log)
      logInfo("SFPClient::sendRequestChunksMessage", "Send RC (ID=" + std::to_string(id) +
                                                         ", File-ID=" + std::to_string(static_cast<int32_t>(fileId)) +
                                                         ", startChunk=" + std::to_string(startChunk) +
                                                         ", amountChunks=" + std::to_string(amountChunks) + ")");
    if (sendMessage(rc)) {
      result = id;
    } else {
      logError("SFPClient::sendRequestChunksMessage", "Failed to request chunks, sendMessage error. File-ID " +
                                                          std::to_string(static_cast<int32_t>(fileId)) +
                                                          " - host=" + host_);
      fileBuffer_->setStatus(SFPRequestStatus::SOCKET_ERROR);
      failed = true;
    }
  }
  if (failed) signalDownloadEvent();
  return result;
}

void SFPClient::onCompletionChunkMessageReceived(const SFPCompletionChunksMessage& message) {
  bool completed = false;
  bool ownRequest = false;
  {
    std::lock_guard<std::mutex> lock(fileBufferMutex_);
    bool isOwn = false;
    {
      std::lock_guard<std::mutex> pendingLock(pendingMutex_);
      isOwn = pendingRequests_.contains(message.getRcMessageId());
    }
    // Only chunks of this download's own requests are its data: chunks of an earlier request,
    // even of the same file, may be of an older copy and would keep a request alive that the
    // logger should stop.
    if (fileBuffer_ && isOwn && isDownloadRunning(fileBuffer_.get()) &&
        message.getFileId() == fileBuffer_->getFileId()) {
      const SFPFileBuffer::ChunkResult result = fileBuffer_->addCompletionChunk(message);
      if (result == SFPFileBuffer::ChunkResult::NewChunk) {
        delayThread_.countChunk();
        completed = fileBuffer_->isComplete();
      }
      // Only new data restarts the stall clock: duplicates and stale chunks do not.
      if (result == SFPFileBuffer::ChunkResult::NewChunk || result == SFPFileBuffer::ChunkResult::NewPart)
        socketReader_.noteChunkData();
      ownRequest = true;
    } else {
      unexpectedChunks_.fetch_add(1);
      // One of the running download's own requests, but another file (or the download has
      // ended and not yet let go of its requests): dropped. Aborting it would stop the
      // download's own data.
      ownRequest = isOwn;
      // A logger that kept older requests through a silence, and does not stop them when
      // asked, serves them before this download's: until the download's own data begins, that
      // stream shows the logger at work, and the download's time-out waits, within a bound.
      if (fileBuffer_ && fileBuffer_->getLastNewDataTime() == platform::Clock::TimePoint{} &&
          isDownloadRunning(fileBuffer_.get()) &&
          platform::clock().now() - downloadStarted_ < firstDataWaitLimit_)
        socketReader_.noteChunkData();
    }
  }
  if (completed) signalDownloadEvent();
  if (!ownRequest) onStaleChunk(message);
}

void SFPClient::onStaleChunk(const SFPCompletionChunksMessage& message) {
  const uint16_t rcId = message.getRcMessageId();
  const platform::Clock::TimePoint now = platform::clock().now();
  std::lock_guard<std::mutex> lock(unexpectedMutex_);
  auto [it, added] = staleRequests_.try_emplace(rcId);
  StaleRequest& state = it->second;
  if (state.answered) return;
  if (!added && now - state.lastAbort < std::chrono::milliseconds(kStaleAbortRepeatMs)) return;
  if (added)
    logWarning("SFPClient::onCompletionChunkMessageReceived",
               "Received unexpected CC from File-ID " + std::to_string(message.getFileId()) + " with RC-Message-ID " +
                   std::to_string(rcId) + " on port " + std::to_string(localPort_) + ", ChunkNr " +
                   std::to_string(message.getChunkNumber()) + " - host=" + host_);
  sendAbortLocked(rcId, state, now);
}

void SFPClient::sendAbortLocked(uint16_t rcMessageId, StaleRequest& state, platform::Clock::TimePoint now) {
  const SFPControlMessage abort = SFPControlMessage::createAbortRequest(rcMessageId);
  abortMessages_[abort.getMessageId()] = rcMessageId;
  state.lastAbort = now;
  sendMessage(abort);
}

void SFPClient::endRequests(const SFPFileBuffer& buffer) {
  // The guard word stops every request of this socket at a logger that knows it; the aborts by
  // request ID stop them at any logger. Their answers are logged as they come.
  sendMessage(SFPControlMessage::createAbort());
  const platform::Clock::TimePoint now = platform::clock().now();
  std::lock_guard<std::mutex> lock(unexpectedMutex_);
  // The requests stop being the download's and become known stale ones in one step: a chunk
  // the reader finds no longer the download's finds its request marked already, and is not
  // taken for one of an unknown request.
  std::set<uint16_t> requests;
  {
    std::lock_guard<std::mutex> pendingLock(pendingMutex_);
    requests.swap(pendingRequests_);
  }
  std::vector<uint16_t> open;
  for (uint16_t id : requests) {
    // Late copies of chunks of finished requests are dropped without a word.
    if (buffer.isRequestDone(id)) staleRequests_[id] = StaleRequest{now, true};
    else open.push_back(id);
  }
  if (!open.empty()) logInfo(kDownloadTag, "Aborting " + std::to_string(open.size()) + " open chunk requests");
  for (uint16_t id : open) {
    StaleRequest& state = staleRequests_[id];
    state = StaleRequest{};
    sendAbortLocked(id, state, now);
  }
}

void SFPClient::onRequestChunksError(int32_t requestStatus, const std::string& fileName) {
  const char* text = nullptr;
  int32_t code = FTP_NOERROR;
  switch (static_cast<SFPRequestStatus>(requestStatus)) {
    case SFPRequestStatus::NACK:
      text = ", NACK received - return SFP_FILE_TRANSFER_NOT_ACKNOWLEDGED - host=";
      code = SFP_FILE_TRANSFER_NOT_ACKNOWLEDGED;
      break;
    case SFPRequestStatus::ERROR:
      text = ", FTS_ERROR - return SFP_LOCAL_ERROR - host=";
      code = SFP_LOCAL_ERROR;
      break;
    case SFPRequestStatus::INVALID_FILE:
      text = ", FTS_INVALID_FILE - return FTP_REMOTE_PATH_NOT_FOUND - host=";
      code = FTP_REMOTE_PATH_NOT_FOUND;
      break;
    case SFPRequestStatus::SOCKET_ERROR:
      text = ", Socket error occurred - return FTP_NOT_CONNECTED - host=";
      code = FTP_NOT_CONNECTED;
      break;
    case SFPRequestStatus::NO_SM_RESPONSE:
      text = ", No status message response - return FTP_NOT_CONNECTED - host=";
      code = FTP_NOT_CONNECTED;
      break;
    case SFPRequestStatus::NO_CHUNK_DATA_RECEIVED:
      text = ", No chunk data received - return SFP_NO_DATA_RECEIVED - host=";
      code = SFP_NO_DATA_RECEIVED;
      break;
    case SFPRequestStatus::SOCKET_SELECT_HANGUP:
      text = ", FTS_SOCKET_SELECT_HANGUP - return SFP_LOCAL_ERROR - host=";
      code = SFP_LOCAL_ERROR;
      break;
    default:
      return;
  }
  logError("SFPClient::onRequestChunksError", "File-ID " + fileName + text + host_);
  lastErrorCode_ = code;
}
