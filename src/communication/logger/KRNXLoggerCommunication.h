#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/StdMutex.h"
#include "protocol/XCPDeviceInfo.h"
#include "ccpxcp/XCPEventChannelList.h"
#include "client/base/DataSpan.h"
#include "client/base/LoggerConnectionInfo.h"
#include "client/base/MemoryFillLevelInfo.h"
#include "communication/bus/QDPBusProxy.h"
#include "communication/bus/QDPBusProxyCallback.h"
#include "communication/ftp/CurlFTP.h"
#include "communication/logger/IRequestState.h"
#include "communication/logger/LCListenerContainer.h"
#include "communication/logger/ProgressRequestStateListener.h"
#include "communication/logger/SimpleQLXCluster.h"
#include "platform/Clock.h"
#include "protocol/QDPMessageBase.h"

class Mutex;
class QDPMessageRequest;
class SystemMessage;

// The client's connection to one logger: its FTP client (the CurlFTP base) and a participant
// on its message bus (an own bus proxy). Every logger request is one method that runs the
// request sequence of runRequest: lock per operation and logger (and per request ID on this
// object), register the request state, send, wait for the answer, leave the client error for
// getLastError.
//
// Threads: operations run on the callers' threads, several at once; answers, link events and
// progress notifications run on the bus proxy's thread. Connect, disconnect and destruction are
// serialised with each other. Disconnect and destruction end at once whatever runs on the links
// (waits for answers, transfers, pauses between tries, a connection attempt); destruction then
// waits until no operation runs any more. Each thread keeps its own last error.
//
// Every request goes out under the one name the link announced, and answers name only the
// request's ID. A request that ended without its final answer leaves that answer owed, and
// nothing on the link could tell it from the answer of a later request of the ID. So the next
// request of the ID waits for the owed answer (which is dropped when it comes) for up to
// kOwedAnswerWaitSeconds; when it does not come, the link is renewed under a new name, which
// nothing is owed on, as soon as no request of any ID waits for an answer on the old one. When
// the link does not fall quiet for that long either, the request fails unsent, saying why: it
// never ends with an answer that may be another request's.
class KRNXLoggerCommunication : public CurlFTP, public QDPBusProxyCallback, public ProgressRequestStateListener {
 public:
  // Time-out of most requests, in seconds.
  static constexpr int32_t kDefaultTimeoutSeconds = 30;
  // How long a request of an ID that is still owed an answer waits for it before the link is
  // renewed, and then at most for the link to fall quiet; each at most a quarter of the
  // request's own time-out, so that half of it is left for its own answer.
  static constexpr int32_t kOwedAnswerWaitSeconds = 5;
  static constexpr const char* kClientHandler = "ClientHandler";

  explicit KRNXLoggerCommunication(const LogInstance* owner = nullptr);
  ~KRNXLoggerCommunication() override;
  KRNXLoggerCommunication(const KRNXLoggerCommunication&) = delete;
  KRNXLoggerCommunication& operator=(const KRNXLoggerCommunication&) = delete;

  // ---- connection -------------------------------------------------------------------------
  // Opens the bus link, then the FTP link; both or neither. Keeps the connection data on success
  // and asks the logger for its mainboard number (its failure does not matter).
  bool openConnection(const LoggerConnectionInfo& info);
  // A bus link that is up to the same address and port is kept under the name it announced, with
  // the answers still owed on it; a link to another logger is closed and a new one opened.
  bool connectQDPBus(const LoggerConnectionInfo& info, const std::string& clientName);
  bool connectFTP(const LoggerConnectionInfo& info);
  void disconnect() override;
  void disconnectQDPBus();
  void disconnectFTP();
  bool isConnected();
  bool isQDPBusConnected();
  bool isFTPConnected();

