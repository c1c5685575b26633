#include "filter/signals/CANSignal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <sstream>
#include <string>

#include "config/ConfigConsoleLog.h"
#include "messages/can/CANExtTraceMessage.h"

namespace CANSignalDetail {

constexpr uint64_t kExtendedFlag = 0x80000000u;
constexpr uint64_t kCanFdFlag = 0x40000000u;
constexpr unsigned kMuxShift = 40;
// Multiplexer values the key's 16-bit field holds as mux + 1.
constexpr uint64_t kMuxValues = 65535;

// The first min(count, 8) bytes as the word write takes (byte 0 least significant, missing
// bytes 0): what writeBytes hands on, here without the call through the table.
inline uint64_t frameWord(const uint8_t* bytes, size_t count) {
  uint64_t word = 0;
  if (count >= 8) {
    std::memcpy(&word, bytes, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  } else {
    for (size_t i = 0; i < count; ++i) word |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  }
  return word;
}

uint64_t keyOf(uint8_t qlxId, uint8_t channel, bool extended, bool canFD, uint32_t id) {
  return kCanSignalIdBase + (uint64_t{qlxId} << 56) + (uint64_t{channel} << 32) + (extended ? kExtendedFlag : 0) +
         (canFD ? kCanFdFlag : 0) + id;
}

// Decoding looks a key up for every frame, and the hashed table's look-up (a division by its
// prime bucket count and a walk of the bucket) costs as much as writing a frame's signals. In
// front of it sits a small direct-mapped table of recent answers, absent keys included. Every
// answer carries the generation it was taken in; adding a key to the container or removing one
// moves the generation on, so no answer outlives a change of the key set. Adding signals under
// a key that exists changes nothing here: the table holds the key's node, which stays put.
struct KeyCache {
  static constexpr unsigned kSlotBits = 10;
  struct Slot {
    uint64_t key = 0;
    canKeySignals_t* signals = nullptr;  // null: the key has no signals
    uint64_t generation = 0;             // 0: never filled
  };
  Slot slots[size_t{1} << kSlotBits];
  uint64_t generation = 1;

  static size_t slotOf(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)); }
};

KeyCache& keyCache() {
  // Never freed, like the container it stands in front of.
  static KeyCache* const cache = new KeyCache;
  return *cache;
}

// The key's signals, or null when the container has none under it.
inline canKeySignals_t* findKey(canSignalContainer_t& container, uint64_t key) {
  KeyCache& cache = keyCache();
  KeyCache::Slot& slot = cache.slots[KeyCache::slotOf(key)];
  if (slot.generation == cache.generation && slot.key == key) return slot.signals;
  const auto entry = container.find(key);
  slot.key = key;
  slot.signals = entry == container.end() ? nullptr : &entry->second;
  slot.generation = cache.generation;
  return slot.signals;
}

}  // namespace CANSignalDetail

canSignalContainer_t& canContainer() {
  // Never freed: signals destroyed late in static destruction still leave it.
  static canSignalContainer_t* const container = new canSignalContainer_t;
  return *container;
}

uint64_t CANSignal::canKey(const canSignalDef_t& def) {
  uint64_t key = CANSignalDetail::keyOf(def.qlxId, def.channel, def.extended, def.canFD, def.msgId);
  if (def.multiplexed) key += (uint64_t{def.mux} + 1) << CANSignalDetail::kMuxShift;
  return key;
}

uint64_t CANSignal::messageKey(const CANExtTraceMessage& message, uint8_t qlxId) {
  const int32_t format = message.getFrameFormat();
  const bool extended = format == CAN_FORMAT_EXTENDED || format == CAN_FORMAT_FD_EXT;
  const bool canFD = format == CAN_FORMAT_FD_STD || format == CAN_FORMAT_FD_EXT;
  return CANSignalDetail::keyOf(qlxId, message.getChannel(), extended, canFD, message.getId());
}

