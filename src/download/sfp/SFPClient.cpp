/*
 * Talks to a logger over one UDP socket: requests leave through sendMessage on the calling thread,
 * and answers come in from socketReader_ through onMessageReceived, which sorts them by op code. A
 * caller that needs an answer registers its message ID first (statusMap_ for a status,
 * announcements_ for a file announcement), then sends, then waits on the matching condition
 * variable until the entry is filled or the time-out passes. Status answers to pending requests
 * also go to the file buffer and wake the download through signalDownloadEvent. connect must come
 * before any request, since sendMessage refuses while there is no socket.
 */
#include "download/sfp/SFPClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "common/HiddenSettings.h"
#include "download/sfp/SFPCompletionChunksMessage.h"
#include "download/sfp/SFPControlMessage.h"
#include "download/sfp/SFPFileAnouncementMessage.h"
#include "download/sfp/SFPFileBuffer.h"
#include "download/sfp/SFPStatusMessage.h"
#include "messages/core/MemoryCache.h"

namespace {

// Two upper-case digits per byte with a space between: 0x0A, 0xFF becomes "0A FF". No bytes give
// an empty text.
std::string sfpClientHexBytes(const uint8_t* bytes, size_t count) {
  std::string text;
  char pair[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    if (i > 0) text += ' ';
    text += pair;
  }
  return text;
}

}  // namespace

SFPClient::SFPClient(bool delayAdjustment, const LogInstance* parent)
    : LogInstance(parent),
      socketReader_(*this, errorState_),
      delayAdjustment_(delayAdjustment),
      delayThread_(getSFPStartDelay(kDefaultStartDelay), *this, errorState_) {
  // The client listens to its own reader; this is how status answers and announcements reach the
  // maps that waiting callers watch.
  socketReader_.addListener(this);
  // A failure recorded in errorState_ wakes a waiting download at once, so it need not sit out its
  // time-out.
  errorState_.setOnSet([this] { signalDownloadEvent(); });
}

SFPClient::~SFPClient() { disconnect(); }

bool SFPClient::isSocketConnected() const { return connected_; }

FileTransferError SFPClient::getLastErrorCode() { return static_cast<FileTransferError>(lastErrorCode_); }

void SFPClient::setStartDelay(int32_t delay) { delayThread_.setStartDelay(delay); }
void SFPClient::setLowerDelayLimit(int32_t limit) { delayThread_.setLowerDelayLimit(limit); }
void SFPClient::setUpperDelayLimit(int32_t limit) { delayThread_.setUpperDelayLimit(limit); }

void SFPClient::addSocketReaderListener(SFPSocketReaderListener* listener) { socketReader_.addListener(listener); }
void SFPClient::removeSocketReaderListener(SFPSocketReaderListener* listener) {
  socketReader_.removeListener(listener);
}

int64_t SFPClient::getSocketReaderThreadId() { return socketReader_.waitForThreadId(); }

// A true result means that the local socket is bound and the reader is started. UDP has no
// handshake, so it does not tell whether a logger answers; checkConnection does. If no socket can
// be created, host_ and port_ keep their former values.
bool SFPClient::connect(const std::string& host, int32_t port) {
  if (connected_) disconnect();
  // The threads start anew: a failure of the previous ones no longer stands.
  errorState_.reset();
  const int fd = createSocket(kReceiveBufferSize);
  if (fd < 0) return false;
  socket_ = fd;
  host_ = host;
  port_ = port;
  return connectSocket();
}

// disconnect leaves host_ and port_ in place, so the new socket goes to the same logger. It does
// nothing when the client is not connected.
bool SFPClient::reconnect() {
  disconnect();
  return connect(host_, port_);
}

