#pragma once

// A device image built by hand, for tests of conversions.

#include <cstdint>
#include <string>

#include "common/ChannelMapping.h"
#include "device/IImage.h"
#include "device/base/Channel.h"
#include "device/base/ChannelTypeCodes.h"

namespace testsupport {

// What the writer manager reads of a logger: its name, device texts and channels (with names,
// which a set takes over when it is validated against the image).
class LoggerImage final : public IImage {
 public:
  LoggerImage() { logger_ = "Logger"; }
  uint32_t getMainboardNumber() const override { return 0; }
  const std::string& getEtcDir() const override { return empty_; }
  const std::string& getLoggerName() const override { return logger_; }
  const std::string& getDeviceSerialNumber() const override { return serial_; }
  const std::string& getVersionsText() const override { return empty_; }
  std::string getSystemSoftwareVersion() const override { return version_; }
  int32_t getDeviceType() const override { return deviceType_; }
  const ChannelMapping& getChannelMapping(uint32_t) const override { return mapping_; }
  ImageResult createOneRdbForAllZips(const std::string&) override { return {}; }

  // A channel of the logger by public type code and index, with its name.
  void addChannel(int32_t chType, uint8_t index, const std::string& name, uint32_t mainboard = 0) {
    Channel channel(chTypeToChannelType(chType), index, chTypeToSubKind(chType), name);
    channel.setMainboardNumber(mainboard, false);
    channelList.push_back(channel);
  }

  std::string logger_;
  std::string serial_ = "SN-4711";
  std::string version_;
  int32_t deviceType_ = 1;

 private:
  std::string empty_;
  ChannelMapping mapping_;
};

}  // namespace testsupport