CANSignal::CANSignal(const canSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry)
    : BaseSignal(def, sharedMemory, registry), d_canDef(def) {
  if (d_canDef.multiplexed && d_canDef.mux >= CANSignalDetail::kMuxValues) {
    // mux + 1 would carry into the logger field and answer another logger's frames.
    ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "CANSignal",
                            d_def.instance + ": multiplexer value " + std::to_string(d_canDef.mux) + " cannot be keyed");
    d_gpId = kRefusedSignalId;
    return;
  }
  if (d_canDef.canFD) {
    if (!d_canDef.computePosition()) {
      d_gpId = kRefusedSignalId;
      return;
    }
    d_def.startbit = d_canDef.startbit % 8;
    cInit();
  }
  d_gpId = takeSignalId(kCanSignalIdBase);
  d_takenId = d_gpId;
  d_tookId = true;
  d_registry->canSignals[d_gpId].push_back(this);
  if (!enterId()) {
    std::ostringstream text;
    text << "gpId 0x" << std::hex << d_gpId << " already exists";
    ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "CANSignal", text.str());
    d_gpId = kRefusedSignalId;
    return;
  }
  d_canKey = canKey(d_canDef);
  const auto [keyEntry, newKey] = canContainer().try_emplace(d_canKey);
  if (newKey) ++CANSignalDetail::keyCache().generation;
  auto& entries = keyEntry->second.entries;
  d_containerIndex = entries.size();
  canKeyEntry_t entry{};
  entry.signal = this;
  entry.id = d_gpId;
  entry.mask = d_maksBits;
  entry.signBit = d_signed ? d_signBit : 0;
  entry.bytesNeeded = bytesNeeded();
  entry.pduId = d_canDef.pduId & 0xFFFFFFu;
  entry.startByte = d_canDef.startByte;
  entry.numBytes = d_canDef.numBytes;
  entry.shift = d_wordShift;
  entry.bigEndian = d_bigEndian;
  entry.canFD = d_canDef.canFD;
  entry.hasPduId = d_canDef.hasPduId;
  entry.multiplexer = d_canDef.multiplexer;
  entry.direct = d_shared == nullptr && d_record == &d_privateRecord && d_wholeWord;
  entries.push_back(entry);
  d_inContainer = true;
}

CANSignal::~CANSignal() {
  if (d_tookId) {
    auto& bySignalId = d_registry->canSignals;
    const auto entry = bySignalId.find(d_takenId);
    if (entry != bySignalId.end()) {
      auto& list = entry->second;
      const auto it = std::find(list.begin(), list.end(), this);
      if (it != list.end()) {
        list.erase(it);
      } else {
        ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "~CANSignal",
                                d_def.instance + " instance not found in vector");
      }
      if (list.empty()) bySignalId.erase(entry);
    }
  }
  if (d_inContainer) {
    auto& container = canContainer();
    const auto entry = container.find(d_canKey);
    if (entry != container.end()) {
      canKeySignals_t& signals = entry->second;
      signals.entries[d_containerIndex].signal = nullptr;
      ++signals.left;
      if (signals.left == signals.entries.size()) {
        container.erase(entry);
        ++CANSignalDetail::keyCache().generation;
      } else if (2 * signals.left > signals.entries.size()) {
        squeeze(signals);
      }
    }
  }
}

void CANSignal::squeeze(canKeySignals_t& signals) {
  size_t kept = 0;
  for (const canKeyEntry_t& e : signals.entries) {
    if (e.signal == nullptr) continue;
    e.signal->d_containerIndex = kept;
    signals.entries[kept++] = e;
  }
  signals.entries.resize(kept);
  signals.left = 0;
}

inline void CANSignal::writeDirect(const canKeyEntry_t& entry, uint64_t word, uint64_t swapped, uint64_t timestamp) {
  // Selects rather than branches: neighbouring signals differ in byte order and type, which a
  // branch would keep guessing wrong.
  uint64_t item = ((entry.bigEndian ? swapped : word) >> entry.shift) & entry.mask;
  // Sign extension without a test: flipping and then taking off the sign bit carries a set sign
  // bit through all the upper bits; signBit 0 leaves the value as it is.
  item = (item ^ entry.signBit) - entry.signBit;
  CANSignal& signal = *entry.signal;
  signalValueRecord_t& record = signal.d_privateRecord;
  // The first value after a reset or a short frame counts as changed, whatever it is: an
  // expression over it has to see it once, or an edge right behind it goes unnoticed.
  signal.d_changed = record.valid == 0 || item != record.raw;
  record.raw = item;
  record.timestamp = timestamp;
  record.valid = 1;
}

