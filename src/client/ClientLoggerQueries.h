#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "client/ClientRecords.h"
#include "client/ClientSession.h"
#include "common/StdMutex.h"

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
//
// Locks. Most operations hold the client lock for their whole run, transfers included. Those
// that a host polls while a long operation runs (the lists of the reference database, the
// firmware version, the diagnosis signals, the stored time zone and download results) take no
// client lock: they work on a snapshot of the loggers, and each keeps its result under a small
// lock of its own that is never held across a request to a logger.
//
// Texts and lists handed out point into buffers of this object and stay valid until the next
// call of the same operation (getDeviceName and getQLXName share one buffer; getVersionString
// empties what getVersions handed out). Secrets: the key of getKeyForSeed is kept only until
// the next key replaces it, and neither seed nor key reaches the log.
class ClientLoggerQueries {
 public:
  explicit ClientLoggerQueries(ClientSession& session);
  ~ClientLoggerQueries();
  ClientLoggerQueries(const ClientLoggerQueries&) = delete;
  ClientLoggerQueries& operator=(const ClientLoggerQueries&) = delete;
  // The seed-and-key error type before any answer carried one.
  static constexpr uint8_t kNoSeedKeyErrorType = 255;

  // ---- files, archives, key libraries and seed and key ----
  int32_t downloadFile(const char* remotePath, const char* localPath, uint32_t mainboardNumber);
  int32_t uploadFile(const char* localPath, const char* remotePath, uint32_t mainboardNumber);
  int32_t fileExists(const char* remotePath, uint32_t mainboardNumber);
  int32_t cpyDLLsToWine(int32_t selector, const char* text, int32_t mainboardNumber);
  const char* getWineDLLList(int32_t mainboardNumber);
  const char* getKeyForSeed(const char* name, uint8_t identifier, uint8_t privilege, const char* seed,
                            int32_t mainboardNumber);
  uint8_t getSeedKeyErrorType();
  int32_t setPwdFile(const char* localPath, int32_t mainboardNumber);

  // ---- device information and state ----
  const IRdbEventList* getEventList();
  // The list getEventList handed out last, without reading the database again.
  std::shared_ptr<const IRdbEventList> handedOutEventList();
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
  using Device = ClientSession::Device;
  using Lock = ClientSession::Lock;

  // Under the client lock: a text of the device's image into the buffer; empty without one.
  template <class Read>
  const char* imageText(std::string& buffer, Read read);
  // The one member that a transfer addresses (any number for a single logger); null when none.
  QLXMember* transferMember(uint32_t mainboardNumber);
  // One diagnosis query on a snapshot; the answer goes into the buffer.
  template <class Query>
  const char* diagnosis(std::string& buffer, Query query);

  ClientSession& session_;

  // Under the client lock.
  std::string wineDllList_;
  std::string key_;
  std::string referenceDataBasePath_;
  std::string configPath_;
  std::string deviceName_;
  std::string qdtVersion_;
  std::map<std::string, std::string> versions_;
  std::string readTimeZone_;
  std::atomic<uint8_t> seedKeyErrorType_{kNoSeedKeyErrorType};

  // Kept until the next call, so that the list handed out stays alive even when the database
  // moves on or the device goes.
  StdMutex listsMutex_;
  std::shared_ptr<const IRdbEventList> eventList_;
  std::shared_ptr<const IRdbTraceBlockList> traceBlockList_;

  StdMutex firmwareMutex_;
  std::string firmware_;

  // Serialises the diagnosis queries: the device interface answers each kind into one buffer.
  StdMutex diagnosisMutex_;
  std::string diagSignal_;
  std::string allDiagSignals_;

  // The time zone as the client last saw it, and the text handed out by the stored-zone query.
  StdMutex timeZoneMutex_;
  std::string knownTimeZone_;
  std::string storedTimeZone_;

  StdMutex offlinePathMutex_;
  std::string offlinePath_;
};