int SFPClient::createSocket(int32_t receiveBufferSize) {
  static constexpr const char* kTag = "SFPClient::createSocket";
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    logError(kTag, "Socket error: " + std::to_string(errno));
    return -1;
  }
  grantedReceiveBufferSize_ = 0;
  // A size of -1 leaves the system's default buffer in place, and the granted size stays 0.
  if (receiveBufferSize != -1) {
    // The system caps SO_RCVBUF silently at its limit; a privileged process may pass it with
    // SO_RCVBUFFORCE. Either way the size granted is read back and logged.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferSize, sizeof receiveBufferSize) != 0 &&
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferSize, sizeof receiveBufferSize) != 0) {
      logWarning(kTag, "Failed to set socket receive buffer size to " + std::to_string(receiveBufferSize));
    }
    int granted = 0;
    socklen_t length = sizeof granted;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) == 0) grantedReceiveBufferSize_ = granted;
    // Linux reports twice the usable size (it counts its bookkeeping as well).
    if (grantedReceiveBufferSize_ / 2 < receiveBufferSize) {
      // With 1000000 requested and 425984 reported, 212992 is below the request, so this warning
      // is written. The socket is used all the same, with the smaller buffer.
      logWarning(kTag, "Socket receive buffer size " + std::to_string(receiveBufferSize) +
                           " requested, the system granted " + std::to_string(grantedReceiveBufferSize_ / 2));
    } else {
      logInfo(kTag, "Socket receive buffer size " + std::to_string(grantedReceiveBufferSize_ / 2));
    }
  }
  return fd;
}

bool SFPClient::connectSocket() {
  static constexpr const char* kTag = "SFPClient::connectSocket";
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // Port 0 lets the system choose a free port, so several clients can run side by side;
  // getsockname below reads back which one it was.
  local.sin_port = 0;
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    logError(kTag, "bind(): WSA=" + std::to_string(errno));
    ::close(socket_);
    socket_ = -1;
    return false;
  }
  socklen_t length = sizeof local;
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) == 0) localPort_ = ntohs(local.sin_port);
  logInfo(kTag, "SFPClient" + (clientName_.empty() ? std::string() : " (" + clientName_ + ")") +
                    " connected to local port " + std::to_string(localPort_));
  {
    // A new socket: requests of the old one can no longer reach this client.
    std::lock_guard<std::mutex> lock(unexpectedMutex_);
    staleRequests_.clear();
    abortMessages_.clear();
  }
  socketReader_.start();
  // Set before the delay thread starts, because sendMessage refuses every message while this is
  // false.
  connected_ = true;
  if (delayAdjustment_) delayThread_.start();
  return true;
}

void SFPClient::disconnect() {
  if (!connected_) return;
  // Both threads are told to stop before either is joined, so they wind down at the same time. The
  // socket is closed after the joins: a thread still using the descriptor could otherwise hit
  // another file that was given the same number.
  socketReader_.stop();
  delayThread_.stop();
  socketReader_.join();
  delayThread_.join();
  ::close(socket_);
  socket_ = -1;
  connected_ = false;
}

// True means that the system took the whole datagram, not that it arrived. A caller that must know
// waits for a status, as sendControlMessage does.
bool SFPClient::sendMessage(const SFPMessageBase& message) {
  static constexpr const char* kTag = "SFPClient::sendMessage";
  if (!connected_) {
    logError(kTag, "Failed to send messge. Socket not connected.");
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(message.getSize()), 0);
  uint8_t* cursor = bytes.data();
  // serialise gets the address of the cursor and writes into the buffer sized by getSize above; 0
  // is its failure result.
  if (message.serialise(&cursor) == 0) {
    logError(kTag, "Failed to send messge.");
    return false;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port_));
  // Dotted IPv4 text only: no name is looked up.
  if (::inet_pton(AF_INET, host_.c_str(), &to.sin_addr) != 1) {
    logError(kTag, "sendto error, " + std::to_string(EINVAL) + ", host=" + host_ + ", port=" + std::to_string(port_));
    return false;
  }
  // One datagram; a partial send is not possible for UDP, so a short count is an error too.
  const ssize_t sent =
      ::sendto(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (sent < 0 || static_cast<size_t>(sent) != bytes.size()) {
    logError(kTag, "sendto error, " + std::to_string(sent < 0 ? errno : EMSGSIZE) + ", host=" + host_ +
                       ", port=" + std::to_string(port_));
    return false;
  }
  return true;
}

bool SFPClient::checkConnection() {
  // Any status counts: a logger that refuses the version request is still there.
  SFPStatusCode status = SFPStatusCode::UNDEFINED;
  // A failed send and a time-out both leave status UNDEFINED, so either one counts as no
  // connection.
  sendControlMessage(SFPControlMessage::createVersion(), status, true);
  return status != SFPStatusCode::UNDEFINED;
}

bool SFPClient::sendControlMessage(const SFPControlMessage& message, bool log) {
  SFPStatusCode status = SFPStatusCode::UNDEFINED;
  return sendControlMessage(message, status, log);
}

