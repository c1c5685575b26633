#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "common/Thread.h"
#include "conversion/text/MessageTextFormatter.h"
#include "streaming/ForwardingQueue.h"
#include "streaming/SourceChannelNames.h"
#include "streaming/StreamingChannel.h"
#include "streaming/StreamingThreadListener.h"

class IKRNXStreamingListener;

// What the forwarder needs of its streaming object.
class ForwarderOwner {
 public:
  // A logger closed a streaming port: stop the streaming from a thread that is not a callback
  // thread (the forwarder's own loop has ended when this is called).
  virtual void startStopStreamingThread() = 0;
  virtual std::string connectionName() = 0;

 protected:
  ~ForwarderOwner() = default;
};

// Between the data threads of all streaming ports and the host's listeners. Records wait in one
// queue ordered by time stamp (equal ones in arrival order) and leave by its rule (see
// ForwardingQueue): in time order across the ports, none much later than the forwarding delay
// after it came, a record stamped far ahead of its port alone once it has waited the delay. Each
// released record is named by its source channel and delivered to every listener, as its text
// line or as its record bytes. Reports of dropped data take their place in time: a report goes
// out just before the first record in turn whose time stamp is above the last one its port had
// handed over, or before its own port's first such record out of turn. A stop delivers nothing
// more once a listener call under way has returned: what is still queued, or handed over from
// then on, is dropped and reported as discarded (per port, in received bytes), and every report
// still waiting goes out before the thread ends.
//
// A logger that closes a streaming port aborts the streaming: every listener hears error 72
// once, the loop ends and the streaming object is told to stop.
//
// Threads: the forwarder thread delivers (onMessage, onDataDiscarded), or a port's data thread
// when it alone streams and nothing of it waits (see deliverOnCaller); the data threads queue
// and report errors (onError comes on the data thread); the streaming object's callers start and
// stop it and change listeners, also a listener from inside its own call. Every listener call
// (isAsciiListener included, of a delivery or of computeListenerMode) runs under the delivery
// mutex, from a copy of the list read under it; each record goes to the listeners registered
// when its delivery begins, so a change made meanwhile, inside any call of a delivery (a
// report's, a kind query's) or by another thread, counts from the next record on. A removal from
// another thread returns only once no delivery can reach the listener any more. One from inside
// a call returns at once: inside a call of this forwarder's listeners, the record under way
// still reaches the removed listener, and what the library made for it (`owned`) lives until
// that record is delivered (or the kind query under way has ended); inside a call of another
// forwarder's (another streaming object's, whose delivery may itself wait for this one), a
// delivery under way here calls it no more (each call looks it up first), and `owned` lives
// until no delivery holds a list read before the removal. The records released in one step are
// delivered without the queue's lock, so the data threads queue meanwhile; the queue is bounded,
// and a data thread that finds it full waits while its port's reading thread reads on (a slow
// listener makes the receive buffers fill and drop, reported, rather than the memory grow or
// the logger's sends block).
//
// Locks: queue mutex alone (records move in and out under it); delivery mutex, then one of
// report mutex, listener-list mutex and retired mutex; the spent-message mutex is taken alone.
// From inside another forwarder's listener call the delivery mutex is only tried, never waited
// for. The list mutex is never held while a listener is called: computeListenerMode asks the
// kinds under the delivery mutex, so that a change made inside a kind query returns at once.
class MessageForwarderThread : public Thread, public StreamingThreadListener {
 public:
  MessageForwarderThread(ForwarderOwner& owner, uint64_t forwardingDelayMs, uint32_t instanceNumber);
  ~MessageForwarderThread() override;

