#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

class Channel;
class MessageBase;

// What a host narrows the live traffic to: which channels stream at all (the activation that
// setChannelFilter writes, keyed by Channel::getUniqueKey), and per bus and channel the
// identifiers, FlexRay frames, MOST addresses and texts that pass. A plain value: the streaming
// object owns one, and every data thread and buffer wrapper works on a copy taken when
// streaming starts.
//
// Filter keys name one channel of one bus: bus type × 256 + channel number (bus types 1 CAN,
// 2 serial, 4 FlexRay, 5 LIN, 6 Ethernet, 19 MII). A message is looked up by its channel key,
// which carries its mainboard number in the upper 32 bits: messages of a member other than 0
// find no entry and pass every identifier, frame and text filter.
//
// No lock of its own: the owner serialises changes and tests (the streaming object's filter
// lock, a data thread's filter-set lock).
class StreamingFilterSet {
 public:
  static constexpr uint8_t kAllChannels = 0xFF;
  static constexpr int32_t kAllTextChannels = -1;
  static constexpr uint16_t kAnyAddress = 0xFFFF;

  // Channel activation.
  void setChannelActivated(int64_t channelKey, bool activated) { activation_[channelKey] = activated; }
  // Whether the activation holds the key with its flag set; false when the key is missing.
  bool isChannelActivated(int64_t channelKey) const;
  bool isChannelSelected(const Channel& channel) const;

  void addCANIdFilter(uint8_t channel, uint32_t id);
  void removeCANIdFilter(uint8_t channel, uint32_t id);
  void clearCANIdFilters(uint8_t channel);
  // A repetition of 0 would never match a cycle (it divides the cycle counter): such a filter
  // is refused and changes nothing.
  void addFlexRayFrameIdFilter(uint8_t channel, uint32_t frameId, uint32_t baseCycle, uint32_t cycleRepetition);
  void removeFlexRayFrameIdFilter(uint8_t channel, uint32_t frameId, uint32_t baseCycle, uint32_t cycleRepetition);
  void clearFlexRayFrameIdFilters(uint8_t channel);
  void addLINIdFilter(uint8_t channel, uint32_t id);
  void removeLINIdFilter(uint8_t channel, uint32_t id);
  void clearLINIdFilters(uint8_t channel);
  // Source alone (target kAnyAddress), target alone (source kAnyAddress) or the pair; both any:
  // nothing happens.
  void addMOSTCtrlFilter(uint16_t source, uint16_t target);
  void removeMOSTCtrlFilter(uint16_t source, uint16_t target);
  void clearMOSTCtrlFilters();
  void addMOSTDataFilter(uint16_t source, uint16_t target);
  void removeMOSTDataFilter(uint16_t source, uint16_t target);
  void clearMOSTDataFilters();
  // Texts: whole strings; a message passes when one of its channel's strings occurs in its text
  // line. A null text changes nothing. Clearing with -1 clears every channel.
  void addEthernetTextFilter(uint8_t channel, const char* text);
  void removeEthernetTextFilter(uint8_t channel, const char* text);
  void clearEthernetFilters(int32_t channel);
  void addSerialTextFilter(uint8_t channel, const char* text);
  void removeSerialTextFilter(uint8_t channel, const char* text);
  void clearSerialFilters(int32_t channel);
  void addMIITextFilter(uint8_t channel, const char* text);
  void removeMIITextFilter(uint8_t channel, const char* text);
  void clearMIIFilters(int32_t channel);

  // Whether the message is handed on. With no filter at all one flag test.
  bool passes(const MessageBase& message) const { return !anyFilter_ || passesFilters(message); }

  bool hasAnyFilter() const { return anyFilter_; }

  // The same tests on fields read off a record, for records that are not decoded: the channel
  // key (joint numbering) and the identifier as the decoded message gives it.
  bool passesCanId(int64_t channelKey, uint32_t id) const;
  // id: the frame identifier's six bits.
  bool passesLinId(int64_t channelKey, uint32_t id) const;
  bool passesFlexRayFrame(int64_t channelKey, uint32_t frameId, uint32_t cycle) const;
  // Whether Ethernet records are tested against texts (their text line is needed).
  bool hasEthernetTextFilters() const { return !ethernetFilters_.empty(); }

  static uint64_t filterKey(int32_t busType, uint8_t channel) {
    return static_cast<uint64_t>(static_cast<uint32_t>(busType)) * 256u + channel;
  }
  static uint32_t frameCode(uint32_t frameId, uint32_t baseCycle, uint32_t repetition) {
    return (frameId * 256u) | (baseCycle * 16u) | repetition;
  }

 private:
  using IdFilters = std::map<uint64_t, std::set<uint32_t>>;
  using TextFilters = std::map<uint64_t, std::set<std::string>>;
  using AddressPairs = std::set<std::pair<uint16_t, uint16_t>>;
  struct MostFilters {
    AddressPairs pairs;
    std::set<uint16_t> sources;
    std::set<uint16_t> targets;
    bool empty() const { return pairs.empty() && sources.empty() && targets.empty(); }
    void change(uint16_t source, uint16_t target, bool add);
    bool passes(uint16_t source, uint16_t target) const;
  };

  bool passesFilters(const MessageBase& message) const;
  bool passesFlexRay(const MessageBase& message) const;
  static bool passesText(const MessageBase& message, const TextFilters& filters);
  bool passesMost(const MessageBase& message) const;
  void updateFlags();

  std::map<int64_t, bool> activation_;
  IdFilters canFilters_;
  IdFilters linFilters_;
  IdFilters flexRayFilters_;
  // One entry per frame ID for all channels together: (base cycle, cycle repetition).
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> flexRayCycles_;
  MostFilters mostControl_;
  MostFilters mostData_;
  TextFilters ethernetFilters_;
  TextFilters serialFilters_;
  TextFilters miiFilters_;
  bool anyFilter_ = false;
  bool mostControlFilter_ = false;
  bool mostDataFilter_ = false;
};

// The source and target address of a MOST25 or MOST150 control, data or cut-data message;
// false for every other message.
bool mostMessageAddresses(const MessageBase& message, uint16_t& source, uint16_t& target);
