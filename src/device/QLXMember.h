#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/base/DataSpan.h"
#include "client/base/LoggerConnectionInfo.h"
#include "common/DirectoryLockSet.h"
#include "common/IniFile.h"
#include "common/LogInstance.h"
#include "common/Mutex.h"
#include "common/StdMutex.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "communication/logger/KRNXLoggerCommunicationListener.h"
#include "communication/logger/SimpleQLXCluster.h"
#include "device/DeviceInfos.h"
#include "device/base/PasswordHandler.h"
#include "rdb/RdbWrapper.h"
#include "tracefiles/BlockRecoveryServiceBase.h"

namespace platform {
class ArchiveZipWriter;
}
class CANExtTraceMessage;
class FileTransferConnectionStateListener;
class IMemberEvents;
class KRNXDeviceImage;
class RdbTraceBlock;
class UDPMessageThread;

// The client's object for one logger, connected or read from an offline data set. It owns the
// logger's communication object, its reference database in memory and its device image, keeps
// the logger's identity and versions, and runs every logger operation of the client for that
// logger. It is the listener of its communication object and passes those events on to the
// client through IMemberEvents.
//
// An operation reports failure by its result and leaves a client error code and text in the
// member; takeLastError hands them over and clears them.
//
// Threads: operations run on the callers' threads; a cluster calls several members at once,
// each member from one task. operationMutex serialises connect, disconnect and most logger
// operations of one member; it is not recursive (an operation that holds it may call
// ensureConnected, never another operation that takes it). Listener calls come on the
// communication object's threads and take no member lock.
//
// The declarations are grouped by subject; each group's bodies live in the source named
// beside it.
class QLXMember : public KRNXLoggerCommunicationListener, public LogInstance {
 public:
  // Client error codes that members leave.
  static constexpr int32_t kErrorNotConnected = 2;
  static constexpr int32_t kErrorNoIp = 3;
  static constexpr int32_t kErrorPasswordInit = 4;
  static constexpr int32_t kErrorNotAvailable = 19;
  static constexpr int32_t kErrorInterrupted = 49;
  static constexpr int32_t kErrorVersionTooOld = 50;
  static constexpr int32_t kErrorLoginCanceled = 63;
  static constexpr int32_t kErrorLoginFailed = 64;
  static constexpr int32_t kErrorNoPermission = 65;
  static constexpr int32_t kTextIpNotSet = 62;

  // ======== construction, connection, folders and listener forwarding (QLXMember.cpp) ======
  // creator: the client's log identity (copied); info: the logger's connection data.
  QLXMember(const LogInstance* creator, const LoggerConnectionInfo& info);
  ~QLXMember() override;
  QLXMember(const QLXMember&) = delete;
  QLXMember& operator=(const QLXMember&) = delete;

  // Borrowed; set by the client right after construction. May stay null (events go nowhere).
  // The communication object's threads read it for every event, also while it is set: each
  // event reads it once and calls the listener it read.
  void setClientListener(IMemberEvents* events);
  IMemberEvents* getClientListener() const { return events_.load(std::memory_order_acquire); }
  // The member list's shared mutex (borrowed).
  void setClusterMutex(Mutex* mutex);
  Mutex* getClusterMutex() const { return clusterMutex_; }
  void setTempDirectory(const std::string& folder);
  std::string getTempDirectory();
  // A fresh, private image folder below base (which ends in "/"); false after four failures.
  bool createTmpImageFolder(const std::string& baseFolder);
  const std::string& getTmpImageFolder() const { return tmpImageFolder_; }

  void setLoggerInfo(const LoggerConnectionInfo& info);
  void setLoggerIp(const std::string& address);
  const LoggerConnectionInfo& getLoggerInfo() const { return loggerInfo_; }
  LoggerConnectionInfo copyLoggerInfo() const { return loggerInfo_; }
  KRNXLoggerCommunication& getLoggerCommunication() { return loggerCommunication_; }
  RdbWrapper& getRdbWrapper() { return rdbWrapper_; }
  // Null until a device image has been given (setDeviceImage); the member shares ownership.
  KRNXDeviceImage* getDeviceImage() const { return deviceImage_.get(); }
  void setDeviceImage(std::shared_ptr<KRNXDeviceImage> image);
  bool isMaster() const;
  bool isInitialised() const { return initState_ != 0; }
  int32_t getInitState() const { return initState_; }
  const std::string& getQRZCompileOutput() const { return qrzCompileOutput_; }
  // Moves the last error out (text into `text`) and clears it.
  int32_t takeLastError(std::string& text);
  // A member made from offline data never opens a connection: connect, reconnect and every
  // discovery query fail at once. Set by offline initialisation and by whoever builds members
  // of an offline set; also implied by initState 2.
  void setOfflineOnly(bool offline);
  bool isOfflineOnly() const;

