// Reading, installing and resetting the configuration of the client's logger or cluster; the
// work is LoggerConfiguration's.
#include "client/KRNXClient.h"
#include "clientops/ConfigBackups.h"
#include "clientops/LoggerConfiguration.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "rdb/RdbWrapper.h"

namespace ClientConfigurationHelpers {

// Gives LoggerConfiguration access to the session and to one fixed set of loggers. Sharing
// ownership of the device keeps that object alive for the operation, even if the session moves on
// to another one meanwhile.
class ConfigurationHost : public ILoggerConfigurationHost {
 public:
  // device: the loggers the operation works on (a snapshot where the client lock is not held).
  ConfigurationHost(ClientSession& session, std::shared_ptr<ClientSession::Device> device)
      : session_(session), device_(std::move(device)) {}
  void setLastError(int32_t code, const std::string& text) override { session_.setLastError(code, text); }
  void logError(const std::string& method, const std::string& text) override { session_.logError(method, text); }
  // The pointers are borrowed from the snapshot and must not outlive this host. No device or no
  // member list gives an empty vector, not an error.
  std::vector<QLXMember*> configurationMembers() override {
    std::vector<QLXMember*> members;
    if (device_ == nullptr || device_->members == nullptr) return members;
    for (const auto& member : *device_->members) members.push_back(member.get());
    return members;
  }
  bool checkConnection() override { return session_.checkConnection(); }
  int onFileExists(const std::string& path) override { return session_.listeners().onFileExists(path.c_str()); }
  // Saves through the device as a whole, not member by member. On every failure the session's last
  // error is set: an invalid call without a device, otherwise the error the device recorded.
  bool saveDeviceConfiguration(const std::string& targetPath) override {
    if (device_ == nullptr || device_->device == nullptr) {
      session_.setLastError(ClientSession::kErrorInvalidCall, "No logger or offline data set given");
      return false;
    }
    if (device_->device->getConfig(targetPath)) return true;
    // The device keeps its own error, so it has to be carried over or the client's caller would
    // not see the reason.
    session_.takeLastErrorFromDevice(*device_->device);
    return false;
  }

 private:
  ClientSession& session_;
  std::shared_ptr<ClientSession::Device> device_;
};

}  // namespace ClientConfigurationHelpers

int32_t KRNXClient::getConfig(const char* targetPath) {
  // Not under the client lock: it works on a snapshot of the loggers.
  ClientConfigurationHelpers::ConfigurationHost host(session_, session_.device());
  // A null path is passed on as an empty string, since a std::string must not be built from null.
  return LoggerConfiguration(host).read(targetPath == nullptr ? std::string() : std::string(targetPath));
}

// Returns 0 when the lock is not obtained, without touching the loggers. The lock is held until
// the reconfiguration has finished.
int32_t KRNXClient::reconfigLogger(int32_t count, const LoggerConfigurationPair* pairs, const char* displayText) {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  // The device is fetched after the lock is taken, so it is the one that is current while the lock
  // is held.
  ClientConfigurationHelpers::ConfigurationHost host(session_, session_.device());
  return LoggerConfiguration(host).reconfigure(count, pairs, displayText);
}

int32_t KRNXClient::setDefaultConfig() {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  ClientConfigurationHelpers::ConfigurationHost host(session_, session_.device());
  return LoggerConfiguration(host).setDefault();
}

// ---- per-logger services ----------------------------------------------------------------------

namespace ClientConfigurationHelpers {

// Called holding the client lock.
class ServicesHost : public ILoggerServicesHost {
 public:
  // Keeps only the session, no device snapshot: this host is stored in the client and used for
  // many calls, so each method asks the session for the loggers of the moment.
  explicit ServicesHost(ClientSession& session) : session_(session) {}
  // Borrowed pointers, collected anew for each call; they must not be kept beyond it, as the
  // session may get other members later.
  std::vector<QLXMember*> serviceMembers() override {
    std::vector<QLXMember*> members;
    if (QLXMemberList* list = session_.members()) {
      for (const auto& member : *list) members.push_back(member.get());
    }
    return members;
  }
  bool checkConnection() override { return session_.checkConnection(); }
  void takeMemberError(QLXMember& member) override { session_.takeLastErrorFromMember(member); }
  // Without a device or image the list is empty, which looks the same as a configuration without
  // spy groups.
  std::vector<ConfigXMLParser::EthernetSpyGroup> spyGroups() override {
    DeviceInterface* device = session_.deviceInterface();
    IImage* image = device != nullptr ? device->getDeviceImage() : nullptr;
    if (image == nullptr) return {};
    return image->getSpyGroups();
  }

