#pragma once

#include <cstdint>

#include "client/ClientRecords.h"

class ClientSession;
class IFalseMeasureSignalList;
class IRdbEventList;
class IRdbTraceBlockList;
namespace ccp_xcp {
class XCPEventChannelList;
}

// The client's operations that move files to and from a logger, unpack archives, handle the
// loggers' key libraries and seed-and-key requests, and answer questions about the device
// (versions, firmware, names, paths, time zone, diagnosis signals, status), with the stop and
// start of data logging. Built on the client's session, which it borrows; the client forwards
// its operations here.
class ClientLoggerQueries {
 public:
  explicit ClientLoggerQueries(ClientSession& session);
  ~ClientLoggerQueries();
  ClientLoggerQueries(const ClientLoggerQueries&) = delete;
  ClientLoggerQueries& operator=(const ClientLoggerQueries&) = delete;

  // ---- files, archives, key libraries and seed and key ----
  int32_t downloadFile(const char* remotePath, const char* localPath, uint32_t mainboardNumber);
  int32_t uploadFile(const char* localPath, const char* remotePath, uint32_t mainboardNumber);
  int32_t fileExists(const char* remotePath, uint32_t mainboardNumber);
  int32_t extractArchive(const char* archivePath, const char* targetFolder);
  int32_t cpyDLLsToWine(int32_t selector, const char* text, int32_t mainboardNumber);
  const char* getWineDLLList(int32_t mainboardNumber);
  const char* getKeyForSeed(const char* name, uint8_t identifier, uint8_t privilege, const char* seed,
                            int32_t mainboardNumber);
  uint8_t getSeedKeyErrorType();
  int32_t setPwdFile(const char* localPath, int32_t mainboardNumber);

  // ---- device information and state ----
  const IRdbEventList* getEventList();
  const IRdbTraceBlockList* getTraceBlockList();
  int32_t synchronizeRdb();
  const char* getReferenceDataBasePath();
  const char* getConfigPath();
  const char* getDeviceName();
  int32_t getVersions(MemberValueRecord* records);
  const char* getQDTVersion();
  IFalseMeasureSignalList* getFalseMeasureSignals();
  const char* getFWVersion();
  bool stopDataLogging();
  bool startDataLogging();
  int32_t getExtHWVariant();
  const char* getDiagSignal(const char* signalName);
  const char* getAllDiagSignals();
  int32_t getLoggerStatus();
  int32_t writeLogText(const char* text);
  const char* readCurrentTimeZone();
  const char* getCurrentLoggerTimeZone();
  const char* getLastDownloadedOfflinePath();
  const ccp_xcp::XCPEventChannelList* getXCPEventChannelsFromLogger();
  uint64_t getLiveDownloadMaxBlockId();
  uint64_t getLiveDownloadMaxBlockEndTime();
  const char* getVersionString();
  const char* getQLXName();
  int32_t getConfigPaths(MemberValueRecord* records, uint32_t count);

 private:
  ClientSession& session_;
};
