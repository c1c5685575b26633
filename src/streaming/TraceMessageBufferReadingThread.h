#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "common/Mutex.h"
#include "common/Thread.h"

class TraceMessageBufferWrapper;

// Moves the bytes of one streaming port from its socket into the port's receive buffer, and
// does nothing else: decoding happens on the data thread. It sleeps in poll until the socket
// has bytes (or it is told to stop), so that a record reaches the data thread as soon as it has
// arrived.
//
// Each receive takes up to a chunk straight into the free end of the buffer: only this thread
// writes there, so the kernel copies without the buffer mutex, and the mutex is taken only to
// hand out that free end and to publish the bytes received. When the unread bytes fill the whole
// buffer and more bytes have come, the unread bytes are dropped together with the queued
// messages, counted and reported (onBytesDiscarded), and the receive goes on into the emptied
// buffer. A closed connection or a receive error ends the thread after one onSocketClosed.
//
// Locks: the socket mutex around each receive (shared with the data thread, which sends on the
// socket and drains it after a stop), inside it the buffer mutex (shared with the data thread,
// which takes messages out) only for a moment before and after the receive. The listener's
// onBytesDiscarded is called holding both, and must not wait for anything: the data thread may
// be waiting for a slow listener, and the receives must go on meanwhile.
class TraceMessageBufferReadingThread : public Thread {
 public:
  class Listener {
   public:
    virtual void onSocketClosed() = 0;
    // count: the unread bytes and queued record bytes dropped with the buffer. Returns at once.
    virtual void onBytesDiscarded(uint64_t count, TraceMessageBufferWrapper& buffer) = 0;
    // Bytes were received into the buffer (called after the buffer mutex is released).
    virtual void onBytesReceived() = 0;

   protected:
    ~Listener() = default;
  };

  TraceMessageBufferReadingThread(Mutex& socketMutex, Mutex& bufferMutex, int socket, TraceMessageBufferWrapper& buffer,
                                  Listener& listener, std::string name);
  ~TraceMessageBufferReadingThread() override;

  // Clears the running flag and wakes the thread; join() then waits for it.
  void stop();
  bool isRunning() const { return running_.load(); }

 protected:
  void threadCode() override;

 private:
  bool readOnce();

  std::atomic<bool> running_{true};
  int wakeFd_ = -1;
  Mutex& socketMutex_;
  Mutex& bufferMutex_;
  int socket_;
  TraceMessageBufferWrapper& buffer_;
  Listener& listener_;
  std::string name_;
  // Bytes a receive takes at most before the data thread is told.
  static constexpr size_t kChunk = 65536;
};
