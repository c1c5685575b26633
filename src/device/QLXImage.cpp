#include "device/QLXImage.h"

#include "device/QLXMemberList.h"

QLXImage::QLXImage(const LogInstance* owner) : LogInstance(owner) { isCluster = true; }
QLXImage::~QLXImage() = default;
ImageResult QLXImage::init(const std::string& path, QLXMemberList&) { return fail(21, path); }
ImageResult QLXImage::createOneRdbForAllZips(const std::string& firstZip) { return fail(22, firstZip); }
void QLXImage::reset() {}
void QLXImage::setRdbFile(const std::string& path) { rdbFile = path; }
uint32_t QLXImage::getMainboardNumber() const { return memberRecords.empty() ? 0 : memberRecords.begin()->first; }
const std::string& QLXImage::getDeviceSerialNumber() const {
  static const std::string none;
  return memberRecords.empty() ? none : memberRecords.begin()->second.deviceSerialNumber;
}
const std::string& QLXImage::getVersionsText() const {
  static const std::string none;
  return memberRecords.empty() ? none : memberRecords.begin()->second.versionsText;
}
std::string QLXImage::getSystemSoftwareVersion() const { return {}; }
const ChannelMapping& QLXImage::getChannelMapping(uint32_t) const {
  static const ChannelMapping none;
  return none;
}
std::vector<uint32_t> QLXImage::getMainboardNumbers() const { return {}; }
std::vector<std::string> QLXImage::getMemberNames() const { return {}; }
std::vector<std::string> QLXImage::getMemberIpAddresses() const { return {}; }
std::vector<std::string> QLXImage::getMemberSerialNumbers() const { return {}; }
std::string QLXImage::getSerialNumberOfMember(uint32_t) const { return {}; }