  bool connectToLogger(bool startUdpMessageThread);
  void disconnect();
  bool reconnect();
  bool ensureConnected();
  bool isConnected();
  bool checkAndSetJumboFrameSupport();
  void stopUDPMessageThread();
  bool hasUDPMessageThread() const { return udpMessageThread_ != nullptr; }
  bool sendRemoteControlText(const std::string& text);
  bool getQLXOffset(int64_t& offset);
  bool sendCanMessageToTAF(const CANExtTraceMessage& message);
  void interruptInit();
  bool isInterrupted();
  void writeTimeToLog();
  void initQLXWLANPortsAndMaster();
  int32_t getMemberNumber() const { return memberNumber_; }

  // Listener operations forwarded to the client.
  void onFirmwareUpdateReconnected() override;
  void onDeleteDataProgress(uint8_t percent) override;
  void onXcpDeviceAnalysisProgress(int32_t percent, const std::string& text) override;

  // Process-wide number of connected members per mainboard number (never below 0).
  static int32_t connectedMemberCount(uint32_t mainboardNumber);

  // How a member asks discovery for the logger at an address and bus port: the process's
  // logger detector by default; tests put a table in its place (empty function: back).
  using DiscoveryLookup = std::function<std::optional<LoggerConnectionInfo>(const std::string&, uint16_t)>;
  static void setDiscoveryLookup(DiscoveryLookup lookup);
  // Nothing for a member made from offline data.
  std::optional<LoggerConnectionInfo> discoverLogger(const std::string& address, uint16_t port);

  // ======== versions and identity (QLXMemberVersions.cpp) ==================================
  // The version record is read by other threads (cluster tasks, listener events) while
  // disconnect resets it: every access goes through versionsMutex_, and readers get copies.
  std::string getVersions(std::string& out);
  void parseVersions(const std::string& text);
  uint32_t getMainboardNumber();
  int32_t getDeviceType();
  std::string getFirmwareVersion();
  uint32_t getDeviceSerialNumber();
  const std::string& getLoggerName();
  void updateLoggerInfo();
  bool isDiscoverable();
  DeviceInfos getDeviceInfos() const;
  void setDeviceInfos(const DeviceInfos& infos);

  // ======== online initialisation and copying (QLXMemberInitOnline.cpp) ====================
  // position: 0 for the only logger of a device interface, 1, 2, ... for cluster members.
  bool initOnline(const std::string& baseFolder, bool full, int32_t position);
  bool initFromInstance(QLXMember& source);
  void takeVersionsFromImage();
  bool reconfigLogger(const std::string& argument);
  void setCheckClientVersion(bool enabled);
  static bool checkMinClientVersionSetting();
  static bool recoverCorruptFilesSetting();
  bool isRequiredVersion(const std::string& minimumVersion);
  bool isExternalStorageSupported(const std::string& firmwareVersion);

  // ======== offline initialisation (QLXMemberInitOffline.cpp) ==============================
  bool initOffline(const std::string& path, bool prepared);

  // ======== database downloads and required versions (QLXMemberDatabase.cpp) ===============
  // Empty when the logger gave none.
  std::string getRequiredVersions();
  bool downloadSqliteDBs(bool skipRdb);
  bool downloadRdb(const std::string& localPath);
  bool updateRdb(bool closeTraceFilesFirst);
  // listener: borrowed, may be null.
  bool downloadTraceBlockFile(const RdbTraceBlock& block, const std::string& localPath,
                              FileTransferConnectionStateListener* listener);
  std::string evaluateCurrentDataDirectory();
  bool downloadQRZPackage();
  void setCopyRdbFlag(bool flag);

  // ======== user rights and password files (QLXMemberRights.cpp) ===========================
  bool initPassword();
  bool checkUserRight(PwdPrivilegesFuncId right);
  bool isUserAuthentificated(PwdPrivilegesFuncId right);
  bool isPrivilegeMissing(PwdPrivilegesFuncId right);
  bool isPasswordProtectionSupported();
  bool getPasswordFile(std::string& path);
  static PasswordHandler::Table getPasswordFiles();
  bool setPwdFile(const std::string& localPath);