  void setForwardingDelay(uint64_t milliseconds);
  // The zone of the text lines: the logger's POSIX rule, or "UTC0".
  void setTimeZone(bool useLoggerTimeZone, const std::string& timeZone);
  // The loggers' channel mappings and channel starts, by mainboard number. The mappings name
  // channels as each logger numbers them; the data threads hand over records moved by the starts
  // into the cluster's joint numbering, so the records are named through mappings moved alike.
  void setChannelMappings(const std::map<int32_t, ChannelMapping>& mappings,
                          const std::map<int32_t, ChannelStartOffsets>& starts);
  // The ports of each logger (by mainboard number) that stream; every count starts at 0.
  void setStreamingPorts(const std::map<int32_t, std::set<int32_t>>& ports);

  // Starts the thread and waits until its loop runs; false when it could not be started. Reports
  // an earlier run left undelivered are forgotten.
  bool startAndWait();
  // Begins a stop: from now on no record is delivered (a listener call under way ends as it
  // would); what is queued or handed over is dropped and reported. The data threads then stop,
  // and stopAndJoin ends the loop.
  void beginStop();
  // Ends the loop, dropping what is queued (reported), delivers the reports that wait and joins
  // the thread; nothing when it does not run. Never called on the forwarder thread.
  void stopAndJoin();
  bool isRunning() const { return running_.load(); }
  // The system id of the forwarder thread while it runs, else 0.
  uint32_t getThreadId() const { return threadId_.load(); }
  // Whether this thread is inside a call of this forwarder's listeners (a kind query, a report
  // and onLoggerDropped on a caller's thread included) and holds the delivery mutex: a listener
  // called there may change the listeners without waiting for the mutex, and must not stop the
  // streaming, which waits for threads that wait for that mutex.
  bool onDeliveringThread() const;

  void addListener(IKRNXStreamingListener* listener);
  // `owned`: what the caller made for this listener, freed once no delivery can reach it.
  void removeListener(IKRNXStreamingListener* listener, std::shared_ptr<void> owned = {});
  // 0 no listener, 1 all take text lines, 2 all take record bytes, 3 both kinds. Each listener
  // is asked (isAsciiListener) as in any listener call; inside another forwarder's listener call
  // while this one delivers, 3 without asking.
  int32_t computeListenerMode();
  static constexpr int32_t kBothKinds = 3;
  void notifyLoggerDropped(int32_t mainboardNumber);

  // During a delivery, for the data pointer handed to the listener: the record's channel key and
  // time stamp; 0 otherwise.
  int64_t sourceChannelIdOf(const uint8_t* data);
  uint64_t timeStampOf(const uint8_t* data);

  bool onMessageReceived(ForwardedMessage message) override;
  // Takes the batch over in one step (the batch is left empty); waits while the queue is full.
  bool onMessagesReceived(std::vector<ForwardedMessage>& messages) override;
  // With one streaming port and nothing of it queued or on its way out, the data thread
  // delivers its batch itself (in time order, after the reports due before each record): the
  // queue could hold nothing back, and the records stay on the processor that decoded them.
  bool deliverOnCaller(std::vector<ForwardedMessage>& messages) override;
  void onPortChannels(int32_t mainboardNumber, int32_t port, const StreamingChannelList& channels) override;
  void onThreadError(int32_t kind, int32_t port) override;
  void onDataDiscarded(uint64_t count, const StreamingChannelList& channels, uint64_t timeStamp,
                       int32_t mainboardNumber, int32_t port) override;
  // Hands the messages delivered meanwhile to a data thread (swapped with the vector given);
  // true when the forwarder thread delivered some of them.
  bool takeSpentMessages(std::vector<std::unique_ptr<MessageBase>>& spent) override;

 protected:
  void threadCode() override;

 private:
  struct Report {
    std::shared_ptr<const StreamingChannelList> channels;
    uint64_t count = 0;
    int32_t mainboardNumber = 0;
    int32_t port = 0;
  };
  using Listeners = std::shared_ptr<const std::vector<IKRNXStreamingListener*>>;
  // Marks the thread as one that holds this forwarder's delivery mutex and calls listeners, for
  // as long as it lives (nested for another forwarder's listeners called meanwhile).
  class DeliveringHere {
   public:
    explicit DeliveringHere(const MessageForwarderThread& forwarder);
    ~DeliveringHere();
    DeliveringHere(const DeliveringHere&) = delete;
    DeliveringHere& operator=(const DeliveringHere&) = delete;