  // Hands out the calling thread's last client error and clears it; without one, its FTP
  // client error mapped to a client code (see mapFtpError). Errors are kept per thread, so
  // operations on other threads neither change nor take it; a thread that has run nothing that
  // failed gets the error written last by any thread.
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
  // The restart time-out (seconds) of the restart wait and of the firmware update.
  void setRestartTimeOut(int32_t seconds);
  int32_t getRestartTimeOut();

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
  void qdpBusProxyBatchEndCb() override;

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
  // Hands a copy to the bus; reconnects the bus link first when it is down, and first waits
  // for an answer still owed to an earlier request of the ID (see the class comment). False:
  // client error 18 with the ID's name, or with the reason the request was held back.
  // A link that is down is renewed by one attempt shared by every request that needs it; each
  // waits for it no longer than the request's own time-out (here the default time-out).
  bool sendRequest(const QDPMessageRequest& request, const std::string& destination);
  bool sendRequest(const QDPMessageRequest& request, const std::string& destination,
                   platform::Clock::TimePoint deadline);
  // Waits for the state's final answer; progress reports of progress states restart the time-out.
  // Throws KRNXClientException (51/101) when the bus proxy's thread ended by an exception. A
  // wait that ends without the final answer (time-out, a stopped log report) leaves that answer
  // owed; the next request of the ID is not sent while it is (see sendRequest).
  bool waitForResponse(int32_t timeoutSeconds, const std::shared_ptr<RequestState::IRequestState>& state,
                       bool* timedOut = nullptr, bool* connectionLost = nullptr);
  // The number of final answers still owed to earlier requests of the ID on this link (not
  // counting the running request's own).
  int owedAnswers(int32_t messageId);
  // The number of requests that run now and wait for their answers (the bus proxy's thread
  // looks at the link without sleeping while there are any).
  int awaitedAnswers() const { return busProxy_.awaitedAnswerCount(); }

  // One request end to end: lock, register, send, wait. `method` names the operation in log
  // lines ("KRNXLoggerCommunication::getVersions"). The result is read from the state (or the
  // caller's variables it points to) after true. registerId differs from the request's ID only
  // where one state serves a request sent under another ID.
  bool executeRequest(const std::string& lockName, const QDPMessageRequest& request, const std::string& destination,
                      int32_t timeoutSeconds, const std::shared_ptr<RequestState::IRequestState>& state,
                      const char* method, int32_t registerId = -1);
  // The same, for a request whose operation lock the caller already holds. Without renewLink a
  // link that is down is not renewed (the caller tried just before).
  bool executeRequestLocked(const QDPMessageRequest& request, const std::string& destination, int32_t timeoutSeconds,
                            const std::shared_ptr<RequestState::IRequestState>& state, const char* method,
                            int32_t registerId = -1, bool renewLink = true);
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
  // Texts of the logger's identity; each out value is written only on success.
  bool getVersions(std::string& versions);
  bool getRequiredVersions(std::string& requiredVersions);
  bool getQDTVersion(std::string& version);
  // The article number may come back empty.
  bool getDeviceSN(std::string& serialNumber, std::string& articleNumber);
  bool getDeviceMbnr(std::string& mainboardNumber);
  bool getCurrentTimeZone(std::string& timeZone);
  // Seconds since 1970-01-01 00:00 UTC.
  bool getTime(uint64_t& loggerTime);
  // The status byte (0 to 255); -1 on any failure.
  int32_t getLoggerStatus();
  // Sets the disk fields; the medium (CF, else USB) and LSS fields only from a device of non-zero
  // size. The mainboard number is the caller's.
  bool getMemFillLevel(MemoryFillLevelInfo& info);
  // Has the logger prepare a report or database archive; path is its path on the logger. Modes 4
  // and 5 go out as 0 with their progress halved. A listener that stops the report makes this
  // answer true with path unchanged (isLogReportStopped tells).
  bool getLogReport(std::string& path, uint8_t mode);
  bool clearFaultMem(uint8_t value);
  bool flashLEDs();
  // Up to three tries while the logger answers that it cannot close them yet.
  bool closeTraceFiles();
  // The three deletions share one request ID and therefore one lock: each runs alone.
  bool deleteAllData();
  // Deletes the ID ranges (type 0) among the spans; other types are skipped. Without any ID range
  // nothing is sent and the answer is true.
  bool deleteData(const std::vector<DataSpan>& spans);
  // Deletes the complex-filter data of the range that covers every ID range among the spans;
  // without any ID range nothing is sent and the answer is true.
  bool deleteFilterData(const std::vector<DataSpan>& spans);