inline CANSignal::FrameWrite CANSignal::writeFromFrame(const canKeyEntry_t& entry, const Frame& frame) {
  if (!entry.canFD) {
    // The missing bytes of a short frame are not zeros on the bus: the frame lacks the signal.
    if (frame.length < entry.bytesNeeded) return FrameWrite::Short;
    if (entry.direct)
      writeDirect(entry, frame.word, frame.swapped, frame.timestamp);
    else
      entry.signal->write(frame.word, frame.timestamp);
    return FrameWrite::Written;
  }
  const uint8_t* data = frame.data;
  const size_t length = frame.length;
  size_t offset = 0;
  size_t end = length;
  if (entry.hasPduId) {
    // PDUs follow each other: a 3-byte identifier and a 1-byte length, then that many bytes.
    bool found = false;
    for (size_t at = 0; at + 4 <= length; at += 4 + data[at + 3]) {
      const uint32_t id = uint32_t{data[at]} << 16 | uint32_t{data[at + 1]} << 8 | data[at + 2];
      if (id == entry.pduId) {
        offset = at + 4;
        end = std::min(length, offset + data[at + 3]);
        found = true;
        break;
      }
    }
    if (!found) return FrameWrite::Absent;
  }
  if (end < offset + entry.startByte + entry.numBytes) return FrameWrite::Short;
  const uint64_t word = CANSignalDetail::frameWord(data + offset + entry.startByte, entry.numBytes);
  if (entry.direct)
    writeDirect(entry, word, __builtin_bswap64(word), frame.timestamp);
  else
    entry.signal->write(word, frame.timestamp);
  return FrameWrite::Written;
}

inline bool CANSignal::decodeFrom(const canKeyEntry_t& entry, const Frame& frame, std::vector<uint64_t>& decodedIds) {
  switch (writeFromFrame(entry, frame)) {
    case FrameWrite::Written: decodedIds.push_back(entry.id); return true;
    case FrameWrite::Short: entry.signal->invalidate(frame.timestamp); return false;
    case FrameWrite::Absent: return false;
  }
  return false;
}

bool CANSignal::decodeMessage(const CANExtTraceMessage& message, std::vector<uint64_t>& decodedIds, uint8_t qlxId,
                              signalRegistry_t* registry) {
  decodedIds.clear();
  if (signalRegistryOrGlobal(registry).canSignals.empty()) return false;
  auto& container = canContainer();
  const uint64_t key = messageKey(message, qlxId);
  canKeySignals_t* const found = CANSignalDetail::findKey(container, key);
  if (found == nullptr) return false;
  canKeySignals_t& signals = *found;
  if (signals.left != 0) squeeze(signals);
  const size_t length = message.getDlc();
  // Every classic signal of the frame decodes from the same first 8 bytes: assembled once.
  const uint64_t word = CANSignalDetail::frameWord(message.getData(), length);
  const Frame frame{message.getData(), length, message.getTimeStamp(), word, __builtin_bswap64(word)};
  for (const canKeyEntry_t& e : signals.entries) {
    if (!decodeFrom(e, frame, decodedIds) || !e.multiplexer) continue;
    uint64_t raw = 0;
    uint64_t written = 0;
    // Each multiplexer selects from this frame's own key; a value the key cannot hold selects
    // nothing (it would reach into the logger field, another frame's signals).
    if (!e.signal->read(raw, written) || raw >= CANSignalDetail::kMuxValues) continue;
    canKeySignals_t* const selected =
        CANSignalDetail::findKey(container, key + ((raw + 1) << CANSignalDetail::kMuxShift));
    if (selected == nullptr) continue;
    canKeySignals_t& selectedSignals = *selected;
    if (selectedSignals.left != 0) squeeze(selectedSignals);
    for (const canKeyEntry_t& m : selectedSignals.entries) decodeFrom(m, frame, decodedIds);
  }
  return !decodedIds.empty();
}

bool CANSignal::signalsInUse(const uint8_t* begin, const uint8_t* end, uint8_t qlxId, signalRegistry_t* registry) {
  if (begin == nullptr || end < begin || end - begin < 22) return false;
  if (signalRegistryOrGlobal(registry).canSignals.empty()) return false;
  const uint32_t word = uint32_t{begin[18]} << 24 | uint32_t{begin[19]} << 16 | uint32_t{begin[20]} << 8 | begin[21];
  const uint64_t key = kCanSignalIdBase + (uint64_t{qlxId} << 56) + (uint64_t{begin[14]} << 32) + word;
  return canContainer().count(key) != 0;
}

std::vector<CANSignal*> CANSignal::signalsUnderKey(uint64_t key) {
  std::vector<CANSignal*> signals;
  const auto& container = canContainer();
  const auto entry = container.find(key);
  if (entry != container.end())
    for (const canKeyEntry_t& e : entry->second.entries)
      if (e.signal != nullptr) signals.push_back(e.signal);
  return signals;
}
