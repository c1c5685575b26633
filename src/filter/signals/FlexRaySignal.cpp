#include "filter/signals/FlexRaySignal.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "config/ConfigConsoleLog.h"
#include "messages/core/BigEndian.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

namespace FlexRaySignalDetail {

using Container = std::map<uint64_t, std::vector<FlexRaySignal*>>;

// One index for the whole process, shared by every registry. Never freed: signals of the
// process-wide registry may leave it during static destruction.
Container& container() {
  static Container* const instance = new Container;
  return *instance;
}

constexpr unsigned kCycleShift = 20;
constexpr unsigned kCycles = 64;

// Raw FlexRay record (length word first): kind at 14, channel byte at 15, frame identifier at
// 19-20 (low 11 bits), cycle count at 24 (low 6 bits).
constexpr size_t kRecordKind = 14;
constexpr size_t kRecordChannel = 15;
constexpr size_t kRecordFrameId = 19;
constexpr size_t kRecordCycle = 24;

// A PDU in a frame payload: 24-bit big-endian identifier, a length byte, then that many bytes.
constexpr size_t kPduHeaderBytes = 4;

// Offset of the data of PDU pduId in payload, or -1 when the walk does not find it. The walk
// stops at a header that does not end inside the payload, at a length of 0 and at a PDU whose
// data would run past the payload.
long findPdu(const uint8_t* payload, size_t size, uint32_t pduId) {
  size_t at = 0;
  while (at + kPduHeaderBytes < size) {
    const uint32_t header = readUInt32BE(payload + at);
    const size_t length = header & 0xFF;
    if (length == 0 || at + kPduHeaderBytes + length > size) return -1;
    if ((header >> 8) == pduId) return static_cast<long>(at + kPduHeaderBytes);
    at += kPduHeaderBytes + length;
  }
  return -1;
}

std::string hex(uint64_t value) {
  std::ostringstream os;
  os << std::hex << value;
  return os.str();
}

}  // namespace FlexRaySignalDetail

uint64_t FlexRaySignal::flexRayKey(uint8_t qlxId, uint8_t channel, bool isStatic, uint16_t slot, uint8_t cycle) {
  return kFlexRaySignalIdBase + (uint64_t{qlxId} << 26) + (uint64_t{cycle} << FlexRaySignalDetail::kCycleShift) +
         (uint64_t{slot} << 9) + (isStatic ? 0x100u : 0u) + channel;
}

const std::vector<FlexRaySignal*>* FlexRaySignal::containerEntry(uint64_t key) {
  const auto& index = FlexRaySignalDetail::container();
  const auto it = index.find(key);
  return it == index.end() ? nullptr : &it->second;
}

FlexRaySignal::FlexRaySignal(const flexRaySignalDef_t& def, bool sharedMemory, signalRegistry_t* registry)
    : BaseSignal(def, sharedMemory, registry), d_frDef(def) {
  // The first position decides the key; a slot wider than 11 bits would spill into the cycle
  // field and match frames of another slot.
  if (d_frDef.positions.empty() || !d_frDef.computePositions() || d_frDef.positions.front().slot > kMaxSlot) {
    d_gpId = kRefusedSignalId;
    return;
  }
  for (auto& position : d_frDef.positions) position.markCycles();
  d_gpId = takeSignalId(kFlexRaySignalIdBase);
  auto& inBus = d_registry->flexRaySignals;
  inBus[d_gpId].push_back(this);
  if (!enterId()) {
    ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "FlexRaySignal",
                            "gpId 0x" + FlexRaySignalDetail::hex(d_gpId) + " already exists");
    // Out of the bus map again: a refused signal must not stay listed under an id it lost.
    auto entry = inBus.find(d_gpId);
    entry->second.pop_back();
    if (entry->second.empty()) inBus.erase(entry);
    d_gpId = kRefusedSignalId;
    return;
  }
  const flexRayPosition_t& first = d_frDef.positions.front();
  d_keyBase = flexRayKey(d_frDef.qlxId, d_frDef.channel, first.isStatic, first.slot, 0);
  enterContainer();
  // Decoding hands the signal its first byte, so only the bit inside that byte remains.
  d_def.startbit = first.startBit % 8;
  cInit();
  for (size_t i = 1; i < d_frDef.positions.size(); ++i) {
    flexRaySignalDef_t further = d_frDef;
    further.positions.assign(1, d_frDef.positions[i]);
    d_children.push_back(std::unique_ptr<FlexRaySignal>(new FlexRaySignal(*this, further)));
  }
}

FlexRaySignal::FlexRaySignal(const FlexRaySignal& parent, const flexRaySignalDef_t& def)
    : BaseSignal(&parent), d_frDef(def), d_keyBase(parent.d_keyBase), d_isChild(true) {
  enterContainer();
  d_def.startbit = d_frDef.positions.front().startBit % 8;
  cInit();
}

