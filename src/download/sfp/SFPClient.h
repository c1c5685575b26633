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

#include "common/LogInstance.h"
#include "common/StdMutex.h"
#include "communication/ftp/IFileTransferClient.h"
#include "download/sfp/SFPChunkRequester.h"
#include "download/sfp/SFPCodes.h"
#include "download/sfp/SFPDelayAdjustmentThread.h"
#include "download/sfp/SFPErrorState.h"
#include "download/sfp/SFPSocketReader.h"
#include "download/sfp/SFPSocketReaderListener.h"
#include "download/sfp/TransferProgressSource.h"
#include "platform/Clock.h"

class MemoryCache;
class SFPCompletionChunksMessage;
class SFPControlMessage;
class SFPFileAnouncementMessage;
class SFPFileBuffer;
class SFPMessageBase;

// The client side of SFP, the loggers' UDP file-transfer protocol, for one SFP endpoint of a
// logger (the address of a storage module and its SFP port, 5000 by default). It downloads
// files by file ID like the FTP client downloads paths, and carries the control exchanges of
// the protocol: control messages acknowledged by status messages, the file announcement, the
// storage module's file allocation table (the file with ID -1) and the jumbo-frame check.
//
// Life: construct; optionally name it and set the delay settings; connect; any number of
// downloads and control operations from one caller at a time; disconnect (or destroy).
// Between connect and disconnect a socket-reader thread receives every datagram, and a client
// built with delay adjustment runs a thread that tunes the logger's packet delay. During a
// download a range-scheduler thread sends the chunk requests.
//
// Waits (for a status, an announcement, the end of a download) sleep on condition variables
// that the reader's thread signals, with time-outs on the clock in force.
//
// Requests are stopped from the socket that sent them, for a logger matches them by socket:
// when a download ends, its requests that the logger may still be serving are aborted, and
// chunks that keep coming for a request that is no longer this client's (an earlier download's,
// or one the logger queued) are dropped and their request aborted again, at most every
// kStaleAbortRepeatMs. None of these aborts is waited for. A chunk naming one of the running
// download's requests but another file is dropped, never taken as a reason to abort. A logger
// that ignores the aborts serves the older requests first: until a download's own first chunk
// comes, their chunks hold its data time-out off, for at most kFirstDataWaitLimitMs.
class SFPClient : public IFileTransferClient,
                  public SFPSocketReaderListener,
                  public SFPChunkRequester,
                  public TransferProgressSource,
                  public LogInstance {
 public:
  static constexpr int32_t kDefaultPort = 5000;
  static constexpr uint32_t kChunkSize = 4096;
  // Receive buffer asked of the system: queues the chunk stream while the reader is held up.
  static constexpr int32_t kReceiveBufferSize = 157286400;  // 150 MiB
  static constexpr int32_t kDefaultStartDelay = 35;
  static constexpr uint32_t kFatSize = 8388608;  // 2048 chunks
  static constexpr size_t kFatTrailerSize = 32;
  static constexpr size_t kFatEntrySize = 16;
  static constexpr int64_t kControlTimeoutMs = 1000;
  static constexpr int64_t kAnnouncementTimeoutMs = 200;
  static constexpr uint64_t kDataTimeoutLimitMs = 200;
  static constexpr int64_t kStaleAbortRepeatMs = 250;
  // How long chunks of older requests, still served by the logger, may put off a download's
  // data time-out before the download's own first chunk (setFirstDataWaitLimit): the time-out
  // of a file counts from its own data, not from a queue of other requests that a logger works
  // through first.
  static constexpr int64_t kFirstDataWaitLimitMs = 10000;
  // Result code when one of the client's threads failed; the text is in getLastErrorText.
  static constexpr int32_t kThreadFailedCode = 22;

  // What a file announcement answering GET_FILE_TO_COPY said.
  struct FileAnnouncement {
    bool announced = false;
    uint16_t messageId = 0xFFFF;  // of the announcement
    int32_t fileId = -1;          // the file announced
  };

  explicit SFPClient(bool delayAdjustment, const LogInstance* parent = nullptr);
  ~SFPClient() override;
  SFPClient(const SFPClient&) = delete;
  SFPClient& operator=(const SFPClient&) = delete;

  // -- IFileTransferClient
  bool isSFPClient() override { return true; }
  // Sends VERSION: true when any status answers it within a second (a NACK as well).
  bool checkConnection() override;
  void disconnect() override;
  // Downloads into memory, then writes the local file (truncating it); code 9 when it cannot
  // be opened.
  bool downloadFile(const std::string& remotePath, const std::string& localPath, uint32_t size) override;
  // The file whose ID the name gives in decimal, `size` bytes, into the cache (which callers
  // pass empty). Whatever the result the cache then holds exactly `size` bytes: received
  // chunks at their offsets, zeros where chunks are missing.
  bool downloadFileContent(const std::string& fileName, MemoryCache& content, uint32_t size) override;
  // The result code of the last download or check; reading does not reset it.
  FileTransferError getLastErrorCode() override;
  const std::string& getLastErrorText() override { return lastErrorText_; }
  std::string getHost() override { return host_; }
  int32_t getPort() override { return port_; }
  // refuseTransfers, then abortTransfers.
  void cancelTransfers() override;

  // Ends the download that runs now, on any thread, at once: it fails with
  // FTP_TRANSFER_USER_CANCELED (unless it was complete) and aborts its requests as every
  // download does at its end. Downloads that start afterwards run as usual, unless
  // refuseTransfers came first: from then on every download fails so at once.
  void abortTransfers();
  void refuseTransfers() { refused_ = true; }

  // Opens a new socket (a connected client is disconnected first), binds it to a free local
  // port and starts the threads. False when no socket could be made or bound.
  virtual bool connect(const std::string& host, int32_t port);
  bool reconnect();
  // A socket is open and the reader runs (isConnected asks the logger).
  bool isSocketConnected() const;

  void setClientName(const std::string& name) { clientName_ = name; }
  const std::string& getClientName() const { return clientName_; }
  // Packet pacing of the delay thread; set before connect.
  void setStartDelay(int32_t delay);
  void setLowerDelayLimit(int32_t limit);
  void setUpperDelayLimit(int32_t limit);
  // Set before a download.
  void setFirstDataWaitLimit(std::chrono::milliseconds limit) { firstDataWaitLimit_ = limit; }

  void addSocketReaderListener(SFPSocketReaderListener* listener);
  void removeSocketReaderListener(SFPSocketReaderListener* listener);
  // The system's id of the reader thread; only on a connected client.
  int64_t getSocketReaderThreadId();

  int getSocket() const { return socket_; }
  int32_t getLocalPort() const { return localPort_; }
  // The receive buffer size the system granted at the last connect (what it reports).
  int32_t getGrantedReceiveBufferSize() const { return grantedReceiveBufferSize_; }
  SFPSocketReader& getSocketReader() { return socketReader_; }
  SFPDelayAdjustmentThread& getDelayThread() { return delayThread_; }
  SFPErrorState& getErrorState() { return errorState_; }

  bool sendMessage(const SFPMessageBase& message);
  // Sends the CM and waits up to a second for its status: true only for ACK. The status out
  // is set when any status came (left alone on a time-out).
  bool sendControlMessage(const SFPControlMessage& message, SFPStatusCode& status, bool log);
  bool sendControlMessage(const SFPControlMessage& message, bool log = true);
  // Records the status an SM brought (or 0 for a CM just sent) and passes a chunk request's
  // status on to the running download.
  void setRequestStatus(uint16_t messageId, SFPStatusCode status, bool log);

  // Asks the logger which file to copy; -1 when none was announced within 200 ms.
  int32_t getFileIDToCopy();
  void waitForFileAnnouncement(FileAnnouncement& record);

  bool downloadFAT(MemoryCache& cache);
  // The IDs of the allocation table's entries in state 2, in table order.
  bool getAvailableFileIDs(std::vector<int32_t>& fileIds);
  bool getFATTrailer(uint8_t (&trailer)[kFatTrailerSize]);
  // Fetches the first chunk of the allocation table, up to three times: supported when one
  // attempt succeeds. Returns whether the last error code is 0.
  bool checkJumboFrames(bool& supported);
  // Asks the logger to stop serving a chunk request: up to three ABORTs, true at the first
  // status (a NACK counts).
  bool abortRequest(uint16_t rcMessageId);

  // -- TransferProgressSource: the chunks the last download received, in bytes (at most its size).
  uint64_t getLastReceivedBytes() const override { return lastReceivedBytes_.load(); }
  // Chunks dropped because they belong to no request of the running download's file.
  uint64_t getUnexpectedChunkCount() const { return unexpectedChunks_.load(); }

  // -- SFPChunkRequester: on the scheduler's thread during a download.
  int32_t sendRequestChunksMessage(uint32_t startChunk, uint32_t amountChunks, bool log,
                                   const IdNote& onId) override;
  // -- SFPSocketReaderListener: on the reader's thread.
  void onMessageReceived(const SFPMessageBase& message) override;
  void onDataTimeOut(const uint64_t* milliseconds) override;

  void onCompletionChunkMessageReceived(const SFPCompletionChunksMessage& message);
  // Turns a request status into the result code, with its log line.
  void onRequestChunksError(int32_t requestStatus, const std::string& fileName);
  bool isDownloadRunning(SFPFileBuffer* buffer);

 private:
  // Requests that are not the running download's but whose chunks came (or that a download
  // left open): when their abort was last sent, and whether the logger answered one.
  struct StaleRequest {
    platform::Clock::TimePoint lastAbort{};
    bool answered = false;
  };

  int createSocket(int32_t receiveBufferSize);
  bool connectSocket();
  void onFileAnnouncement(const SFPFileAnouncementMessage& message);
  // Wakes the download's waits after something they look at changed.
  void signalDownloadEvent();
  // A chunk of a request that is not the running download's: abort that request from this
  // socket, unless an abort was answered or sent only just now.
  void onStaleChunk(const SFPCompletionChunksMessage& message);
  // Sends an ABORT for one request from this socket without waiting for its answer, whose
  // arrival marks the request as answered. Called with unexpectedMutex_ held.
  void sendAbortLocked(uint16_t rcMessageId, StaleRequest& state, platform::Clock::TimePoint now);
  // At the end of a download: the guard ABORT and one ABORT per request the logger may still
  // be serving, none waited for; chunks of the finished requests are dropped quietly. The
  // download's requests are let go of here.
  void endRequests(const SFPFileBuffer& buffer);

  std::string host_;
  int32_t port_ = kDefaultPort;
  int32_t localPort_ = -1;
  std::string clientName_;
  std::atomic<bool> connected_{false};
  int32_t lastErrorCode_ = 0;
  std::string lastErrorText_;
  int32_t grantedReceiveBufferSize_ = 0;

  StdMutex dataTimeoutMutex_;
  bool dataTimedOut_ = false;

  StdMutex fileBufferMutex_;
  std::unique_ptr<SFPFileBuffer> fileBuffer_;
  // Set under fileBufferMutex_: by abortTransfers while a download runs (cleared as the next
  // begins), and for good by refuseTransfers.
  std::atomic<bool> downloadAborted_{false};
  std::atomic<bool> refused_{false};
  // When the running download began; set under fileBufferMutex_.
  platform::Clock::TimePoint downloadStarted_{};
  std::chrono::milliseconds firstDataWaitLimit_{kFirstDataWaitLimitMs};

  StdMutex downloadEventMutex_;
  std::condition_variable downloadEvent_;

  StdMutex statusMutex_;
  std::condition_variable statusChanged_;
  std::map<uint16_t, SFPStatusCode> statusMap_;

  StdMutex pendingMutex_;
  std::set<uint16_t> pendingRequests_;

  StdMutex announcementMutex_;
  std::condition_variable announcementArrived_;
  std::map<uint16_t, FileAnnouncement*> announcements_;

  int socket_ = -1;
  SFPErrorState errorState_;
  SFPSocketReader socketReader_;
  bool delayAdjustment_;
  SFPDelayAdjustmentThread delayThread_;

  StdMutex unexpectedMutex_;
  std::map<uint16_t, StaleRequest> staleRequests_;
  std::map<uint16_t, uint16_t> abortMessages_;  // ABORT CM message ID -> the RC it aborts
  std::atomic<uint64_t> unexpectedChunks_{0};
  std::atomic<uint64_t> lastReceivedBytes_{0};
};