  // ---- end of (b) ----

  // ---- (c) passwords, diagnosis, XCP, measurement module, power backup and cluster
  //          (KRNXLoggerCommunicationDevices.cpp) ----
  // The path of the logger's password-protection file; true with an empty path when it has
  // none. The path is emptied first in every case.
  bool getPwdFile(std::string& path);
  bool isPasswordProtectionSupported();
  bool getAllDiagSignals(std::string& signals);
  bool getDiagSignal(const std::string& signalName, std::string& value);
  // The key the logger computes for the seed. After a failure the error type holds the
  // seed-and-key error type of the logger's answer, 255 when none carried one. Neither seed nor
  // key reaches a log line.
  bool getKeyForSeed(const std::string& name, uint8_t id, uint8_t privilege, const std::string& seed,
                     std::string& key, uint8_t& errorType);
  // The logger analyses the XCP-on-CAN slave that deviceInfo describes: reported event channels
  // are appended to eventChannels, the final answer corrects deviceInfo and fills both texts.
  // What arrived before a failure stays written.
  bool makeXcpOnCanOnlineAnalysis(XCPDeviceInfo& deviceInfo, ccp_xcp::XCPEventChannelList& eventChannels,
                                  std::string& configText1, std::string& configText2);
  // The measurement module's address for SFP downloads: of the module's addresses, the last one
  // on the FTP host's side of the "10.1." divide (possibly empty).
  bool getSFPIp(std::string& address);
  bool lssSetCommand(uint16_t command, bool flag);
  bool lssSetCommandValue(bool flag) { return lssSetCommand(kLssCommandValue, flag); }
  bool lssSetCommandOn() { return lssSetCommand(kLssCommandOnOff, true); }
  bool lssSetCommandOff() { return lssSetCommand(kLssCommandOnOff, false); }
  // The version of the integrated power backup; empty when unknown or on failure (a failed
  // wait leaves client error 100).
  std::string getInternalPBVersion();
  // The four texts are written only for a connected power backup.
  bool getPBVersions(std::string& swVersion, std::string& hwVersion, std::string& cfgVersion,
                     std::string& serialNumber);
  // Ports and flag are replaced only when the request succeeds.
  bool getLoggerForwardedPortsForOnlineMonitor(std::map<int32_t, RequestState::SimpleQLXCluster>& ports, bool& wlanMaster);
  bool getQLXOffset(int64_t& offset);
  // The code of the calling thread's pending client error, left pending (0: none).
  int32_t peekClientErrorCode();

  static constexpr uint16_t kLssCommandValue = 0;
  static constexpr uint16_t kLssCommandOnOff = 2;
  static constexpr const char* kRCPalmoServer = "RCPalmoServer";

  // ---- end of (c) ----

  // ---- (d) logger control, configuration and file requests of the second half
  //          (KRNXLoggerCommunicationControl.cpp) ----
  // Requests to "ClientHandler"; true when the logger answered OK within the time-out (30 s
  // unless said). Texts travel behind a one-byte length: a text over 255 bytes is refused with
  // client error 18 and nothing is sent.

  // Makes the logger take the named configuration; the extra text goes along only when it is
  // not empty. Waits 50 s. A null name is empty.
  bool reconfigLogger(const char* configName, const std::string& extraText);
  // Reports a repaired trace block the caller has uploaded; the block's id is the system file
  // record's DataBaseEntryId.
  bool recoverTraceBlock(const std::string& fileName, const class SystemFileMessage& systemFile);
  bool removeWLANEAPFile(const std::string& name);
  bool setWLANEAPFile(const std::string& path);
  bool resetPasswordProtectionToDefault();
  bool setDefaultConfig();
  // Kinds: 3 marker, 4 marker counter reset (both with an empty text), 5 info event with text.
  bool setEvent(uint8_t kind, const char* text);
  // Hands the logger the password file uploaded to `path`; on success a text in the answer
  // replaces `path` (an answer without one leaves it).
  bool setPwdFile(std::string& path);
  // The time in the form getTime answers; sent as its 64-bit two's complement.
  bool setTime(int64_t time);
  bool shutdownLogger();
  bool startDataLogging();
  bool stopDataLogging();
  bool startQRZPackage();
  bool stopQRZPackage();
  bool updateTraceSummary(const class RdbTraceSummary& summary);
  bool writeLogText(const std::string& text);
  // Has the logger zip its current (or, with defaultConfig, its default) configuration; on
  // success `name` holds the archive's path on the logger.
  bool zipConfig(std::string& name, bool defaultConfig);
  bool zipXsltsConfig(std::string& name);

