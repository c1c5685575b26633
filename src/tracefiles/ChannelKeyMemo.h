#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>

#include "messages/core/BigEndian.h"
#include "messages/core/MessageArray.h"
#include "tracefiles/TraceFileFormat.h"

// MessageArray::channelKeyBytes of the IDs below 256, looked up per record.
inline constexpr std::array<uint32_t, 256> channelKeyMemoMasks = [] {
  std::array<uint32_t, 256> masks{};
  for (size_t id = 0; id < masks.size(); ++id) masks[id] = MessageArray::channelKeyBytes(static_cast<uint16_t>(id));
  return masks;
}();

// Which channel keys of records copied as they lie are in a key set already. A record's channel
// key follows from its ID, those of its bytes 14 to 16 that its ID reads, and its recording
// member: most records repeat one of a few such signatures, and one look into a small table of
// the ones seen is far cheaper than building the key and a tree insert per record. A signature
// that meets another in its slot only costs that work again. Only for records with one channel
// key (channelSummaryHasOneKey). One thread.
class ChannelKeyMemo {
 public:
  // Adds the record's channel key to `keys` unless its signature was seen since the last forget.
  void note(std::set<uint64_t>& keys, const uint8_t* record, size_t size, uint32_t member) {
    if (__builtin_expect(size < kSignatureBytes || member >= (1u << 24), 0)) {
      addKeys(keys, record, size, member);
      return;
    }
    const uint16_t id = readUInt16BE(record + TraceFileFormat::kRecordIdOffset);
    // Only the bytes the key is made of: the rest of them (an Ethernet frame's first bytes, a
    // CAN frame's flags) would make a signature per record.
    const uint32_t mask = id < channelKeyMemoMasks.size() ? channelKeyMemoMasks[id] : 0xFFFFFF;
    const uint64_t signature = (uint64_t{member} << 40) | (uint64_t{id} << 24) |
                               (((uint32_t{record[14]} << 16) | (uint32_t{record[15]} << 8) | record[16]) & mask);
    uint64_t& slot = slots_[(signature * 0x9E3779B97F4A7C15ull) >> 58];
    if (__builtin_expect(slot != signature, 0)) learn(keys, slot, signature, record, size, member);
  }
  // After the key set was cleared: no signature counts as known.
  void forget() { slots_ = emptySlots(); }

  // The record's keys into the set, made as for any record a file writes.
  [[gnu::cold]] static void addKeys(std::set<uint64_t>& keys, const uint8_t* record, size_t size, uint32_t member);

 private:
  // A signature met for the first time in its slot: out of the loops that note every record.
  [[gnu::cold, gnu::noinline]] static void learn(std::set<uint64_t>& keys, uint64_t& slot, uint64_t signature,
                                                 const uint8_t* record, size_t size, uint32_t member) {
    addKeys(keys, record, size, member);
    slot = signature;
  }

  static constexpr size_t kSlots = 64;
  static constexpr size_t kSignatureBytes = 17;
  static constexpr uint64_t kNoSignature = ~uint64_t{0};
  static constexpr std::array<uint64_t, kSlots> emptySlots() {
    std::array<uint64_t, kSlots> slots{};
    slots.fill(kNoSignature);
    return slots;
  }
  std::array<uint64_t, kSlots> slots_ = emptySlots();
};
