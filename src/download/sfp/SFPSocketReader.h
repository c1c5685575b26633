#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/LogInstance.h"
#include "common/StdMutex.h"
#include "common/Thread.h"
#include "platform/Clock.h"

class SFPClient;
class SFPErrorState;
class SFPSocketReaderListener;

// The thread that reads an SFP client's UDP socket: it decodes every datagram from the SFP
// endpoint the client talks to (its host's address and port) and hands it to its listeners
// (the client, and a download's range scheduler), and it watches a running download for a
// stall in its chunk data. Datagrams from any other address or port are counted and dropped
// undecoded: another program on the logger's host is no source of file data.
//
// Stall clock: while the data time-out is switched on, the client reports each chunk or part
// the file buffer took as new (noteChunkData). More than 100 ms without one makes the reader
// call onDataTimeOut, and again at each further wait, with a growing count. Received datagrams
// alone do not reset the clock, so a stream of duplicates or stale chunks cannot keep a dead
// download alive.
class SFPSocketReader : public Thread, public LogInstance {
 public:
  // One CC with a full chunk: 16 header bytes and 4096 data bytes. Longer datagrams are errors.
  static constexpr size_t kReceiveBufferSize = 4112;
  // Datagrams taken per system call.
  static constexpr size_t kBatch = 32;
  static constexpr int64_t kDataTimeoutMs = 100;
  static constexpr int64_t kPollTimeoutMs = 10;
  static constexpr int64_t kHangUpWarningMs = 200;

  SFPSocketReader(SFPClient& client, SFPErrorState& errorState);
  ~SFPSocketReader() override;
  SFPSocketReader(const SFPSocketReader&) = delete;
  SFPSocketReader& operator=(const SFPSocketReader&) = delete;

  // Sets the running flag and starts the thread; the client's socket must be bound.
  void start();
  // Clears the running flag; the thread leaves its loop within one poll time-out.
  void stop();
  // Waits for the thread, when there is one.
  void join();
  bool isRunning() const;

  // On: the stall clock starts now. Off: no stall is reported.
  void setDataTimeoutEnabled(bool enabled);
  // New chunk data was stored: the stall clock starts again.
  void noteChunkData();

  // Listeners are called on the reader's thread under the listener mutex: a listener must not
  // add or remove listeners from inside a call. Removal returns after a call in progress.
  void addListener(SFPSocketReaderListener* listener);
  void removeListener(SFPSocketReaderListener* listener);

  // Logs the stall and tells every listener.
  void onDataTimeOut(uint64_t milliseconds);

  // The operating system's id of the reader's thread once it has started; waits for it. -1 when
  // the reader was not started or its thread ended before.
  int64_t waitForThreadId();

  // Datagrams dropped because they came from another address or port than the endpoint's.
  uint64_t getForeignDatagramCount() const { return foreignDatagrams_.load(); }

 protected:
  void threadCode() override;

 private:
  void runLoop();
  // Decodes one datagram of `length` bytes and dispatches it.
  void dispatch(const uint8_t* bytes, size_t length);
  // Calls onDataTimeOut when the switch is on and the clock has run past the limit.
  void checkDataTimeOut();

  SFPClient& client_;
  SFPErrorState& errorState_;

  StdMutex listenerMutex_;
  std::vector<SFPSocketReaderListener*> listeners_;

  mutable StdMutex stateMutex_;
  std::condition_variable threadIdSet_;
  bool running_ = true;
  bool dataTimeoutEnabled_ = false;
  platform::Clock::TimePoint lastChunkData_{};
  int64_t threadId_ = 0;
  std::atomic<uint64_t> foreignDatagrams_{0};
};