  // Plain bus messages: no operation lock, no answer awaited; the result is the send's.
  // A lost bus link is reconnected once first; a failure leaves client error 18 with the
  // message's text form.
  bool sendCanMessageToTAF(const class CANExtTraceMessage& message);
  // Shown on the hand-held control unit; the UTF-8 text goes out as it is. Failure only in the
  // result: the last error stays.
  bool sendControlUnitText(const std::string& text);

  // ---- end of (d) ----

  // ---- (e) firmware and power-backup update and the restart wait
  //          (KRNXLoggerCommunicationUpdate.cpp) ----
  // Installs new logger firmware: uploads the packet into a fresh folder "/tmp/fwu<seconds>/"
  // on the logger, has it prepared and installed, waits for the logger's restart, finds it
  // again by its mainboard number, reconnects and asks it to verify the new version. True only
  // when the logger reports it verified. Blocks for minutes; milestones reach the listeners on
  // this thread, progress on the bus proxy's. With suppressReboot the logger does not restart
  // by itself: the listener's joint-restart call decides when, then restartLogger asks for it.
  bool startFirmwareUpdate(const std::string& localPath, int32_t deviceType, bool suppressReboot);
  // Firmware of the power-backup unit. Update type 1 uploads the local file first and sends
  // its path on the logger; any other type sends the type alone (the request carries no path
  // for it). True when the logger answered the update request with success.
  bool startFirmwarePBUpdate(const std::string& path, int32_t updateType);
  // Asks the logger to restart. Without waitForRestart: true on its answer (30 s). With it the
  // answer is not awaited: true when the logger left and came back within the restart time-out.
  bool restartLogger(bool waitForRestart);
  // Waits until discovery no longer lists the logger (skipped without waitForGoingDown), then
  // until it lists it again, each phase for up to timeoutSeconds. The logger is known by its
  // mainboard number; its new entry replaces the connection data, whose ports stay (a standard
  // discovery reply carries none). An open to another logger during the wait ends it with
  // false: its links and connection data stay that logger's. Sets no client error.
  bool waitForLoggerRestart(uint32_t timeoutSeconds, bool waitForGoingDown);
  // The file name of a local path: what follows its last "/" or "\" (the whole path without
  // either).
  static std::string firmwareFileName(const std::string& localPath);

 private:
  // Folder and upload of a firmware packet; remotePath receives the packet's path on the logger.
  bool uploadFirmwarePacket(const std::string& localPath, const char* method, std::string& remotePath);
  // Takes the discovery entry of the restarted logger as its connection data, unless a logger
  // was opened since `opens` (opensSoFar) was read: false then, and nothing changes.
  bool adoptRestartedLogger(const LoggerConnectionInfo& entry, uint64_t opens);
  // Closes the links, unless a logger was opened since `opens` was read: false then, and the
  // links of that logger stay.
  bool closeLinksUnlessOpenedSince(uint64_t opens);
  // How many opens have replaced the connection data so far.
  uint64_t opensSoFar();
  // waitForLoggerRestart for the logger the connection data named when `opens` was read.
  bool waitForRestartSince(uint32_t timeoutSeconds, bool waitForGoingDown, uint64_t opens);
  // Changes one half of the last client error and keeps the other.
  void setClientErrorCode(int32_t code);
  void setClientErrorText(const std::string& text);
  std::string peekClientErrorText();

 public:

  // ---- end of (e) ----

