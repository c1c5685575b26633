#include "filter/signals/EthernetSignal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <sstream>
#include <utility>

#include "config/ConfigConsoleLog.h"
#include "messages/core/BigEndian.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"

namespace EthernetSignalState {

// The header values a frame is filtered by, with its channel, packed into four words. Frames
// alike in all of them reach the same signals, so the answer of the filters is kept per such
// set of values. The values themselves are the key, not their 32-bit hash: two kinds of frame
// that happen to share a hash must not share an answer.
using FrameHeaders = std::array<uint64_t, 4>;

FrameHeaders headersOf(const EthernetFrameInfo& info, uint8_t channel) {
  return FrameHeaders{
      uint64_t{info.sP} << 48 | uint64_t{info.dP} << 32 | uint64_t{info.ipProto} << 24 | uint64_t{info.vlan} << 16 |
          info.vId,
      uint64_t{info.sIP} << 32 | info.dIP, uint64_t{channel} << 48 | info.sMAC.getValue(), info.dMAC.getValue()};
}

// The answers of the filters per set of header values, in open addressing over a power-of-two
// table at most half full: a look-up per frame is a hash, a mask and mostly one compare.
class HeaderAnswers {
 public:
  using Answer = std::span<EthernetSignal* const>;

  // The answer kept for these headers, or none (found false).
  Answer find(const FrameHeaders& key, bool& found) const {
    found = false;
    if (slots_.empty()) return {};
    for (size_t i = hashOf(key) & mask();; i = (i + 1) & mask()) {
      const Slot& slot = slots_[i];
      if (slot.first == kEmpty) return {};
      if (sameHeaders(slot.key, key)) {
        found = true;
        return Answer(signals_.data() + slot.first, slot.count);
      }
    }
  }
  // Keeps the answer for headers not kept yet: the signals appended to answer() since
  // startAnswer. Valid until the next insert or clear.
  void startAnswer() { answerStart_ = signals_.size(); }
  std::vector<EthernetSignal*>& answer() { return signals_; }
  Answer insert(const FrameHeaders& key) {
    if (2 * (entries_ + 1) > slots_.size()) grow();
    const auto first = static_cast<uint32_t>(answerStart_);
    const auto count = static_cast<uint32_t>(signals_.size() - answerStart_);
    place(Slot{key, first, count});
    ++entries_;
    return Answer(signals_.data() + first, count);
  }
  size_t size() const { return entries_; }
  void clear() {
    slots_.clear();
    signals_.clear();
    entries_ = 0;
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  // The answer's signals lie in signals_ from first on, all answers in one array, so that a
  // look-up reaches them without a further indirection.
  struct Slot {
    FrameHeaders key{};
    uint32_t first = kEmpty;
    uint32_t count = 0;
  };

  // Every bit of the four words spread over the hash, so that headers differing in a port or
  // an address's last byte land apart. The four products are independent, so they overlap
  // in the pipeline rather than wait on each other per frame.
  static size_t hashOf(const FrameHeaders& h) {
    const uint64_t x = h[0] * 0x9E3779B97F4A7C15ull ^ h[1] * 0xBF58476D1CE4E5B9ull ^ h[2] * 0x94D049BB133111EBull ^
                       h[3] * 0xD6E8FEB86659FD93ull;
    return static_cast<size_t>(x ^ (x >> 29) ^ (x >> 47));
  }
  // Word by word, without a call to memcmp.
  static bool sameHeaders(const FrameHeaders& a, const FrameHeaders& b) {
    return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3])) == 0;
  }
  size_t mask() const { return slots_.size() - 1; }
  void place(const Slot& slot) {
    size_t i = hashOf(slot.key) & mask();
    while (slots_[i].first != kEmpty) i = (i + 1) & mask();
    slots_[i] = slot;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
    for (const Slot& slot : old)
      if (slot.first != kEmpty) place(slot);
  }

  std::vector<Slot> slots_;
  std::vector<EthernetSignal*> signals_;
  size_t entries_ = 0;
  size_t answerStart_ = 0;
};

