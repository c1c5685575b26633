#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/ClientConversionOutput.h"
#include "client/ClientConversionSide.h"
#include "client/ClientLoggerOperations.h"
#include "client/ClientLoggerQueries.h"
#include "client/ClientSession.h"
#include "client/ClientSideFile.h"
#include "client/DatabaseAssignmentTable.h"
#include "client/IKRNXClient.h"
#include "client/IKRNXFunctions.h"
#include "client/UnwrittenMessages.h"
#include "client/base/LoggerConnectionInfo.h"
#include "clientops/DownloadErrorList.h"
#include "clientops/DownloadStatusFiles.h"
#include "clientops/LiveDownloadFlags.h"
#include "clientops/EsoTraceCheck.h"
#include "clientops/LoggerServices.h"
#include "clientops/TraceBlocksForSpans.h"
#include "common/StdMutex.h"
#include "conversion/base/ConversionFileListener.h"
#include "conversion/output/IConversionOutputOwner.h"
#include "device/base/LoggerDetectorListener.h"
#include "download/FileTransferConnectionStateListener.h"
#include "rdb/RdbEvent.h"
#include "tracefiles/TraceFileSelection.h"

class ConversionSet;
class DownloadProgress;
class DownloadResumeInfo;
class OfflineDataSorted;
class OfflineDataUnsorted;
class OfflineDataBase;
class ConversionRunHost;
class IConfigBackupTargets;
class IConversionSet;
class FFMPEGConversionProcess;
struct GuardedOperationTexts;
struct LoggerConfigurationPair;
struct CameraStagingProgress;
class OutputNamingSettings;
class QLXMember;
class RdbTraceBlock;

class IRdbTraceBlock;
class LoggerDetector;
class RdbTraceBlockTbl;
class UDPMessageThread;

