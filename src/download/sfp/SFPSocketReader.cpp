/*
 * Receives the datagrams of the client's socket on a thread of its own and hands the decoded
 * messages to the registered listeners. The loop takes a batch, drops what is truncated or does
 * not come from the client's host and port, and passes the rest through dispatch; when nothing is
 * queued it polls. Between batches it compares the time of the last noted chunk data with the
 * time-out and reports a stall to the same listeners. stateMutex_ guards the running flag, thread
 * ID and stall clock and is free during callbacks; listenerMutex_ is held throughout them.
 */
#include "download/sfp/SFPSocketReader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "common/ClientLogHandler.h"
#include "download/sfp/SFPClient.h"
#include "download/sfp/SFPCompletionChunksMessage.h"
#include "download/sfp/SFPErrorState.h"
#include "download/sfp/SFPMessageBase.h"
#include "download/sfp/SFPSocketReaderListener.h"

namespace {

constexpr const char* kSocketReaderThreadTag = "SFPSocketReader::threadCode";

// Cuts to whole milliseconds: 1.9 ms counts as 1, so a "greater than" limit is passed only a full
// millisecond later.
int64_t socketReaderMillisSince(platform::Clock::TimePoint since, platform::Clock::TimePoint now) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
}

}  // namespace

SFPSocketReader::SFPSocketReader(SFPClient& client, SFPErrorState& errorState)
    : LogInstance(&client), client_(client), errorState_(errorState) {}

SFPSocketReader::~SFPSocketReader() {
  // The loop ends only once the flag is cleared, so stop must come before join.
  stop();
  join();
}

void SFPSocketReader::start() {
  {
    // Set before the thread exists: the loop would end at its first check if running_ were still
    // false, and waitForThreadId could return the ID of an earlier run.
    std::lock_guard<std::mutex> lock(stateMutex_);
    running_ = true;
    threadId_ = 0;
  }
  Thread::start();
}

// Only clears the flag and does not wake the poll: the thread notices after the batch in hand or
// at most one poll time-out.
void SFPSocketReader::stop() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  running_ = false;
}

void SFPSocketReader::join() { Thread::join(); }

bool SFPSocketReader::isRunning() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return running_;
}

void SFPSocketReader::setDataTimeoutEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  dataTimeoutEnabled_ = enabled;
  // Enabling counts as fresh data, so the time-out runs from this moment and not from the clock's
  // zero point.
  lastChunkData_ = enabled ? platform::clock().now() : platform::Clock::TimePoint{};
}

// The receive loop does not call this for the datagrams it reads; without such calls the stall
// clock runs on from the moment of enabling.
void SFPSocketReader::noteChunkData() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (dataTimeoutEnabled_) lastChunkData_ = platform::clock().now();
}

void SFPSocketReader::addListener(SFPSocketReaderListener* listener) {
  // The same lock is held while listeners are called, so a listener must not add or remove
  // listeners from inside a callback. The pointer is not checked and must not be null; one added
  // twice is called twice.
  std::lock_guard<std::mutex> lock(listenerMutex_);
  listeners_.push_back(listener);
}

void SFPSocketReader::removeListener(SFPSocketReaderListener* listener) {
  // Waits for a callback round in progress; after the return the removed entry is not called
  // again. Only the first match goes, and an unknown listener is ignored.
  std::lock_guard<std::mutex> lock(listenerMutex_);
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it != listeners_.end()) listeners_.erase(it);
}

void SFPSocketReader::onDataTimeOut(uint64_t milliseconds) {
  ClientLogHandler::log(LogLevel::Info, "SFPSocketReader::onDataTimeOut", "Data timeout detected in SFPSocketReader");
  std::lock_guard<std::mutex> lock(listenerMutex_);
  // The pointer refers to this call's parameter, so a listener must not keep it.
  for (SFPSocketReaderListener* listener : listeners_) listener->onDataTimeOut(&milliseconds);
}

int64_t SFPSocketReader::waitForThreadId() {
  if (!isStarted()) return -1;
  std::unique_lock<std::mutex> lock(stateMutex_);
  // 0 means "not known yet"; the wait ends with the real ID or with the -1 that threadCode sets.
  threadIdSet_.wait(lock, [&] { return threadId_ != 0; });
  return threadId_;
}

void SFPSocketReader::threadCode() {
  SFPErrorState::runGuarded(*this, kSocketReaderThreadTag, "SFPSocketReader thread", errorState_, [&] { runLoop(); });
  // A failed reader must not leave a waiter for its id hanging.
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (threadId_ == 0) threadId_ = -1;
  threadIdSet_.notify_all();
}

