#pragma once

// A device image and a conversion set built by hand for the manager tests.

#include <cstdint>
#include <string>
#include <vector>

#include "common/ChannelMapping.h"
#include "conversion/sets/ConversionSet.h"
#include "device/IImage.h"
#include "device/base/Channel.h"
#include "device/base/ChannelTypeCodes.h"
#include "rdb/RdbWrapper.h"

namespace managertest {

// What the manager reads of a logger: its name, device texts and channels (with names, which a
// set takes over when it is validated against the image).
class FakeImage final : public IImage {
 public:
  FakeImage() { logger_ = "Logger"; }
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

// One channel of a set by hand: public type, index, format, file id, mainboard number.
struct SetChannel {
  int32_t chType = CH_CAN;
  uint8_t index = 0;
  std::string format;
  int32_t fileId = -1;
  uint32_t mainboard = 0;
};

inline void addChannels(ConversionSet& set, const std::vector<SetChannel>& channels) {
  for (const SetChannel& c : channels)
    set.addChannel(c.chType, c.index, c.format.c_str(), c.fileId, 1, static_cast<int32_t>(c.mainboard), false, 0);
}

}  // namespace managertest