// The client object: one logger, one cluster or one offline data set, behind its two views
// IKRNXClient and IKRNXFunctions. It owns a ClientSession (the state every operation shares)
// and two operation groups built on it; the operations of the groups are forwarded to them,
// the client's own (set-up, connection, discovery, lifecycle, settings, last error, listeners)
// live here.
//
// Made by create (the exported creation functions call it) and ended by release; never deleted
// otherwise. See IKRNXClient for the calling conventions and the lock.
class KRNXClient final : public IKRNXClient,
                         public IKRNXFunctions,
                         public LoggerDetectorListener,
                         public FileTransferConnectionStateListener,
                         public ostrelin::ConversionFileListener,
                         public IConversionOutputOwner {
 public:
  // Port of the pings that keep a logger alive.
  static constexpr uint16_t kKeepAlivePort = 11001;
  // Bus port that discovery asks a logger's record for.
  static constexpr uint16_t kBusPort = 20010;
  // How long a discovery cycle collects replies.
  static constexpr int32_t kReplyWindowMs = 600;
  // Error codes the client records itself.
  static constexpr int32_t kErrorInvalidParameter = 47;
  static constexpr int32_t kErrorInconsistentFirmware = 80;
  static constexpr int32_t kErrorMissingSfpAddress = 98;

  // Process-wide: where keepLoggerAlive sends its pings (0: the loggers' port), and how long a
  // discovery cycle of a client made afterwards collects replies (0 or less: the default).
  // Tests point them at the simulated logger and shorten the wait.
  static void setKeepAlivePort(uint16_t port);
  static void setDiscoveryReplyWindow(int32_t milliseconds);

  // instanceName empty: the generated name. Null only when memory runs out.
  static KRNXClient* create(const std::string& instanceName, const std::string& logName = {},
                            const std::string& logSubName = {});

  // ================= IKRNXClient =================
  void scanNetworkForLogger() override;
  void activateGatewayLoggerDetection() override;
  void setDevice(const OnlineLoggerInfo* info) override;
  void setQLXCluster(const QLXClusterList* cluster) override;
  int32_t setOfflineData(const char* path) override;
  int32_t connectLogger() override;
  int32_t connectLoggers(int32_t count, const OnlineLoggerInfo* infos) override;
  void disconnectLogger() override;
  int32_t isConnected() override;
  void registerFactories() override;
  int32_t initialize() override;
  const IRdbEventList* getEventList() override { return queries_.getEventList(); }
  const IRdbTraceBlockList* getTraceBlockList() override { return queries_.getTraceBlockList(); }
  int32_t synchronizeRdb() override { return queries_.synchronizeRdb(); }
  const char* getInstanceName() override;
  int32_t getInstanceId() override;
  const char* getReferenceDataBasePath() override { return queries_.getReferenceDataBasePath(); }
  const char* getConfigPath() override { return queries_.getConfigPath(); }
  const char* getDeviceName() override { return queries_.getDeviceName(); }
  IChannelList* getLoggerChannels() override { return operations_.getLoggerChannels(); }
  ITesttoolsChannelList* getTesttoolsChannels() override { return operations_.getTesttoolsChannels(); }
  int32_t getVersions(MemberValueRecord* records) override { return queries_.getVersions(records); }
  const char* getQDTVersion() override { return queries_.getQDTVersion(); }
  int32_t isUserAuthentificated(int32_t privilege) override { return operations_.isUserAuthentificated(privilege); }
  int32_t setInfoEvent(const char* text) override { return operations_.setInfoEvent(text); }
  int32_t setMarker() override { return operations_.setMarker(); }
  uint32_t getCurrentLoggerTime() override { return operations_.getCurrentLoggerTime(); }
  int32_t setTime(uint32_t seconds) override { return operations_.setTime(seconds); }
  void keepLoggerAlive(const char* ipAddress) override;
  void stopKeepLoggerAlive(const char* ipAddress) override;
  const OnlineLoggerInfo* getOnlineLoggerInfo(const char* ipAddress) override;
  IFormatList* getAvailableFormats() override;
  void flashDeviceLED() override { operations_.flashDeviceLED(); }
  IFalseMeasureSignalList* getFalseMeasureSignals() override { return queries_.getFalseMeasureSignals(); }
  void addListener(IKRNXClientListener* listener) override;
  void removeListener(IKRNXClientListener* listener) override;
  ErrorInfo getLastError() override;
  const char* getFWVersion() override { return queries_.getFWVersion(); }
  void release() override;
  IClientProperties* getClientProperties() override;
  void setClientProperties(const IClientProperties* properties) override;
  void saveProperties(const char* path) override;
  void loadProperties(const char* path) override;
  int32_t setPwdFile(const char* localPath, int32_t mainboardNumber) override {
    return queries_.setPwdFile(localPath, mainboardNumber);
  }
  const char* getPwdFile(int32_t mainboardNumber) override { return operations_.getPwdFile(mainboardNumber); }
  int32_t isPasswordProtectionSupported(int32_t mainboardNumber) override {
    return operations_.isPasswordProtectionSupported(mainboardNumber);
  }
  int32_t restartDevice(int32_t wait) override { return operations_.restartDevice(wait); }
  int32_t shutdownDevice() override { return operations_.shutdownDevice(); }
  int32_t getMemoryFillLevel(MemoryFillLevelInfo* records) override { return operations_.getMemoryFillLevel(records); }
  void enableClientLogOutput() override;
  // Beside the conversion (ClientConversionSideOperations.cpp).
  int32_t deleteSectionsByStartUpIds(uint16_t count, const uint64_t* startUpIds) override;
  uint32_t getNumConversionErrors() override;
  ErrorInfo getConversionError(int32_t index) override;

  // ================= the client's own operations =================
  virtual bool stopDataLogging() { return queries_.stopDataLogging(); }
  virtual bool startDataLogging() { return queries_.startDataLogging(); }
  virtual void setInstanceTempDir(const std::string& baseFolder);
  virtual uint32_t getMbHWVariant();
  virtual int32_t getExtHWVariant() { return queries_.getExtHWVariant(); }
  virtual void setLastError(int32_t code, const std::string& detail) { session_.setLastError(code, detail); }
  virtual int32_t takeLastErrorFromDevice(DeviceInterface& device) { return session_.takeLastErrorFromDevice(device); }
  virtual int32_t takeLastErrorFromMember(QLXMember& member) { return session_.takeLastErrorFromMember(member); }
  virtual int32_t takeLastErrorFromCommunication(KRNXLoggerCommunication& communication) {
    return session_.takeLastErrorFromCommunication(communication);
  }
  virtual int32_t forwardBugReportProgress(uint8_t percent, std::string text, int32_t code);

  // ================= IKRNXFunctions =================
  void updateDeviceInfos(OnlineLoggerInfo info) override;
  int32_t connectLoggerKA(int32_t keepAlive) override;
  int32_t initOnlineForConfig() override;
  int32_t initFromInstance(IKRNXClient* other) override;
  const char* getDiagSignal(const char* signalName) override { return queries_.getDiagSignal(signalName); }
  const char* getAllDiagSignals() override { return queries_.getAllDiagSignals(); }
  int32_t getLoggerStatus() override { return queries_.getLoggerStatus(); }
  int32_t writeLogText(const char* text) override { return queries_.writeLogText(text); }
  const char* getWineDLLList(int32_t mainboardNumber) override { return queries_.getWineDLLList(mainboardNumber); }
  int32_t cpyDLLsToWine(int32_t selector, const char* text, int32_t mainboardNumber) override {
    return queries_.cpyDLLsToWine(selector, text, mainboardNumber);
  }
  const char* getKeyForSeed(const char* name, uint8_t identifier, uint8_t privilege, const char* seed,
                            int32_t mainboardNumber) override {
    return queries_.getKeyForSeed(name, identifier, privilege, seed, mainboardNumber);
  }
  uint8_t getSeedKeyErrorType() override { return queries_.getSeedKeyErrorType(); }
  int32_t downloadFile(const char* remotePath, const char* localPath, uint32_t mainboardNumber) override {
    return queries_.downloadFile(remotePath, localPath, mainboardNumber);
  }
  int32_t uploadFile(const char* localPath, const char* remotePath, uint32_t mainboardNumber) override {
    return queries_.uploadFile(localPath, remotePath, mainboardNumber);
  }
  int32_t fileExists(const char* remotePath, uint32_t mainboardNumber) override {
    return queries_.fileExists(remotePath, mainboardNumber);
  }
  int32_t isNewClientAvailableOnDevice() override { return operations_.isNewClientAvailableOnDevice(); }
  void checkMinClientVersion(bool check) override { operations_.checkMinClientVersion(check); }
  int32_t clearFaultMem(int32_t value) override { return operations_.clearFaultMem(value); }
  void interruptInit() override;
  const char* readCurrentTimeZone() override { return queries_.readCurrentTimeZone(); }
  uint32_t readMainboardNr() override;
  const char* getLastDownloadedOfflinePath() override { return queries_.getLastDownloadedOfflinePath(); }
  void addPrivateListener(IKRNXClientPrivateListener* listener) override;
  void removePrivateListener(IKRNXClientPrivateListener* listener) override;
  const char* getQLXTmpDir() override { return operations_.getQLXTmpDir(); }
  const char* getCurrentLoggerTimeString() override { return operations_.getCurrentLoggerTimeString(); }
  const char* getRequiredVersions() override { return operations_.getRequiredVersions(); }
  void setLogClassifier(const char* instanceName, const char* subName) override {
    operations_.setLogClassifier(instanceName, subName);
  }
  int64_t startOnlineMonitorSession() override { return operations_.startOnlineMonitorSession(); }
  const char* getCurrentLoggerTimeZone() override { return queries_.getCurrentLoggerTimeZone(); }
  int64_t getQLXOffsetForMbnr(int32_t mainboardNumber) override {
    return operations_.getQLXOffsetForMbnr(mainboardNumber);
  }
  int32_t makeXcpOnCanDeviceAnalysis(const XCPDeviceInfo* device) override;
  const ccp_xcp::XCPEventChannelList* getXCPEventChannelsFromLogger() override {
    return queries_.getXCPEventChannelsFromLogger();
  }
  void scanTerminalNetwork() override;
  uint64_t getLiveDownloadMaxBlockId() override { return queries_.getLiveDownloadMaxBlockId(); }
  uint64_t getLiveDownloadMaxBlockEndTime() override { return queries_.getLiveDownloadMaxBlockEndTime(); }
  void complexFilterFDA(int32_t flag) override;
  const char* getVersionString() override { return queries_.getVersionString(); }
  const char* getQLXName() override { return queries_.getQLXName(); }
  // Archive extraction (ClientArchive.cpp). No client lock: the listeners are asked meanwhile.
  int32_t extractArchive(const char* archivePath, const char* targetFolder) override;
  int32_t getConfigPaths(MemberValueRecord* records, uint32_t count) override {
    return queries_.getConfigPaths(records, count);
  }
  // Beside the conversion (ClientConversionSideOperations.cpp, ClientMergedRdb.cpp).
  int32_t isSplittedOfflineZip() override;
  const char* getConsideredZipPaths() override;
  int32_t startStopQRZPackage(int32_t start) override;
  const char* getLastQRZLogOutput() override;
  int32_t deleteData(uint16_t count, const DataSpan* spans) override;
  // Under the client lock (ClientRemoteControlText.cpp).
  int32_t broadcastRCTextToQLX(const char* text) override;
  int32_t unlockInterfaceMutex() override;
  // No client lock: it reads files only and keeps its result under a lock of its own.
  const char* mergeRDBs(const char* folder) override;
  // No client lock: it works on a snapshot of the loggers.
  int32_t getFATFromVeded(const char* folder) override;
  void setNextOfflineInitializationForConfig() override;

  // ================= discovery listener =================
  void onLoggerDetected(LoggerConnectionInfo& logger) override;
  bool onLoggerDisappeared(LoggerConnectionInfo& logger) override;
  void onLoggerStateChanged(LoggerConnectionInfo& logger) override;

  // ================= file-transfer connection state =================
  bool onFileTransferConnectionBroken(const std::string& address) override;
  void onFileTransferConnectionStable(const std::string& address) override;
  bool isDownloadCancelled() override;

  // ================= output writers of a conversion =================
  // A message a writer could not write: counted per channel and output file, and copied into
  // the side file while a conversion has one open.
  void onInvalidMessage(const std::string& fileName, const MessageBase& message) override;
  void onMarker(uint16_t /*markerNumber*/) override {}
  void onNewFileRequired() override {}
  int32_t onFileExists(const std::string& fileName) override { return onOutputFileExists(fileName); }
  UnwrittenMessages& unwrittenMessages() { return unwrittenMessages_; }

  // ================= the side file of a conversion (ClientSideFile) =================
  // Under the client lock. The conversion opens the side file under its name before it
  // converts and closes it afterwards (deleted when empty); its report reads the first-part
  // name. See ClientSideFile for parts and failures.
  bool openSideFile(const std::string& path) { return sideFile_.open(path); }
  bool closeSideFile() { return sideFile_.close(); }
  const std::string& sideFileFirstPartName() const { return sideFile_.firstPartName(); }
  ClientSideFile& sideFile() { return sideFile_; }

  // ================= the output files' questions and names =================
  // The listeners' shorter target folder for a name that would be too long.
  bool requestShorterFolder(size_t maxLength, std::string& folder) override;
  int32_t getLanguageID() const override;
  // Closes and renames one output; its failure becomes the client's last error. False only
  // without a wrapper.
  bool closeAndRenameTraceFile(ConversionFileWrapper* wrapper) override;
  // The marker part of a file name and then the ending, by the client's setting and language:
  // all markers of the list, or those within the block's time span.
  void appendMarkerNumbers(std::ostringstream& name, const std::string& ending, const std::vector<RdbEvent>& markers);
  void appendMarkerNumbersInSpan(std::ostringstream& name, const std::string& ending, const IRdbTraceBlock& block,
                                 const std::vector<RdbEvent>& markers);

  // ================= used inside the library =================
  // True when every member is connected or reconnects now; otherwise error 2.
  bool checkConnection() { return session_.checkConnection(); }
  // Completes the SFP addresses of the members with these mainboard numbers.
  bool requestMissingSFPIps(const std::vector<uint32_t>& mainboardNumbers);
  void completeConnectionInfo(LoggerConnectionInfo& info);
  // The answer of the listeners to an existing output file (0 also marks the conversion aborted).
  int32_t onOutputFileExists(const std::string& path) override;
  bool isConversionAborted() const { return conversionAborted_.load(); }
  void reportConversionProgress(uint32_t percent) { operations_.reportConversionProgress(percent); }
  void reportDownloadProgress(uint32_t percent) { operations_.reportDownloadProgress(percent); }
  bool allTransfersStable() const;

  // ---- the watch over a running data-span download (see ClientDownloadWatch.cpp) ----
  // From the start of a download's transfers to its end: its progress goes through `progress`
  // (not owned; null: straight to the listeners), and a logger whose transfers broke is waited
  // for at most the reconnect time-out (hidden setting "reconnectTimeOut" in seconds, default
  // kReconnectTimeOut) before its transfers are given up.
  static constexpr std::chrono::seconds kReconnectTimeOut{150};
  void beginDownloadWatch(DownloadProgress* progress);
  void endDownloadWatch();
  // Progress of the download's passes, to the host.
  int forwardDownloadProgress(int percent, uint64_t done, uint64_t total);
  // The loggers whose transfers were given up since the watch began, named for the last error
  // ("Name at address, ..."); empty when none.
  std::string loggersGivenUp() const;
  // The wait's limit for the running (or last) download.
  std::chrono::seconds reconnectTimeOut() const;
  size_t keepAliveSenderCount();
  // Whether the detector's listener for gateway loggers runs.
  bool gatewayDetectionRuns();

  // ---- beside the conversion, called by downloads and conversions holding the client lock ----
  // The configuration backups the blocks were recorded with, each once, ordered.
  std::vector<ConfigBackupReference> getConfigBackupsForTraceBlocks(const RdbTraceBlockTbl& blocks);
  // What a new offline data set receives besides its trace data, in the order to copy it:
  // the backups (fetched from an online client's loggers), the image's configuration,
  // databases and version files.
  std::vector<OfflineSetFile> collectOfflineSetFiles(const std::vector<ConfigBackupReference>& backups);
  // The converted-events file of the spans in the target folder. False only when the
  // conversion was cancelled (before, or by the answer to an existing file).
  bool writeConvertedEventsFile(const ConversionSet& set, const std::string& targetFolder);
  ConversionErrorList& conversionErrors() { return conversionErrors_; }
  // While set, conversions write no events file.
  void setTestReportActive(bool active) { testReportActive_.store(active); }
  // The path of the last successful mergeRDBs (empty before one).
  std::string lastMergedRdbPath() {
    const std::lock_guard<std::mutex> lock(mergedRdbMutex_);
    return mergedRdbPath_;
  }

  // ================= the outside video converter (ClientVideoConversion.cpp) =================
  // The converter program: a path, or empty (the default) for "ffmpeg" found on PATH.
  void setVideoConverterProgram(const std::string& path);
  std::string videoConverterProgram() const;
  // How long one converter run may take before it is killed.
  void setVideoConverterTimeout(std::chrono::milliseconds timeout);
  // A converter for one output file with these settings, logging as the client.
  std::unique_ptr<FFMPEGConversionProcess> createVideoConversionProcess();

  // ================= camera staging (ClientCameraDownload.cpp) =================
  // Called by the camera conversion on its thread, holding the client lock. See CameraStaging
  // for the staging results (1, 0, -1) and the checks of the blocks' rows.
  // True when the longest camera output path stays below 255 characters or a listener accepts
  // it; otherwise last error 26 with that path.
  bool checkCameraOutputPathLength(const std::string& targetFolder, bool blocksMode);
  // The target folder and the day folder of the time stamp in that time zone; created.
  std::string getCameraOutputDir(const std::string& targetFolder, uint64_t timeStampUs, const std::string& timeZone);
  std::string getVideoFileNamePrefix();
  int32_t downloadCameraDataToTemp(std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                                   CameraStagingProgress& progress, uint64_t totalBytes, uint64_t bytesPerBlock,
                                   const std::string& tempFolder);
  int32_t extractCameraDataToTemp(std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                                  CameraStagingProgress& progress, uint64_t totalBytes, uint64_t bytesPerBlock,
                                  const std::string& tempFolder);
  int32_t copyCameraDataToTemp(std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                               CameraStagingProgress& progress, uint64_t totalBytes, uint64_t bytesPerBlock,
                               const std::string& tempFolder);
  // 0, or the client error code (2 without a member).
  int32_t downloadMpegFile(QLXMember* member, const std::string& remotePath, const std::string& localPath);
  bool breakConversionOnDownloadMpegError(int32_t code, const std::string& remotePath, const std::string& localPath,
                                          const std::string& fileName);
  int32_t decryptCameraTempBlock(RdbTraceBlock& block, std::vector<std::string>& tempFiles);
  // The member that recorded a block (first member, or the mainboard number after "|"); null
  // when none has it.
  QLXMember* cameraBlockMember(const std::string& loggerModuleName);
  void setConversionAborted() { conversionAborted_.store(true); }

  // ============ firmware updates and marker counters (ClientFirmwareUpdate.cpp) ============
  // The logger the request names (by mainboard number); nonzero when its update succeeded.
  // No client lock: the member's lock and the update status map serialise them.
  int32_t updateFirmware(const FirmwareUpdateRequest* request, int32_t option) override;
  int32_t updatePBFirmware(const FirmwareUpdateRequest* request, int32_t option) override;
  // Every logger's marker counter; 1 when all were reset. Under the client lock.
  int32_t resetMarkerCounter() override;

  // ============ bug reports, deletion and the download errors (ClientBugReports.cpp) ============
  // Every logger's report into the target (see BugReportDownload): 1 all delivered, 0 failed,
  // -1 cancelled by the user.
  int32_t downloadBugReport(const char* targetPath, int32_t kind, uint64_t value1, uint64_t value2) override;
  int32_t deleteAllData() override;
  uint32_t getNumDownloadErrors() override;
  DownloadError getDownloadError(int32_t index) override;
  // Whether the loggers' next online initialisation takes the reference database and the data
  // from their external storage (nonzero) or internal memory: set on every logger the client
  // names now (a logger named later starts with internal memory). No client lock.
  void setUseExternalStorage(int32_t flag) override;
  // The list the download passes fill; under the client lock.
  DownloadErrorList& downloadErrors() { return downloadErrors_; }

  // ============ download passes (ClientDownloadPasses.cpp) ============
  // The transfer passes of a download, called holding the client lock once the blocks are
  // chosen and the set is prepared (see UnsortedDownloadPass and SortedDownloadPass for their
  // steps and results). Before a pass, the download that runs it names the record it resumes
  // (not owned, null for a new download), the errors of its preparation and the spans asked
  // for; they stay until the next call.
  void setDownloadPassContext(DownloadResumeInfo* resume, std::vector<DownloadErrorList::Entry> preparationErrors,
                              std::vector<DataSpan> spans);
  int32_t downloadUnsorted(RdbTraceBlockTbl& blocks, OfflineDataUnsorted& set, uint64_t expectedBytes);
  int32_t downloadSorted(RdbTraceBlockTbl& blocks, OfflineDataSorted& set, uint64_t expectedBytes);

  // ============ data-span downloads and their resume (ClientDataSpanDownload.cpp) ============
  // The spans of the logger or cluster into a new offline data set at the target (a zip when
  // it ends in ".zip"), sorted or not; see DataSpanDownload: 1, 0 or -1. Under the client lock.
  int32_t downloadDataSpans(uint16_t count, const DataSpan* spans, const char* targetPath, int32_t sorted) override;
  // Continues the interrupted download whose set is at the path: the result of the download,
  // or 0 when the set cannot be resumed (error 87) or the client is not online (29).
  int32_t resumeDownload(const char* path) override;
  // Under the client lock: whether the set can be resumed; when it can, the client keeps its
  // record until the resumed download ends.
  bool checkResumability(const std::string& path);
  // The blocks of the spans (see TraceBlocksForSpans); the loggers whose blocks come over SFP
  // go to sfpLoggers.
  RdbTraceBlockTbl getTraceBlocksForSpans(const std::vector<DataSpan>& spans, std::vector<uint32_t>& sfpLoggers);
  // True when the target stays too long for a download (the listeners may shorten it).
  bool checkDownloadPathLength(std::string& path);
  // The status files of a pass into the client's working folder; the paths written.
  std::vector<std::string> writeDownloadStatusFiles(const DownloadStatusFiles::Report& report);
  // What the status files of the set say, or null with the reason.
  std::unique_ptr<DownloadResumeInfo> readDownloadStatusFiles(const std::string& path, bool isZip, std::string& why);
  // Under the client lock: the spans of the current (or last) download, the record of the
  // download being resumed (null for a new one), the errors of the download's preparation.
  const std::vector<DataSpan>& downloadSpans() const { return downloadSpans_; }
  // Names the spans of the download that starts, before its pass writes them into its status.
  void setDownloadSpans(std::vector<DataSpan> spans) { downloadSpans_ = std::move(spans); }
  DownloadResumeInfo* downloadResumeRecord() { return resumeRecord_.get(); }
  std::vector<std::pair<int32_t, std::string>>& preparationErrors() { return preparationErrors_; }
  // The pass of a data-span download into its set: 1, 0, -1, -2 or -3.
  int32_t runDownloadPass(bool sorted, RdbTraceBlockTbl& blocks, OfflineDataBase& set, uint64_t bytes);

  // ================= live download (ClientLiveDownload.cpp) =================
  // Follows the recording loggers from startTime (µs UTC) into a new set at targetPath (a
  // folder, or a file ending in ".zip"; "ENDTIME" in it becomes the end of the data) until a
  // listener's stop query answers true: 1 finished, -1 cancelled by the user, 0 failed. Holds
  // the client lock throughout.
  int32_t startLiveDownload(uint64_t startTime, const char* targetPath) override;
  // The flags shared by the live download's loop and worker (see LiveDownloadFlags).
  void setLiveFollowStopped() { liveFlags_.setFollowStopped(); }
  void setLiveTerminated() { liveFlags_.setTerminated(); }
  void setLiveFinalRefreshFailed() { liveFlags_.setFinalRefreshFailed(); }
  bool isLiveFollowStopped() const { return liveFlags_.isFollowStopped(); }
  bool isLiveTerminated() const { return liveFlags_.isTerminated(); }
  bool isLiveFinalRefreshFailed() const { return liveFlags_.isFinalRefreshFailed(); }

  // ============ conversion sets and database files (ClientDatabaseAssignments.cpp) ============
  // None takes the client lock. A new empty conversion set, the same as the library-wide
  // createNewConversionSet: the caller frees it with freeConversionSetMemory.
  IConversionSet* createConversionSet() override;
  // Both empty the table of database files.
  void clearDatabaseAssignments() override;
  void clearDatabaseFileAssignments() override;
  // The bus database (DBC file) that the signal-decoding writers of later conversions use for
  // the CAN channel with that index (from 0).
  void assignDatabaseFile(int32_t channelIndex, const char* file) override;
  // The same for a channel of a public channel type: CAN, FlexRay or MII; any other type, or an
  // index outside 0 to 255, sets error 81 and leaves the table as it was. A later file for the same channel replaces the
  // earlier one (with a warning in the log when the file differs).
  void assignDatabaseFile(uint32_t channelType, int32_t channelIndex, const char* file) override;
  // The table, ordered by the channels' display names: what a conversion hands its writers.
  DatabaseAssignmentList databaseAssignmentList() const { return databaseAssignments_.list(); }

  // ============ the blocks of a conversion (ClientTraceFileSelection.cpp) ============
  // Called by the conversions holding the client lock. The trace blocks and marker events of
  // the set's spans for its channels and camera channels: camera blocks and audio or
  // complex-filter blocks per span, the others in one list per logger module (ascending by
  // name, blocks of corrupt modules and NML backups left out), and, when the spans hold
  // markers, a last list with the block of a file of those markers in the working folder. A
  // set with a GPS channel also takes the blocks of the second LSS module when the setting
  // says so. The set's id spans become the time spans their blocks cover, and the set gets each
  // span's time zone. With a resume time, bus-data blocks that end before it are left out.
  TraceFileSelection selectTraceFiles(ConversionSet& set, uint64_t resumeTime = 0);
  TraceFileSelection collectTraceFiles(ConversionSet& set, uint64_t resumeTime);
  // The name a block read from a logger is stored under: its local times and their offsets in
  // place of the UTC times (see BlockOutputName).
  std::string buildBlockFileName(const RdbTraceBlock& block) const;

  // ============ guarded operations (ClientGuard.cpp) ============
  // Runs the body behind the client's exception barrier (see GuardedOperation): its result, or
  // 0 with the last error set when an exception ended it.
  int32_t runGuarded(const GuardedOperationTexts& texts, const std::function<int32_t()>& body);

  // ============ logger configuration (ClientConfiguration.cpp) ============
  // See LoggerConfiguration. getConfig takes no client lock (guarded); the others hold it.
  int32_t getConfig(const char* targetPath) override;
  int32_t reconfigLogger(int32_t count, const LoggerConfigurationPair* pairs, const char* displayText) override;
  int32_t setDefaultConfig() override;

  // ============ CCP/XCP set-up files (ClientCCPXCPFiles.cpp) ============
  // See CCPXCPFiles. Both hold the client lock.
  int32_t createCCPXCPSeqFile(const char* firstPath, const char* xmlFolder, uint8_t force) override;
  int32_t createCCPXCPDbcFiles(const char* dbcFolder, const char* firstPath, const char* xmlFolder) override;

  // ============ per-logger services (ClientConfiguration.cpp) ============
  // See LoggerServices. All hold the client lock; the texts handed out stay valid until the
  // next call that writes them (compileQRZPackage and getEAPFileList share one).
  const char* compileQRZPackage(const char* packagePath) override;
  const char* getQRZPackage() override;
  int32_t getQLXForwadedPortsForOnlineMonitor(uint8_t* buffer, uint32_t key) override;
  int32_t uploadEAPFile(int32_t mainboardNumber, const char* localPath) override;
  int32_t deleteEAPFile(int32_t mainboardNumber, const char* name) override;
  const char* getEAPFileList(int32_t mainboardNumber) override;
  SpyGroupInfo getSpyGroupInfosOfChannel(int32_t channelType, uint8_t channelNumber,
                                         uint32_t mainboardNumber) override;

  // ============ configuration backups of a conversion (ClientConfiguration.cpp) ============
  // Called by the conversion on its thread, holding the client lock. See ConfigBackups and
  // EsoTraceCheck.
  bool getCfgBackupPath(uint32_t mainboardNumber, const std::string& name, std::string& localPath);
  bool prepareCfgBackups(const std::map<uint32_t, std::string>& names, std::map<uint32_t, std::string>& prepared);
  bool readAndForwardCfgBackup(IConfigBackupTargets& targets, const std::map<uint32_t, std::string>& prepared,
                               const std::set<std::string>& formats, int32_t sourceIndex);
  // True when the conversion must stop (error 43 set).
  bool validateConfigurationAndBackupsForEsoTraceConversion(
      const std::vector<EsoCheckChannel>& channels, const std::vector<std::vector<RdbTraceBlock>>& blocksPerSource);

  // ============ output files of a conversion (ClientConversionOutput.cpp) ============
  // On the converting thread, holding the client lock. See OutputFileWriter and SpanFileRouter:
  // writes report false (routing throws QdSimpleException) with the last error set when a
  // writer cannot be opened, split or reopened; a cancelled conversion's open files are
  // discarded when closed. closeAndRenameTraceFile (above) goes through the same writer.
  bool openTempTraceFile(ConversionFileWrapper* writer);
  bool writeMessage(const TraceFileManager::ChannelFiles& table, const MessageBase& message);
  bool writeAnalogMessage(const TraceFileManager::ChannelFiles& table, const MessageBase& message);
  bool splitOutputFiles(const ConversionFileContainer& writers);
  // False when a writer could not finish or name its file (the last error tells).
  bool closeTraceFiles(const ConversionFileContainer& writers);
  bool closeTraceFileGroup(const TraceFileManager::ChannelFiles& table);
  void writeMessageToSpanFiles(const MessageBase& message, const std::vector<ConversionSpan>& spans,
                               TraceFileManager& manager, std::vector<bool>& closed, std::vector<uint64_t>& nextSplit,
                               const std::string& timeZone);
  static uint64_t getNextLocalMidnight(uint64_t t, const std::string& timeZone);
  // The temporary output files opened so far; those still there are deleted with the client.
  const std::vector<std::string>& temporaryOutputFiles() const;
  // Sorts the NML backups of the blocks' start-up periods into blocks inserted into the table
  // (see NMLDownloadPreparation): 1 prepared, 0 failed, -1 stopped by a listener (error 49).
  // Fetch failures land in the preparation error list, which every preparation clears first.
  int32_t prepareNMLDownload(RdbTraceBlockTbl& blocks);
  const std::vector<TraceBlocksForSpans::PreparationError>& preparationErrors() const { return preparationErrors_; }
  // The writing objects, for operations of the client that write output files directly.
  OutputFileWriter& outputFileWriter() { return conversionOutput_.writer(); }
  SpanFileRouter& spanFileRouter() { return conversionOutput_.router(); }

  // ============ conversion support (ClientConversionSupport.cpp) ============
  // Initialised online (by initialize without an offline data set, or initOnlineForConfig).
  bool isInitialisedOnline() const;
  // The start of every conversion run (standard, trace cutter, test-report failures): errors,
  // unconverted channels and both flags cleared, the loggers' displays (online) and the
  // listeners told. Under the client lock.
  void startConversion();
  // The one progress step of a conversion, trace data and camera and audio files alike (see
  // ConversionSupport::reportProgress); checkCount is the caller's, 0 at the start. Sets the
  // cancellation and the disk-full flag. Under the client lock.
  void reportConversionProgress(uint64_t processed, uint64_t total, uint64_t& checkCount,
                                const std::string& targetFolder);
  bool isConversionDiskFull() const { return conversionDiskSpaceShort_.load(); }
  // A second client with this one's log identity and settings, initialised from it; the caller
  // releases it. Null when it cannot be made. Call it without the client lock.
  KRNXClient* createClientFromInstance();

  // ============ test-drive reports (ClientTestReports.cpp) ============
  // One folder per test drive of the loggers' events below the target, with each failure's
  // converted data and the drive's page (see TestReportRun): 1, or 0 with the last error. Holds
  // the client lock except while a failure's conversion runs.
  int32_t createTestReport(IConversionSet* set, const char* targetFolder) override;
  // The standard conversion a report runs per failure: a registered set into a folder, 1 or 0
  // with the client's last error; it takes the client lock itself. Installed with the
  // conversion driver; without one every failure fails with error 51.
  using TestReportConversion =
      std::function<int32_t(KRNXClient& client, ConversionSet& set, const std::string& folder)>;
  void setTestReportConversion(TestReportConversion conversion);

  // ============ complex filters (ClientComplexFilter.cpp) ============
  // See ComplexFilterRun; guarded, the run holds the client lock.
  int32_t filterSignals(const char* settingsPath, const char* targetPath) override;
  // Fails with error 21 for settings that do not exist, before anything else is touched.
  int32_t filterSignalsFromOfflineData(const char* dataSetPath, const char* settingsPath,
                                       const char* targetPath) override;

  // ============ conversion (ClientConversion.cpp, ClientResumeConversion.cpp) ============
  // The recorded data that the set selects, converted into the set's output formats in the
  // target folder: 1 success, 0 failure, -1 cancelled, the reason as the last error (see
  // ConversionChecks for the codes). Guarded; the run holds the client lock.
  int32_t convertData(IConversionSet* set, const char* targetFolder) override;
  // The same run continued after the message a cancelled or interrupted run handed out
  // (onLastRecord): everything up to it is skipped.
  int32_t resumeConversion(IConversionSet* set, const char* targetFolder, const uint8_t* bytes,
                           int32_t count) override;
  // Under the client lock.
  int32_t convertDataStandard(IConversionSet* set, const std::string& targetFolder, const MessageBase* resume);
  // The camera and audio files of every span after the trace data.
  void convertCameraAndAudioData(const ConversionSet& set, const TraceFileSelection& selection,
                                 const std::string& targetFolder, bool& critical);
  bool isConversionDiskSpaceShort() const { return conversionDiskSpaceShort_.load(); }
  bool jumboFramesSupported() const { return jumboFrames_.load(); }

  // ============ camera conversion of a span (ClientCameraConversion.cpp) ============
  // See CameraSpanConversion; called by the camera and audio pass, holding the client lock.
  bool convertCameraDataOfTimeSpan(const RdbTraceBlockTbl& blocks, const ConversionSet& set,
                                   const std::vector<RdbEvent>& events, size_t spanIndex,
                                   const std::string& targetFolder, uint64_t doneBefore, uint64_t totalBytes,
                                   bool& criticalError);
  void setConversionDiskSpaceShort() { conversionDiskSpaceShort_.store(true); }

  // ============ trace cutter (ClientTraceCutter.cpp) ============
  // See TraceCutterConversion; holds the client lock for the run.
  int32_t convertDataTraceCutter(IConversionSet* set, const std::string& targetFolder);
  // Runs the body with the client's side of a conversion run (ClientConversion.cpp).
  int32_t withConversionRunHost(const std::function<int32_t(ConversionRunHost&)>& body);

  // ============ local-time names of an offline data set (ClientLocalTimeNames.cpp) ============
  // See LocalTimeFileNames. Holds the set-up mutex, not the client lock. 1 when the run
  // reached the end of the blocks, else 0; the reason as the last error.
  int32_t convertFileNameTimeStampsToLocalTime(const char* path) override;

  ClientSession& session() { return session_; }
  ClientLoggerOperations& loggerOperations() { return operations_; }
  ClientLoggerQueries& loggerQueries() { return queries_; }

 private:
  KRNXClient(const std::string& instanceName, const std::string& logName, const std::string& logSubName);
  // Reached through release only.
  virtual ~KRNXClient();

  // Runs an operation's body behind the exception barrier: a client exception becomes its code
  // and text, a structured exception a crash report and error 101, anything else error 51.
  template <class Body>
  int32_t guarded(const char* method, Body&& body);
  int32_t finishOnlineInit(DeviceInterface& device, bool succeeded);
  static std::unique_ptr<DeviceInterface> makeDeviceInterface(QLXMemberList& members, bool cluster);
  // Under the client lock: new members for the records, the device interface over them, and the
  // log name with or without the cluster suffix.
  void installLoggers(const std::vector<LoggerConnectionInfo>& infos, bool cluster, bool offline);
  // Under detectorMutex_: the detector, made on first use.
  LoggerDetector& detector();
  // The transfer-state key and the status-text prefix of the member behind a transfer address
  // ("host:port"); both empty for an address of no member.
  std::pair<std::string, std::string> transferMember(const std::string& address) const;
  // The answer to the question whether to go on waiting for broken transfers.
  bool keepWaiting();
  // Camera file names: the image's logger name, and the naming settings in that time zone.
  std::string cameraImageLoggerName();
  OutputNamingSettings cameraNaming(const std::string& timeZone);

  ClientSession session_;
  ClientLoggerOperations operations_{session_};
  ClientLoggerQueries queries_{session_};

  // Discovery: the detector is made on first use and kept; cycles never overlap.
  StdMutex detectorMutex_;
  std::unique_ptr<LoggerDetector> detector_;
  StdMutex knownLoggersMutex_;
  std::set<std::string> knownLoggers_;
  // The last getOnlineLoggerInfo answer and its plain form pointing into it.
  StdMutex onlineLoggerInfoMutex_;
  LoggerConnectionInfo onlineLoggerInfo_;
  OnlineLoggerInfo onlineLoggerInfoPlain_{};

  // Keep-alive senders by address, guarded by the client lock.
  std::map<std::string, std::unique_ptr<UDPMessageThread>> keepAliveSenders_;

  // File-transfer connection states by member (null for addresses of no member).
  mutable StdMutex transferStateMutex_;
  std::map<std::string, bool> transferStable_;
  bool allStable_ = false;
  // The download watch, under the same lock: since when each member's transfers are broken,
  // the members given up (by key: name and address), the wait's limit, whether the client's
  // repeated lines are being collapsed, and the download's progress.
  std::map<std::string, std::chrono::steady_clock::time_point> brokenSince_;
  std::map<std::string, std::string> givenUp_;
  std::chrono::seconds reconnectTimeOut_{kReconnectTimeOut};
  bool collapsingRepeats_ = false;
  DownloadProgress* downloadProgress_ = nullptr;

  std::atomic<bool> conversionAborted_{false};
  UnwrittenMessages unwrittenMessages_;

  // Beside the conversion. The texts handed out are guarded by the client lock, except the
  // merge's, which has a lock of its own.
  ConversionErrorList conversionErrors_;
  std::string conversionErrorText_;
  std::string consideredZipPaths_;
  std::string qrzLogOutput_;
  std::atomic<bool> testReportActive_{false};
  StdMutex mergedRdbMutex_;
  std::string mergedRdbPath_;
  std::string mergedRdbResult_;

  // After the conversion error list, which it reports into.
  ClientSideFile sideFile_{session_, conversionErrors_};

  // The errors of the last download and the text getDownloadError handed out last; both
  // guarded by the client lock.
  DownloadErrorList downloadErrors_;
  std::string downloadErrorText_;

  // The record the next download pass resumes (not owned); guarded by the client lock. Its
  // spans and preparation errors are those of the data-span download below.
  DownloadResumeInfo* passResume_ = nullptr;
  // Data-span downloads, guarded by the client lock: the spans, the resume record while a
  // resumed download runs, and the preparation's errors.
  std::vector<DataSpan> downloadSpans_;
  std::unique_ptr<DownloadResumeInfo> resumeRecord_;
  std::vector<std::pair<int32_t, std::string>> preparationErrors_;

  // The per-logger services and their texts; made on first use, under the client lock.
  LoggerServices& loggerServices();
  std::unique_ptr<ILoggerServicesHost> servicesHost_;
  std::unique_ptr<LoggerServices> services_;
  std::string compiledPackageText_;

  // The outside video converter's settings.
  mutable StdMutex videoConverterMutex_;
  std::string videoConverterProgram_;
  // Unset: the converter's own default.
  std::optional<std::chrono::milliseconds> videoConverterTimeout_;

  // The live download's flags (their own lock: the worker reads them without the client lock).
  LiveDownloadFlags liveFlags_;

  // The state of the current conversion beside its cancel flag, and the loggers' answer to
  // jumbo frames (asked by online conversions).
  std::atomic<bool> conversionDiskSpaceShort_{false};
  std::atomic<bool> jumboFrames_{false};
  friend class ClientConversionRun;

  // The output files of conversions and the list of temporary output files (the errors of the
  // last NML preparation are the data-span download's preparation errors). Under the client lock.
  ClientConversionOutput conversionOutput_{*this};

  // The conversion of the test reports' failures.
  StdMutex testReportConversionMutex_;
  TestReportConversion testReportConversion_;

  // The database files of the channels; a lock of its own, not the client lock.
  DatabaseAssignmentTable databaseAssignments_;
};
