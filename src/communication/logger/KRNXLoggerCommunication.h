#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "client/base/LoggerConnectionInfo.h"
#include "communication/bus/QDPBusProxy.h"
#include "communication/bus/QDPBusProxyCallback.h"
#include "communication/ftp/CurlFTP.h"
#include "communication/logger/IRequestState.h"
#include "communication/logger/LCListenerContainer.h"
#include "communication/logger/ProgressRequestStateListener.h"
#include "protocol/QDPMessageBase.h"

class Mutex;
class QDPMessageRequest;
class SystemMessage;

// The client's connection to one logger: its FTP client (the CurlFTP base) and a participant
// on its message bus (an own bus proxy). Every logger request is one method that runs the
// request sequence of runRequest: lock per operation and logger, register the request state,
// send, wait for the answer, leave the client error for getLastError.
//
// Threads: operations run on the callers' threads, several at once; answers, link events and
// progress notifications run on the bus proxy's thread. Connect, disconnect and destruction are
// serialised with each other; destruction first ends every running wait (it stops the proxy)
// and then waits until no request runs any more.
class KRNXLoggerCommunication : public CurlFTP, public QDPBusProxyCallback, public ProgressRequestStateListener {
 public:
  // Time-out of most requests, in seconds.
  static constexpr int32_t kDefaultTimeoutSeconds = 30;
  static constexpr const char* kClientHandler = "ClientHandler";

  explicit KRNXLoggerCommunication(const LogInstance* owner = nullptr);
  ~KRNXLoggerCommunication() override;
  KRNXLoggerCommunication(const KRNXLoggerCommunication&) = delete;
  KRNXLoggerCommunication& operator=(const KRNXLoggerCommunication&) = delete;

  // ---- connection -------------------------------------------------------------------------
  // Opens the bus link, then the FTP link; both or neither. Keeps the connection data on success
  // and asks the logger for its mainboard number (its failure does not matter).
  bool openConnection(const LoggerConnectionInfo& info);
  bool connectQDPBus(const LoggerConnectionInfo& info, const std::string& clientName);
  bool connectFTP(const LoggerConnectionInfo& info);
  void disconnect() override;
  void disconnectQDPBus();
  void disconnectFTP();
  bool isConnected();
  bool isQDPBusConnected();
  bool isFTPConnected();

  // Hands out the last client error and clears it; without one, the FTP client's last error
  // mapped to a client code (see mapFtpError).
  int32_t getLastError(std::string& text);
  static int32_t mapFtpError(FileTransferError error);

  bool broadcast(const SystemMessage& message);
  // The text is UTF-8 already (the library's inside form); it goes out as a type-33 system text.
  bool broadcastRCText(const std::string& text);

  // "KRNXClient_<user>_<hash of time and process id>_<instance>": unique per process and second.
  std::string buildClientName();
  void setInstanceNumber(int32_t number);
  bool isLogReportStopped() const { return logReportStopped_; }
  LoggerConnectionInfo getConnectionInfo();
  std::string getMainboardNumber();
  void setRestartTimeout(int32_t seconds);
  int32_t getRestartTimeout();

  void addListener(KRNXLoggerCommunicationListener* listener) { listenerContainer_.addListener(listener); }
  size_t removeListener(KRNXLoggerCommunicationListener* listener) {
    return listenerContainer_.removeListener(listener);
  }

  // ProgressRequestStateListener: passes a progress report on to the listeners by request kind.
  void onProgress(RequestState::RSProgressRequest& state) override;
  // The progress value of a log report (0 when the report carried none).
  static int32_t getProgressValue(RequestState::RSProgressRequest& state);

  // QDPBusProxyCallback (bus proxy's thread).
  void qdpBusProxyMessageCb(const MessageBase* message, const std::string& source,
                            const std::string& destination) override;
  void qdpBusProxyStatusCb(int level, int code, const std::string& text) override;

