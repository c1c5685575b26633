#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/StdMutex.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "download/TransferClientFactory.h"

class IFileTransferClient;
class LogInstance;

// The connected transfer clients of every logger of one sequencing run: a fixed number of
// FTP clients and one SFP client per logger, each handed to one caller at a time. The loaders
// take a client for one block and give it back; connections are opened once per run.
//
// Calling order: construct, connect once, then from any threads acquire (or getFree...) and
// release pairs, then disconnectAll and destroy. Tables are filled by connect and not changed
// afterwards; only the in-use set changes, under the pool's mutex. A caller that waits for a
// client sleeps on a condition variable until one is released or the pool is disconnected.
class FTPClientPool {
 public:
  // Hands a client to one caller and gives it back when it goes, also when the caller leaves
  // by an exception. Must not outlive its pool.
  class Lease {
   public:
    Lease() = default;
    Lease(FTPClientPool* pool, IFileTransferClient* client) : pool_(pool), client_(client) {}
    ~Lease() { reset(); }
    Lease(Lease&& other) noexcept : pool_(other.pool_), client_(other.client_) { other.client_ = nullptr; }
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    IFileTransferClient* get() const { return client_; }
    IFileTransferClient* operator->() const { return client_; }
    explicit operator bool() const { return client_ != nullptr; }
    // Gives the client back now.
    void reset();

   private:
    FTPClientPool* pool_ = nullptr;
    IFileTransferClient* client_ = nullptr;
  };

  // How long a waiting caller waits between its "Wait for free ..." lines.
  static constexpr std::chrono::seconds kWaitLogInterval{5};

  FTPClientPool(int ftpClientsPerLogger, const LogInstance* parent, bool jumboFrames,
                TransferClientFactory& factory = TransferClientFactory::standard());
  // Deletes every client; no lease may remain.
  ~FTPClientPool();
  FTPClientPool(const FTPClientPool&) = delete;
  FTPClientPool& operator=(const FTPClientPool&) = delete;

  // Creates the clients of every logger and connects them: per logger its FTP clients in
  // order, then its SFP client. False at the first failure, whose code and text getLastError
  // keeps; the loggers after it are not connected.
  bool connect(const std::vector<FtpConnectionSettings>& loggers);

  // A free client of the logger with this address (host ":" FTP port), waiting while all are
  // in use. Empty for an address the pool does not know (FTP: with a WARNING line) and once the
  // pool is disconnected.
  Lease acquireFTPClient(const std::string& address);
  Lease acquireSFPClient(const std::string& address);
  // The same, for callers that give the client back with releaseClient.
  IFileTransferClient* getFreeFTPClient(const std::string& address);
  IFileTransferClient* getFreeSFPClient(const std::string& address);
  // Gives a client back; one not handed out (or null) changes nothing.
  void releaseClient(IFileTransferClient* client);

  int getLastError(std::string& text) const;
  // Disconnects every FTP client, then every SFP client, and wakes every waiting caller, which
  // then gets no client.
  void disconnectAll();

 private:
  void createClients(const std::vector<FtpConnectionSettings>& loggers);
  // Waits for and marks the first free client of the list; null once disconnected.
  IFileTransferClient* takeFirstFree(const std::vector<IFileTransferClient*>& candidates, const char* method,
                                     const char* waitText);

  int ftpClientsPerLogger_;
  const LogInstance* parent_;
  bool jumboFrames_;
  TransferClientFactory& factory_;

  std::map<std::string, std::vector<std::unique_ptr<IFileTransferClient>>> ftpTable_;
  std::map<std::string, std::unique_ptr<IFileTransferClient>> sfpTable_;

  StdMutex mutex_;
  std::condition_variable released_;
  std::set<IFileTransferClient*> inUse_;
  bool disconnected_ = false;

  int lastErrorCode_ = 0;
  std::string lastErrorText_;
};
