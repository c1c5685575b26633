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
#include "support/LoggerImage.h"

namespace managertest {

using FakeImage = testsupport::LoggerImage;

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