FlexRaySignal::~FlexRaySignal() {
  if (!d_isChild) {
    auto& inBus = d_registry->flexRaySignals;
    if (auto entry = inBus.find(d_gpId); entry != inBus.end()) {
      auto& list = entry->second;
      const auto it = std::find(list.begin(), list.end(), this);
      if (it == list.end()) {
        ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "~FlexRaySignal",
                                d_frDef.instance + " instance not found in vector");
      } else {
        list.erase(it);
        if (list.empty()) inBus.erase(entry);
      }
    }
  }
  leaveContainer();
  d_children.clear();
}

void FlexRaySignal::enterContainer() {
  const flexRayPosition_t& own = d_frDef.positions.front();
  auto& index = FlexRaySignalDetail::container();
  for (unsigned cycle = own.baseCycle; cycle < FlexRaySignalDetail::kCycles; ++cycle)
    if (own.cycles.test(cycle))
      index[d_keyBase + (uint64_t{cycle} << FlexRaySignalDetail::kCycleShift)].push_back(this);
  d_inContainer = true;
}

void FlexRaySignal::leaveContainer() {
  if (!d_inContainer) return;
  // The object stands only under its own cycles: those lists are the ones to leave.
  const flexRayPosition_t& own = d_frDef.positions.front();
  auto& index = FlexRaySignalDetail::container();
  for (unsigned cycle = 0; cycle < FlexRaySignalDetail::kCycles; ++cycle) {
    if (!own.cycles.test(cycle)) continue;
    const auto entry = index.find(d_keyBase + (uint64_t{cycle} << FlexRaySignalDetail::kCycleShift));
    if (entry == index.end()) continue;
    auto& list = entry->second;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (list.empty()) index.erase(entry);
  }
  d_inContainer = false;
}

FlexRaySignal::Placement FlexRaySignal::locate(const uint8_t* payload, size_t size, size_t& at) const {
  const flexRayPosition_t& own = d_frDef.positions.front();
  size_t offset = 0;
  if (own.hasPduId) {
    const long found = FlexRaySignalDetail::findPdu(payload, size, own.pduId);
    if (found < 0) return Placement::Absent;
    offset = static_cast<size_t>(found);
  } else if (own.hasUpdateBit) {
    // An update bit the payload does not reach cannot say the value is fresh.
    if (own.updateBit / 8u >= size) return Placement::Short;
    if ((payload[own.updateBit / 8u] & (1u << (own.updateBit % 8u))) == 0) return Placement::Absent;
  }
  at = offset + own.startByte;
  return size < at + own.numBytes ? Placement::Short : Placement::Found;
}

bool FlexRaySignal::decodeMessage(const FlexRayExtTraceMessage& message, std::vector<uint64_t>& decodedIds,
                                  uint8_t qlxId, signalRegistry_t* /*registry*/) {
  decodedIds.clear();
  const uint8_t kind = message.getFrameType();
  if (kind != kStaticFrame && kind != kDynamicFrame) return false;
  const auto* objects = containerEntry(
      flexRayKey(qlxId, message.getChannel(), kind == kStaticFrame, message.getFrameId(), message.getCycle()));
  if (objects == nullptr) return false;
  const std::vector<uint8_t>& payload = message.getFrame().getPayloadBytes();
  const uint64_t timestamp = message.getTimeStamp();
  bool anyShort = false;
  for (FlexRaySignal* object : *objects) {
    size_t at = 0;
    switch (object->locate(payload.data(), payload.size(), at)) {
      case Placement::Found:
        object->writeBytes(payload.data() + at, object->d_frDef.positions.front().numBytes, timestamp);
        decodedIds.push_back(object->getId());
        break;
      case Placement::Short: anyShort = true; break;
      case Placement::Absent: break;
    }
  }
  // Positions of one signal share its value: one that the frame is too short for marks it
  // invalid only when no other position took it from this frame. A second pass, so that the
  // order of the positions does not matter; short frames are rare enough to look again.
  if (anyShort) {
    for (FlexRaySignal* object : *objects) {
      size_t at = 0;
      if (object->locate(payload.data(), payload.size(), at) == Placement::Short &&
          std::find(decodedIds.begin(), decodedIds.end(), object->getId()) == decodedIds.end())
        object->invalidate(timestamp);
    }
  }
  return !decodedIds.empty();
}

bool FlexRaySignal::signalsInUse(const uint8_t* first, const uint8_t* end, uint8_t qlxId, signalRegistry_t* registry) {
  if (signalRegistryOrGlobal(registry).flexRaySignals.empty()) return false;
  if (first == nullptr || end < first || static_cast<size_t>(end - first) <= FlexRaySignalDetail::kRecordCycle)
    return false;
  const uint8_t kind = first[FlexRaySignalDetail::kRecordKind];
  if (kind != kStaticFrame && kind != kDynamicFrame) return false;
  // Identifier and cycle to their widths, as the frame decoder takes them: the bits above are
  // not part of the fields and must not move the key into another slot or cluster member.
  const uint16_t slot = readUInt16BE(first + FlexRaySignalDetail::kRecordFrameId) & kMaxSlot;
  const uint8_t cycle = first[FlexRaySignalDetail::kRecordCycle] & 0x3F;
  return containerEntry(flexRayKey(qlxId, first[FlexRaySignalDetail::kRecordChannel], kind == kStaticFrame, slot,
                                   cycle)) != nullptr;
}
