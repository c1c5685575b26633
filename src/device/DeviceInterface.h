#pragma once

#include <cstdint>
#include <string>

#include "client/base/DataSpan.h"
#include "client/base/LoggerConnectionInfo.h"
#include "common/StdMutex.h"

class IImage;
class KRNXLoggerCommunication;
class IMemberEvents;
class QLXMember;
class RdbWrapper;

// The one object through which the client drives its device: a single logger
// (DefaultDeviceInterface) or a cluster that records as one device. The client builds it
// whenever its logger set changes, owns it and deletes it with the next one; the interface
// owns neither the members nor their images.
//
// The base keeps what every kind shares (offline data path, working folders, the cached time
// zone, the last error, the client's listener) and implements what needs no logger.
//
// Errors: an operation that fails returns false, a null text or all status bits set, and
// leaves a client error code and text that getLastError hands over (repeatedly: it clears
// nothing). Success never resets the last error.
//
// Threads: the client calls under its own mutex, one operation at a time; the live download's
// worker calls getRdbWrapper and refreshRdb without it. The last error has a small lock of its
// own (a leaf: nothing is called while it is held), since both threads leave errors in it; the
// member and its communication object lock what else they share.
//
// Text pointers returned stay valid until the next call of the same operation on the same
// object.
class DeviceInterface {
 public:
  static constexpr int32_t kSingleLogger = 0;
  static constexpr int32_t kCluster = 1;

  DeviceInterface() = default;
  virtual ~DeviceInterface() = default;
  DeviceInterface(const DeviceInterface&) = delete;
  DeviceInterface& operator=(const DeviceInterface&) = delete;

  // 0 for a single logger, 1 for a cluster.
  virtual int32_t getInterfaceType() = 0;
  // Empty path: online.
  virtual void setOfflineDataPath(const std::string& path);
  virtual const char* getOfflineDataPath();
  // Stores the client's working folder and hands it to every member.
  virtual void setTempDirectory(const std::string& path) = 0;
  // Borrowed; the implementations pass it on for progress reports.
  virtual void setClientListener(IMemberEvents* listener);
  virtual IMemberEvents* getClientListener();
  // Replaces the connection record of the member whose mainboard-number text equals the
  // record's; other members are left alone.
  virtual void updateDeviceInfos(const LoggerConnectionInfo& info) = 0;
  // Bus and FTP; startUdpMessageThread: each member also keeps its logger alive by pings.
  virtual bool connect(bool startUdpMessageThread) = 0;
  virtual void disconnect() = 0;
  virtual bool isConnected() = 0;
  // withDatabase: the reference database is read too. On success getTmpImageFolder is set.
  virtual bool initOnline(bool withDatabase) = 0;
  // From the offline data path. On success getTmpImageFolder is set.
  virtual bool initOffline() = 0;
  // Takes over another interface of the same kind (working folder, time zone, device data),
  // so that a second client works on the same data without initialising again.
  virtual void initFromInstance(DeviceInterface& other) = 0;
  // Writes the logger configuration as a zip archive at the path.
  virtual bool getConfig(const std::string& targetPath) = 0;
  virtual const char* getRequiredVersions() = 0;
  virtual bool deleteSectionsByStartUpIds(uint16_t count, const uint64_t* startUpIds) = 0;
  virtual bool deleteAllData() = 0;
  virtual bool deleteData(uint16_t count, const DataSpan* spans) = 0;
  virtual const char* getDiagSignal(const std::string& signalName) = 0;
  virtual const char* getAllDiagSignals() = 0;
  // All bits set on failure.
  virtual uint32_t getLoggerStatus() = 0;
  virtual bool stopDataLogging() = 0;
  virtual bool startDataLogging() = 0;
  // Asks the logger and caches the answer; returns the cached time zone.
  virtual const char* readCurrentTimeZone() = 0;
  // The cached time zone, no logger access (empty before the first read).
  virtual const char* getCurrentTimeZone();
  virtual std::string getAbstractFileName() = 0;
  virtual std::string getAbstractContent() = 0;
  virtual std::string getAbstractHeader() = 0;
  virtual const std::string& getTmpImageFolder();
  // Of a cluster: of its first member.
  virtual const LoggerConnectionInfo& getLoggerInfo() = 0;
  // Null when no member has that mainboard number. Not owned by the caller.
  virtual QLXMember* getMember(uint32_t mainboardNumber) = 0;
  // Folders on the logger; the same for every mainboard number.
  virtual std::string getLoggerDataFolder(uint32_t mainboardNumber);
  virtual std::string getLoggerEtcFolder(uint32_t mainboardNumber);
  virtual std::string getLoggerEtcBackupFolder(uint32_t mainboardNumber);
  virtual void setCopyRdbFlag(bool flag) = 0;
  virtual bool checkAndSetJumboFrameSupport() = 0;
  virtual bool enableLinkSpeed10G() = 0;
  virtual bool disableLinkSpeed10G() = 0;
  // Downloads the reference database again and reads it into the device's wrapper.
  virtual bool synchronizeRdb(bool flag) = 0;
  // Downloads all of the logger's databases again, then synchronizeRdb.
  virtual bool refreshRdb(bool flag) = 0;
  // The last error text into `text`; the code. Clears neither.
  virtual int32_t getLastError(std::string& text);
  // Forgets the last error: for a caller whose operation succeeded despite it.
  void clearLastError() { setLastError(0, ""); }
  // Not owned by the caller; null before the device has data.
  virtual IImage* getDeviceImage() = 0;
  virtual RdbWrapper* getRdbWrapper() = 0;
  // The logger's file allocation table into a file.
  virtual bool getFAT(const std::string& path) = 0;
  virtual bool shutdownDevice() = 0;
  // The next offline initialisation needs only the configuration (a single logger ignores it).
  virtual void setNextOfflineInitializationForConfig() = 0;

 protected:
  void setLastError(int32_t code, const std::string& text);
  // The code alone; the text stays as it was.
  void setLastErrorCode(int32_t code);
  // Moves the member's last error (code and text; the member's code is cleared) into the
  // interface; returns the code.
  int32_t takeMemberError(QLXMember& member);
  // Moves a communication object's pending client error (reading it clears it there) into the
  // interface.
  void takeCommunicationError(KRNXLoggerCommunication& communication);

  IMemberEvents* clientListener_ = nullptr;
  std::string offlineDataPath_;
  std::string tempDirectory_;
  std::string tmpImageFolder_;
  std::string timeZone_;

 private:
  StdMutex lastErrorMutex_;
  int32_t lastErrorCode_ = 0;
  std::string lastErrorText_;
};