 private:
  // Counts an operation as running for its whole course, so that destruction waits for it;
  // entered() is false once destruction has begun. Operations that use the FTP side without a
  // request hold one too. A disconnect or the destruction ends the operation's transfers, also
  // those it would start afterwards.
  class RequestGuard {
   public:
    explicit RequestGuard(KRNXLoggerCommunication& owner)
        : owner_(owner), transfers_(owner), entered_(owner.enterRequest()) {}
    ~RequestGuard() {
      if (entered_) owner_.leaveRequest();
    }
    RequestGuard(const RequestGuard&) = delete;
    RequestGuard& operator=(const RequestGuard&) = delete;
    bool entered() const { return entered_; }

   private:
    KRNXLoggerCommunication& owner_;
    AbortScope transfers_;
    bool entered_;
  };

  bool enterRequest();
  void leaveRequest();
  // A waiter of waitForResponse or of a pause, listed while it waits.
  struct Waiter {
    const RequestState::IRequestState* state = nullptr;
    StdMutex mutex;  // guards woken
    std::condition_variable cv;
    bool woken = false;
  };
  // Lists a waiter of the state (nullptr: one woken only by events for all) for its life. The
  // list shares the waiter with the wakers, who wake it outside the list lock.
  class WaiterEntry {
   public:
    WaiterEntry(KRNXLoggerCommunication& owner, const RequestState::IRequestState* state);
    ~WaiterEntry();
    WaiterEntry(const WaiterEntry&) = delete;
    WaiterEntry& operator=(const WaiterEntry&) = delete;
    Waiter& waiter() const { return *waiter_; }

   private:
    KRNXLoggerCommunication& owner_;
    std::shared_ptr<Waiter> waiter_;
  };
  // Sleeps until woken or the deadline of the clock in force; the caller looks again.
  static void sleepUntil(Waiter& waiter, platform::Clock::TimePoint deadline);
  // Clears the waiter's wake-up before it looks again.
  static void rearm(Waiter& waiter);
  static void wakeEach(const std::vector<std::shared_ptr<Waiter>>& waiters);
 protected:
  // A pause between the tries of an operation; false when a disconnect or the destruction
  // began meanwhile (the pause ends at once then, and the operation gives up).
  bool pauseFor(platform::Clock::Duration duration);

