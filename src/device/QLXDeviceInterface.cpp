#include "device/QLXDeviceInterface.h"

#include <stdexcept>

#include "device/QLXImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "rdb/QLXRdbWrapper.h"

QLXDeviceInterface::QLXDeviceInterface(QLXMemberList* members)
    : LogInstance(members), members_(members), image_(std::make_shared<QLXImage>(this)),
      rdb_(std::make_unique<QLXRdbWrapper>(this)) {}

QLXDeviceInterface::~QLXDeviceInterface() {
  rdb_.reset();
  image_.reset();
}

QLXImage& QLXDeviceInterface::ownImage() {
  if (image_.use_count() > 1) image_ = std::make_shared<QLXImage>(this);
  return *image_;
}

QLXImage& QLXDeviceInterface::getClusterImage() { return *image_; }
QLXRdbWrapper& QLXDeviceInterface::getClusterRdb() { return *rdb_; }
IImage* QLXDeviceInterface::getDeviceImage() { return image_.get(); }
RdbWrapper* QLXDeviceInterface::getRdbWrapper() { return rdb_.get(); }

// ---- operations on every member ----------------------------------------------------------------

void QLXDeviceInterface::setTempDirectory(const std::string& path) { tempDirectory_ = path; }
void QLXDeviceInterface::updateDeviceInfos(const LoggerConnectionInfo&) {}
bool QLXDeviceInterface::connect(bool) { return false; }
void QLXDeviceInterface::disconnect() {}
bool QLXDeviceInterface::isConnected() { return false; }
const char* QLXDeviceInterface::getRequiredVersions() { return requiredVersions_.c_str(); }
const char* QLXDeviceInterface::getDiagSignal(const std::string&) { return diagSignalReply_.c_str(); }
const char* QLXDeviceInterface::getAllDiagSignals() { return nullptr; }
uint32_t QLXDeviceInterface::getLoggerStatus() { throw std::logic_error("Not supported in QLX"); }
bool QLXDeviceInterface::stopDataLogging() { return false; }
bool QLXDeviceInterface::startDataLogging() { return false; }
const LoggerConnectionInfo& QLXDeviceInterface::getLoggerInfo() {
  static const LoggerConnectionInfo none;
  return none;
}
QLXMember* QLXDeviceInterface::getMember(uint32_t) { return nullptr; }
void QLXDeviceInterface::setCopyRdbFlag(bool) {}
bool QLXDeviceInterface::checkAndSetJumboFrameSupport() { return false; }
bool QLXDeviceInterface::enableLinkSpeed10G() { return false; }
bool QLXDeviceInterface::disableLinkSpeed10G() { return false; }
bool QLXDeviceInterface::refreshRdb(bool) { return false; }
bool QLXDeviceInterface::getFAT(const std::string&) { return false; }
std::map<std::string, std::vector<std::string>> QLXDeviceInterface::groupMemberNamesByFirmware() { return {}; }
bool QLXDeviceInterface::copyFolderContents(const std::string&, const std::string&) { return false; }
