#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "common/Mutex.h"
#include "common/Thread.h"
#include "messages/core/MessageRecycler.h"
#include "streaming/RawRecordMessage.h"
#include "streaming/RawRecordReader.h"
#include "streaming/StreamingChannel.h"
#include "streaming/StreamingEntries.h"
#include "streaming/StreamingFilterSet.h"
#include "streaming/StreamingThreadListener.h"
#include "streaming/TraceMessageBufferReadingThread.h"

class MessageBase;
class TraceMessageBufferWrapper;

// The connection to one streaming port of a logger. init (on the caller's thread) connects,
// sends the set-up record (every channel of the port, marked by whether the filter set selects
// it) and waits up to 3 s for the logger's time record, whose first value is the port's time
// base. Started, the thread takes the records its reading thread has framed, moves them into
// the cluster's joint numbering (channel starts), drops what the filters refuse, adds clock
// offset and time base to the time stamps, renames the record's channel by the channel mapping
// and hands them to the forwarder, a batch at a time. While raw listeners alone listen, the
// busiest kinds go on undecoded (RawRecordReader), each as the decoding path would have left
// its bytes. START and STOP go out on the same connection.
//
// Life: created idle; init; start; the streaming object sends START (sendStart); a stop
// request makes the loop send STOP, drop what is buffered (reported as discarded) and drain
// the socket, and the thread idles; finish (or the destructor) stops it if need be, ends the
// loop and joins it. A connection the logger closes is reported once to the forwarder
// (onThreadError 1) and ends the loop.
//
// Waits wake on their events: the loop sleeps on a condition variable that the reading thread
// signals after each receive and the streaming object after each change of state.
//
// Flow: the hand-over waits while the forwarder's queue is full (a slow listener), and a batch
// the forwarder lets this thread deliver itself runs the listeners; both hold none of this
// thread's locks, so the reading thread reads on meanwhile and a full buffer drops rather than
// blocking the logger. The reading thread only counts what it drops; this thread reports it
// once the records taken out before the drop are handed over, and takes none after it until
// then, so that the report keeps its place among the port's records.
//
// Locks, outer first: socket mutex, buffer mutex, the forwarder's own (the forwarder's reports
// are made under the buffer mutex at most, and never wait); the state mutex is taken alone.
class DataStreamingThread : public Thread, public TraceMessageBufferReadingThread::Listener {
 public:
  static constexpr int32_t kErrorProtocol = 68;  // no time base from the logger
  static constexpr int32_t kErrorSocket = 69;
  // The most records handed to the forwarder in one step.
  static constexpr size_t kBatch = 256;
  // The most records taken out of the buffer in one hold of its mutex.
  static constexpr size_t kRun = 256;

  DataStreamingThread(const LoggerEntry& logger, const PortEntry& port, const StreamingFilterSet& filters,
                      int32_t listenerMode, StreamingThreadListener& forwarder, uint64_t bufferSize, bool addTimeBase);
  ~DataStreamingThread() override;

  // Sets up the connection to the logger's address and this port. False with the error code
  // (68 no time base, 69 a socket failure) and a log line.
  bool init(const std::string& address);
  // Connects the socket within 2 s. Called by init with the socket mutex held.
  bool connectStreamingSocket(const std::string& address);
  // Sends the message serialised with the sync word, under the socket mutex.
  bool sendMessage(const MessageBase& message);
  // Sends START. The thread stops idling before START leaves, so that what the logger sends
  // right behind it is forwarded even when it then closes the port at once; a START that could
  // not be sent leaves the thread idle.
  bool sendStart();

  // Starts the thread when it is not running and waits until its loop runs.
  void startAndWait();
  // Asks a thread that is not idle to send STOP, without waiting: several ports stop at once.
  void askToStop();
  // Asks a thread that is not idle to send STOP and waits (at most a few seconds) until it
  // idles; then ends the loop and joins the thread. Called by the streaming object and the
  // destructor.
  void finish();

  bool isIdle() const { return idle_.load(); }
  bool isInitialised() const { return initialised_.load(); }
  bool isRunning() const { return running_.load(); }
  int32_t getErrorCode() const { return errorCode_.load(); }
  int32_t getListenerMode() const { return listenerMode_.load(); }
  void setListenerMode(int32_t mode) { listenerMode_.store(mode); }
  void setClockOffset(int64_t offset) { clockOffset_.store(offset); }
  uint32_t getThreadId() const { return threadId_.load(); }
  uint64_t getTimeBase() const { return timeBase_.load(); }
  int32_t getPort() const { return port_; }
  int32_t getMainboardNumber() const { return mainboardNumber_; }
  const StreamingChannelList& getPortChannels() const { return portChannels_; }
  const std::string& getName() const { return name_; }
  uint64_t getBufferSize() const { return bufferSize_; }

  // Reading thread.
  void onSocketClosed() override;
  void onBytesDiscarded(uint64_t count, TraceMessageBufferWrapper& buffer) override;
  void onBytesReceived() override;

 protected:
  void threadCode() override;