// Shared by the Ethernet signals of every registry. Allocated once and never freed, like the
// global registry, so signals destroyed late in static destruction still find it.
struct ClassState {
  // One entry per signal object, under the address of its filter.
  std::map<const EthernetFrameHash*, std::vector<EthernetSignal*>> signalsByFrameHash;
  // Headers seen, with the objects whose filters accepted them; none for headers that reach no
  // signal. One look-up answers both. Emptied whenever a signal comes or goes, so that an
  // answer always reflects the live signals.
  HeaderAnswers seenHeaders;
  size_t rejectedHeaders = 0;
  // Main signals alive per channel, of whichever registry.
  std::array<uint32_t, 256> channelUsers{};

  void forgetFrames() {
    seenHeaders.clear();
    rejectedHeaders = 0;
  }
};

ClassState& state() {
  static ClassState* const s = new ClassState;
  return *s;
}

enum PositionKind : uint8_t { kPayload = 0, kIpdu = 1, kSpdu = 2, kSomeIp = 3 };

constexpr uint64_t kIpduHeader = 8;
constexpr uint64_t kSpduHeader = 16;
constexpr uint64_t kSomeIpHeader = 16;
constexpr uint64_t kSomeIpLengthField = 8;    // header bytes up to and including the length
constexpr uint64_t kSomeIpLengthCounted = 8;  // header bytes after it, counted by it

// Where the data of the PDU that starts with key lies ([data, dataEnd)), walking the PDUs of
// kind from payload to end. False when no such PDU lies whole within the frame. All sums are
// 64-bit: a 32-bit length cannot wrap.
[[gnu::always_inline]] inline bool findPduData(uint8_t kind, uint64_t key, const uint8_t* frame, uint64_t payload,
                                               uint64_t end, uint64_t& data, uint64_t& dataEnd) {
  uint64_t m = payload;
  if (kind == kSomeIp) {
    // Service, method or event, then a length that counts what follows it: the 8 further
    // header bytes and the payload.
    while (m + kSomeIpHeader < end) {
      const uint64_t len = readUInt32BE(frame + m + 4);
      if (len < kSomeIpLengthCounted || m + kSomeIpLengthField + len > end) return false;
      if (readUInt32BE(frame + m) == key) {
        data = m + kSomeIpHeader;
        dataEnd = m + kSomeIpLengthField + len;
        return true;
      }
      m += kSomeIpLengthField + len;
    }
    return false;
  }
  // Identifier, length of the data, (SPDU: 8 further bytes,) the data.
  const uint64_t header = kind == kIpdu ? kIpduHeader : kSpduHeader;
  while (m + header < end) {
    const uint64_t len = readUInt32BE(frame + m + 4);
    if (len == 0 || m + header + len > end) return false;
    if (readUInt32BE(frame + m) == key) {
      data = m + header;
      dataEnd = data + len;
      return true;
    }
    m += header + len;
  }
  return false;
}

// The signals a frame of these headers reaches: from the cache, or found by the filters on
// the first frame of such headers and cached. Empty when none; valid until new headers come.
std::span<EthernetSignal* const> acceptingSignals(const EthernetFrameInfo& info, uint8_t channel) {
  ClassState& s = state();
  const FrameHeaders key = headersOf(info, channel);
  bool found = false;
  const auto answer = s.seenHeaders.find(key, found);
  if (found) [[likely]]
    return answer;
  // A trace of ever new addresses and ports must not grow the cache without end: when full
  // it starts again.
  if (s.seenHeaders.size() >= EthernetSignal::kMaxCachedHeaders) s.forgetFrames();
  // The accepting signals go straight into the cache's array: no list of its own per new kind
  // of header.
  s.seenHeaders.startAnswer();
  std::vector<EthernetSignal*>& accepted = s.seenHeaders.answer();
  const size_t before = accepted.size();
  for (const auto& [filter, signals] : s.signalsByFrameHash)
    if (filter->matches(info, channel)) accepted.insert(accepted.end(), signals.begin(), signals.end());
  if (accepted.size() == before) ++s.rejectedHeaders;
  return s.seenHeaders.insert(key);
}

}  // namespace EthernetSignalState

