#include "streaming/TraceMessageBufferReadingThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "common/ClientLogHandler.h"
#include "streaming/StreamingLog.h"
#include "streaming/TraceMessageBufferWrapper.h"

TraceMessageBufferReadingThread::TraceMessageBufferReadingThread(Mutex& socketMutex, Mutex& bufferMutex, int socket,
                                                                 TraceMessageBufferWrapper& buffer, Listener& listener,
                                                                 std::string name)
    : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      socketMutex_(socketMutex),
      bufferMutex_(bufferMutex),
      socket_(socket),
      buffer_(buffer),
      listener_(listener),
      name_(std::move(name)) {}

TraceMessageBufferReadingThread::~TraceMessageBufferReadingThread() {
  stop();
  join();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void TraceMessageBufferReadingThread::stop() {
  running_.store(false);
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
  }
}

void TraceMessageBufferReadingThread::threadCode() {
  StreamingLog::info(name_, "TraceMessageBufferReadingThread::threadCode",
                     "ThreadID: " + std::to_string(ClientLogHandler::currentThreadId()));
  while (running_.load()) {
    pollfd waits[2] = {{socket_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = ::poll(waits, wakeFd_ >= 0 ? 2 : 1, wakeFd_ >= 0 ? -1 : 100);
    if (ready < 0) {
      if (errno == EINTR) continue;
      listener_.onSocketClosed();
      return;
    }
    if (!running_.load()) return;
    if (ready == 0 || waits[0].revents == 0) continue;
    if (!readOnce()) return;
  }
}

bool TraceMessageBufferReadingThread::readOnce() {
  ssize_t received = 0;
  int error = 0;
  {
    const MutexLocker socketLock(socketMutex_);
    // A stop may have come while this thread waited for the lock: the data thread owns the
    // socket from then on.
    if (!running_.load()) return false;
    std::span<uint8_t> room;
    {
      const MutexLocker bufferLock(bufferMutex_);
      room = buffer_.roomAtEnd();
    }
    if (room.empty()) {
      // The unread bytes fill the whole buffer. They are dropped only when more bytes have
      // really come: a peer that closed or a wake without data drops nothing.
      uint8_t next = 0;
      do {
        received = ::recv(socket_, &next, 1, MSG_PEEK);
      } while (received < 0 && errno == EINTR);
      error = errno;
      if (received > 0) {
        const MutexLocker bufferLock(bufferMutex_);
        // The data thread may have taken records out meanwhile.
        room = buffer_.roomAtEnd();
        if (room.empty()) {
          listener_.onBytesDiscarded(buffer_.pendingBytes(), buffer_);
          buffer_.dropAll();
          room = buffer_.roomAtEnd();
        }
      }
    }
    if (!room.empty()) {
      // Received straight into the free end of the buffer without its mutex: the data thread
      // goes on taking records out of the unread bytes before it while the kernel copies, and
      // nothing moves them while the end is free. The mutex is held only to publish the bytes.
      do {
        received = ::recv(socket_, room.data(), std::min(room.size(), kChunk), 0);
      } while (received < 0 && errno == EINTR);
      error = errno;
      if (received > 0) {
        const MutexLocker bufferLock(bufferMutex_);
        buffer_.receivedInto(static_cast<size_t>(received));
      }
    }
  }
  if (received > 0) {
    listener_.onBytesReceived();
    return true;
  }
  if (received < 0 && (error == EAGAIN || error == EWOULDBLOCK)) return true;
  // 0: the peer closed the connection. A receive error other than a pause (a reset
  // connection) repeats at every pass: the connection is gone as well.
  if (received < 0)
    StreamingLog::error(name_, "TraceMessageBufferReadingThread::readOnce", "recv error:" + std::to_string(error),
                        StreamingLog::Copies::OwnOnly);
  listener_.onSocketClosed();
  return false;
}