  // ======== logger operations (QLXMemberOperations.cpp) =====================================
  // Seconds since 1970 UTC, 64 bits wide so that times after 2038 survive.
  bool setTime(int64_t time);
  uint64_t getCurrentLoggerTime();
  bool setMarker();
  bool resetMarkerCounter();
  bool setInfoEvent(const std::string& text);
  bool clearFaultMem(int32_t selector);
  bool closeTraceFiles();
  bool deleteData(uint16_t count, const std::vector<DataSpan>& spans, bool filterData);
  bool deleteDataWithRightCheck(uint16_t count, const std::vector<DataSpan>& spans, bool rightsDone);
  bool deleteFilterData(uint16_t count, const std::vector<DataSpan>& spans);
  bool deleteAllData();
  bool setDefaultConfig();
  bool uploadConfigFile(const std::string& localPath);
  bool startDataLogging();
  bool stopDataLogging();
  // Storage-module loggers lost the logging switch with a firmware update: false for them.
  bool isLoggingSwitchable();
  // The logger's /tmp/ path for a local file's name; empty (error 21) when the path names no file.
  std::string tmpUploadPath(const std::string& localPath);
  // Uploads a file; false with the communication object's error.
  bool uploadTo(const std::string& localPath, const std::string& remotePath);
  bool broadcastRCText(const std::string& text);
  void setProgressParticipation(bool participates);
  std::string getQDTVersion();
  bool getForwardedPortForOnlineMonitor(uint32_t key, RequestState::SimpleQLXCluster& out);
  bool uploadQRZPackage(const std::string& localPath);
  bool compileQRZPackage();
  std::string getQRZPackage();
  bool getQRZRunLog();
  bool startStopQRZPackage(bool start);
  bool cpyDLLsToWine(int32_t selector, const std::string& text);
  bool getEAPFileList(std::vector<std::string>& files);
  bool uploadEAPFile(const std::string& localPath);
  bool deleteEAPFile(const std::string& name);

  // ======== firmware and power-backup update (QLXMemberFirmware.cpp) =======================
  bool updateFirmware(const std::string& firmwareFile, bool updateOption, bool clusterMode, bool jointRestart);
  bool updatePBFirmware(const std::string& firmwareFile, bool updateOption, bool clusterMode, bool jointRestart);
  std::string getInternalPBVersion();
  bool shutdownDevice();
  void onFirmwareUpdateProgress(uint8_t percent, const std::string& text) override;
  void onFirmwareUpdateWaitForJointRestart() override;
  void onFirmwareUpdateFailed() override;
  void onFirmwareUpdateWaitForStableQLX() override;
  // The update step, substep and error code of the last update (-1: none).
  int32_t getFirmwareUpdateStep() const { return fwUpdateStep_; }
  int32_t getFirmwareUpdateSubStep() const { return fwUpdateSubStep_; }
  int32_t getFirmwareUpdateError() const { return fwUpdateErrorStep_; }

 private:
  // Right 7 when the logger's password protection is active (also in cluster mode).
  bool checkFirmwareUpdateRight();
  // The steps both updates share around the communication object's update call.
  bool runFirmwareUpdate(const char* method, const std::string& startText, const std::string& closingText,
                         bool clusterMode, const std::function<bool()>& update);

 public:

  // ======== bug reports and corrupt-file recovery (QLXMemberBugReport.cpp) ==================
  // Results: 1 done, 0 failed, -1 cancelled (each with the last error where it failed).
  int32_t downloadBugReport(std::string& targetPath, int32_t mode, int64_t start, int64_t end, bool clusterMode);
  int32_t downloadBugReportFull(std::string& targetPath, int32_t mode, int64_t start, int64_t end, bool clusterMode);
  int32_t downloadBugReportPatial(std::string& targetPath, int32_t mode, bool clusterMode);
  int32_t downloadBugReportClient(std::string& targetPath);
  int32_t finishBugReport(const std::string& localArchive, int32_t mode, int64_t start, int64_t end,
                          std::string& targetPath);
  void addClientFilesToBugreport(platform::ArchiveZipWriter& zip);
  void addFATToBugreport(platform::ArchiveZipWriter& zip);
  // zip is the open writer of the current part (reopened on localArchive after a split);
  // targetPath becomes the last part's name when the report was split.
  int32_t addTraceFilesToBugreport(const std::string& localArchive, int32_t mode, int64_t start, int64_t end,
                                   platform::ArchiveZipWriter& zip, std::string& targetPath);
  bool getFATFromVeded(const std::string& localPath);
  bool getLogReport(std::string& remotePath, uint8_t reportType, bool showProgress);
  bool onLogReportProgress(uint8_t percent, std::string text, int32_t code) override;
  bool recoverCorruptFiles(const std::string& firmwareVersion, const std::string& rdbPath);
  // Compression of what a report adds (trace files, client files): stored, as trace data is
  // mostly compressed already and a report must keep pace with the disk. The logger's own
  // entries are copied as they are.
  static constexpr int kBugReportZipLevel = 0;
  // A report part is closed once its file passes this size after a trace file (default
  // 0xF3333333); settable so that tests can split small reports.
  static void setBugReportSplitSize(uint64_t bytes);
  static uint64_t bugReportSplitSize();
  // "<target without its last .zip>_#<number>.zip".
  static std::string bugReportPartName(const std::string& targetPath, int32_t number);