EthernetSignal::EthernetSignal(const ethernetSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry)
    : BaseSignal(def, sharedMemory, registry), d_ethDef(def) {
  using namespace EthernetSignalState;
  if (!d_ethDef.computePositions()) {
    d_gpId = kRefusedSignalId;
    return;
  }
  d_gpId = takeSignalId(kEthernetSignalIdBase);
  auto& ethernetSignals = d_registry->ethernetSignals;
  ethernetSignals[d_gpId].push_back(this);
  if (!enterId()) {
    std::ostringstream text;
    text << "gpId 0x" << std::hex << d_gpId << " already exists";
    ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "EthernetSignal", text.str());
    // Out of the Ethernet map again: the object is refused and never decoded.
    ethernetSignals.erase(d_gpId);
    d_gpId = kRefusedSignalId;
    return;
  }
  // A definition without positions names no place in any frame: it takes no filter.
  if (!d_ethDef.positions.empty()) {
    frameHash.set(d_ethDef.positions.front(), d_ethDef.channel);
    enterFilter();
  }
  placeOnFirstByte();
  ++state().channelUsers[d_ethDef.channel];
  d_countsChannel = true;
  for (size_t i = 1; i < d_ethDef.positions.size(); ++i) {
    ethernetSignalDef_t childDef = d_ethDef;
    childDef.positions.assign(1, d_ethDef.positions[i]);
    children.push_back(std::unique_ptr<EthernetSignal>(new EthernetSignal(*this, childDef)));
  }
  // Frames seen before may reach the new signal too.
  state().forgetFrames();
}

EthernetSignal::EthernetSignal(EthernetSignal& parent, const ethernetSignalDef_t& def)
    : BaseSignal(&parent), d_ethDef(def) {
  frameHash.set(d_ethDef.positions.front(), d_ethDef.channel);
  enterFilter();
  placeOnFirstByte();
}

EthernetSignal::~EthernetSignal() {
  using namespace EthernetSignalState;
  ClassState& s = state();
  if (d_registry != nullptr) {
    auto& ethernetSignals = d_registry->ethernetSignals;
    const auto entry = ethernetSignals.find(d_gpId);
    if (entry != ethernetSignals.end()) {
      auto& list = entry->second;
      const auto it = std::find(list.begin(), list.end(), this);
      if (it == list.end()) {
        ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "~EthernetSignal",
                                d_ethDef.instance + " instance not found in vector");
      } else {
        list.erase(it);
        if (list.empty()) ethernetSignals.erase(entry);
      }
    }
  }
  // Only this object's own traces go: the Ethernet signals of other registries are decoded on.
  s.signalsByFrameHash.erase(&frameHash);
  if (d_countsChannel) --s.channelUsers[d_ethDef.channel];
  // The cache may list this object: a later frame must not reach it.
  s.forgetFrames();
  children.clear();
}

void EthernetSignal::enterFilter() { EthernetSignalState::state().signalsByFrameHash[&frameHash].push_back(this); }

void EthernetSignal::placeOnFirstByte() {
  using namespace EthernetSignalState;
  // Decoding hands the signal its bytes from the first one it touches; only the bit within
  // that byte remains of the start bit.
  if (!d_ethDef.positions.empty()) {
    const ethernetPosition_t& p = d_ethDef.positions.front();
    d_def.startbit = p.startBit % 8;
    d_hasPosition = true;
    d_kind = p.ethSignalType;
    d_startByte = p.startByte;
    d_numBytes = p.numBytes;
    switch (p.ethSignalType) {
      case kIpdu: d_pduKey = p.pduId; break;
      case kSpdu: d_pduKey = p.messageId; break;
      case kSomeIp:
        // Both are 16-bit fields of the message: an identifier beyond 16 bits matches none.
        d_pduKey = p.serviceId <= 0xFFFF && p.methodEventId <= 0xFFFF ? uint64_t{p.serviceId} << 16 | p.methodEventId
                                                                       : uint64_t{1} << 32;
        break;
      default: d_pduKey = 0; break;
    }
  }
  cInit();
}

void EthernetSignal::decodeFrame(const uint8_t* frame, size_t size, uint64_t payload, uint64_t timestamp,
                                 std::vector<uint64_t>& decodedIds) {
  using namespace EthernetSignalState;
  if (!d_hasPosition) [[unlikely]]
    return;
  uint64_t data = payload;
  uint64_t dataEnd = size;
  if (d_kind > kSomeIp) [[unlikely]] {
    if (!std::exchange(d_unknownKindReported, true))
      ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "decode",
                              d_ethDef.instance + ": unknown ethernet signal type = " + ethernetSignalTypeName(d_kind));
    return;
  }
  if (d_kind != kPayload && !findPduData(d_kind, d_pduKey, frame, payload, size, data, dataEnd)) return;
  // A signal reaching past its PDU's data (or the frame) is not carried by this frame.
  const uint64_t at = data + d_startByte;
  if (at + d_numBytes > dataEnd) return;
  // The signal's bytes, byte 0 least significant, the bytes beyond it 0: one 8-byte read where
  // the frame holds 8 bytes from there.
  uint64_t value;
  if (at + 8 <= size) [[likely]] {
    std::memcpy(&value, frame + at, 8);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    if (d_numBytes < 8) value &= (uint64_t{1} << (8 * d_numBytes)) - 1;
  } else {
    value = 0;
    for (unsigned i = 0; i < d_numBytes; ++i) value |= uint64_t{frame[at + i]} << (8 * i);
  }
  BaseSignal::write(value, timestamp);
  decodedIds.push_back(d_gpId);
}