  // ---- the request sequence ----------------------------------------------------------------
  // "<lockName><ip>:<tcpPort>": operations with the same name against one logger run one at a
  // time, across all communication objects of the process.
  std::string buildLockKey(const std::string& lockName);
  // Process-wide; made on first use and kept until the library unloads.
  static Mutex& getRequestMutex(const std::string& key);
  // Registers the state under the ID; a state it replaces lives on while others still hold it.
  std::shared_ptr<RequestState::IRequestState> registerRequestState(
      int32_t messageId, std::shared_ptr<RequestState::IRequestState> state);
  std::shared_ptr<RequestState::IRequestState> findRequestState(int32_t messageId);
  // Hands a copy to the bus; reconnects the bus link first when it is down. False: client
  // error 18 with the ID's name.
  bool sendRequest(const QDPMessageRequest& request, const std::string& destination);
  // Waits for the state's final answer; progress reports of progress states restart the time-out.
  // Throws KRNXClientException (51/101) when the bus proxy's thread ended by an exception.
  bool waitForResponse(int32_t timeoutSeconds, const std::shared_ptr<RequestState::IRequestState>& state,
                       bool* timedOut = nullptr, bool* connectionLost = nullptr);

  // One request end to end: lock, register, send, wait. `method` names the operation in log
  // lines ("KRNXLoggerCommunication::getVersions"). The result is read from the state (or the
  // caller's variables it points to) after true. registerId differs from the request's ID only
  // where one state serves a request sent under another ID.
  bool executeRequest(const std::string& lockName, const QDPMessageRequest& request, const std::string& destination,
                      int32_t timeoutSeconds, const std::shared_ptr<RequestState::IRequestState>& state,
                      const char* method, int32_t registerId = -1);
  // The same, for a request whose operation lock the caller already holds.
  bool executeRequestLocked(const QDPMessageRequest& request, const std::string& destination, int32_t timeoutSeconds,
                            const std::shared_ptr<RequestState::IRequestState>& state, const char* method,
                            int32_t registerId = -1);
  template <class State>
  bool runRequest(const std::string& lockName, const QDPMessageRequest& request, const std::string& destination,
                  int32_t timeoutSeconds, const std::shared_ptr<State>& state, const char* method) {
    return executeRequest(lockName, request, destination, timeoutSeconds,
                          std::static_pointer_cast<RequestState::IRequestState>(state), method);
  }

  // The same with the request built by `build` (a callable returning the request by value): a
  // payload the protocol cannot carry (a text over 255 bytes behind a one-byte length, ...)
  // is refused before anything is sent, with client error 18 naming the ID and the reason.
  template <class State, class Build>
    requires std::is_invocable_v<Build>
  bool runRequest(const std::string& lockName, Build&& build, const std::string& destination, int32_t timeoutSeconds,
                  const std::shared_ptr<State>& state, const char* method) {
    try {
      const auto request = build();
      return runRequest(lockName, request, destination, timeoutSeconds, state, method);
    } catch (const std::length_error& e) {
      return refuseRequest(method, e.what());
    } catch (const std::invalid_argument& e) {
      return refuseRequest(method, e.what());
    }
  }
  // Leaves client error 18 with the reason and logs it; answers false.
  bool refuseRequest(const char* method, const std::string& reason);

  // Fetches a file the logger has prepared: up to 4 attempts 200 ms apart, repeated only after an
  // FTP time-out. Every download of a prepared file goes through here.
  bool fetchPreparedFile(const std::string& remotePath, const std::string& localPath, uint32_t sizeHint = 0);

  void setClientError(int32_t code, const std::string& text);

  // ======== Request operations, one group per source file ==================================

