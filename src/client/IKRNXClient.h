#pragma once

#include <cstdint>

#include "client/ClientRecords.h"
#include "client/base/DataSpan.h"
#include "client/base/MemoryFillLevelInfo.h"
#include "client/base/OnlineLoggerInfo.h"

class IChannelList;
class IClientProperties;
class IConversionSet;
class IFalseMeasureSignalList;
class IFormatList;
class IKRNXClientListener;
class IRdbEventList;
class IRdbTraceBlockList;
class ITesttoolsChannelList;
struct LoggerConfigurationPair;

// The main view of a client that hosts hold: one logger, one cluster of loggers or one offline
// data set, named with setDevice, setQLXCluster or setOfflineData, then initialize, then any
// operation, then release (which ends the object; both of its views are dead afterwards).
//
// Results: 1 success and 0 failure unless an operation says otherwise; after a failure
// getLastError tells why. Texts handed in are copied before the call returns. Texts handed out
// point into the client and stay valid until the next call of the same operation on the same
// client or its release; hosts never free them.
//
// Threads: operations may be called from several host threads; most wait for each other on the
// client's one lock. An operation called from inside a listener call never waits for that lock:
// it fails at once (error 29) while another operation of the client runs.
//
// The slot order is the host's binary interface: operations are only ever appended or inserted
// where their place in the order is.
class IKRNXClient {
 public:
  // ---- discovery and the device ----
  virtual void scanNetworkForLogger() = 0;
  virtual void activateGatewayLoggerDetection() = 0;
  virtual void setDevice(const OnlineLoggerInfo* info) = 0;
  virtual void setQLXCluster(const QLXClusterList* cluster) = 0;
  virtual int32_t setOfflineData(const char* path) = 0;
  virtual int32_t connectLogger() = 0;
  virtual int32_t connectLoggers(int32_t count, const OnlineLoggerInfo* infos) = 0;
  virtual void disconnectLogger() = 0;
  virtual int32_t isConnected() = 0;
  // ---- lifecycle ----
  virtual void registerFactories() = 0;
  virtual int32_t initialize() = 0;
  // ---- downloads, conversion and configuration ----
  // spans: count spans of recorded data; sorted non-zero sorts the set by channel.
  virtual int32_t downloadDataSpans(uint16_t count, const DataSpan* spans, const char* targetPath,
                                    int32_t sorted) = 0;
  // startTime in UTC microseconds.
  virtual int32_t startLiveDownload(uint64_t startTime, const char* targetPath) = 0;
  // A new empty conversion set, freed with freeConversionSetMemory.
  virtual IConversionSet* createConversionSet() = 0;
  virtual int32_t convertData(IConversionSet* set, const char* targetFolder) = 0;
  virtual int32_t getConfig(const char* targetPath) = 0;
  // pairs: count configurations, one per member named in it.
  virtual int32_t reconfigLogger(int32_t count, const LoggerConfigurationPair* pairs, const char* displayText) = 0;
  virtual int32_t setDefaultConfig() = 0;
  // ---- reference database and device image ----
  virtual const IRdbEventList* getEventList() = 0;
  virtual const IRdbTraceBlockList* getTraceBlockList() = 0;
  virtual int32_t synchronizeRdb() = 0;
  virtual const char* getInstanceName() = 0;
  virtual int32_t getInstanceId() = 0;
  virtual const char* getReferenceDataBasePath() = 0;
  virtual const char* getConfigPath() = 0;
  virtual const char* getDeviceName() = 0;
  virtual IChannelList* getLoggerChannels() = 0;
  virtual ITesttoolsChannelList* getTesttoolsChannels() = 0;
  // records: one per member, filled in member order.
  virtual int32_t getVersions(MemberValueRecord* records) = 0;
  virtual const char* getQDTVersion() = 0;
  // ---- firmware and deletion ----
  // The logger the request names; option as the update's flag.
  virtual int32_t updateFirmware(const FirmwareUpdateRequest* request, int32_t option) = 0;
  virtual int32_t updatePBFirmware(const FirmwareUpdateRequest* request, int32_t option) = 0;
  virtual int32_t isUserAuthentificated(int32_t privilege) = 0;
  // startUpIds: count ids of start-up events; the recorded sections they begin are deleted.
  virtual int32_t deleteSectionsByStartUpIds(uint16_t count, const uint64_t* startUpIds) = 0;
  virtual int32_t deleteAllData() = 0;
  // ---- logger operations ----
  virtual int32_t setInfoEvent(const char* text) = 0;
  virtual int32_t setMarker() = 0;
  virtual uint32_t getCurrentLoggerTime() = 0;
  // 1 set, 0 failed, -1 busy (another operation runs).
  virtual int32_t setTime(uint32_t seconds) = 0;
  virtual void keepLoggerAlive(const char* ipAddress) = 0;
  virtual void stopKeepLoggerAlive(const char* ipAddress) = 0;
  virtual const OnlineLoggerInfo* getOnlineLoggerInfo(const char* ipAddress) = 0;
  // The registered output formats, shared by every client; never freed by the host.
  virtual IFormatList* getAvailableFormats() = 0;
  virtual void flashDeviceLED() = 0;
  // ---- CCP/XCP measurement set-up: from the two XML files of xmlFolder ----
  // The sequence file "CCPXCPSequence.xml" into xmlFolder; force uses optional commands the
  // device does not list. firstPath is not used.
  virtual int32_t createCCPXCPSeqFile(const char* firstPath, const char* xmlFolder, uint8_t force) = 0;
  // One DBC file per measured device into dbcFolder; getFalseMeasureSignals then lists the
  // signals they could not describe.
  virtual int32_t createCCPXCPDbcFiles(const char* dbcFolder, const char* firstPath, const char* xmlFolder) = 0;
  virtual IFalseMeasureSignalList* getFalseMeasureSignals() = 0;
  // ---- listeners and errors ----
  virtual void addListener(IKRNXClientListener* listener) = 0;
  virtual void removeListener(IKRNXClientListener* listener) = 0;
  virtual ErrorInfo getLastError() = 0;
  // The errors the last conversion collected; an index outside the list gives code 59 and "".
  virtual uint32_t getNumConversionErrors() = 0;
  virtual ErrorInfo getConversionError(int32_t index) = 0;
  // The errors the last download or bug report collected; an index outside the list gives code
  // 0 and a null text.
  virtual uint32_t getNumDownloadErrors() = 0;
  virtual DownloadError getDownloadError(int32_t index) = 0;
  virtual const char* getFWVersion() = 0;
  virtual void release() = 0;
  // ---- settings ----
  // A copy that the caller gives back with freeClientPropertiesMemory.
  virtual IClientProperties* getClientProperties() = 0;
  virtual void setClientProperties(const IClientProperties* properties) = 0;
  virtual void saveProperties(const char* path) = 0;
  virtual void loadProperties(const char* path) = 0;
  // ---- bus database files of the channels, for the signal-decoding writers ----
  virtual void clearDatabaseAssignments() = 0;
  virtual void clearDatabaseFileAssignments() = 0;
  virtual void assignDatabaseFile(int32_t channelIndex, const char* file) = 0;
  virtual void assignDatabaseFile(uint32_t channelType, int32_t channelIndex, const char* file) = 0;
  virtual int32_t resetMarkerCounter() = 0;
  // ---- passwords and device control ----
  virtual int32_t setPwdFile(const char* localPath, int32_t mainboardNumber) = 0;
  virtual const char* getPwdFile(int32_t mainboardNumber) = 0;
  virtual int32_t isPasswordProtectionSupported(int32_t mainboardNumber) = 0;
  // Every logger's bug report of the kind into the target; 1, 0, or -1 cancelled.
  virtual int32_t downloadBugReport(const char* targetPath, int32_t kind, uint64_t value1, uint64_t value2) = 0;
  virtual int32_t restartDevice(int32_t wait) = 0;
  virtual int32_t shutdownDevice() = 0;
  // records: one per member.
  virtual int32_t getMemoryFillLevel(MemoryFillLevelInfo* records) = 0;
  virtual int32_t convertFileNameTimeStampsToLocalTime(const char* path) = 0;
  // The complex filters of the settings (a folder or ".zip" archive holding
  // "etc/ComplexFilter.xml") over the offline data set the client is initialised on, their
  // files into the target folder: 1, 0 with the last error, -1 refused or cancelled.
  virtual int32_t filterSignals(const char* settingsPath, const char* targetPath) = 0;
  // The same for an offline data set the client is first initialised on.
  virtual int32_t filterSignalsFromOfflineData(const char* dataSetPath, const char* settingsPath,
                                               const char* targetPath) = 0;
  virtual int32_t createTestReport(IConversionSet* set, const char* targetFolder) = 0;
  virtual void enableClientLogOutput() = 0;

 protected:
  // Ended by release, never by delete through this view.
  ~IKRNXClient() = default;
};
