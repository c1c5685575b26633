#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rdb/RdbTraceBlock.h"

namespace testsupport {

// Records for the independent writer (qdtwrite.py) whose channels are not the record's own
// channel: a container with its Ethernet channel list, analog and GPIO records with two ports
// each, and a PHY status record, which names a bus but carries no data of it. A block written
// from them lists Ethernet 02, analog 01 and 04, GPIO 00 and 06, and no CAN channel 7.
inline std::vector<std::string> channelCarryingRecords(uint64_t time) {
  const std::string t = std::to_string(time);
  return {
      R"({"kind": "container", "time": )" + t + R"(, "channels": [2, 255], "records": [)" +
          R"({"kind": "can", "time": )" + t + R"(, "channel": 9, "can_id": 5, "data": "01"}]})",
      // 9-byte entries: port, error flags, direction, value, exponent, unit
      R"({"kind": "raw", "id": 18, "time": )" + t + R"(, "payload": "000101000000050002000401000000070002"})",
      // 7-byte entries: port, direction, mask, data
      R"({"kind": "raw", "id": 19, "time": )" + t + R"(, "payload": "0000010001000100060100010000"})",
      // bus 1 (CAN), channel 7, PHY type 0, no registers
      R"({"kind": "raw", "id": 31, "time": )" + t + R"(, "payload": "01070000"})",
  };
}

// The columns such a block's records give besides their CAN channels.
inline void expectChannelCarryingColumns(const RdbTraceBlock& b) {
  EXPECT_EQ(b.EthernetData.str(), "02");
  EXPECT_EQ(b.AnalogData.str(), "01, 04");
  EXPECT_EQ(b.GpioData.str(), "00, 06");
}

}  // namespace testsupport
