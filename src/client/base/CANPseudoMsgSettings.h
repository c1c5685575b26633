#pragma once

#include <cstdint>

// The CAN pseudo messages that the BLF and ASC writers add to a converted trace, copied by value
// from the client settings: a time-stamp message and a trigger (marker) message. Channel
// indices count from 0; the writers use the low byte of channel, DLC and bit positions.
struct CANPseudoMsgSettings {
  bool timeStampActive = false;
  int32_t channelIndexTimeStamp = 0;
  int32_t dlcTimeStamp = 0;
  int32_t canIdTimeStamp = 0;
  int32_t hourBitPos = 0;
  int32_t minBitPos = 0;
  int32_t secBitPos = 0;
  int32_t dayBitPos = 0;
  int32_t monthBitPos = 0;
  int32_t yearBitPos = 0;
  bool triggerActive = false;
  int32_t channelIndexTrigger = 0;
  int32_t dlcTrigger = 0;
  int32_t canIdTrigger = 0;
  int32_t triggerNumBitPos = 0;
  // Left to the writers; the settings leave them 0.
  int32_t reserved[4] = {};

  bool operator==(const CANPseudoMsgSettings&) const = default;
};