    // The innermost on this thread; each names the one it is nested in.
    static thread_local const DeliveringHere* innermost_;
    const MessageForwarderThread* const forwarder_;
    const DeliveringHere* const outer_;
  };

  // One pass: waits for a record to release, or delivers the released ones.
  void forwardMessages();
  // Without the queue mutex: names and delivers the records in order, those in turn (the first
  // inTurn) each after the reports that come before it; then hands the spent messages back.
  // madeHere: the records were decoded on this thread a batch ago (a data thread delivering its
  // own), their lines still in its caches, so none is asked for ahead.
  void deliverAll(std::vector<ForwardedMessage>& ready, bool madeHere, size_t inTurn);
  // Holding the delivery mutex: the record, named name_, to every listener of the list.
  void deliver(ForwardedMessage& forwarded, const std::vector<IKRNXStreamingListener*>& all, const char* name);
  // Delivers the reports below the time stamp (all of them with UINT64_MAX).
  void deliverReports(uint64_t below);
  // The reports below the time stamp; with a record, only those of its port.
  std::vector<Report> takeDueReports(uint64_t below, const ForwardedMessage* ofPort = nullptr);
  // Records from `from` on that will not be delivered: their bytes are reported per port, each
  // report placed at the port's first record among them.
  void reportUndelivered(const std::vector<ForwardedMessage>& records, size_t from);
  // Holding the delivery mutex.
  void callReports(const std::vector<Report>& due, const std::vector<IKRNXStreamingListener*>& all);
  // Calls call(listeners) under the delivery mutex, outside a step; from inside a listener call
  // (which holds it already) at once.
  template <typename Call>
  void callListeners(Call&& call);
  Listeners listeners();
  // Holding the delivery mutex, outside this forwarder's listener calls: frees what was retired
  // elsewhere, reads the list and forgets the removals made elsewhere before it; the list's
  // version.
  uint64_t readList(Listeners& list);
  // Holding the delivery mutex: false for a listener of the list read that was removed since
  // from inside another forwarder's listener call.
  bool mayCall(IKRNXStreamingListener* listener);
  // Frees what was retired elsewhere when no delivery is under way (else its holder does).
  void freeRetiredIfIdle();
  void clearQueue();
  bool onForwarderThread() const;
  // Whether this thread is inside a listener call of any forwarder.
  static bool insideListenerCall();
  // Holding the queue mutex: whether the batch may be delivered on its data thread.
  bool mayDeliverOnCaller(const std::vector<ForwardedMessage>& messages) const;

  ForwarderOwner& owner_;
  const uint32_t instanceNumber_;
  std::atomic<bool> running_{false};
  // Set by a stop: nothing more is delivered, what comes is dropped and reported.
  std::atomic<bool> dropping_{false};
  std::atomic<bool> errorStop_{false};
  std::atomic<uint32_t> threadId_{0};
  std::string logIdentity_;
  bool useLoggerTimeZone_ = false;
  std::string timeZone_ = "UTC0";

  // The most records queued; a data thread with more waits for room.
  static constexpr size_t kMaxQueued = 65536;
  // Records released in one step of the loop.
  static constexpr size_t kReleaseBatch = 512;
  // A held record is looked at again after this at the latest.
  static constexpr uint64_t kLongestWaitMs = 24 * 3600 * 1000;
  // The records forwardMessages releases, kept with their room (the forwarder thread's alone):
  // a fresh vector grown per pass made the allocator merge its freed blocks every time.
  std::vector<ForwardedMessage> ready_;

  mutable std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::condition_variable roomMade_;
  // Holds the forwarding delay and the streaming ports as well (their counts of records queued).
  ForwardingQueue queue_;
  uint64_t delayChanges_ = 0;
  bool loopRuns_ = false;
  uint64_t droppedWhileStopped_ = 0;
  // Records taken out of the queue that the forwarder thread is delivering; a data thread
  // delivering its batch itself. Either keeps the other waiting, so that records go out in order.
  bool releasing_ = false;
  bool callerDelivers_ = false;

