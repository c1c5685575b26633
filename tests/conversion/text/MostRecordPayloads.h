#pragma once

// Payloads of MOST150 (ID 0x10) and MOST25 (ID 0x14) records, written from the records' layout:
// the kind byte, the ring status byte, two reserved bytes, then the kind's body. Addresses that
// the layout stores least significant byte first are passed as numbers and stored that way.

#include <cstdint>
#include <utility>
#include <vector>

#include "messages/MessageTestSupport.h"

namespace mostrecords {

using msgtest::append16;
using msgtest::append32;
using msgtest::Bytes;

inline void appendLittle16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void appendBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

inline Bytes common(uint8_t kind, uint8_t ringStatus) { return Bytes{kind, ringStatus, 0, 0}; }

// A frame length of 13 marks a packet that ended early on the bus.
constexpr uint16_t kPreTerminated = 13;
constexpr uint16_t kWholeFrame = 0x40;

struct PacketFields {
  uint16_t target = 0;
  uint8_t preAck = 0;
  uint8_t packetNumber = 0;
  uint16_t source = 0;
};

// MOST150 control frame (kind 0): CRC and CACK only when not pre-terminated.
inline Bytes most150Control(uint8_t ringStatus, uint16_t frameLength, uint8_t priority, const PacketFields& f,
                            const Bytes& data, uint16_t crc, uint8_t cack) {
  Bytes b = common(0, ringStatus);
  append16(b, frameLength);
  append16(b, 0x0000);  // info word
  b.push_back(priority);
  appendLittle16(b, f.target);
  b.push_back(f.preAck);
  append16(b, static_cast<uint16_t>(data.size() + 7));
  b.push_back(f.packetNumber);
  append16(b, f.source);
  appendBytes(b, data);
  if (frameLength != kPreTerminated) {
    append16(b, crc);
    b.push_back(cack);
  }
  return b;
}

// The twelve bytes that open a packet data frame, full or cut; the length word announces n bytes.
inline Bytes packetDataHead(uint8_t kind, uint8_t ringStatus, uint16_t frameLength, const PacketFields& f, size_t n) {
  Bytes b = common(kind, ringStatus);
  append16(b, frameLength);
  append16(b, 0x0000);
  append16(b, static_cast<uint16_t>(n + 10));
  appendLittle16(b, f.target);
  b.push_back(f.preAck);
  b.push_back(f.packetNumber);
  append16(b, f.source);
  return b;
}

// MOST150 packet data (kind 1).
inline Bytes most150Data(uint8_t ringStatus, uint16_t frameLength, const PacketFields& f, const Bytes& data,
                         uint16_t crc, uint8_t cack) {
  Bytes b = packetDataHead(1, ringStatus, frameLength, f, data.size());
  appendBytes(b, data);
  if (frameLength != kPreTerminated) {
    append16(b, crc);
    b.push_back(cack);
  }
  return b;
}

// MOST150 cut packet data (kind 17): the head announces n bytes, `kept` of them follow, then
// the rest as given (a CRC when the record kept one).
inline Bytes most150CutData(const PacketFields& f, size_t n, const Bytes& kept, const Bytes& rest) {
  Bytes b = packetDataHead(17, 0, kWholeFrame, f, n);
  appendBytes(b, kept);
  appendBytes(b, rest);
  return b;
}

inline void appendMac(Bytes& b, uint64_t mac) {
  for (int i = 0; i < 6; ++i) b.push_back(static_cast<uint8_t>(mac >> (8 * i)));
}

// MOST150 Ethernet packet (kind 2): a 32-bit CRC and the CACK unless pre-terminated.
inline Bytes most150Ethernet(uint16_t frameLength, uint64_t target, uint8_t preAck, const Bytes& data, uint32_t crc,
                             uint8_t cack) {
  Bytes b = common(2, 0);
  append16(b, frameLength);
  append16(b, 0x0000);
  append16(b, static_cast<uint16_t>(0x8000 | (data.size() + 13)));
  appendMac(b, target);
  b.push_back(preAck);
  appendBytes(b, data);
  if (frameLength != kPreTerminated) {
    append32(b, crc);
    b.push_back(cack);
  }
  return b;
}

// MOST150 cut Ethernet packet (kind 18): the head announces n bytes; `rest` is what the record
// kept behind the target address (PreAck, bytes, CRC), possibly nothing.
inline Bytes most150CutEthernet(uint64_t target, size_t n, const Bytes& rest) {
  Bytes b = common(18, 0);
  append16(b, kWholeFrame);
  append16(b, 0x0000);
  append16(b, static_cast<uint16_t>(n + 13));
  appendMac(b, target);
  appendBytes(b, rest);
  return b;
}

// MOST150 stream data (kind 3): channels as (label, width).
inline Bytes most150Stream(const std::vector<std::pair<uint16_t, uint8_t>>& channels, const Bytes& data) {
  Bytes b = common(3, 0);
  append16(b, 0);
  append16(b, static_cast<uint16_t>(data.size()));
  append16(b, static_cast<uint16_t>(2 * channels.size()));
  for (const auto& [label, width] : channels) append16(b, static_cast<uint16_t>(label | (width << 9)));
  if (channels.size() % 2 == 0) append16(b, 0);
  appendBytes(b, data);
  return b;
}

// MOST150 channel allocation (kind 32).
inline Bytes most150Allocation(uint8_t state, uint16_t freeBytes, uint16_t width, uint16_t label) {
  Bytes b = common(32, 0);
  b.push_back(state);
  append16(b, freeBytes);
  append16(b, width);
  append16(b, label);
  appendBytes(b, Bytes(5, 0));
  return b;
}

struct RingStatusFields {
  uint16_t mpr = 0;
  uint16_t mdc = 0;
  uint8_t status1 = 0;
  uint8_t status2 = 0;
  uint16_t nodePos = 0;
  uint32_t ts = 0;
};

// MOST150 ring status (kind 240); the ring status byte holds lock (bit 0) and light (bit 1).
inline Bytes most150Status(uint8_t ringStatus, const RingStatusFields& f) {
  Bytes b = common(240, ringStatus);
  append16(b, 12);
  appendLittle16(b, f.mpr);
  appendLittle16(b, f.mdc);
  b.push_back(f.status1);
  b.push_back(f.status2);
  appendLittle16(b, f.nodePos);
  append32(b, f.ts);
  append16(b, 0);
  return b;
}

// MOST25 control frame (kind 0).
inline Bytes most25Control(uint8_t rType, uint16_t source, uint16_t target, const Bytes& data) {
  Bytes b = common(0, 0);
  b.push_back(rType);
  appendLittle16(b, target);
  b.push_back(0);
  append16(b, static_cast<uint16_t>(data.size() + 7));
  b.push_back(0);
  append16(b, source);
  appendBytes(b, data);
  append16(b, 0x1234);  // CRC
  b.push_back(0);
  b.push_back(0x01);  // acknowledge
  return b;
}

// MOST25 asynchronous data (kind 1).
inline Bytes most25Data(uint16_t source, uint16_t target, const Bytes& data) {
  Bytes b = most25Control(0, source, target, data);
  b[0] = 1;
  b[4] = 0;  // no message type in a data frame
  return b;
}

// MOST25 cut asynchronous data (kind 17): the frame's first nine body bytes, then the bytes kept.
inline Bytes most25CutData(uint16_t source, uint16_t target, size_t announced, const Bytes& kept) {
  Bytes b = common(17, 0);
  b.push_back(0);
  appendLittle16(b, target);
  b.push_back(0);
  append16(b, static_cast<uint16_t>(announced + 7));
  b.push_back(0);
  append16(b, source);
  appendBytes(b, kept);
  return b;
}

// MOST25 ring status (kind 240): status1 holds lock (bit 0) and light (bit 1).
inline Bytes most25Status(uint8_t mpr, uint8_t sbc, uint8_t status1) {
  Bytes b = common(240, 0);
  append16(b, 12);
  b.insert(b.end(), {mpr, sbc, status1, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

}  // namespace mostrecords
