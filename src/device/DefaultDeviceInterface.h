#pragma once

#include <cstdint>
#include <string>

#include "common/LogInstance.h"
#include "device/DeviceInterface.h"

class KRNXLoggerCommunication;

// The device interface of one logger, online or from an offline data set. It wraps that
// logger's member (borrowed: the client's member list owns it) and reaches the logger through
// the member's operations or its communication object. Its own work: moving the member's
// errors into the interface, packing the logger configuration into a zip, the texts of an
// offline data set's abstract file, deletion by start-up ids and the delete-all sequence with
// its display texts.
//
// A null member is allowed (a client without a logger yet): every logger operation then fails
// with error 2.
class DefaultDeviceInterface : public DeviceInterface, public LogInstance {
 public:
  static constexpr int32_t kErrorNotConnected = 2;
  static constexpr int32_t kErrorTargetExists = 24;
  static constexpr int32_t kErrorException = 51;

  // member: borrowed, may be null.
  explicit DefaultDeviceInterface(QLXMember* member);
  ~DefaultDeviceInterface() override = default;

  int32_t getInterfaceType() override { return kSingleLogger; }
  void setTempDirectory(const std::string& path) override;
  void updateDeviceInfos(const LoggerConnectionInfo& info) override;
  bool connect(bool startUdpMessageThread) override;
  void disconnect() override;
  bool isConnected() override;
  bool initOnline(bool withDatabase) override;
  bool initOffline() override;
  // Another single-logger interface; any other kind is refused with an error line.
  void initFromInstance(DeviceInterface& other) override;
  bool getConfig(const std::string& targetPath) override;
  const char* getRequiredVersions() override;
  bool deleteSectionsByStartUpIds(uint16_t count, const uint64_t* startUpIds) override;
  bool deleteAllData() override;
  bool deleteData(uint16_t count, const DataSpan* spans) override;
  const char* getDiagSignal(const std::string& signalName) override;
  const char* getAllDiagSignals() override;
  uint32_t getLoggerStatus() override;
  bool stopDataLogging() override;
  bool startDataLogging() override;
  const char* readCurrentTimeZone() override;
  std::string getAbstractFileName() override { return "abstract.txt"; }
  std::string getAbstractContent() override;
  std::string getAbstractHeader() override;
  const LoggerConnectionInfo& getLoggerInfo() override;
  // The one member, whatever number is asked for.
  QLXMember* getMember(uint32_t) override { return member_; }
  void setCopyRdbFlag(bool flag) override;
  bool checkAndSetJumboFrameSupport() override;
  bool enableLinkSpeed10G() override;
  bool disableLinkSpeed10G() override;
  bool synchronizeRdb(bool flag) override;
  bool refreshRdb(bool flag) override;
  IImage* getDeviceImage() override;
  RdbWrapper* getRdbWrapper() override;
  bool getFAT(const std::string& path) override;
  bool shutdownDevice() override;
  void setNextOfflineInitializationForConfig() override {}

  // The schema version named in the last configuration archive getConfig wrote ("" when the
  // logger's configuration did not say).
  const std::string& getConfigXsdVersion() const { return configXsdVersion_; }

  // The model name of a device-type code ("UNKNOWN" for codes without one).
  static const char* modelName(int32_t deviceType);

 private:
  // False, with error 2, without a member.
  bool haveMember();
  // The member's connection is up, or its reconnect to the stored address succeeds.
  bool connectedOrReconnected();
  // Steps of getConfig once the logger is reachable.
  bool writeConfigArchive(std::string targetPath);
  // The two header lines shared by both abstract texts.
  std::string abstractHeadLines();
  std::string abstractDeviceLines();
  // The folder for scratch files: the working folder, else the library's private one.
  std::string scratchFolder();

  QLXMember* member_;
  // Set by initFromInstance: the other interface's image and database, shared (not owned).
  // Until then both follow the member, which makes its image when it is initialised.
  IImage* sharedImage_ = nullptr;
  RdbWrapper* sharedRdb_ = nullptr;
  std::string diagSignalReply_;
  std::string allDiagSignalsReply_;
  std::string requiredVersions_;
  std::string configXsdVersion_;
};