 private:
  // Shows a text on the logger's control unit (result not used).
  void showBugReportText(const std::string& text);
  // Fetches the logger's progress-code texts in the client's language (failures ignored).
  void loadProgressInfoCodes();

 public:

 protected:
  // Sets the last error (for the operation groups).
  void setLastError(int32_t code, const std::string& text);
  // Takes the communication object's pending error as the member's last error.
  void copyCommunicationError();
  // Drops the communication object's pending error after a failure the member tolerates, so
  // that a later failure without a client error of its own (a broken transfer) is not reported
  // with the tolerated one's code and text.
  void discardCommunicationError();
  // The client's text of that number; empty without a client listener.
  std::string clientText(int32_t number);
  // The "not available" failure of an operation this build lacks.
  bool notAvailable(const char* operation);

  // ---- fields: construction and connection ----
  IniFile progressInfoCodes_;
  KRNXLoggerCommunication loggerCommunication_;
  RdbWrapper rdbWrapper_;
  std::shared_ptr<KRNXDeviceImage> deviceImage_;
  std::unique_ptr<UDPMessageThread> udpMessageThread_;
  std::string tmpImageFolder_;
  std::string requiredVersionsText_;
  std::string pendingUploadPath_;
  std::atomic<bool> clusterMode_{false};
  std::string tempDirectory_;
  std::atomic<bool> reportProgress_{true};
  Mutex operationMutex_;
  Mutex bugReportMutex_;
  Mutex packageMutex_;
  std::atomic<IMemberEvents*> events_{nullptr};
  int32_t lastErrorCode_ = 0;
  std::string lastErrorText_;
  int32_t initState_ = 0;
  StdMutex interruptMutex_;
  bool interrupted_ = false;
  BlockRecoveryServiceBase::InterruptFlag recoveryInterrupt_;
  int32_t memberNumber_ = 0;
  DirectoryLockSet directoryLocks_;
  // Written on the communication object's thread during an update, read by the caller's.
  std::atomic<int32_t> fwUpdateStep_{-1};
  std::atomic<int32_t> fwUpdateSubStep_{-1};
  std::atomic<int32_t> fwUpdateErrorStep_{-1};
  // Guarded by versionsMutex_; never held across a request to the logger.
  mutable StdMutex versionsMutex_;
  DeviceInfos versions_;
  std::string qrzCompileOutput_;
  std::string qrzPackagePath_;
  bool busConnectedByCopy_ = false;
  LoggerConnectionInfo loggerInfo_;
  // The WLAN task fills these while callers may read them.
  mutable StdMutex wlanMutex_;
  bool wlanMaster_ = false;
  std::map<int32_t, RequestState::SimpleQLXCluster> forwardedPorts_;
  std::future<void> timeLogTask_;
  std::future<void> wlanTask_;
  bool checkClientVersion_ = true;
  bool copyRdb_ = false;
  Mutex* clusterMutex_ = nullptr;
  std::atomic<bool> offlineOnly_{false};
  // The mainboard number this member is counted under while connected (counted once).
  bool counted_ = false;
  uint32_t countedNumber_ = 0;
  StdMutex lastErrorMutex_;
  StdMutex tempDirectoryMutex_;
  // Non-zero while disconnect or destruction closes the links: reconnects and the connection
  // tasks' requests are refused meanwhile.
  std::atomic<int32_t> disconnecting_{0};

 private:
  void waitForTasks();
  // versions_.mainboardNumber, read under its lock.
  uint32_t versionsMainboardNumber() const;

  // ---- online initialisation (QLXMemberInitOnline.cpp) ----
  // Steps after the connection check; exceptions pass to initOnline.
  bool initOnlineSteps(const std::string& baseFolder, bool full, int32_t position);
  // The Java client's mode as the client reports it (false without a client).
  bool javaClientMode();
  // Ends an initialisation whose reference-database read was cut short by an interrupt:
  // error 49 and none of the partly read tables kept.
  bool failInterruptedRdbRead(const char* method);
  std::string lastErrorTextCopy();

  // ---- offline initialisation (QLXMemberInitOffline.cpp) ----
  void copyConfigurationBackup(const std::string& sourceFolder);
  void runOfflineRecovery(const std::string& rdbPath, const std::string& dataSetFolder);

  // ---- database downloads (QLXMemberDatabase.cpp) ----
  // Asks the logger for its required versions into requiredVersionsText; an empty list is an
  // answer too (it demands nothing), so success is told apart from the text.
  bool requestRequiredVersions();
  // Extracts the FDB and the fault-code database from a downloaded zip into fdb/.
  void extractFdbFiles(const std::string& zip);
  // Drops this member's count (if it holds one) and clears the password entry when it was
  // the last member of that mainboard number.
  void releaseMainboardCount();
};