 private:
  ClientSession& session_;
};

}  // namespace ClientConfigurationHelpers

// Created on first use and then kept for later calls. The test and the creation are not guarded
// here, so callers must hold the client lock, as the methods below do.
LoggerServices& KRNXClient::loggerServices() {
  if (services_ == nullptr) {
    // The host comes first because the services are built on a reference to it. It must also stay
    // in place as long as they exist, so never replace one without the other.
    servicesHost_ = std::make_unique<ClientConfigurationHelpers::ServicesHost>(session_);
    services_ = std::make_unique<LoggerServices>(*servicesHost_);
  }
  return *services_;
}

const char* KRNXClient::compileQRZPackage(const char* packagePath) {
  const ClientSession::Lock lock(session_);
  // Without the lock the caller gets an empty text, not null, so the result can be read without a
  // check.
  if (!lock) return "";
  return loggerServices().compileScriptPackage(packagePath);
}

const char* KRNXClient::getQRZPackage() {
  const ClientSession::Lock lock(session_);
  if (!lock) return "";
  // Copied into a member because the pointer returned must stay valid after this method ends. The
  // next successful call overwrites the text, so a caller that needs it longer has to copy it.
  compiledPackageText_ = loggerServices().compiledScriptPackage();
  return compiledPackageText_.c_str();
}

// Turns the bool into 1 or 0. A lock that is not obtained also gives 0, so the return value alone
// does not tell the two failures apart.
int32_t KRNXClient::getQLXForwadedPortsForOnlineMonitor(uint8_t* buffer, uint32_t key) {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  return loggerServices().forwardedPortsForOnlineMonitor(buffer, key) ? 1 : 0;
}

int32_t KRNXClient::uploadEAPFile(int32_t mainboardNumber, const char* localPath) {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  return loggerServices().uploadCertificate(mainboardNumber, localPath) ? 1 : 0;
}

int32_t KRNXClient::deleteEAPFile(int32_t mainboardNumber, const char* name) {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  return loggerServices().deleteCertificate(mainboardNumber, name) ? 1 : 0;
}

const char* KRNXClient::getEAPFileList(int32_t mainboardNumber) {
  const ClientSession::Lock lock(session_);
  if (!lock) return "";
  return loggerServices().certificateList(mainboardNumber);
}

SpyGroupInfo KRNXClient::getSpyGroupInfosOfChannel(int32_t channelType, uint8_t channelNumber,
                                                   uint32_t mainboardNumber) {
  // Under the client lock, so that concurrent callers do not write the group-name text at once.
  const ClientSession::Lock lock(session_);
  // The last field is a null pointer here, so callers must test it before reading it as text.
  if (!lock) return SpyGroupInfo{0, 0, nullptr};
  return loggerServices().spyGroupOfChannel(channelType, channelNumber, mainboardNumber);
}

// ---- configuration backups of a conversion -----------------------------------------------------

namespace ClientConfigurationHelpers {

// Called holding the client lock.
class BackupsHost : public IConfigBackupsHost, public IEsoTraceCheckHost {
 public:
  // Members are initialised in declaration order, and backups_ is handed this host, whose methods
  // go through session_. Keep session_ declared before backups_.
  explicit BackupsHost(ClientSession& session) : session_(session), backups_(*this) {}