void SFPSocketReader::runLoop() {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    threadId_ = ClientLogHandler::currentThreadId();
  }
  threadIdSet_.notify_all();

  const std::string name = client_.getClientName();
  logInfo(kSocketReaderThreadTag, "SFPSocketReader thread started for SFPClient" +
                                      (name.empty() ? std::string() : " (" + name + ")") + " " + client_.getHost() +
                                      ", listening on port " + std::to_string(client_.getLocalPort()));

  // Up to kBatch datagrams per system call: at full speed one call per datagram (and one
  // more to wait) costs the reader more than the chunks themselves, and a reader that falls
  // behind lets the chunks of new requests wait behind a long queue of older ones.
  std::vector<uint8_t> buffers(kBatch * kReceiveBufferSize, 0);
  // Entry i of these three arrays and slot i of the buffers belong to the same datagram; the
  // vectors keep their size, so the pointers set up below stay valid.
  std::vector<mmsghdr> messages(kBatch);
  std::vector<iovec> parts(kBatch);
  std::vector<sockaddr_in> sources(kBatch);
  // Decoded chunks point into these buffers; the file buffer copies their data once.
  SFPCompletionChunksMessage::setCopyData(false);
  const int fd = client_.getSocket();
  in_addr hostAddress{};
  // inet_pton takes numeric addresses only; with a host name hostValid stays false and no datagram
  // passes the sender check.
  const bool hostValid = ::inet_pton(AF_INET, client_.getHost().c_str(), &hostAddress) == 1;
  const uint16_t hostPort = htons(static_cast<uint16_t>(client_.getPort()));
  bool foreignLogged = false;

  const auto pollTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(
      platform::clock().toRealDuration(std::chrono::milliseconds(kPollTimeoutMs)));
  // poll waits in real time, so the clock's time-out is converted first. A result of 0.4 ms would
  // be cut to 0 and make the loop spin, hence at least 1.
  const int pollMs = static_cast<int>(std::max<int64_t>(1, pollTimeout.count()));

  // The order of the checks matters: empty and truncated datagrams are logged before the sender is
  // looked at, so they do not count as foreign. One of 1 to 15 bytes from the endpoint is dropped
  // without a log line.
  const auto handle = [&](const uint8_t* bytes, size_t length, bool truncated, const sockaddr_in& from) {
    if (length == 0 && !truncated) {
      ClientLogHandler::log(LogLevel::Error, kSocketReaderThreadTag, "Socket recv error - Socket closed");
    } else if (truncated) {
      // Longer than a full chunk: dropped, never cut to a chunk of wrong data.
      ClientLogHandler::log(LogLevel::Error, kSocketReaderThreadTag, "Socket recv error: " + std::to_string(EMSGSIZE));
    } else if (!hostValid || from.sin_family != AF_INET || from.sin_addr.s_addr != hostAddress.s_addr ||
               from.sin_port != hostPort) {
      // Not from the endpoint: dropped undecoded, and said once per connection.
      foreignDatagrams_.fetch_add(1);
      if (!foreignLogged) {
        foreignLogged = true;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        logWarning(kSocketReaderThreadTag, std::string("Dropped datagrams from ") + text + ":" +
                                               std::to_string(ntohs(from.sin_port)) + ", not the SFP endpoint " +
                                               client_.getHost() + ":" + std::to_string(client_.getPort()));
      }
    } else if (length >= SFPMessageBase::kHeaderSize) {
      dispatch(bytes, length);
    }
  };

  platform::Clock::TimePoint lastCheck = platform::clock().now();
  while (isRunning()) {
    const platform::Clock::TimePoint t0 = platform::clock().now();
    for (size_t i = 0; i < kBatch; ++i) {
      parts[i] = iovec{buffers.data() + i * kReceiveBufferSize, kReceiveBufferSize};
      // Rebuilt for each call, because recvmmsg overwrites the address length, flags and message
      // length of the entries it fills.
      messages[i] = mmsghdr{};
      messages[i].msg_hdr.msg_name = &sources[i];
      messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    // Takes what is already queued and does not block; the waiting is left to poll.
    const int received = ::recvmmsg(fd, messages.data(), kBatch, MSG_DONTWAIT, nullptr);
    bool idle = false;
    if (received > 0) {
      for (int i = 0; i < received; ++i)
        handle(buffers.data() + static_cast<size_t>(i) * kReceiveBufferSize, messages[i].msg_len,
               (messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0, sources[i]);
    } else {
      // errno is saved before another call can change it. EAGAIN only means an empty queue, and
      // errors after stop are not logged.
      const int error = received < 0 ? errno : 0;
      if (received < 0 && error != EAGAIN && error != EWOULDBLOCK && isRunning())
        ClientLogHandler::log(LogLevel::Error, kSocketReaderThreadTag, "Socket recv error: " + std::to_string(error));
      // Nothing queued: wait for the next datagram, at most one poll time-out.
      pollfd pfd{fd, POLLIN, 0};
      // Only a poll that timed out counts as idle; a datagram or a poll error returns nonzero.
      idle = ::poll(&pfd, 1, pollMs) == 0;
    }
    // A flood of datagrams that bring no new data must not hide a stall: besides every empty
    // wait, the clock is also checked once per poll time-out while datagrams keep coming.
    const platform::Clock::TimePoint now = platform::clock().now();
    if (idle || socketReaderMillisSince(lastCheck, now) >= kPollTimeoutMs) {
      lastCheck = now;
      checkDataTimeOut();
    }
    // Covers the whole round, so slow listeners count here as well as the wait in poll.
    const int64_t needed = socketReaderMillisSince(t0, platform::clock().now());
    if (needed > kHangUpWarningMs)
      logWarning(kSocketReaderThreadTag, "Select hang-up on SFP-Socket. Needed " + std::to_string(needed) + "ms.");
  }
}

void SFPSocketReader::dispatch(const uint8_t* bytes, size_t length) {
  // Parse never returns null, but unreadable datagrams arrive as INVALID messages, which listeners
  // get too. The message dies on return and its chunk data lies in a reused receive buffer, so
  // listeners must copy what they keep.
  std::unique_ptr<SFPMessageBase> message = SFPMessageBase::parse(bytes, length);
  std::lock_guard<std::mutex> lock(listenerMutex_);
  for (SFPSocketReaderListener* listener : listeners_) listener->onMessageReceived(*message);
}

void SFPSocketReader::checkDataTimeOut() {
  int64_t elapsed = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (!dataTimeoutEnabled_) return;
    elapsed = socketReaderMillisSince(lastChunkData_, platform::clock().now());
  }
  // Called after the lock is released, so listeners may use the methods that take stateMutex_. The
  // stall clock is not reset here: the report repeats at later checks with a growing time until
  // data is noted or the time-out is disabled.
  if (elapsed > kDataTimeoutMs) onDataTimeOut(static_cast<uint64_t>(elapsed));
}
