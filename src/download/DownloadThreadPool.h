#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/LogInstance.h"
#include "common/StdMutex.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "download/DeviceDownloadThreads.h"
#include "download/DownloadThreadListener.h"
#include "download/TransferClientFactory.h"

class DownloadThreadPoolListener;
class RdbTraceBlock;

// The download threads of every logger of one unsorted download. The offline data set sets
// itself as listener, lets init create and connect the threads, asks getDownloadThread for
// the thread of each block and queues the block there. The pool listens to all its threads
// and passes their reports on, naming the logger by its FTP address (host ":" FTP port).
//
// Calling order: construct, setListener and the two flags, init once, then routing and
// queries from any thread, stopThreads (normal end) or cancel (abort), destroy. The maps do
// not change after init, so routing and queries take no lock.
class DownloadThreadPool : public LogInstance, public DownloadThreadListener {
 public:
  using DeviceDownloadThreads = ::DeviceDownloadThreads;

  static constexpr const char* kMinimum10GLoggerVersion = "5.0.0.40";

  explicit DownloadThreadPool(const LogInstance* parent,
                              TransferClientFactory& factory = TransferClientFactory::standard());
  // Cancels, stops and joins every thread: queued files are dropped, a file in progress ends
  // with its current attempt (stopThreads first lets the queues drain).
  virtual ~DownloadThreadPool();
  DownloadThreadPool(const DownloadThreadPool&) = delete;
  DownloadThreadPool& operator=(const DownloadThreadPool&) = delete;

  void setListener(DownloadThreadPoolListener* listener) { listener_ = listener; }
  // Whether every logger link supports jumbo frames: the larger SFP delay defaults.
  void setJumboFramesSupported(bool supported) { jumboFrames_ = supported; }
  // Set after the logger link was switched to 10G for this download: SFP lower limit 0.
  void set10GLinkSpeedActive(bool active) { tenGLink_ = active; }

  // Creates, sets up and connects the threads of every logger (entries with an address seen
  // before are skipped). False at the first client that cannot connect; later loggers get no
  // threads, and getLastError tells why.
  bool init(const std::vector<FtpConnectionSettings>& loggers);
  // The failing client's code (its text to `text`).
  int getLastError(std::string& text) const;

  // The thread to fetch the block of the logger with this address; null when the pool has no
  // such logger. LSS blocks go to the SFP thread, others to an idle FTP thread, else to the one
  // with the shorter queue (the second on a tie).
  DownloadThread* getDownloadThread(const RdbTraceBlock& block, const std::string& address);

  // Every thread: cancel, then stop (no waiting).
  void cancel();
  // Every thread: stop, then join (each queue drains first).
  void stopThreads();
  // Every thread idle (true for an empty pool).
  bool isIdle();
  // The FTP link test of the first logger in address order; false for an empty pool.
  bool checkConnection();
  uint64_t getDiscardedTaskCount();
  uint64_t getQueuedBytes();

  // The delays an SFP client of the pool gets: the hidden settings over the defaults that the
  // jumbo-frames flag selects; a 10G link forces the lower limit to 0.
  static SfpDelays sfpDelays(bool jumboFrames, bool tenGLink);
  // "5.0.0.40", or "-1" with override.
  static std::string getMinimum10GLoggerVersion(bool override);
  // False for a logger version older than the minimum; every version passes with override.
  static bool supports10GLinkSpeed(bool override, const std::string& version);

  // ---- DownloadThreadListener (called on the download threads)
  void onDownloadFinished(DownloadParameter parameter, MemoryCache* data, int result) override;
  bool onConnectionBroken(unsigned threadId) override;
  void onConnectionStable(unsigned threadId) override;
  bool isDownloadCancelled() override;
  void onDownloadThreadError(const std::string& text, unsigned threadId) override;

 private:
  DeviceDownloadThreads* findByThread(unsigned threadId);
  std::unique_ptr<DownloadThread> makeThread(DownloadThread::Kind kind, const LogInstance& identity);
  void recordError(IFileTransferClient& client);

  TransferClientFactory& factory_;
  std::map<std::string, std::unique_ptr<DeviceDownloadThreads>> byAddress_;
  std::map<unsigned, DeviceDownloadThreads*> byThread_;
  // Guards the thread-number look-ups of the connection reports; never held while a
  // connection test or a listener runs.
  StdMutex poolMutex_;
  int lastErrorCode_ = 0;
  std::string lastErrorText_;
  bool jumboFrames_ = false;
  bool tenGLink_ = false;
  DownloadThreadPoolListener* listener_ = nullptr;
  // Lets one SFP transfer of the whole pool run at a time.
  StdMutex sfpLock_;
};
