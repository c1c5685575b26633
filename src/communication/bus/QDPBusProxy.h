#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/Mutex.h"
#include "common/Thread.h"
#include "communication/bus/QDPBusClient.h"
#include "communication/bus/QDPBusProxyCallback.h"
#include "messages/core/MessageBase.h"

struct QDPBusProxyConfig {
  std::string sourceName = "NotSet";
  std::string ip = "NotSet";
  uint16_t port = 20010;
};

// A participant of one logger's message bus with its own thread. The thread reads the bus,
// unwraps router messages and hands each message to the registered callbacks (filtered by
// message ID where a callback asked for it), and reports the state of the link to them as
// status events (level, code, text). Sends run on the callers' threads.
//
// Life: setConfig, run (connects, starts the thread), stop. The thread also ends by itself
// when the link is lost and automatic reconnection is off or gives up, or when an exception
// escapes a callback; run starts it again. A message given while the thread does not run is
// refused and dropped, never sent later behind its sender's back.
//
// Status codes: 2 connected, 3 reconnection attempt, 4 stopped (information); 5 attempt
// failed (warning); 6 link gone or not connected, 7 wait failed, 8 reconnection given up
// (error); 9 thread ended by an exception (error, sent after the thread has marked itself
// ended).
//
// Locks: run, stop and the destructor hold the control mutex for their whole course, so the
// thread is started and joined by one caller at a time; the control mutex comes before the
// state mutex, and nothing waits for the thread, or for a connection attempt, while holding
// the state mutex (senders and state queries never wait for a connect). The thread
// takes the callback mutex before the state mutex, never the other way, and never the
// control mutex.
class QDPBusProxy : public Thread {
 public:
  static constexpr int kMaxReconnectAttempts = 30;
  static constexpr int kReconnectWaitSeconds = 5;

  QDPBusProxy();
  ~QDPBusProxy() override;

  // 0, or -2 while running (configuration unchanged).
  int setConfig(const QDPBusProxyConfig& config);
  // 0 (also when running already), -4 without configuration, -5 when the link cannot be
  // opened. With announceState, "running" is announced to "QDPBusServer".
  int run(bool announceState);
  // 0, or -7 when the thread cannot be joined.
  int stop();
  // Ends a connection attempt in progress at once (run then answers -5) and fails every later
  // one without waiting, until allowConnect: for an owner that shuts down or disconnects.
  void abortConnect() { connectAbort->abort(); }
  void allowConnect() { connectAbort->allow(); }

  // False when the thread does not run (the message is dropped) or the send fails.
  bool sendTo(const std::string& destination, std::unique_ptr<MessageBase> message, bool trace = true);
  bool sendTo(const std::string& source, const std::string& destination, std::unique_ptr<MessageBase> message,
              bool trace = true);
  bool sendTo(const std::string& destination, const MessageBase& message, bool trace = true);
  bool broadcast(std::unique_ptr<MessageBase> message);
  bool broadcast(const MessageBase& message);
  bool registerBus(const std::string& name);
  bool unRegisterBus(const std::string& name);

  // Callbacks are not owned; remove one before destroying it.
  bool addCallback(QDPBusProxyCallback* callback);
  size_t removeCallback(QDPBusProxyCallback* callback);
  // The callback then receives only messages with these IDs (none for an empty set).
  bool registerCallback(QDPBusProxyCallback* callback, const std::set<msgid_t>& ids);
  bool registerCallback(QDPBusProxyCallback* callback, const std::vector<msgid_t>& ids);
  bool clearCallbackIds(QDPBusProxyCallback* callback);

  // Handles bytes as if the thread had received them from the link: cuts them into messages
  // and dispatches those to the callbacks, on the caller's thread; the bytes of an unfinished
  // record wait for the next call. For links replayed from memory, only while the thread does
  // not run (0 then). Returns the count taken, less than count when the receive buffer is full.
  size_t dispatchReceived(const uint8_t* bytes, size_t count);

  // The thread runs and its link is up.
  bool isConnected();
  // The configuration the running thread's link was opened with; false while no thread runs.
  bool runningConfig(QDPBusProxyConfig& running);
  bool ensureConnected();
  void setAutoReconnect(bool on) { autoReconnect = on; }
  // The owner counts the answers it waits for. While any is awaited, the thread looks at the
  // link without sleeping for a short while before it sleeps on it: the answer mostly lands
  // within microseconds, and a sleeping thread is woken tens of microseconds after it does.
  void addAwaitedAnswer() { awaitedAnswers.fetch_add(1, std::memory_order_relaxed); }
  void removeAwaitedAnswer() { awaitedAnswers.fetch_sub(1, std::memory_order_relaxed); }
  int awaitedAnswerCount() const { return awaitedAnswers.load(std::memory_order_relaxed); }

  // The last thread ended by an exception (cleared when run starts a new thread).
  bool hasException();
  std::string exceptionText();
  // Why the client's last connect failed (the system's text), empty without a failure.
  std::string lastConnectFailure();

  // A process-wide shared proxy, destroyed at process exit.
  static QDPBusProxy* getInstance();

 protected:
  void threadCode() override;

 private:
  void proxyThreadCode();
  void receiveLoop();
  // Takes every complete message from the client and dispatches them as one batch.
  void dispatchBuffered();
  void dispatch(std::vector<std::unique_ptr<MessageBase>>& messages);
  // Looks for bytes on the socket without sleeping, at most for a short real time and only while
  // an answer is awaited; true when the socket is readable.
  bool spinForBytes(int socket);
  void notifyStatus(int level, int code, const std::string& text);
  std::string address() const;
  // Control mutex held, state mutex not.
  void joinEndedThread();
  std::unique_ptr<QDPBusClient> makeClient() const;
  // The client while the thread runs (null otherwise), with the source name it was made for.
  std::shared_ptr<QDPBusClient> runningClient(std::string* sourceName);

  QDPBusProxyConfig config;
  // The configuration the running thread was started with; setConfig may change config
  // while an ended thread is still finishing.
  QDPBusProxyConfig threadConfig;
  bool configured = false;
  // Shared, so that a sender can hold it without holding the state mutex across its send:
  // a client replaced meanwhile is closed, and the send to it fails.
  std::shared_ptr<QDPBusClient> client;
  Mutex stateMutex;
  std::atomic<bool> running{false};
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> autoReconnect{true};
  std::atomic<int> awaitedAnswers{0};
  // Set while threadCode runs: running alone does not say whether a thread reads the link.
  std::atomic<bool> threadAlive{false};
  Mutex callbackMutex;
  std::set<QDPBusProxyCallback*> callbacks;
  std::map<QDPBusProxyCallback*, std::set<msgid_t>> callbackIds;
  bool exceptionOccurred = false;
  std::string exceptionTextValue;
  // Serialises run, stop and the destructor: each may start or join the thread.
  Mutex controlMutex;
  bool linkLost = false;
  // Shared with every client this proxy makes.
  std::shared_ptr<ConnectAbort> connectAbort = std::make_shared<ConnectAbort>();
};
