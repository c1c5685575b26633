#pragma once

// Trace records for the streaming tests, byte for byte from the record layouts (length word
// first, no sync word), and their decoding through the streaming library's registry.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"

namespace streamtest {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}
inline void put32(Bytes& out, uint32_t value) {
  put16(out, static_cast<uint16_t>(value >> 16));
  put16(out, static_cast<uint16_t>(value));
}
inline void put64(Bytes& out, uint64_t value) {
  put32(out, static_cast<uint32_t>(value >> 32));
  put32(out, static_cast<uint32_t>(value));
}

inline Bytes record(uint16_t id, uint64_t time, const Bytes& payload) {
  Bytes out;
  put16(out, static_cast<uint16_t>(12 + payload.size()));
  put16(out, id);
  put16(out, 0);
  put64(out, time);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline Bytes framed(const Bytes& record) {
  Bytes out{0x55, 0xAA};
  out.insert(out.end(), record.begin(), record.end());
  return out;
}

// CAN extended (0x0B): channel, frame type, state, n, identifier word, data.
inline Bytes canRecord(uint8_t channel, uint32_t id, uint64_t time = 1000, Bytes data = {0x11, 0x22}) {
  Bytes payload{channel, 0, 0, static_cast<uint8_t>(data.size())};
  put32(payload, id);
  payload.insert(payload.end(), data.begin(), data.end());
  return record(0x0B, time, payload);
}

// LIN (0x06): channel, status, five timing words, identifier byte, n, data and checksum.
inline Bytes linRecord(uint8_t channel, uint8_t idByte, uint64_t time = 1000) {
  Bytes payload{channel, 0};
  for (int i = 0; i < 5; ++i) put16(payload, 100);
  payload.insert(payload.end(), {idByte, 2, 0x5A, 0xA5});
  return record(0x06, time, payload);
}

// FlexRay extended (0x15), a static frame without payload.
inline Bytes flexRayRecord(uint8_t channel, uint16_t frameId, uint8_t cycle, uint64_t time = 1000) {
  Bytes payload{16, channel};
  put16(payload, 0);
  payload.push_back(0);
  put16(payload, frameId);
  payload.push_back(0);
  put16(payload, 0x123);
  payload.push_back(cycle);
  payload.insert(payload.end(), {0, 0, 0});
  return record(0x15, time, payload);
}

// MOST25 (0x14): kind, ring status, two reserved bytes, then the control/data body (message
// type, target low byte first, reserved, length word 7, reserved, source, CRC, reserved,
// acknowledge) or the status body (the word 12, six status bytes, four reserved ones).
inline Bytes most25Record(uint8_t kind, uint16_t source, uint16_t target, uint64_t time = 1000) {
  Bytes payload{kind, 0, 0, 0};
  if (kind == 240) {
    payload.insert(payload.end(), {0, 12, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0});
  } else {
    payload.insert(payload.end(), {0, static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8), 0, 0, 7, 0});
    put16(payload, source);
    payload.insert(payload.end(), {0xAB, 0xCD, 0, 0});
  }
  return record(0x14, time, payload);
}

// MOST150 (0x10): kind, ring status, two reserved bytes, then a control body (frame length,
// info word, priority, target low byte first, PreAck, length word 7, packet number, source,
// CRC, CACK) or an Ethernet packet body (frame length, info word, MOST length 13, 48-bit
// target least significant byte first, PreAck, CRC, CACK).
inline Bytes most150Record(uint8_t kind, uint16_t source, uint16_t target, uint64_t time = 1000) {
  Bytes payload{kind, 3, 0, 0};
  put16(payload, 0x20);
  put16(payload, 0);
  if (kind == 2) {
    put16(payload, 0x8000 | 13);
    payload.insert(payload.end(), {static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8), 0, 0, 0, 0, 0});
    payload.insert(payload.end(), {0, 0, 0, 0, 0});
  } else {
    payload.insert(payload.end(), {0, static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8), 0});
    put16(payload, 7);
    payload.push_back(0);
    put16(payload, source);
    payload.insert(payload.end(), {0xAB, 0xCD, 0});
  }
  return record(0x10, time, payload);
}

// Ethernet (0x04 received, 0x08 sent): channel, capture kind raw, the frame.
inline Bytes ethernetRecord(uint8_t channel, const std::string& frame, uint16_t id = 0x04, uint64_t time = 1000) {
  Bytes payload{channel, 1};
  payload.insert(payload.end(), frame.begin(), frame.end());
  return record(id, time, payload);
}

// MII (0x0E): nTS, channel, kind, direction, quality, three reserved, status, N, the frame.
inline Bytes miiRecord(uint8_t channel, const std::string& frame, uint64_t time = 1000) {
  Bytes payload;
  put16(payload, 0);
  payload.insert(payload.end(), {channel, 0, 0, 0, 0, 0, 0, 0});
  put16(payload, static_cast<uint16_t>(frame.size()));
  payload.insert(payload.end(), frame.begin(), frame.end());
  return record(0x0E, time, payload);
}

// Serial (0x03): channel, protocol none, no line errors, n, the characters.
inline Bytes serialRecord(uint8_t channel, const std::string& text, uint64_t time = 1000) {
  Bytes payload{channel, 0, 0};
  put16(payload, static_cast<uint16_t>(text.size()));
  payload.insert(payload.end(), text.begin(), text.end());
  return record(0x03, time, payload);
}

inline std::unique_ptr<MessageBase> decode(const Bytes& bytes) { return createMessage(bytes.data(), bytes.size()); }

}  // namespace streamtest

namespace streamtest {

// Container (0x0C), uncompressed: first ID, count, compression 0, last time, block size,
// channel count and channels, 0xFF fill to a multiple of 4 (3 - n mod 4 bytes), then the
// packed records each behind the sync word.
inline Bytes containerRecord(const std::vector<Bytes>& records, const Bytes& channels, uint64_t time = 2000) {
  Bytes packed;
  for (const Bytes& r : records) {
    const Bytes f = framed(r);
    packed.insert(packed.end(), f.begin(), f.end());
  }
  Bytes payload;
  put16(payload, records.empty() ? 0xFFFF : static_cast<uint16_t>(records.front()[2] << 8 | records.front()[3]));
  payload.push_back(static_cast<uint8_t>(records.size()));
  payload.push_back(0);
  put64(payload, time);
  put16(payload, static_cast<uint16_t>(packed.size()));
  payload.push_back(static_cast<uint8_t>(channels.size()));
  payload.insert(payload.end(), channels.begin(), channels.end());
  payload.insert(payload.end(), 3 - channels.size() % 4, 0xFF);
  payload.insert(payload.end(), packed.begin(), packed.end());
  return record(0x0C, time, payload);
}

}  // namespace streamtest
