#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/LogInstance.h"
#include "common/StdMutex.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "download/DownloadParameter.h"
#include "download/FileTransferConnectionStateListener.h"

class DownloadThreadListener;
class IFileTransferClient;
class TransferClientFactory;

// Fetches the files of one logger, one at a time, from a queue of its own through a transfer
// client of its own, each with a DownloadFileTask, and hands every buffer with its result to
// its listener (the pool), which owns the buffer from then on.
//
// The worker starts with the first task and waits on a condition variable while the queue is
// empty. stop() lets it end once the queue has drained; cancel() empties the queue first and
// ends the file in progress at once (its running transfer with it; the client takes no more).
// Destruction cancels: a queue that is to be downloaded is stopped and joined before.
// The pool creates the threads, connects their clients and adds itself as the listener
// before the first task.
class DownloadThread : public LogInstance, public FileTransferConnectionStateListener {
 public:
  enum class Kind { Ftp = 0, Sfp = 1 };

  // Seconds the FTP link test of checkConnection waits for the connection.
  static constexpr int64_t kCheckConnectTimeoutSeconds = 1;

  // The client is made by the factory (FTP: its own transfer handle; SFP: delay adjustment
  // on, named "Download"). sfpLock is shared by the SFP threads of one pool and held during
  // each SFP attempt; null for FTP threads. Neither the factory nor the lock is owned.
  DownloadThread(const LogInstance& identity, Kind kind, TransferClientFactory& factory, std::mutex* sfpLock);
  virtual ~DownloadThread();
  DownloadThread(const DownloadThread&) = delete;
  DownloadThread& operator=(const DownloadThread&) = delete;

  // Appended; call before the first task.
  void addListener(DownloadThreadListener* listener);
  // Queues the parameter (first when atFront) unless the thread was cancelled, and starts the
  // worker when there is none.
  void addDownloadTask(const DownloadParameter& parameter, bool atFront);
  // Empties the queue (counted as discarded) and refuses further tasks; the file in progress
  // ends at once, its running transfer cancelled (no retry, no wait for a broken connection).
  void cancel();
  bool isCancelled();
  // The worker ends once idle.
  void stop();
  void joinThread();

  bool isRunning();
  // No current task and an empty queue.
  bool isIdle();
  size_t getQueueSize();
  // DataFileSize of the queued blocks plus the current one.
  uint64_t getQueuedBytes();
  uint64_t getDiscardedTaskCount();

  // Connects the client: FTP with the settings, SFP to their SFP address and port.
  bool connectClient(const FtpConnectionSettings& settings);
  // FTP threads: a fresh test of the logger's FTP link with the connect time-out given; the
  // broken flag becomes its opposite. It does not use the transfer client, so it may run while
  // that client transfers. SFP threads: false.
  bool checkConnection(int64_t connectTimeoutSeconds = kCheckConnectTimeoutSeconds);
  bool isConnectionBroken();
  void setConnectionBroken(bool broken);

  IFileTransferClient* getClient() { return client_.get(); }
  unsigned getId() const { return id_; }
  Kind getKind() const { return kind_; }

  // ---- FileTransferConnectionStateListener (called by the file task on the worker)
  bool onFileTransferConnectionBroken(const std::string& address) override;
  void onFileTransferConnectionStable(const std::string& address) override;
  bool isDownloadCancelled() override;

 private:
  void startThread();
  void threadCode();
  // Waits for a task; false when the worker is to end.
  bool getNextTask(DownloadParameter& task);
  void finishTask();
  void download(DownloadParameter parameter);
  void reportThreadError(const std::string& text);

  const Kind kind_;
  TransferClientFactory& factory_;
  std::unique_ptr<IFileTransferClient> client_;
  std::mutex* sfpLock_;
  const unsigned id_;

  StdMutex connectionMutex_;
  bool connectionBroken_ = false;
  FtpConnectionSettings settings_;  // under connectionMutex_

  StdMutex queueMutex_;
  std::condition_variable queueChanged_;
  bool running_ = true;
  bool cancelled_ = false;
  std::deque<DownloadParameter> queue_;
  std::optional<DownloadParameter> current_;
  uint64_t discarded_ = 0;

  std::thread worker_;
  // Filled before the first task; read without a lock.
  std::vector<DownloadThreadListener*> listeners_;
};