  // ---- (a) configuration, database and file transfers (KRNXLoggerCommunicationFiles.cpp) ----
  // Has the logger copy its reference database where FTP reaches it; remotePath receives the
  // answered path (may be empty: the default place). Mode byte 2 with firstFlag, else 1 with
  // secondFlag, else 0.
  bool prepareRDBForDownload(std::string& remotePath, bool firstFlag, bool secondFlag);
  // The same for the further databases: kind 0 FDB, 1 ADB, 2 SDB.
  bool prepareSQLiteDBForDownload(int32_t kind, std::string& remotePath);
  // Downloads: the logger prepares the file, then it is fetched by FTP to localPath. Each holds
  // its own lock to the end, through the transfer.
  bool downloadConfig(const std::string& localPath);
  bool downloadDefaultConfig(const std::string& localPath);
  bool downloadXsltsConfig(const std::string& localPath);
  bool downloadRdb(const std::string& localPath, bool firstFlag, bool secondFlag);
  bool downloadSQliteDB(int32_t kind, const std::string& localPath);
  bool downloadQRZPackage(const std::string& localPath);
  bool getFileSize(const std::string& remotePath, uint32_t& size);
  bool cpyDLLsToWine(uint8_t value, const std::string& text);
  // compileLog and packagePath are filled by an OK answer and also by an error answer (the
  // compiler's output is what the caller shows).
  bool compileQRZPackage(const std::string& packagePathOnLogger, std::string& compileLog, std::string& packagePath);
  bool getQRZPackage(std::string& remotePath);
  bool getQRZRunLog(std::string& runLog);
  bool getWLANEAPFiles(std::string& fileList);
  bool getWineDLLList(std::string& dllList);

  // ---- end of (a) ----

  // ---- (b) logger state, deletion and device information (KRNXLoggerCommunicationState.cpp) -
  bool getVersions(std::string& versions);
  bool getDeviceMbnr(std::string& mainboardNumber);
  bool getTime(uint64_t& loggerTime);

  // ---- end of (b) ----

  // ---- (c) passwords, diagnosis, XCP, measurement module, power backup and cluster
  //          (KRNXLoggerCommunicationDevices.cpp) ----

  // ---- end of (c) ----

  // ---- (d) logger control, configuration and file requests of the second half
  //          (KRNXLoggerCommunicationControl.cpp) ----

  // ---- end of (d) ----

  // ---- (e) firmware and power-backup update and the restart wait
  //          (KRNXLoggerCommunicationUpdate.cpp) ----

  // ---- end of (e) ----

 private:
  // Counts an operation as running for its whole course, so that destruction waits for it;
  // entered() is false once destruction has begun. Operations that use the FTP side without a
  // request hold one too.
  class RequestGuard {
   public:
    explicit RequestGuard(KRNXLoggerCommunication& owner) : owner_(owner), entered_(owner.enterRequest()) {}
    ~RequestGuard() {
      if (entered_) owner_.leaveRequest();
    }
    RequestGuard(const RequestGuard&) = delete;
    RequestGuard& operator=(const RequestGuard&) = delete;
    bool entered() const { return entered_; }

   private:
    KRNXLoggerCommunication& owner_;
    bool entered_;
  };

  bool enterRequest();
  void leaveRequest();
  // Wakes every waiter (an answer arrived, the link went down).
  void notifyWaiters();
  bool connectQDPBusLocked(const LoggerConnectionInfo& info, const std::string& clientName);
  void disconnectQDPBusLocked();

  std::map<int32_t, std::shared_ptr<RequestState::IRequestState>> requestStates_;
  std::mutex requestStatesMutex_;

  // Connection data, links and their marks; held by connect and disconnect for their whole run.
  std::recursive_mutex connectionMutex_;
  int32_t instanceNumber_ = 0;
  LoggerConnectionInfo connectionInfo_;
  std::string mainboardNumber_;
  int32_t restartTimeout_ = 60;
  bool ftpConnected_ = false;
  bool qdpBusConnected_ = false;

  std::mutex errorMutex_;
  int32_t clientErrorCode_ = 0;
  std::string clientErrorText_;

  // Waiters sleep here; an answer or a link event bumps wakeSeq_.
  std::mutex waitMutex_;
  std::condition_variable waitCv_;
  uint64_t wakeSeq_ = 0;
  bool busDown_ = false;

  std::mutex activeMutex_;
  std::condition_variable activeCv_;
  int32_t activeRequests_ = 0;
  bool closing_ = false;

  std::atomic<bool> logReportStopped_{false};
  LCListenerContainer listenerContainer_;
  QDPBusProxy busProxy_;
};