 private:
  void setIdle(bool idle);
  void threadCodeStreaming();
  uint64_t waitForTimeBase();
  void requestStop();
  // Sends STOP, drops what is buffered and drains the socket; reports the dropped bytes.
  void handleStop(TraceMessageBufferWrapper& buffer, TraceMessageBufferReadingThread& reader);
  // Takes out and forwards every complete record, until a stop request comes.
  void forwardBuffered(TraceMessageBufferWrapper& buffer);
  // Takes up to kRun records into the batch under the buffer mutex; false when the buffer holds
  // no complete record any more. rawOnly: only raw listeners take the records, which then go
  // on undecoded where the raw record reader can read them.
  bool takeRun(TraceMessageBufferWrapper& buffer, bool rawOnly);
  template <bool kRawOnly>
  bool takeRunOf(TraceMessageBufferWrapper& buffer);
  // Holding the buffer mutex: reports the bytes the buffer lost since the last report.
  void reportSkipped(TraceMessageBufferWrapper& buffer);
  // What a full buffer dropped since the last report: the batch taken before it is handed over
  // first, then the drop is reported behind its last record.
  void reportDropped();
  // A line in the log for the bytes dropped: at the first drop, then at most one a second.
  void logDropped(uint64_t count, bool flush);
  // At the end of the connection: reports and drops what the buffer still holds.
  void reportLeftOver(TraceMessageBufferWrapper& buffer);
  // A record the raw record reader read, or one it left to the decoding path (read false).
  struct Taken {
    std::unique_ptr<MessageBase> message;
    bool read = false;
    bool passes = false;
    uint64_t timeStamp = 0;  // read: as listeners see it
  };
  Taken takeNext(TraceMessageBufferWrapper& buffer, bool stamp, uint64_t stampOffset);
  // A spent message back into the pools the next records are taken into.
  void reuseSpent(TraceMessageBufferWrapper& buffer, std::unique_ptr<MessageBase>& spent);
  // The batch to the forwarder; waits while its queue is full.
  void handOver();
  void prefetchSpare() const;
  // Channel starts, filters, time stamp and channel mapping; false for a record the filters
  // refuse.
  bool prepare(MessageBase& message);
  void reportDiscarded(uint64_t count, uint64_t timeStamp);
  // A recorded time stamp with the clock offset and, when asked for, the time base added.
  uint64_t stampedTime(uint64_t timeStamp) const;
  void setError(int32_t code) { errorCode_.store(code); }

  // Set at construction.
  std::string address_;
  int32_t port_ = -1;
  int32_t mainboardNumber_ = 0;
  StreamingChannelList portChannels_;
  StreamingChannelList streamableChannels_;
  const StreamingFilterSet filters_;
  ChannelStartOffsets channelStarts_;
  ChannelMapping channelMapping_;
  StreamingThreadListener& forwarder_;
  const bool addTimeBase_;
  const uint64_t bufferSize_;
  std::string name_;

  int socket_ = -1;
  Mutex socketMutex_;
  Mutex bufferMutex_;
  // Bytes a full buffer dropped that are not reported yet; written under bufferMutex_ (read
  // without it to see whether any wait).
  std::atomic<uint64_t> droppedUnreported_{0};
  // The data thread's: the drops not yet in the log, and when the last line was written.
  uint64_t droppedUnlogged_ = 0;
  uint64_t dropsUnlogged_ = 0;
  uint64_t dropLoggedAtMs_ = 0;
  bool dropLogged_ = false;
  // The time (as listeners see it) of the last record taken out of the buffer; guarded by
  // bufferMutex_. Reports of dropped data are placed behind it.
  uint64_t lastTakenTimeStamp_ = 0;
  // The buffer's skipped bytes reported so far; guarded by bufferMutex_.
  uint64_t skippedReported_ = 0;
  // The batch forwardBuffered fills, kept with its room: growing a fresh one for every pass
  // made the allocator merge every record freed meanwhile on the forwarder's side each time.
  std::vector<ForwardedMessage> batch_;
  // The data thread's: records are decoded into messages the forwarder is done with (spare_,
  // given to the recycler one per record taken, so that it holds what the next ones need).
  MessageRecycler recycler_;
  // Taken in the order the forwarder delivered them: the oldest have had the longest time to
  // leave its processor's caches.
  std::vector<std::unique_ptr<MessageBase>> spare_;
  size_t nextSpare_ = 0;
  // Whether the forwarder thread delivered some of spare_ (then their lines are asked for
  // ahead of their reuse).
  bool spareElsewhere_ = false;
  // Bytes that came after the time record in the same receive: the first of the stream.
  std::vector<uint8_t> leftover_;
  // Bytes of records that came before the time record; reported when streaming begins.
  uint64_t droppedBeforeTimeBase_ = 0;

  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> idle_{true};
  std::atomic<bool> socketClosed_{false};
  std::atomic<bool> initialised_{false};
  std::atomic<uint64_t> timeBase_{0};
  std::atomic<int32_t> errorCode_{0};
  std::atomic<int32_t> listenerMode_{0};
  std::atomic<int64_t> clockOffset_{0};
  std::atomic<uint32_t> threadId_{0};

  std::mutex stateMutex_;
  std::condition_variable stateChanged_;
  bool dataArrived_ = false;  // guarded by stateMutex_
  bool loopRuns_ = false;     // guarded by stateMutex_
  bool ended_ = false;        // guarded by stateMutex_

  // The data thread's: the undecoded records' path (on the copies above) and its spent
  // records, into whose kept bytes' room the next records are copied.
  RawRecordReader rawReader_;
  static constexpr size_t kRawKept = 1024;
  std::vector<std::unique_ptr<RawRecordMessage>> rawSpare_;
  std::unique_ptr<RawRecordMessage> rawNext_;
};
