#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <type_traits>
#include <utility>
#include <vector>

#include "messages/core/BigEndian.h"
#include "messages/core/MessageIds.h"
#include "messages/core/TraceRecord.h"

class ChannelStartOffsets;

// One trace record held as raw big-endian bytes (length word first, no sync word), for the
// readers, the time merge, the sorters and the data-set writers, which move records far faster
// undecoded. It answers length, ID, time stamp, channel and channel key without decoding, and
// changes time stamp and channel in place.
//
// Every accessor stays within the bytes held: a field that lies past a short record reads as
// "none" (channel 255, key -1, time stamp 0) and is not written.
//
// Owned by whoever took it last; the producer creates it on the heap.
class MessageArray {
 public:
  // Sizing the record bytes leaves new bytes unset: a reader sizes the kept buffer for every
  // record and copies the record in whole at once, so a fill before would be wasted work per
  // record. Whoever grows the bytes without writing them (resize) writes them before use.
  template <typename T>
  struct UnsetGrowthAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = UnsetGrowthAllocator<U>;
    };
    UnsetGrowthAllocator() = default;
    template <typename U>
    UnsetGrowthAllocator(const UnsetGrowthAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* where) noexcept(std::is_nothrow_default_constructible_v<U>) {
      ::new (static_cast<void*>(where)) U;
    }
    template <typename U, typename... Args>
    void construct(U* where, Args&&... args) {
      ::new (static_cast<void*>(where)) U(std::forward<Args>(args)...);
    }
  };
  // The record's bytes. A run of bytes is assigned with one block copy: the vector's own assign
  // constructs element by element through the allocator, a byte loop per record for every
  // hand-over of a reused record.
  struct Bytes : std::vector<uint8_t, UnsetGrowthAllocator<uint8_t>> {
    using Base = std::vector<uint8_t, UnsetGrowthAllocator<uint8_t>>;
    using Base::Base;
    using Base::assign;
    // [first, last) must not lie in these bytes.
    void assign(const uint8_t* first, const uint8_t* last) {
      const auto n = static_cast<size_t>(last - first);
      if (n > capacity()) {
        // Nothing of the old bytes needs to move to the new storage.
        Base::clear();
        Base::reserve(n);
      }
      Base::resize(n);
      if (n != 0) std::memcpy(data(), first, n);
    }
    void assign(uint8_t* first, uint8_t* last) { assign(static_cast<const uint8_t*>(first), last); }
  };

  // Copies length word + 2 bytes from the record; the caller guarantees them.
  explicit MessageArray(const uint8_t* record);
  // Copies one record of which available bytes were given. A record whose length word claims
  // more than that is refused with InvalidMessageException code 3.
  MessageArray(const uint8_t* record, size_t available);

  // The remembered length when useCached and it is set, else the length word.
  uint32_t getRecordLength(bool useCached) const;
  // Length word + 2: the bytes the record occupies without sync word.
  uint64_t getRecordSize() const { return bytes_.size(); }
  uint16_t getMessageId() const { return has(2, 2) ? readUInt16BE(bytes_.data() + 2) : uint16_t{MSGID_INVALID}; }
  const uint8_t* getData() const { return bytes_.data(); }
  uint8_t* getData() { return bytes_.data(); }
  // For an owner that re-encodes the record (a container after unpacking): getData follows.
  Bytes& getRawBytes() { return bytes_; }
  const Bytes& getRawBytes() const { return bytes_; }

  // The time stamp at byte 6; 0 for a record shorter than 14 bytes, which setTimeStamp leaves.
  // Inline: readers and sorters ask for it once or more per record.
  uint64_t getTimeStamp() const { return bytes_.size() >= kRecordHeaderBytes ? readRecordTimeStamp(bytes_.data()) : 0; }
  void setTimeStamp(uint64_t timeStamp) {
    if (bytes_.size() >= kRecordHeaderBytes) writeUInt64BE(bytes_.data() + 6, timeStamp);
  }
  // Copies the first n bytes of the record (at most the record).
  void copyTo(uint8_t* destination, size_t n) const;

  uint32_t getModuleIndex() const { return moduleIndex_; }
  void setModuleIndex(uint32_t moduleIndex) { moduleIndex_ = moduleIndex; }
  void setCachedLength(uint32_t length) { cachedLength_ = length; }

  // Ethernet channel numbers of a container record's inner messages; 255 marks an unused entry.
  const std::vector<uint8_t>& getChannelList() const { return channelList_; }
  void setChannelList(const std::vector<uint8_t>& channels) { channelList_ = channels; }

  // Channel number by message ID; 255 for IDs without one.
  uint8_t getChannel() const;
  // The same for a record in place (from its length word, size bytes of it), without a copy.
  static uint8_t getChannelByte(const uint8_t* record, size_t size);
  // Writes the channel number by message ID; other IDs stay unchanged.
  void setChannel(uint8_t channel);
  // makeChannelKey by message ID; -1 for IDs without a key.
  int64_t getChannelKey() const;
  // The same for a record in place (from its length word, size bytes of it) recorded by that
  // member, without a copy.
  static int64_t channelKeyOf(const uint8_t* record, size_t size, uint32_t moduleIndex);
  // Which of the bytes 14 to 16 channelKeyOf reads for records of that ID, as a mask over
  // (byte 14 << 16 | byte 15 << 8 | byte 16): two records of one ID and member, each at least 17
  // bytes long, whose bytes under the mask are equal have the same channel key.
  static constexpr uint32_t channelKeyBytes(uint16_t id) {
    switch (id) {
      case MSGID_SERIAL:
      case MSGID_ETHERNET_RX:
      case MSGID_ETHERNET_TX:
      case MSGID_LIN:
      case MSGID_CAN_EXT:
      case MSGID_TTY:
      case MSGID_MOST150:
      case MSGID_MOST25:
        return 0xFF0000;
      case MSGID_MII:
      case MSGID_CCP_CRO:
      case MSGID_CCP_DTO:
      case MSGID_XCP:
      case MSGID_ECU_LOG:
        return 0x0000FF;
      case MSGID_FLEXRAY_EXT:
        return 0x00FF00;
      case MSGID_ANALOG:
      case MSGID_GPIO:
      case MSGID_PHY_STATUS:
      case MSGID_PHY_STATUS_EXT:
        return 0xFFFF00;
      case MSGID_ECL:
      case MSGID_GPS:
      default:
        return 0;
    }
  }
  // Ports of an analog (9 bytes each) or GPIO (7 bytes each) record after the 14-byte header;
  // -1 for any other ID.
  int32_t getPortCount() const;

  // Test-tool configuration records (ID 0x93) only: byte 15, the interface's bus type, and
  // byte 16, its channel. Callers test the ID first.
  uint8_t getTesttoolsInterface() const;
  uint8_t getTesttoolsChannel() const;
  void setTesttoolsChannel(uint8_t channel);
  // Moves the tool's channel into the cluster's numbering by the first number of its
  // interface's bus, and takes over the member's mainboard number when it has one.
  void shiftTesttoolsChannel(const ChannelStartOffsets& offsets);

  // Whether the other record carries the same message: equal length words and IDs, both with a
  // payload, and equal payloads. Time stamps and flag words are not compared.
  bool isSameMessage(const MessageArray& other) const;

 private:
  bool has(size_t offset, size_t width) const { return offset + width <= bytes_.size(); }

  Bytes bytes_;
  uint32_t moduleIndex_ = 0;
  uint32_t cachedLength_ = 0;
  std::vector<uint8_t> channelList_;
};

// The bytes as unsigned numbers in the stream's current base and fill, each at least 2 wide,
// separated by single blanks; nothing for count 0. Callers set base and fill beforehand.
std::ostream& writeHexBytes(std::ostream& os, const uint8_t* bytes, size_t count);
// The same for the bytes of [first, last).
std::ostream& writeHexByteRange(std::ostream& os, const uint8_t* first, const uint8_t* last);