bool EthernetSignal::decode(uint8_t channel, const uint8_t* frame, size_t size, uint64_t timestamp,
                            std::vector<uint64_t>& decodedIds, signalRegistry_t* /*registry*/) {
  decodedIds.clear();
  EthernetFrameInfo info{};
  if (!EthernetFrameInfo::parse(frame, size, info)) return false;
  const auto signals = EthernetSignalState::acceptingSignals(info, channel);
  if (signals.empty()) return false;
  for (EthernetSignal* signal : signals) signal->decodeFrame(frame, size, info.offset, timestamp, decodedIds);
  return !decodedIds.empty();
}

bool EthernetSignal::decode(uint8_t channel, const std::vector<uint8_t>& frame, uint64_t timestamp,
                            std::vector<uint64_t>& decodedIds, signalRegistry_t* registry) {
  return decode(channel, frame.data(), frame.size(), timestamp, decodedIds, registry);
}

bool EthernetSignal::decodeMessage(const EthernetTraceMessage& message, std::vector<uint64_t>& decodedIds,
                                   signalRegistry_t* registry) {
  if (message.getProtocol() != ETHPROTO_MII || !channelInUse(message.getChannel())) return false;
  return decode(message.getChannel(), message.getFrame(), message.getTimeStamp(), decodedIds, registry);
}

bool EthernetSignal::decodeMessage(const MIITraceMessage& message, std::vector<uint64_t>& decodedIds,
                                   signalRegistry_t* registry) {
  if (!channelInUse(message.getChannel())) return false;
  return decode(message.getChannel(), message.getFrame(), message.getTimeStamp(), decodedIds, registry);
}

bool EthernetSignal::signalsInUse(const uint8_t* record, size_t length, signalRegistry_t* registry) {
  if (signalRegistryOrGlobal(registry).ethernetSignals.empty()) return false;
  // The record comes from a file or a logger: every field and the frame must lie within length.
  constexpr size_t kEthernetFrameAt = 22;
  constexpr size_t kMiiFrameAt = 26;
  if (record == nullptr || length < 4) return false;
  uint8_t channel = 0;
  size_t frameAt = 0;
  switch (readUInt16BE(record + 2)) {
    case 0x04:
      if (length < kEthernetFrameAt || record[15] != ETHPROTO_MII) return false;
      channel = record[14];
      frameAt = kEthernetFrameAt;
      break;
    case 0x0E:
      if (length < kMiiFrameAt) return false;
      channel = record[16];
      frameAt = kMiiFrameAt;
      break;
    default:
      return false;
  }
  const size_t frameSize = readUInt16BE(record + frameAt - 2);
  if (frameSize > length - frameAt) return false;
  if (!channelInUse(channel)) return false;
  EthernetFrameInfo info{};
  if (!EthernetFrameInfo::parse(record + frameAt, frameSize, info)) return false;
  return !EthernetSignalState::acceptingSignals(info, channel).empty();
}

uint64_t EthernetSignal::frameKey(const EthernetFrameInfo& frame, uint8_t channel) {
  return EthernetFrameHash::hashFrame(frame, channel) + kEthernetSignalIdBase;
}

bool EthernetSignal::channelInUse(uint8_t channel) { return EthernetSignalState::state().channelUsers[channel] != 0; }
size_t EthernetSignal::filterCount() { return EthernetSignalState::state().signalsByFrameHash.size(); }
size_t EthernetSignal::acceptedKeyCount() {
  const auto& s = EthernetSignalState::state();
  return s.seenHeaders.size() - s.rejectedHeaders;
}
size_t EthernetSignal::rejectedKeyCount() { return EthernetSignalState::state().rejectedHeaders; }
