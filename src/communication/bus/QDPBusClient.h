#pragma once

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/Mutex.h"
#include "common/StdMutex.h"
#include "communication/bus/TraceMessageBuffer.h"
#include "messages/core/MessageBase.h"

// State of a participant as announced to the bus server.
enum QDPBusState : int32_t {
  QDPBUS_STATE_UNKNOWN = 0,
  QDPBUS_STATE_REGISTERED = 1,
  QDPBUS_STATE_RUNNING = 2,
  QDPBUS_STATE_TERMINATED = 3,
  QDPBUS_STATE_ERROR = 4,
  QDPBUS_STATE_EMPTY = 5,
};

// "unknown", "registered", "running", "terminated", "error", ""; any other value "error".
std::ostream& operator<<(std::ostream& os, QDPBusState state);
std::string qdpBusStateText(int32_t state);
// The first state whose text equals the text; 6 when none does.
int32_t qdpBusStateOf(const std::string& text);

// Lets another thread end connection attempts at once: while it is aborted, every attempt of
// the clients that share it fails without waiting, one in progress included. An owner that
// shuts down or disconnects aborts; the next connection it asks for allows again.
class ConnectAbort {
 public:
  ConnectAbort();
  ~ConnectAbort();
  ConnectAbort(const ConnectAbort&) = delete;
  ConnectAbort& operator=(const ConnectAbort&) = delete;

  void abort();
  void allow();
  bool aborted() const { return aborted_.load(); }
  // Readable after an abort; a connection attempt waits on it beside its socket.
  int fd() const { return fd_; }
  // Empties fd after a wake-up that an allow made stale.
  void drain();

 private:
  std::atomic<bool> aborted_{false};
  int fd_ = -1;
};

// One TCP connection to a logger's message-bus server. The server relays records between
// named participants: right after connecting the client announces its source name (system
// message INFO, sent bare), and every addressed message travels inside a RouterMessage that
// names sender and receiver. The client owns no thread: the bus proxy reads on its thread,
// callers send on theirs. Sending and receiving have locks of their own, so that callers never
// queue behind a receive.
//
// One sender writes at a time; the records that other callers hand in meanwhile wait in a
// queue, and the next writer puts all of them on the wire in one call, each record whole and
// behind the one before it. Each caller still learns whether its own record went out. On a
// loopback link a send call runs the peer's receive path too and takes longer than building a
// request, so callers that each made a call of their own would mostly wait for one another.
//
// Sends never block for long: each write waits at most 10 ms for the socket to take bytes.
// A send that has put part of a record on the stream and then fails resets the link, since
// the rest of the stream would be read as part of that record by the server.
class QDPBusClient {
 public:
  // The bus server cuts its links' streams with arrays of this size, so no record longer than
  // this (sync and length words included) ever crosses the bus: a header announcing one means
  // the framing is lost, and the receive buffer looks for the next sync word behind it.
  static constexpr uint64_t kReceiveBufferSize = 65536;
  static constexpr std::chrono::milliseconds kSendWait{10};
  // A connection attempt gives up after this long; equal to the pause between the proxy's
  // reconnection attempts, so an attempt never outlasts the pause.
  static constexpr std::chrono::seconds kConnectTimeout{5};

  // Tries to connect at once (unless connectNow is false); a failed connection leaves the
  // client disconnected.
  QDPBusClient(const std::string& sourceName, const std::string& ip, uint16_t port, bool connectNow = true);
  ~QDPBusClient();
  QDPBusClient(const QDPBusClient&) = delete;
  QDPBusClient& operator=(const QDPBusClient&) = delete;

  // Connects (non-blocking, within kConnectTimeout of the clock in force, or until the abort
  // given by setConnectAbort fires) and announces sourceName; true when connected. True at
  // once when connected already.
  bool connectToServer();
  // Why the last connect failed (the system's text, "Connection refused"), empty after one
  // that succeeded.
  std::string lastConnectFailure();
  void setConnectAbort(std::shared_ptr<ConnectAbort> abort) { connectAbort = std::move(abort); }
  // Closes the socket when one is open and drops the unread received bytes.
  void disconnectFromServer();

  // Writes one record: the message's own bytes when it holds some, else the message
  // serialised with the sync word.
  bool sendMessage(MessageBase& message);
  // Wraps the message into a RouterMessage (time stamp 0) and sends it; false when not
  // connected (the message is dropped) or when a name is longer than 255 bytes.
  bool sendTo(const std::string& source, const std::string& destination, std::unique_ptr<MessageBase> message);
  bool sendTo(const std::string& destination, std::unique_ptr<MessageBase> message);
  bool sendTo(const std::string& destination, const MessageBase& message);
  // To "Broadcast"; connects first when needed.
  bool broadcast(std::unique_ptr<MessageBase> message);
  // Announces a further source name (an empty sourceName adopts it).
  bool registerBus(const std::string& name);
  // Withdraws a further source name; the primary one cannot be withdrawn.
  bool unRegisterBus(const std::string& name);