// Sends a control message and blocks until setRequestStatus has stored its answer or the time-out
// passes. Returns true for ACK alone; `status` is written only when an answer came, which lets
// callers tell a refusal from silence. The thread that delivers received messages must not call
// this: it would be waiting for an answer that it has to store itself.
bool SFPClient::sendControlMessage(const SFPControlMessage& message, SFPStatusCode& status, bool log) {
  static constexpr const char* kTag = "SFPClient::sendControlMessage";
  const uint16_t id = message.getMessageId();
  // Registered before sending, since the answer may arrive before sendMessage returns and a later
  // reset would erase it. It also overwrites a value left under the same ID, as the 16-bit IDs
  // come round again.
  setRequestStatus(id, SFPStatusCode::UNDEFINED, false);
  if (log) {
    const auto& data = message.getData();
    logInfo(kTag, std::string("Send CM (subOpCode=") + subOpCodeName(message.getSubOpCode()) +
                      ", ID=" + std::to_string(id) + ", data=" + sfpClientHexBytes(data.data(), data.size()) +
                      " - value = " + std::to_string(message.getValue()));
  }
  auto forget = [&] {
    std::lock_guard<std::mutex> lock(statusMutex_);
    statusMap_.erase(id);
  };
  if (!sendMessage(message)) {
    if (log) logError(kTag, "Failed to send CM (ID=" + std::to_string(id) + ")");
    forget();
    return false;
  }
  SFPStatusCode answer = SFPStatusCode::UNDEFINED;
  {
    std::unique_lock<std::mutex> lock(statusMutex_);
    // Looks at this message's own entry, so a wake-up for another ID just continues the wait, and
    // an answer that came before the wait began ends it at once.
    auto answered = [&] {
      auto it = statusMap_.find(id);
      return it != statusMap_.end() && it->second != SFPStatusCode::UNDEFINED;
    };
    platform::waitFor(statusChanged_, lock, std::chrono::milliseconds(kControlTimeoutMs), answered);
    // The map is read again instead of using the wait's result. Erasing the entry here keeps the
    // map from growing with each message.
    auto it = statusMap_.find(id);
    if (it != statusMap_.end()) {
      answer = it->second;
      statusMap_.erase(it);
    }
  }
  if (answer == SFPStatusCode::UNDEFINED) {
    if (log) logError(kTag, "CM (ID=" + std::to_string(id) + ") not acknowledged (time out)");
    return false;
  }
  status = answer;
  if (answer == SFPStatusCode::ACK) {
    if (log) logInfo(kTag, "CM (ID=" + std::to_string(id) + ") acknowledged");
    return true;
  }
  if (log) logInfo(kTag, "CM (ID=" + std::to_string(id) + ") Status = " + statusCodeName(answer));
  return false;
}

// Stores a status and passes it on to whoever needs it: the waiting sender, the record of stale
// requests and the file buffer. Each mutex is released before the next one is taken, so these
// steps add no lock order between them.
void SFPClient::setRequestStatus(uint16_t messageId, SFPStatusCode status, bool log) {
  static constexpr const char* kTag = "SFPClient::setRequestStatus";
  {
    std::lock_guard<std::mutex> lock(statusMutex_);
    statusMap_[messageId] = status;
  }
  // Several senders may wait for different IDs on this one condition variable, so all are woken
  // and each checks its own entry.
  statusChanged_.notify_all();
  if (status != SFPStatusCode::UNDEFINED) {
    // The answer to an abort of a stale request: further chunks of it are dropped quietly.
    std::lock_guard<std::mutex> lock(unexpectedMutex_);
    // The map leads from the abort message's ID to the ID of the request it aborts. If abort 41
    // was sent for request 17, an answer to 41 marks 17 as answered. Any status other than
    // UNDEFINED does this, a refusal too.
    if (const auto abort = abortMessages_.find(messageId); abort != abortMessages_.end()) {
      if (const auto stale = staleRequests_.find(abort->second); stale != staleRequests_.end())
        stale->second.answered = true;
      abortMessages_.erase(abort);
    }
  }
  bool pending = false;
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    pending = pendingRequests_.count(messageId) != 0;
  }
  const std::string line = "MSG-ID " + std::to_string(messageId) + ", Status = " + statusCodeName(status);
  if (!pending) {
    if (log) logInfo(kTag, line);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(fileBufferMutex_);
    // The buffer may be gone by the time a late answer comes, hence the test under its mutex.
    if (fileBuffer_) {
      fileBuffer_->setRequestStatus(messageId, toRequestStatus(status));
      // Of a download's pending requests only the first one's status is logged, which keeps a
      // large file from filling the log.
      if (log && messageId == fileBuffer_->getFirstRequestMessageId()) logInfo(kTag, line);
    }
  }
  // Comes after the buffer update, so that a woken download finds the new status there.
  signalDownloadEvent();
}

