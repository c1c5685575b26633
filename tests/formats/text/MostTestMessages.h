/*
 * Builds MOST25 and MOST150 messages in memory and reads files as bytes for comparison. Each
 * frame, status, allocation or stream helper lays out a body, most25 or most150 puts the four-byte
 * head before it, and decode wraps the payload in a record and sends it through the message
 * factory. Tests thus write objects made by the decoding path itself. A record that yields no
 * message, or one with another id, ends in an exception, so a wrong layout shows here and not as a
 * puzzling writer result.
 */
#pragma once

// MOST25, MOST150 and ECL messages for the writer tests, decoded from records built byte by
// byte after the record layouts, and hand-made hex files.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "messages/MessageTestSupport.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "support/TempDir.h"

namespace mosttest {

using msgtest::Bytes;

// Registering on each call frees the tests from any set-up order. The id is compared as well as
// the pointer, so that a record taken for another type cannot pass.
inline std::unique_ptr<MessageBase> decode(uint16_t id, uint64_t timeStamp, const Bytes& payload) {
  registerAllMessageFactories();
  const Bytes record = msgtest::buildRecord(id, timeStamp, payload);
  auto message = createMessage(record.data(), record.size());
  if (!message || message->getMessageId() != id) throw std::runtime_error("record not decoded");
  return message;
}

inline void be16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
// Targets and some status values go low byte first, while lengths, sources and CRCs go high byte
// first: 0x0304 becomes 04 03 here and 03 04 in be16.
inline void le16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// ---- MOST25 (kind, ring status, two reserved bytes, body)
inline std::unique_ptr<MessageBase> most25(uint64_t t, uint8_t kind, const Bytes& body) {
  Bytes payload{kind, 0, 0, 0};
  payload.insert(payload.end(), body.begin(), body.end());
  return decode(MSGID_MOST25, t, payload);
}

// A control (mType = rtype) or data frame: target little-endian, length word data + 7, source,
// data, CRC, reserved, acknowledge byte.
inline Bytes most25Frame(uint8_t first, uint16_t target, uint16_t source, const Bytes& data, uint16_t crc,
                         uint8_t ack) {
  Bytes b{first};
  le16(b, target);
  b.push_back(0);
  be16(b, static_cast<uint16_t>(data.size() + 7));
  b.push_back(0);
  be16(b, source);
  b.insert(b.end(), data.begin(), data.end());
  be16(b, crc);
  b.push_back(0);
  b.push_back(ack);
  return b;
}

// Takes the source first, while most25Frame takes the target first; both are uint16_t, so the
// compiler would not notice a swap.
inline std::unique_ptr<MessageBase> most25Control(uint64_t t, uint16_t source, uint16_t target, uint8_t rtype,
                                                  const Bytes& data, uint16_t crc = 0, uint8_t ack = 0) {
  return most25(t, 0, most25Frame(rtype, target, source, data, crc, ack));
}

inline std::unique_ptr<MessageBase> most25Data(uint64_t t, uint16_t source, uint16_t target, const Bytes& data) {
  return most25(t, 1, most25Frame(0, target, source, data, 0, 0));
}

inline std::unique_ptr<MessageBase> most25Status(uint64_t t, bool light, bool lock, uint8_t mpr, uint8_t sbc) {
  // Light is bit 1 and lock bit 0, so both give 3. The byte goes into the body here; most150Status
  // puts the same two bits into the head's ring status.
  const uint8_t status1 = static_cast<uint8_t>((light ? 2 : 0) | (lock ? 1 : 0));
  return most25(t, 240, Bytes{0, 12, mpr, sbc, status1, 0, 0, 0, 0, 0, 0, 0});
}

// ---- MOST150 (kind, ring status, two reserved bytes, body)
inline std::unique_ptr<MessageBase> most150(uint64_t t, uint8_t kind, uint8_t status, const Bytes& body) {
  Bytes payload{kind, status, 0, 0};
  payload.insert(payload.end(), body.begin(), body.end());
  return decode(MSGID_MOST150, t, payload);
}

struct Most150Frame {
  uint16_t frameLength = 0;
  uint8_t priority = 0;
  uint16_t target = 0;
  uint8_t preAck = 0;
  uint8_t packet = 0;
  uint16_t source = 0;
  Bytes data;
  uint16_t crc = 0;
  uint8_t cack = 0;
};

inline std::unique_ptr<MessageBase> most150Control(uint64_t t, const Most150Frame& f) {
  Bytes b;
  be16(b, f.frameLength);
  be16(b, 0);
  b.push_back(f.priority);
  le16(b, f.target);
  b.push_back(f.preAck);
  be16(b, static_cast<uint16_t>(f.data.size() + 7));
  b.push_back(f.packet);
  be16(b, f.source);
  b.insert(b.end(), f.data.begin(), f.data.end());
  be16(b, f.crc);
  b.push_back(f.cack);
  return most150(t, 0, 3, b);
}

inline std::unique_ptr<MessageBase> most150Data(uint64_t t, const Most150Frame& f) {
  Bytes b;
  be16(b, f.frameLength);
  be16(b, 0);
  // Adds 10 where the control frame adds 7, and stands before the target instead of after preAck:
  // three data bytes give 13 here and 10 there. The priority field is not written.
  be16(b, static_cast<uint16_t>(f.data.size() + 10));
  le16(b, f.target);
  b.push_back(f.preAck);
  b.push_back(f.packet);
  be16(b, f.source);
  b.insert(b.end(), f.data.begin(), f.data.end());
  be16(b, f.crc);
  b.push_back(f.cack);
  return most150(t, 1, 3, b);
}

inline std::unique_ptr<MessageBase> most150Status(uint64_t t, bool light, bool lock, uint8_t status1, uint16_t mpr,
                                                  uint16_t mdc, uint16_t nodePosition) {
  Bytes b{0, 12};
  le16(b, mpr);
  le16(b, mdc);
  b.push_back(status1);
  b.push_back(0);
  le16(b, nodePosition);
  b.insert(b.end(), {0, 0, 0, 0, 0, 0});
  return most150(t, 240, static_cast<uint8_t>((light ? 2 : 0) | (lock ? 1 : 0)), b);
}

// The record holds the width before the label, the reverse of the parameters.
inline std::unique_ptr<MessageBase> most150Alloc(uint64_t t, uint16_t label, uint16_t width) {
  Bytes b{12};
  be16(b, 0x10);  // free bytes
  be16(b, width);
  be16(b, label);
  b.insert(b.end(), 5, 0);
  return most150(t, 32, 3, b);
}

// Stream data of one channel.
inline std::unique_ptr<MessageBase> most150Sync(uint64_t t, uint16_t label, uint8_t width, const Bytes& data) {
  Bytes b{0, 0};
  be16(b, static_cast<uint16_t>(data.size()));
  be16(b, 2);
  // Width fills the upper seven bits and label the lower nine: width 4 and label 0x123 give
  // 0x0923. A width above 127 loses its top bit in the cast.
  be16(b, static_cast<uint16_t>((width << 9) | (label & 0x1FF)));
  b.insert(b.end(), data.begin(), data.end());
  return most150(t, 3, 3, b);
}

// Bytes from a hand-made hex file: pairs of hex digits, blanks and line ends between them, and
// "#" comments to the line's end.
inline Bytes readHexFile(const std::string& path) {
  const std::string text = testsupport::readFile(path);
  Bytes out;
  std::string digits;
  bool comment = false;
  for (const char c : text) {
    // Must come before the comment test, or a comment would swallow the rest of the file.
    if (c == '\n') comment = false;
    if (comment) continue;
    if (c == '#') {
      comment = true;
    } else if (std::isxdigit(static_cast<unsigned char>(c))) {
      // A pair may span blanks or lines, since digits gather until there are two: "A" and "B" on
      // two lines give 0xAB.
      digits.push_back(c);
      if (digits.size() == 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
        digits.clear();
      }
    }
  }
  if (!digits.empty()) throw std::runtime_error("odd number of hex digits in " + path);
  return out;
}

inline Bytes fileBytes(const std::string& path) {
  const std::string text = testsupport::readFile(path);
  return Bytes(text.begin(), text.end());
}

}  // namespace mosttest
