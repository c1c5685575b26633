#pragma once

// Trace records made up for the benchmarks: the record frame around a payload, big-endian
// fields, random bytes, and the payloads of the bus frames a drive is mostly made of. Every
// function draws from the caller's generator in a fixed order, so a seed gives the same mix.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/BigEndian.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

namespace benchrecords {

using Bytes = std::vector<uint8_t>;

// The whole record: length word, message ID, flag word 0, time stamp, payload.
inline Bytes record(uint16_t id, uint64_t timeStamp, const Bytes& payload) {
  Bytes r(14 + payload.size());
  writeUInt16BE(r.data(), static_cast<uint16_t>(12 + payload.size()));
  writeUInt16BE(r.data() + 2, id);
  writeUInt64BE(r.data() + 6, timeStamp);
  std::copy(payload.begin(), payload.end(), r.begin() + 14);
  return r;
}

inline void put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

inline void put32(Bytes& b, uint32_t v) {
  put16(b, static_cast<uint16_t>(v >> 16));
  put16(b, static_cast<uint16_t>(v));
}

inline Bytes randomBytes(std::mt19937& random, size_t n) {
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

inline void appendRandom(Bytes& payload, std::mt19937& random, size_t n) {
  const Bytes data = randomBytes(random, n);
  payload.insert(payload.end(), data.begin(), data.end());
}

// A received classic CAN frame (record 0x0B): mostly 8 bytes, a few extended identifiers.
inline Bytes classicCanPayload(std::mt19937& random, uint8_t channel) {
  const bool extended = random() % 5 == 0;
  const uint8_t length = random() % 4 == 0 ? static_cast<uint8_t>(random() % 9) : 8;
  Bytes payload{channel, CAN_FRAME_RX, 0, length};
  put32(payload, extended ? (0x80000000U | (random() & 0x1FFFFFFFU)) : (random() & 0x7FFU));
  appendRandom(payload, random, length);
  return payload;
}

// A received CAN FD frame with bit-rate switch, 12 to 64 bytes.
inline Bytes canFdPayload(std::mt19937& random, uint8_t channel) {
  static constexpr uint8_t kFdLengths[] = {12, 16, 24, 32, 48, 64};
  const uint8_t length = kFdLengths[random() % 6];
  Bytes payload{channel, CAN_FRAME_RX, CAN_STATE_BRS, length};
  put32(payload, 0x40000000U | (random() & 0x7FFU));
  appendRandom(payload, random, length);
  return payload;
}

// A LIN frame of 2 to 8 bytes with its bit times.
inline Bytes linPayload(std::mt19937& random, uint8_t channel) {
  const uint8_t length = static_cast<uint8_t>(2 + random() % 7);
  Bytes payload{channel, 0};
  for (uint16_t t : {52, 1234, 700, 50, 2000}) put16(payload, t);
  payload.push_back(static_cast<uint8_t>(random() % 64));
  payload.push_back(length);
  appendRandom(payload, random, length);
  return payload;
}

// A static extended FlexRay frame of 4 to 16 words.
inline Bytes flexRayPayload(std::mt19937& random) {
  const uint8_t words = static_cast<uint8_t>(4 + random() % 13);
  Bytes payload{qdpFlexRayHeader_t::FR_STATIC, static_cast<uint8_t>(random() % 2)};
  put16(payload, 0);
  payload.push_back(0);
  put16(payload, static_cast<uint16_t>(1 + random() % 100));
  payload.push_back(words);
  put16(payload, static_cast<uint16_t>(random() % 2048));
  payload.push_back(static_cast<uint8_t>(random() % 64));
  appendRandom(payload, random, 2U * words + 3U);
  return payload;
}

// A raw Ethernet frame of 60 to 259 bytes.
inline Bytes ethernetPayload(std::mt19937& random, uint8_t channel) {
  Bytes payload{channel, ETHPROTO_RAW};
  appendRandom(payload, random, 60 + random() % 200);
  return payload;
}

}  // namespace benchrecords