void SFPClient::onMessageReceived(const SFPMessageBase& message) {
  // The op code alone decides the cast, with no check at run time: a message class must report the
  // op code that belongs to its type. Other op codes are ignored here.
  switch (static_cast<SFPOpCode>(message.getOpCode())) {
    case SFPOpCode::FA:
      onFileAnnouncement(static_cast<const SFPFileAnouncementMessage&>(message));
      break;
    case SFPOpCode::CC:
      onCompletionChunkMessageReceived(static_cast<const SFPCompletionChunksMessage&>(message));
      break;
    case SFPOpCode::SM: {
      const auto& sm = static_cast<const SFPStatusMessage&>(message);
      // The ID passed on is that of the message being answered, not the status message's own.
      setRequestStatus(sm.getReceivedMessageId(), sm.getStatus(), true);
      break;
    }
    default:
      break;
  }
}

void SFPClient::onDataTimeOut(const uint64_t* milliseconds) {
  // Recomputed on each call, so a later, shorter time clears the flag again. Exactly the limit
  // does not yet count as timed out. The pointer is read unchecked and must not be null.
  const bool timedOut = *milliseconds > kDataTimeoutLimitMs;
  {
    std::lock_guard<std::mutex> lock(dataTimeoutMutex_);
    dataTimedOut_ = timedOut;
  }
  if (timedOut) signalDownloadEvent();
}

void SFPClient::onFileAnnouncement(const SFPFileAnouncementMessage& message) {
  {
    std::lock_guard<std::mutex> lock(announcementMutex_);
    auto it = announcements_.find(message.getCmMessageId());
    // No entry means that nobody waits for this announcement, for example because the caller has
    // given up, and it is dropped. The record is on the waiter's stack, so it is written only
    // while the mutex is held.
    if (it == announcements_.end()) return;
    it->second->fileId = message.getLocalFileId();
    it->second->messageId = message.getMessageId();
    it->second->announced = true;
  }
  announcementArrived_.notify_all();
}

// Asks for a file to copy, waits for the announcement that refers to this control message,
// acknowledges it and returns the announced file ID. Returns -1 when the control message is not
// acknowledged; after an announcement time-out the result is the value the record started with.
int32_t SFPClient::getFileIDToCopy() {
  static constexpr const char* kTag = "SFPClient::getFileIDToCopy";
  const SFPControlMessage cm = SFPControlMessage::createGetFileToCopy(0xFFFFFFFFu);
  FileAnnouncement record;
  {
    std::lock_guard<std::mutex> lock(announcementMutex_);
    // Registered before sending, as the announcement can overtake the status answer that
    // sendControlMessage waits for.
    announcements_[cm.getMessageId()] = &record;
  }
  auto unregister = [&] {
    std::lock_guard<std::mutex> lock(announcementMutex_);
    announcements_.erase(cm.getMessageId());
  };
  if (!sendControlMessage(cm, true)) {
    unregister();
    return -1;
  }
  waitForFileAnnouncement(record);
  bool announced = false;
  uint16_t announcementId = 0;
  {
    // Copied under the mutex so that the acknowledgement can be sent without holding it.
    std::lock_guard<std::mutex> lock(announcementMutex_);
    announced = record.announced;
    announcementId = record.messageId;
  }
  if (announced) {
    const SFPStatusMessage sm(announcementId, SFPStatusCode::ACK);
    logInfo(kTag, "Send SM (ID=" + std::to_string(sm.getMessageId()) + ", StatusCode=ACK");
    sendMessage(sm);
  }
  // Must happen before the function returns: the map points to the local record, and erasing it
  // under the mutex ensures that onFileAnnouncement no longer writes there.
  unregister();
  return record.fileId;
}

void SFPClient::waitForFileAnnouncement(FileAnnouncement& record) {
  std::unique_lock<std::mutex> lock(announcementMutex_);
  // The condition is tested first, so an announcement that arrived during sendControlMessage ends
  // the wait at once. A time-out is only logged; the caller sees it from `announced` being false.
  if (!platform::waitFor(announcementArrived_, lock, std::chrono::milliseconds(kAnnouncementTimeoutMs),
                         [&] { return record.announced; })) {
    logError("SFPClient::waitForFileAnnouncement", "Timeout reached for receiving file announcement");
  }
}

