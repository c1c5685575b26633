#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "client/ClientSession.h"
#include "client/base/MemoryFillLevelInfo.h"
#include "common/StdMutex.h"
#include "platform/Clock.h"

class CANExtTraceMessage;
class IChannelList;
class ITesttoolsChannelList;
class QLXMember;

// The client's operations that act on its loggers (time, markers, info events, fault memory,
// LEDs, restart, shutdown, fill levels, progress on the loggers' displays) and that read what
// the loggers say about themselves (channels, rights, password files, required versions).
// Built on the client's session, which it borrows; the client forwards its operations here.
//
// Locks. Most operations hold the client lock for their whole run, requests to the loggers
// included; setTime and getCurrentLoggerTimeString only try it and answer "busy". restartDevice,
// shutdownDevice, getMemoryFillLevel and the display progress take no client lock and work on
// a snapshot of the loggers. A check of the user's rights that will ask the listeners for a
// login runs outside the client lock, so that the host's dialog may use the client meanwhile;
// the operation takes the lock again afterwards and fails (error 29) when the loggers were set
// up anew in between.
//
// Texts handed out (time string, password file, required versions, image folder) stay valid
// until the next call of the same operation on the same client.
class ClientLoggerOperations {
 public:
  explicit ClientLoggerOperations(ClientSession& session);
  ~ClientLoggerOperations();
  ClientLoggerOperations(const ClientLoggerOperations&) = delete;
  ClientLoggerOperations& operator=(const ClientLoggerOperations&) = delete;

  // Restart wait given to the members other than the master, in seconds.
  static constexpr int32_t kMemberRestartWaitSeconds = 300;
  // Offsets in master information outside this range are not taken as master information.
  static constexpr int64_t kMasterOffsetLimit = 1000;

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

  // The online-monitor start of the last startOnlineMonitorSession, in microseconds.
  int64_t onlineMonitorStart() const { return onlineMonitorStart_.load(); }

 private:
  using Device = ClientSession::Device;
  using Lock = ClientSession::Lock;

  // The shared texts of both display-progress operations.
  void reportProgress(const char* text, uint32_t percent);
  // The channel list of the image, once the device (or its one logger) is initialised; held
  // under the client lock.
  template <class List, class Pick>
  List* channelsOfImage(Pick pick);
  // Error 29: the client has no loggers.
  void recordNoLoggers();

  ClientSession& session_;

  // Under the client lock.
  std::string timeString_;
  std::map<uint32_t, int64_t> memberOffsets_;
  std::string requiredVersions_;
  std::string imageFolder_;
  // Written outside the client lock (after a login dialog), so guarded by a lock of its own.
  StdMutex passwordFileMutex_;
  std::string passwordFile_;

  std::atomic<int64_t> onlineMonitorStart_{0};
  // A display text that found a logger gone tries one reconnection; after a failed one the
  // next waits this long, so that the texts of a long operation do not reconnect (and log the
  // failure) at every percent.
  static constexpr int64_t kDisplayReconnectPauseMs = 5000;
  // When the next reconnection for a display text may be tried, in ticks of the clock in force
  // (0: at once). Display texts come from several threads.
  std::atomic<platform::Clock::Duration::rep> displayReconnectAfter_{0};
};
