#include "common/ChannelStartOffsets.h"

#include <initializer_list>

bool ChannelStartOffsets::hasOffsets() const {
  for (int32_t first : {canOffset_, linOffset_, serialOffset_, ethernetOffset_, analogOffset_, gpioOffset_,
                        ethernetFpgaeOffset_, cameraOffset_, flexRayOffset_, ccpXcpOffset_, ttyOffset_, miiOffset_}) {
    if (first >= 2) return true;
  }
  return false;
}
