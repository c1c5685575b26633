#pragma once

#include <cstdint>

#include "client/ClientRecords.h"
#include "client/base/DataSpan.h"
#include "client/base/OnlineLoggerInfo.h"

class IConversionSet;
class IKRNXClient;
class IKRNXClientPrivateListener;
namespace ccp_xcp {
class XCPEventChannelList;
}
struct XCPDeviceInfo;

// The second view of a client, handed out beside IKRNXClient by the same object; the same
// conventions hold (see IKRNXClient). The slot order is the host's binary interface.
class IKRNXFunctions {
 public:
  virtual void updateDeviceInfos(OnlineLoggerInfo info) = 0;
  virtual int32_t connectLoggerKA(int32_t keepAlive) = 0;
  virtual int32_t initOnlineForConfig() = 0;
  virtual int32_t initFromInstance(IKRNXClient* other) = 0;
  virtual const char* getDiagSignal(const char* signalName) = 0;
  virtual const char* getAllDiagSignals() = 0;
  virtual int32_t getLoggerStatus() = 0;
  virtual int32_t writeLogText(const char* text) = 0;
  // The conversion continued after the record a cancelled run handed out (count bytes).
  virtual int32_t resumeConversion(IConversionSet* set, const char* targetFolder, const uint8_t* bytes,
                                   int32_t count) = 0;
  virtual const char* getWineDLLList(int32_t mainboardNumber) = 0;
  virtual int32_t cpyDLLsToWine(int32_t selector, const char* text, int32_t mainboardNumber) = 0;
  // seed: the seed's bytes as a text.
  virtual const char* getKeyForSeed(const char* name, uint8_t identifier, uint8_t privilege, const char* seed,
                                    int32_t mainboardNumber) = 0;
  virtual uint8_t getSeedKeyErrorType() = 0;
  virtual int32_t downloadFile(const char* remotePath, const char* localPath, uint32_t mainboardNumber) = 0;
  virtual int32_t uploadFile(const char* localPath, const char* remotePath, uint32_t mainboardNumber) = 0;
  // 1 exists, 0 does not, -1 the check failed or no such logger.
  virtual int32_t fileExists(const char* remotePath, uint32_t mainboardNumber) = 0;
  virtual int32_t isNewClientAvailableOnDevice() = 0;
  // Whether the offline data set was read from two or more zip parts, and their paths (each
  // followed by "\n").
  virtual int32_t isSplittedOfflineZip() = 0;
  virtual const char* getConsideredZipPaths() = 0;
  virtual void checkMinClientVersion(bool check) = 0;
  virtual int32_t clearFaultMem(int32_t value) = 0;
  virtual void interruptInit() = 0;
  virtual const char* readCurrentTimeZone() = 0;
  virtual uint32_t readMainboardNr() = 0;
  virtual const char* getLastDownloadedOfflinePath() = 0;
  virtual void addPrivateListener(IKRNXClientPrivateListener* listener) = 0;
  virtual void removePrivateListener(IKRNXClientPrivateListener* listener) = 0;
  virtual const char* getQLXTmpDir() = 0;
  // Never null; "BUSY" while another operation runs.
  virtual const char* getCurrentLoggerTimeString() = 0;
  virtual const char* getRequiredVersions() = 0;
  virtual void setLogClassifier(const char* instanceName, const char* subName) = 0;
  virtual int64_t startOnlineMonitorSession() = 0;
  virtual const char* getCurrentLoggerTimeZone() = 0;
  virtual int64_t getQLXOffsetForMbnr(int32_t mainboardNumber) = 0;
  virtual int32_t makeXcpOnCanDeviceAnalysis(const XCPDeviceInfo* device) = 0;
  virtual const ccp_xcp::XCPEventChannelList* getXCPEventChannelsFromLogger() = 0;
  virtual void scanTerminalNetwork() = 0;
  virtual int32_t resumeDownload(const char* path) = 0;
  virtual uint64_t getLiveDownloadMaxBlockId() = 0;
  virtual uint64_t getLiveDownloadMaxBlockEndTime() = 0;
  virtual void complexFilterFDA(int32_t flag) = 0;
  virtual const char* getVersionString() = 0;
  // The compiler's output for the script package on the first logger.
  virtual const char* compileQRZPackage(const char* packagePath) = 0;
  // start non-zero starts the first logger's script package, zero stops it.
  virtual int32_t startStopQRZPackage(int32_t start) = 0;
  // The run log of the first logger's script package; "GLQLO_NOT_CONNECTED" or "GLQLO_FAILED".
  virtual const char* getLastQRZLogOutput() = 0;
  virtual const char* getQRZPackage() = 0;
  // The cluster master's forwarded online-monitor ports under the key into buffer (22 bytes).
  virtual int32_t getQLXForwadedPortsForOnlineMonitor(uint8_t* buffer, uint32_t key) = 0;
  virtual const char* getQLXName() = 0;
  virtual int32_t extractArchive(const char* archivePath, const char* targetFolder) = 0;
  // records: count records whose mainboard numbers are read and whose values are filled.
  virtual int32_t getConfigPaths(MemberValueRecord* records, uint32_t count) = 0;
  // The WLAN certificate files of one logger; the list has one name a line.
  virtual int32_t uploadEAPFile(int32_t mainboardNumber, const char* localPath) = 0;
  virtual int32_t deleteEAPFile(int32_t mainboardNumber, const char* name) = 0;
  virtual const char* getEAPFileList(int32_t mainboardNumber) = 0;
  virtual SpyGroupInfo getSpyGroupInfosOfChannel(int32_t channelType, uint8_t channelNumber,
                                                 uint32_t mainboardNumber) = 0;
  // spans: count spans of recorded data to delete on the loggers.
  virtual int32_t deleteData(uint16_t count, const DataSpan* spans) = 0;
  // Whether the loggers' next online initialisation reads their external storage (nonzero).
  virtual void setUseExternalStorage(int32_t flag) = 0;
  // The text on the remote control of the first logger (a system message of kind 33 broadcast on
  // its message bus): 1 sent, 0 not connected (error 2) or not sent (the logger's error).
  virtual int32_t broadcastRCTextToQLX(const char* text) = 0;
  // Kept for hosts: the client lock is never left held between calls, so nothing is released
  // (EPERM).
  virtual int32_t unlockInterfaceMutex() = 0;
  // The path of one cluster database merged from every reference database below the folder
  // (plain or in zips); "" when none was made.
  virtual const char* mergeRDBs(const char* folder) = 0;
  // Each logger's allocation table into the folder.
  virtual int32_t getFATFromVeded(const char* folder) = 0;
  // The next offline initialisation serves configuration work only.
  virtual void setNextOfflineInitializationForConfig() = 0;

 protected:
  ~IKRNXFunctions() = default;
};
