#pragma once

#include <cstdint>
#include <map>

#include "client/base/MemoryFillLevelInfo.h"

class CANExtTraceMessage;
class ClientSession;
class IChannelList;
class ITesttoolsChannelList;

// The client's operations that act on its loggers (time, markers, info events, fault memory,
// LEDs, restart, shutdown, fill levels, progress on the loggers' displays) and that read what
// the loggers say about themselves (channels, rights, password files, required versions).
// Built on the client's session, which it borrows; the client forwards its operations here.
class ClientLoggerOperations {
 public:
  explicit ClientLoggerOperations(ClientSession& session);
  ~ClientLoggerOperations();
  ClientLoggerOperations(const ClientLoggerOperations&) = delete;
  ClientLoggerOperations& operator=(const ClientLoggerOperations&) = delete;

  // ---- time, markers and device control ----
  int32_t setInfoEvent(const char* text);
  int32_t setMarker();
  uint32_t getCurrentLoggerTime();
  int32_t setTime(uint32_t seconds);
  void flashDeviceLED();
  int32_t restartDevice(int32_t wait);
  int32_t shutdownDevice();
  int32_t getMemoryFillLevel(MemoryFillLevelInfo* records);
  int32_t clearFaultMem(int32_t value);
  const char* getCurrentLoggerTimeString();
  int64_t startOnlineMonitorSession();
  int64_t getQLXOffsetForMbnr(int32_t mainboardNumber);
  // Progress shown on the loggers' displays by conversions and downloads.
  void reportConversionProgress(uint32_t percent);
  void reportDownloadProgress(uint32_t percent);
  void rebuildQLXOffsets();
  bool sendCanMessageToTAF(const CANExtTraceMessage& message, int32_t mainboardNumber);
  bool sendCanMessageToTAF(const CANExtTraceMessage& message);

  // ---- channels, rights, passwords and versions ----
  IChannelList* getLoggerChannels();
  ITesttoolsChannelList* getTesttoolsChannels();
  int32_t isUserAuthentificated(int32_t privilege);
  const char* getPwdFile(int32_t mainboardNumber);
  int32_t isPasswordProtectionSupported(int32_t mainboardNumber);
  int32_t isNewClientAvailableOnDevice();
  void checkMinClientVersion(bool check);
  const char* getQLXTmpDir();
  const char* getRequiredVersions();
  void setLogClassifier(const char* instanceName, const char* subName);
  // Channel number to true where the logger configuration gives the ECU byte order as Intel.
  std::map<uint8_t, bool> gatherEcuByteOrders();

 private:
  ClientSession& session_;
};
