#pragma once

#include <cstdint>

#include "device/IChannel.h"

// A logger channel: bus, public type code, index, owning logger, number offset and mapping.
class Channel : public IChannel {
 public:
  Channel(busid_t bus, int32_t chType, uint8_t index, int32_t mainboardNumber = 0, int32_t offset = 1)
      : bus_(bus), chType_(chType), index_(index), mainboardNumber_(mainboardNumber), offset_(offset) {}

  int32_t getChType() const override { return chType_; }
  uint8_t getIndex() const override { return index_; }
  int32_t getMainboardNumber() const override { return mainboardNumber_; }
  uint8_t getEffectiveNumber(bool zeroBased) const override;
  busid_t getChannelType() const override { return bus_; }

  int32_t getOffset() const { return offset_; }
  void setOffset(int32_t offset) { offset_ = offset; }
  bool getMappingActive() const { return mappingActive_; }
  uint8_t getMappedChannelIndex() const { return mappedIndex_; }
  void setMapping(bool active, uint8_t mappedIndex) {
    mappingActive_ = active;
    mappedIndex_ = mappedIndex;
  }

 private:
  busid_t bus_;
  int32_t chType_;
  uint8_t index_;
  int32_t mainboardNumber_;
  int32_t offset_;
  bool mappingActive_ = false;
  uint8_t mappedIndex_ = 0;
};
