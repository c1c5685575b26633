#include "streaming/TraceMessageBufferReadingThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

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
  int received = 0;
  {
    const MutexLocker socketLock(socketMutex_);
    // A stop may have come while this thread waited for the lock: the data thread owns the
    // socket from then on.
    if (!running_.load()) return false;
    const MutexLocker bufferLock(bufferMutex_);
    if (buffer_.isFull()) {
      const uint64_t count = buffer_.pendingBytes();
      listener_.onBytesDiscarded(count, buffer_);
      buffer_.dropAll();
    }
    received = buffer_.read();
  }
  if (received > 0) {
    listener_.onBytesReceived();
    return true;
  }
  if (received == -2 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  // 0: the peer closed the connection. A receive error other than a pause (a reset
  // connection) repeats at every pass: the connection is gone as well.
  if (received == 0 || received == -2) {
    listener_.onSocketClosed();
    return false;
  }
  return true;
}