  // Init state 1 counts as online; filterSignals, by contrast, requires state 2.
  bool isOnline() override { return session_.initState() == 1; }
  std::string workingFolder() override { return session_.workingFolder(); }
  // With a single logger that one is used, whatever number is asked for. In a cluster the number
  // must match; if none does, no download is tried and the result is false. Should two members
  // share a number, the later one wins.
  bool downloadFromLogger(uint32_t mainboardNumber, const std::string& remotePath,
                          const std::string& localPath) override {
    QLXMember* member = nullptr;
    if (QLXMemberList* list = session_.members()) {
      if (list->size() == 1) {
        member = list->first();
      } else {
        for (const auto& m : *list) {
          if (m->getMainboardNumber() == mainboardNumber) member = m.get();
        }
      }
    }
    // The null test must come first, as it keeps the download from being called without a member.
    return member != nullptr && member->getLoggerCommunication().downloadFile(remotePath, localPath, 0);
  }
  // An empty string stands for both no device and no offline path; the null test is needed because
  // std::string cannot be built from null.
  std::string dataSetPath() override {
    DeviceInterface* device = session_.deviceInterface();
    const char* path = device != nullptr ? device->getOfflineDataPath() : nullptr;
    return path != nullptr ? std::string(path) : std::string();
  }
  std::string zipEntryPrefix() override {
    IImage* image = deviceImage();
    return image != nullptr ? image->getImageDirName() : std::string();
  }
  std::string configFolder() override {
    // The configuration folder of a logger's image (a cluster's: its first logger's).
    std::string folder;
    QLXMemberList* list = session_.members();
    // Each link of the chain can be null; if one is, the folder stays empty.
    if (list != nullptr && list->first() != nullptr && list->first()->getDeviceImage() != nullptr) {
      folder = list->first()->getDeviceImage()->getEtcDir();
    }
    // Callers can append a file name directly: "etc" becomes "etc/", and "etc/" stays. An empty
    // folder is left empty, because adding the slash would turn it into the file system root.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
  }
  // With fewer than two members the number comes from the device image, otherwise one from each
  // member. The set is empty when there is no image to ask, and equal numbers appear once.
  std::set<uint32_t> imageMainboardNumbers() override {
    std::set<uint32_t> numbers;
    QLXMemberList* list = session_.members();
    if (list == nullptr || list->size() < 2) {
      if (IImage* image = deviceImage()) numbers.insert(image->getMainboardNumber());
    } else {
      for (const auto& m : *list) numbers.insert(m->getMainboardNumber());
    }
    return numbers;
  }
  void logError(const std::string& method, const std::string& text) override { session_.logError(method, text); }

  uint32_t mainboardNumberOfModule(const std::string& loggerModuleName) override {
    // A cluster member's module names its mainboard number after "|"; a single logger's names
    // none, and its blocks are that logger's.
    const int32_t number = RdbWrapper::mainboardNumberOf(loggerModuleName);
    // -1 is the mark for a name without a number. If there is no image either, the mark itself is
    // returned, which as an unsigned value is 4294967295.
    if (number != -1) return static_cast<uint32_t>(number);
    IImage* image = deviceImage();
    return image != nullptr ? image->getMainboardNumber() : static_cast<uint32_t>(number);
  }
  // Closes a loop: the trace check asks this host for a backup, the host asks backups_, and
  // backups_ was built on this same host for its downloads and folders.
  bool configBackupPath(uint32_t mainboardNumber, const std::string& name, std::string& localPath) override {
    return backups_.getCfgBackupPath(mainboardNumber, name, localPath);
  }
  void setLastError(int32_t code, const std::string& text) override { session_.setLastError(code, text); }
  void showMessage(int32_t kind, const std::string& text) override {
    session_.listeners().onUserMessage(static_cast<uint32_t>(kind), text);
  }

  ConfigBackups& backups() { return backups_; }

 private:
  // Asked anew each time, so every caller has to handle null.
  IImage* deviceImage() {
    DeviceInterface* device = session_.deviceInterface();
    return device != nullptr ? device->getDeviceImage() : nullptr;
  }

  ClientSession& session_;
  ConfigBackups backups_;
};

}  // namespace ClientConfigurationHelpers

// The host is built for this one call, so nothing it holds carries over to the next; what lasts is
// in the session and in the caller's localPath.
bool KRNXClient::getCfgBackupPath(uint32_t mainboardNumber, const std::string& name, std::string& localPath) {
  ClientConfigurationHelpers::BackupsHost host(session_);
  return host.backups().getCfgBackupPath(mainboardNumber, name, localPath);
}

// Takes names by mainboard number and fills the caller's map, which readAndForwardCfgBackup then
// takes as its input.
bool KRNXClient::prepareCfgBackups(const std::map<uint32_t, std::string>& names,
                                   std::map<uint32_t, std::string>& prepared) {
  ClientConfigurationHelpers::BackupsHost host(session_);
  return host.backups().prepare(names, prepared);
}

bool KRNXClient::readAndForwardCfgBackup(IConfigBackupTargets& targets, const std::map<uint32_t, std::string>& prepared,
                                         const std::set<std::string>& formats, int32_t sourceIndex) {
  ClientConfigurationHelpers::BackupsHost host(session_);
  return host.backups().readAndForward(targets, prepared, formats, sourceIndex);
}

// Returns the answer of mustStop unchanged: true means that the conversion has to stop, not that
// the configuration is valid.
bool KRNXClient::validateConfigurationAndBackupsForEsoTraceConversion(
    const std::vector<EsoCheckChannel>& channels, const std::vector<std::vector<RdbTraceBlock>>& blocksPerSource) {
  // One object serves both sides here: the check sees it as its own host, and the backups it asks
  // for are fetched through the same object.
  ClientConfigurationHelpers::BackupsHost host(session_);
  return EsoTraceCheck(host).mustStop(channels, blocksPerSource);
}