// The FAT is fetched like a file, under the name "-1".
bool SFPClient::downloadFAT(MemoryCache& cache) { return downloadFileContent("-1", cache, kFatSize); }

bool SFPClient::getAvailableFileIDs(std::vector<int32_t>& fileIds) {
  // The result is not looked at: a refused packet delay does not keep the FAT from being read.
  sendControlMessage(SFPControlMessage::createSetPacketDelay(100), true);
  MemoryCache cache;
  if (!downloadFAT(cache)) {
    logError("SFPClient::getAvailableFileIDs", "Failed to get FAT");
    return false;
  }
  // Too short to hold a trailer means no entries, which counts as success. The test also keeps the
  // unsigned subtraction below from wrapping round.
  if (cache.getSize() < kFatTrailerSize) return true;
  const uint64_t entriesSize = cache.getSize() - kFatTrailerSize;
  uint8_t entry[kFatEntrySize];
  // An incomplete entry at the end is skipped.
  for (uint64_t offset = 0; offset + kFatEntrySize <= entriesSize; offset += kFatEntrySize) {
    cache.read(offset, entry, kFatEntrySize);
    uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = (word << 8) | entry[i];  // little-endian
    const uint32_t state = static_cast<uint32_t>((word >> 28) & 0xF);
    // Bits 28 to 31 are the state, bits 0 to 19 the ID. The bytes 05 00 00 20 00 00 00 00 give the
    // word 0x20000005, so state 2 and ID 5, which is appended. IDs already in fileIds stay.
    if (state == 2) fileIds.push_back(static_cast<int32_t>(word & 0xFFFFF));
  }
  return true;
}

bool SFPClient::getFATTrailer(uint8_t (&trailer)[kFatTrailerSize]) {
  sendControlMessage(SFPControlMessage::createSetPacketDelay(100), true);
  MemoryCache cache;
  // The size test comes before the read, since the trailer's offset is counted back from the end
  // and would wrap for a shorter FAT.
  if (!downloadFAT(cache) || cache.getSize() < kFatTrailerSize) return false;
  cache.read(cache.getSize() - kFatTrailerSize, trailer, kFatTrailerSize);
  return true;
}

bool SFPClient::checkJumboFrames(bool& supported) {
  // Cleared first because the return value is taken from it; an error of an earlier call would
  // otherwise count against this test.
  lastErrorCode_ = 0;
  supported = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    MemoryCache cache;
    // Requests just one chunk's worth of the FAT; the first success ends the tries.
    if (downloadFileContent("-1", cache, kChunkSize)) {
      supported = true;
      break;
    }
  }
  return lastErrorCode_ == 0;
}

bool SFPClient::abortRequest(uint16_t rcMessageId) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    SFPStatusCode status = SFPStatusCode::UNDEFINED;
    if (sendControlMessage(SFPControlMessage::createAbortRequest(rcMessageId), status, true)) return true;
    // A refusal also ends the tries, because it shows that the logger received the abort. Only
    // silence or a failed send is repeated, up to three times in all.
    if (status != SFPStatusCode::UNDEFINED) return true;
  }
  return false;
}

bool SFPClient::downloadFile(const std::string& remotePath, const std::string& localPath, uint32_t size) {
  MemoryCache cache;
  // The local file is opened after the download has succeeded, so a failed one leaves an existing
  // file untouched. The whole content is held in memory until then.
  if (!downloadFileContent(remotePath, cache, size)) return false;
  std::ofstream out(localPath, std::ios::binary | std::ios::trunc);
  if (!out) {
    lastErrorCode_ = FTP_WRITE_LOCAL_FILE_ERROR;
    return false;
  }
  for (size_t i = 0; i < cache.getChunkCount(); ++i)
    out.write(reinterpret_cast<const char*>(cache.getChunkData(i)),
              static_cast<std::streamsize>(cache.getChunkSize(i)));
  return true;
}

// The empty locked block matters: a waiter that has just found its condition false still holds the
// mutex until it sleeps. Passing through the mutex first puts the notification after that point,
// so it is not lost.
void SFPClient::signalDownloadEvent() {
  { std::lock_guard<std::mutex> lock(downloadEventMutex_); }
  downloadEvent_.notify_all();
}