  // Receives once into the receive buffer; false on a receive error, a full buffer or when
  // the server closed the connection (connected is then false). A send call in progress is
  // waited for first, without sleeping and for 50 us at most: on a loopback link it holds the
  // socket's lock through the peer's receive path, and a receive meanwhile would sleep on that
  // lock and be woken only well after the send has ended.
  bool read();
  // Takes bytes as if they had been received (a link replayed from memory); returns the count
  // taken: as many as fit behind the unread bytes.
  size_t takeReceived(const uint8_t* bytes, size_t count);
  // The next message from the received bytes, or null. Records that do not become messages
  // are logged and skipped, so buffered messages behind them still come out.
  std::unique_ptr<MessageBase> getMessage();

  bool isConnected() const { return connected.load(); }
  int getSocket() const { return socket.load(); }
  const std::string& getIp() const { return ip; }
  uint16_t getPort() const { return port; }
  const std::string& getSourceName() const { return receiveBuffer.getName(); }

 private:
  // Wakes one waiting thread; may be destroyed as soon as its wait has returned (a POSIX
  // semaphore, whose post touches nothing once the waiter can see it).
  class Wake {
   public:
    Wake() { ::sem_init(&semaphore_, 0, 0); }
    ~Wake() { ::sem_destroy(&semaphore_); }
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;
    void post() { ::sem_post(&semaphore_); }
    void wait() {
      while (::sem_wait(&semaphore_) != 0) {
      }
    }

   private:
    sem_t semaphore_;
  };
  // A record in the send queue: the sender's message with its bytes, what the writer tells
  // its sender and the sender's wake-up. The writer sets sent, then the turn: done (the
  // record went out, or failed) or write (the sender writes next). A sender looks at its turn
  // without sleeping for a short while first and sleeps only after it has said so in the turn:
  // the writer then posts its wake-up, and otherwise makes no call for it. A sleeping sender
  // is woken tens of microseconds after the post, and each post held the writer up by as long
  // as a system call that wakes a thread takes, before it could write the next batch.
  enum Turn : int { kQueued, kSleeping, kDone, kWrite };
  struct QueuedRecord {
    MessageBase* message = nullptr;
    bool sent = false;
    std::atomic<int> turn{kQueued};
    Wake wake;
  };
  // The sender's side: the turn the writer gave it (kDone or kWrite).
  static int awaitTurn(QueuedRecord& record);
  // The writer's side; the record is not touched afterwards unless its sender sleeps.
  static void giveTurn(QueuedRecord& record, Turn turn);
  // Writes the records in their order, as many as the socket takes per call; a record is sent
  // when all its bytes are out. sendLock held.
  void writeRecordsLocked(const std::vector<QueuedRecord*>& records);
  // Waits, without sleeping and for 50 us at most, while the reading thread receives: on a
  // loopback link the receive holds the socket's lock, and a send that sleeps on it is woken
  // by the receive's end, on the reading thread, well after the lock is free.
  void waitForReceiveCall() const;
  void logSendFailure(const std::string& what, const MessageBase& message);
  void resetAfterPartialSend();

  // Taken for a whole connect or disconnect, so that two threads never open two sockets;
  // always before sendLock, which is always before clientLock.
  Mutex connectLock;
  // Sends and the send failure mark; connect and disconnect take it to change the socket.
  Mutex sendLock;
  // The receive buffer.
  Mutex clientLock;
  // The send queue and whether a sender is writing; never held across a write or a wake-up,
  // and never taken with sendLock held.
  StdMutex queueMutex;
  std::vector<QueuedRecord*> sendQueue;
  bool writing = false;
  std::atomic<bool> connected{false};
  // Send calls running now (see read).
  std::atomic<int> sendCalls{0};
  // Receive calls running now: a send waits for them the same way, without sleeping.
  std::atomic<int> receiveCalls{0};
  std::atomic<int> socket{-1};
  std::string ip;
  uint16_t port;
  std::string sourceName;
  TraceMessageBuffer receiveBuffer;
  bool sendError = false;
  std::shared_ptr<ConnectAbort> connectAbort;
  std::string connectFailure;  // under connectLock
};
