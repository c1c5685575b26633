#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/base/IChannel.h"
#include "messages/core/BusTypeNames.h"

// One recording input of a logger: bus type, physical number, sub-kind and configured name,
// the mainboard number of the logger that owns it, and how the client numbers it within a
// cluster (an offset, or an explicit mapping). A plain value: copying copies every field.
//
// Numbers: `index` is physical and counted from 0. The logical number, counted from 1, is
// index + offset, or mappedIndex + 1 while mapping is active; both wrap at 8 bits.
class Channel : public IChannel {
 public:
  Channel(int32_t busType, uint8_t index, int32_t subKind, std::string name);
  // A channel read back from a channel key (see getUniqueKey), with an empty name. The key -1
  // stands for no channel and gives bus type 0, index 0, sub-kind 0.
  explicit Channel(int64_t key);
  Channel(const Channel&) = default;
  Channel& operator=(const Channel&) = default;
  ~Channel() = default;

  int32_t getChType() const override;
  uint8_t getIndex() const override { return index_; }
  const char* getName() const override { return name_.c_str(); }
  uint32_t getMainboardNumber() const override { return mainboardNumber_; }
  int32_t getOffset() const override { return offset_; }
  bool getMappingActive() const override { return mappingActive_; }
  uint8_t getMappedChannelIndex() const override { return mappedIndex_; }

  busid_t getChannelType() const { return static_cast<busid_t>(busType_); }
  void setChannelType(int32_t busType) { busType_ = busType; }
  void setIndex(uint8_t index) { index_ = index; }
  int32_t getSubKind() const { return subKind_; }
  void setSubKind(int32_t subKind) { subKind_ = subKind; }
  const std::string& getNameText() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  void setOffset(int32_t offset) { offset_ = offset; }
  void setMappingActive(bool active) { mappingActive_ = active; }
  void setMappedChannelIndex(uint8_t index) { mappedIndex_ = index; }

  // With saveCurrent, the number the channel had before the first such call is kept (a later
  // call never replaces it): a cluster's conversion zeroes every mainboard number and its
  // writers still tell the members apart by the saved ones.
  void setMainboardNumber(uint32_t number, bool saveCurrent);
  // The saved number when one was saved, else the current one.
  uint32_t getSavedMainboardNumber() const { return mainboardNumberSaved_ ? savedMainboardNumber_ : mainboardNumber_; }

  // The logical index (counted from 0) or number (counted from 1), 8 bits.
  uint8_t getLogicalIndex(bool zeroBased) const;
  uint8_t getLogicalNumber() const { return getLogicalIndex(false); }

  // Mainboard number × 2^32 + bus type × 256 + a low byte: the sub-kind for MOST25 and
  // MOST150, else the logical index (an offset of 0 counting as 1). Trace records carry the
  // same key for the channel they were recorded on.
  int64_t getUniqueKey() const;

  // "CAN #1", "FlexRay #1B", "MOST150 CTRL": by index + offset; the mapping takes no part. A
  // FlexRay channel is named as the trace lines name the channel byte its records carry: index
  // 0 (with offset 1) is logger channel 1, controller A, "FlexRay #1A"; index 1 "FlexRay #1B".
  std::string getDisplayName() const;
  // The name a formats file gives the channel (initFromName reads it back): the display name,
  // but FlexRay channels numbered as those files always have (index 0 "FlexRay #0B", index 1
  // "FlexRay #1A"), so that the files written before still name the same channels.
  std::string getFormatsFileName() const;

  // The message IDs of the records that carry this channel's traffic (empty for buses
  // without records of their own).
  std::vector<uint16_t> getMessageIds() const;

  // Sets bus type, sub-kind and number from a name in the display form ("CAN #2", "FlexRay_1B",
  // "Analog IN 3", "mOsT150 ctrl"), with one- or zero-based numbers. False when the name
  // describes no channel: no bus name at its start, neither number nor sub-kind after it, or a
  // number that no 8-bit channel index can hold. On success mainboard number, offset and
  // mapping return to their defaults.
  bool initFromName(std::string_view name, bool numberIsZeroBased);

  // Equal and ordered by bus type, index, sub-kind, mainboard number and offset; name, mapping
  // and saved mainboard number take no part.
  bool operator==(const Channel& other) const;
  bool operator<(const Channel& other) const;

 private:
  // The bus name and, but for MOST channels, " #" and format(index + offset, bus type).
  std::string nameWith(std::string (*format)(int64_t, int32_t), int32_t offset) const;

  int32_t busType_;
  uint8_t index_;
  int32_t subKind_;
  std::string name_;
  uint32_t mainboardNumber_ = 0;
  int32_t offset_ = 1;
  bool mappingActive_ = false;
  uint8_t mappedIndex_;
  bool mainboardNumberSaved_ = false;
  uint32_t savedMainboardNumber_ = 0;
};

// "[1] index 1 (phys 0) mbnr 7": bus type as a number, logical number, physical index,
// mainboard number.
std::ostream& operator<<(std::ostream& os, const Channel& channel);