 private:
  // Wakes the waiters of the state (an answer arrived), or every waiter (nullptr: the link went
  // down).
  void notifyWaiters(const RequestState::IRequestState* state = nullptr);
  // Adds the waiters of the state (every waiter for nullptr) to the list, each once.
  void pickWaiters(const RequestState::IRequestState* state, std::vector<std::shared_ptr<Waiter>>& picked);
  // Marks the link down and wakes every waiter.
  void markBusDown();
  // sentLink: the serial of the link the request went out on; the wait ends when that link is
  // gone, also when another is up already.
  bool waitForResponseUntil(int32_t timeoutSeconds, const std::shared_ptr<RequestState::IRequestState>& state,
                            int32_t registeredId, uint64_t sentLink, platform::Clock::TimePoint deadline,
                            bool* timedOut, bool* connectionLost);
  // The state gives up its request without the final answer, which is then owed.
  void abandonRequest(int32_t registeredId, RequestState::IRequestState& state);
  // The state's request has ended: answers of the ID no longer go to it.
  void endRequest(int32_t registeredId, const RequestState::IRequestState& state);
  // With answerMutex_ held: one final answer of the ID came; false when none was to come.
  bool countAnswered(int32_t messageId);
  // With answerMutex_ held: answers of the ID no longer go to the state (when they did).
  void forgetSent(int32_t messageId, const RequestState::IRequestState* state);
  // With answerMutex_ held: what the held requests wait for may have changed.
  void holdChanged();
  // With answerMutex_ held: the final answers still owed to earlier requests of the ID.
  int owedLocked(int32_t messageId) const;
  // A request's way to its send while an earlier request of its ID is owed its answer.
  struct SendHold {
    SendHold(platform::Clock::TimePoint requestDeadline, uint64_t interruptCount);
    platform::Clock::TimePoint deadline;        // the request's own
    platform::Clock::Duration answerWait;       // how long the owed answer is waited for,
    platform::Clock::TimePoint answerDeadline;  // that is until then,
    platform::Clock::TimePoint renewDeadline;   // then a quiet link to renew, until then
    uint64_t interrupts;                        // disconnects counted when it began
    bool held = false;                          // the hold has been logged
    bool wantsRenewal = false;                  // counted in renewalsWanted_
  };
  enum class Clearance {
    Send,             // counted as sent: send now
    Held,             // held for an owed answer (returned once, to log it)
    Renew,            // renew the link of linkSerial, then look again
    Again,            // a renewal held the request back and has ended: look at the link again
    Untellable,       // the owed answer did not come and the link did not fall quiet
    RenewalTimedOut,  // the request's time-out passed while a renewal held it back
    Interrupted,      // a disconnect ended the hold
  };
  // Decides, waiting as long as needed, whether the request of the ID goes out now; with Send
  // it is counted as sent under the state, on the link of linkSerial.
  Clearance clearToSend(int32_t messageId, const RequestState::IRequestState* state, SendHold& hold,
                        uint64_t& linkSerial);
  // Gives up the hold's wish to renew the link.
  void endHold(SendHold& hold);
  // Closes the link of that serial (unless it was renewed meanwhile) and opens a new one.
  bool renewOwingLink(uint64_t linkSerial, platform::Clock::TimePoint deadline);
  // The ID the state is registered under (its own ID when it is not registered).
  int32_t registeredIdOf(const RequestState::IRequestState& state);
  // Sends under the link's announced name; with renewLink a link that is down is renewed first.
  // Held back while an answer of the ID is owed (clearToSend); from the moment of sending,
  // answers of the ID go to the state registered for it. sentLink receives the serial of the
  // link it went out on.
  // False: client error 18 with the ID's name.
  bool sendRequestAs(int32_t registeredId, const QDPMessageRequest& request, const std::string& destination,
                     platform::Clock::TimePoint deadline, bool renewLink, uint64_t* sentLink);
  // Sends on the link of that serial unless it was marked down or replaced since (false, with
  // replaced set): a request cleared for one link never goes out on the next.
  bool sendOnLink(uint64_t linkSerial, const std::string& destination, const QDPMessageRequest& request,
                  bool& replaced);
  // With the link marked down: waits until no request goes out on it any more.
  void waitForSendsOut();
  // Renews a link that is down: joins the shared attempt (starting it when none runs) and
  // waits for its end, at most until the deadline.
  bool ensureBusLink(platform::Clock::TimePoint deadline);
  // The shared attempt, on linkThread_.
  void renewBusLink();
  // Opens the bus link to the logger of the connection data (without them, of the last link
  // asked for), both read under the connection lock that an open holds; a link that is up then
  // (one an open made while this waited) is kept as it is. True when a link is up.
  bool reconnectBus();
  // Lets connection attempts run again after a disconnect; false once destruction has begun.
  bool allowBusConnect();
  // A link that is up to the logger named is kept as it is, everything owed on it included;
  // any other running link is closed first, and only a link opened here starts with nothing owed.
  bool connectQDPBusLocked(const LoggerConnectionInfo& info, const std::string& clientName);
  void disconnectQDPBusLocked();
  // Closes the links that are open, as disconnect does, but leaves the other operations (and
  // the transfers of the calling one) running: for an operation that drops the links itself
  // while its logger restarts.
  void closeLinks();

  std::map<int32_t, std::shared_ptr<RequestState::IRequestState>> requestStates_;
  StdMutex requestStatesMutex_;
  // One lock per registered ID, held by executeRequestLocked for the whole request; made on
  // first use and kept with the object.
  StdMutex& idMutex(int32_t id);
  StdMutex idMutexesMutex_;
  std::map<int32_t, std::unique_ptr<StdMutex>> idMutexes_;