  std::mutex reportMutex_;
  std::multimap<uint64_t, Report> reports_;
  std::atomic<bool> reportsWaiting_{false};
  // Under reportMutex_: each port's streamed channels (by mainboard number and port), for the
  // reports of its records dropped here.
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<const StreamingChannelList>> portChannels_;
  const std::shared_ptr<const StreamingChannelList> noChannels_ = std::make_shared<const StreamingChannelList>();

  std::mutex listMutex_;
  Listeners listeners_ = std::make_shared<const std::vector<IKRNXStreamingListener*>>();
  // Counts changes of the list (written under listMutex_): a delivery that sees it change reads
  // the list again before its next record.
  std::atomic<uint64_t> listVersion_{0};

  // Held while listeners are called, so that a removal from another thread waits for the call.
  std::mutex deliveryMutex_;
  // Under the delivery mutex: what the library made for listeners removed from inside a call,
  // freed when the record under way has been delivered.
  std::vector<std::shared_ptr<void>> retired_;
  // Listeners removed from inside another forwarder's listener call (under listMutex_), the
  // count of such removals, and the count when the list in use was read (under the delivery
  // mutex): a delivery under way looks them up before each call. Forgotten when the list is
  // read again or no delivery is under way.
  std::vector<IKRNXStreamingListener*> foreignRemoved_;
  std::atomic<uint64_t> foreignRemovals_{0};
  uint64_t foreignSeen_ = 0;
  // What the library made for those, freed once no delivery holds a list read before their
  // removal; retiredWaiting_ says some may be waiting.
  std::mutex retiredMutex_;
  std::vector<std::shared_ptr<void>> retiredElsewhere_;
  std::atomic<bool> retiredWaiting_{false};
  // Threads other than the delivering one waiting for the delivery mutex; a delivery that lets
  // the mutex go for them waits on waitersServed_ until each has had it.
  std::atomic<int> deliveryWaiters_{0};
  std::mutex waitersMutex_;
  std::condition_variable waitersServed_;

  // What sourceChannelIdOf and timeStampOf answer: the data pointer of the call under way, its
  // record's channel key and time stamp. The forwarder thread writes them around each call,
  // other threads may read them: a sequence lock (odd while written) keeps the three together
  // without a lock per call.
  void setCurrent(const uint8_t* data, int64_t key, uint64_t timeStamp);
  bool readCurrent(const uint8_t* data, int64_t& key, uint64_t& timeStamp) const;
  std::atomic<uint64_t> currentSequence_{0};
  std::atomic<const uint8_t*> currentData_{nullptr};
  std::atomic<int64_t> currentKey_{0};
  std::atomic<uint64_t> currentTime_{0};

  // Messages delivered, until a data thread takes them; at most kMaxSpent.
  static constexpr size_t kMaxSpent = 4096;
  std::mutex spentMutex_;
  std::vector<std::unique_ptr<MessageBase>> spent_;
  // Whether the forwarder thread delivered some of spent_ (else the data thread that delivers
  // its own batches did, and takes them back).
  bool spentElsewhere_ = false;

  // Rendered only by the thread that holds the delivery mutex (the forwarder thread, or a data
  // thread delivering its batch); the settings change while the forwarder does not run.
  MessageTextFormatter formatter_;
  TextLine line_;
  // The delivering thread's, under the delivery mutex: the source channel name of the record
  // delivered, and the kinds of the listeners it goes to (true for text).
  std::string name_;
  std::vector<bool> asciiListeners_;
  // In the joint numbering (see setChannelMappings).
  std::map<int32_t, ChannelMapping> channelMappings_;
  const ChannelMapping emptyMapping_;
  // The delivering thread's, under the delivery mutex: the source channel name of a record of
  // the busiest kinds, written in place.
  char rawName_[kSourceNameRoom] = {};
};