  // Held by connect and disconnect for their whole run. Nothing a request needs before it
  // sends waits for it: a connect may take its whole time-out.
  StdRecursiveMutex connectionMutex_;
  // The connection data; held only to read or write them.
  StdMutex dataMutex_;
  int32_t instanceNumber_ = 0;
  LoggerConnectionInfo connectionInfo_;
  // Counts the opens that replaced the connection data (changed under both locks above), so
  // that a wait for a restarted logger never takes the links or data of one opened meanwhile.
  uint64_t opens_ = 0;
  // The data of the last bus link asked for (renewals use them when no connection data were
  // kept).
  LoggerConnectionInfo busLinkInfo_;
  std::string mainboardNumber_;
  int32_t restartTimeout_ = 60;
  // Counts connectFTP calls, so that a failed check does not clear a link opened meanwhile.
  uint64_t ftpLinkSerial_ = 0;
  std::atomic<bool> ftpConnected_{false};
  std::atomic<bool> qdpBusConnected_{false};
  // Counts names built, so that every link gets a name of its own: answers owed to an earlier
  // link never reach a later one.
  std::atomic<uint64_t> nameSerial_{0};

  // Per ID on this link: the final answers still to come for requests sent (see
  // waitForResponse), and the state of the request that was sent last and has had no final
  // answer yet, the only one an answer may go to. Held while an answer is taken for its state
  // and while a request is sent or ends, so that every final answer is either taken or counted.
  StdMutex answerMutex_;
  std::map<int32_t, int> unansweredRequests_;
  std::map<int32_t, const RequestState::IRequestState*> sentStates_;
  // Counts the links opened, so that a renewal never closes a link opened after it looked, and
  // a request waiting on a link that another replaced ends. Changed with answerMutex_ held.
  std::atomic<uint64_t> linkSerial_{0};
  // Per ID, the link its last request went out on (for a wait begun apart from its send).
  std::map<int32_t, uint64_t> sentLinks_;
  // The held requests that wait for a quiet link to renew; while there are any, no request
  // goes out on the link, so that it falls quiet.
  int renewalsWanted_ = 0;
  // Counts the changes the held requests wait for (holdChanged), and wakes them.
  uint64_t holdChanges_ = 0;
  std::condition_variable holdCv_;

  // The shared renewal of the bus link (see ensureBusLink).
  StdMutex linkMutex_;
  std::condition_variable linkCv_;
  bool linkAttemptRunning_ = false;
  uint64_t linkAttemptsDone_ = 0;
  std::thread linkThread_;

  struct ClientError {
    int32_t code = 0;
    std::string text;
    bool isEmpty() const { return code == 0 && text.empty(); }
  };
  // The last client error of each thread: each operation's failure reaches only the thread
  // that ran it (a worker refreshing the database beside a caller's request).
  ThreadErrors<ClientError> clientErrors_;

  // The waiters, each sleeping on its own lock and condition variable; an answer wakes its
  // state's waiter, a link event all of them.
  StdMutex waitMutex_;
  std::vector<std::shared_ptr<Waiter>> waiters_;
  // The waiters of the answers of the proxy's current batch; only the proxy's callbacks touch
  // it, and those run one at a time.
  std::vector<std::shared_ptr<Waiter>> batchWaiters_;
  // Changed with waitMutex_ held; read by waiters without it (a change wakes them after).
  std::atomic<bool> busDown_{false};
  // The requests between their last look at the link and the end of their send, and whether a
  // close waits for them (see sendOnLink).
  std::atomic<uint32_t> sendsOut_{0};
  std::atomic<bool> closeWaits_{false};
  StdMutex sendsOutMutex_;
  std::condition_variable sendsOutCv_;

  // The running operations (in steps of kOneRequest) and the mark that destruction has begun
  // (kClosing), in one word. The lock is taken only by destruction, by a request that leaves
  // after it began, and by allowBusConnect.
  static constexpr uint32_t kClosing = 1;
  static constexpr uint32_t kOneRequest = 2;
  bool closing() const { return (activity_.load() & kClosing) != 0; }
  StdMutex activeMutex_;
  std::condition_variable activeCv_;
  std::atomic<uint32_t> activity_{0};

  // Counts disconnects (destruction included): a pause that sees it change ends.
  std::atomic<uint64_t> interrupts_{0};
  std::atomic<bool> logReportStopped_{false};
  LCListenerContainer listenerContainer_;
  QDPBusProxy busProxy_;
};
