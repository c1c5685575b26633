#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BlfObjectsTestSupport.h"
#include "client/base/MOSTPseudoMsgSettings.h"
#include "formats/blf/BLFFile.h"
#include "formats/text/MostTestMessages.h"
#include "messages/core/MessageIds.h"
#include "messages/system/MarkerMessage.h"
#include "support/TempDir.h"

// MOST25 and MOST150 records as BLF objects, read back by the independent object dump and
// compared with objects laid out field by field after the format: frames, packets, fragments,
// the acknowledge codes, status changes, the allocation table and the MOST marker frame.
namespace BlfMostObjectsTest {

using blfobjtest::Bytes;
using blfobjtest::Events;
using blfobjtest::kStart;
using blfobjtest::Messages;
using blfobjtest::Object;
using mosttest::be16;
using mosttest::le16;

// Message time of object time `units` (10 µs each).
constexpr uint64_t at(uint64_t units) { return kStart + units * 10; }

// ---- records, field by field

struct Most150Fields {
  uint16_t frameLength = 0;  // R
  uint16_t lengthWord = 0;   // L
  uint8_t priority = 0;
  uint16_t target = 0;
  uint8_t preAck = 0;
  uint8_t packet = 0;
  uint16_t source = 0;
  Bytes data;
  uint16_t crc = 0;
  uint8_t cack = 0;
};

std::unique_ptr<MessageBase> most150Control(uint64_t t, const Most150Fields& f) {
  Bytes b;
  be16(b, f.frameLength);
  be16(b, 0);
  b.push_back(f.priority);
  le16(b, f.target);
  b.push_back(f.preAck);
  be16(b, f.lengthWord);
  b.push_back(f.packet);
  be16(b, f.source);
  b.insert(b.end(), f.data.begin(), f.data.end());
  be16(b, f.crc);
  b.push_back(f.cack);
  return mosttest::most150(t, 0, 3, b);
}

std::unique_ptr<MessageBase> most150Packet(uint64_t t, const Most150Fields& f) {
  Bytes b;
  be16(b, f.frameLength);
  be16(b, 0);
  be16(b, f.lengthWord);
  le16(b, f.target);
  b.push_back(f.preAck);
  b.push_back(f.packet);
  be16(b, f.source);
  b.insert(b.end(), f.data.begin(), f.data.end());
  be16(b, f.crc);
  b.push_back(f.cack);
  return mosttest::most150(t, 1, 3, b);
}

// Target address bytes as the record holds them (the first one least significant).
std::unique_ptr<MessageBase> most150Ethernet(uint64_t t, uint16_t frameLength, uint16_t lengthWord, const Bytes& target,
                                             uint8_t preAck, const Bytes& data, uint32_t crc, uint8_t cack) {
  Bytes b;
  be16(b, frameLength);
  be16(b, 0);
  be16(b, static_cast<uint16_t>(lengthWord | 0x8000));
  b.insert(b.end(), target.begin(), target.end());
  b.push_back(preAck);
  b.insert(b.end(), data.begin(), data.end());
  be16(b, static_cast<uint16_t>(crc >> 16));
  be16(b, static_cast<uint16_t>(crc));
  b.push_back(cack);
  return mosttest::most150(t, 2, 3, b);
}

std::unique_ptr<MessageBase> most150Alloc(uint64_t t, uint8_t state, uint16_t label, uint16_t width, uint16_t free) {
  Bytes b{state};
  be16(b, free);
  be16(b, width);
  be16(b, label);
  b.insert(b.end(), 5, 0);
  return mosttest::most150(t, 32, 3, b);
}

// ---- objects, at the offsets of the format's layout

Object most25Control(uint64_t time, uint16_t source, uint16_t target, const Bytes& data, uint8_t rtype, uint8_t ack,
                     uint32_t crc) {
  Object o(23, 1, time, 72);
  o.u16(32, 1).u32(36, source).u32(40, target).bytes(44, data).u16(62, rtype).u8(64, 0x10).u8(65, 1).u8(67, ack);
  return o.u32(68, crc);
}

Object most150Message(uint32_t type, uint64_t time, uint16_t source, uint16_t target, uint8_t ack, uint32_t crc,
                      uint8_t preAck, uint8_t cack, uint8_t priority, uint8_t packet, const Bytes& data) {
  Object o(type, 2, time, 72);
  o.u16(40, 1).u32(44, source).u32(48, target).u8(52, 2).u8(54, ack).u32(56, crc).u8(60, preAck).u8(61, cack);
  return o.u8(62, priority).u8(63, packet).u32(64, data.size()).data(data);
}

struct FragmentFields {
  uint8_t ack = 0;
  uint32_t mask = 0;
  uint16_t source = 0, target = 0;
  uint8_t preAck = 0, cack = 0, priority = 0, packet = 0;
  uint32_t crc = 0;
  uint32_t announced = 0;
};

Object most150Fragment(uint32_t type, uint64_t time, const FragmentFields& f, const Bytes& data) {
  Object o(type, 2, time, 80);
  o.u16(40, 1).u8(43, f.ack).u32(44, f.mask).u32(48, f.source).u32(52, f.target).u8(56, f.preAck).u8(57, f.cack);
  o.u8(58, f.priority).u8(59, f.packet).u32(60, f.crc).u32(64, data.size()).u32(68, f.announced);
  return o.u32(72, data.size()).data(data);
}

Object lightLock(uint64_t time, int state) { return Object(24, 1, time, 40).u16(32, 1).u16(34, state); }

Object registerEvent(uint64_t time, uint16_t id, uint64_t value) {
  return Object(36, 2, time, 64).u16(40, 1).u8(42, 1).u16(48, id).u64(56, value);
}

Object systemEvent(uint64_t time, uint16_t id, uint32_t value, uint32_t previous) {
  return Object(82, 2, time, 56).u16(40, 1).u16(42, id).u32(44, value).u32(48, previous);
}

Object allocTable(uint64_t time, uint16_t free, const Bytes& table) {
  return Object(83, 2, time, 48).u16(40, 1).u16(44, free).u16(46, table.size()).data(table);
}

// ---- the cases

struct Case {
  const char* name;
  Messages messages;
  std::vector<Object> objects;
  std::vector<std::string> events;
};

template <class... M>
Messages messages(M&&... m) {
  Messages out;
  (out.push_back(std::forward<M>(m)), ...);
  return out;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  const Bytes d4 = {0xD0, 0xD1, 0xD2, 0xD3};
  const Bytes d17 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

  // MOST25 control frames: the acknowledge byte becomes the object's code, the CRC swaps its
  // bytes, the data fills 17 bytes.
  {
    Case c{"Most25ControlFramesAndAcknowledgeCodes", {}, {}, {}};
    const uint8_t acks[] = {0x10, 0x11, 0x20, 0x00, 0x21, 0x30, 0x31, 0x55};
    const uint8_t codes[] = {2, 2, 4, 8, 8, 6, 0x0A, 1};
    for (int i = 0; i < 8; ++i) {
      c.messages.push_back(mosttest::most25Control(at(10 + i), 0x0101, 0x0202, 0x05, {0xA1, 0xA2, 0xA3}, 0x1234, acks[i]));
      c.objects.push_back(most25Control(10 + i, 0x0101, 0x0202, {0xA1, 0xA2, 0xA3}, 0x05, codes[i], 0x3412));
    }
    c.messages.push_back(mosttest::most25Control(at(20), 0xFFFF, 0x0001, 0xFE, d17, 0xABCD, 0x31));
    c.objects.push_back(most25Control(20, 0xFFFF, 0x0001, d17, 0xFE, 0x0A, 0xCDAB));
    all.push_back(std::move(c));
  }
  // A MOST25 packet: (n + 2) / 4 quadlets, transfer type 2; cut data has no object.
  all.push_back({"Most25PacketsAndCutData",
                 messages(mosttest::most25Data(at(5), 0x0310, 0x0420, {1, 2, 3, 4, 5}),
                          mosttest::most25(at(6), 17, Bytes(16, 0x11))),
                 {Object(33, 2, 5, 72)
                      .u16(40, 1)
                      .u32(44, 0x0310)
                      .u32(48, 0x0420)
                      .u8(54, 1)
                      .u8(59, 2)
                      .u32(64, 5)
                      .data({1, 2, 3, 4, 5})},
                 {}});
  // MOST25 status: the first record writes light/lock and both registers, an identical one
  // nothing, a changed SBC its register, light off and locked has no light/lock state.
  all.push_back({"Most25StatusChanges",
                 messages(mosttest::most25Status(at(1), true, true, 3, 5), mosttest::most25Status(at(2), true, true, 3, 5),
                          mosttest::most25Status(at(3), true, true, 3, 9), mosttest::most25Status(at(4), true, false, 3, 9),
                          mosttest::most25Status(at(5), false, true, 3, 9),
                          mosttest::most25Status(at(6), false, false, 4, 9)),
                 {lightLock(1, 1), registerEvent(1, 144, 3), registerEvent(1, 150, 5), registerEvent(3, 150, 9),
                  lightLock(4, 3), lightLock(6, 2), registerEvent(6, 144, 4)},
                 {}});
  // MOST150 control frames: the transfer state of pre-acknowledge, CACK and frame length picks
  // the acknowledge code and whether a message or a fragment object is written.
  {
    struct Row {
      uint8_t preAck, cack;
      uint16_t frameLength;  // 18 is L + 7 for four data bytes
      bool fragment;
      uint8_t ack;
      uint32_t mask;  // fragments: reached by frame length R with N = 4
    };
    const Row rows[] = {
        {0, 0, 18, false, 0x01, 0},     // S 0x00
        {0, 1, 18, false, 0x00, 0},     // S 0x01
        {0, 4, 18, false, 0x00, 0},     // S 0x02
        {2, 1, 18, false, 0x04, 0},     // S 0x09
        {4, 4, 18, false, 0x12, 0},     // S 0x0A
        {2, 5, 18, false, 0x16, 0},     // S 0x0B
        {1, 0, 18, true, 0x28, 0x77},   // S 0x04
        {3, 4, 18, true, 0x9A, 0x77},   // S 0x0E
        {5, 5, 18, true, 0x9E, 0x77},   // S 0x0F
        {0, 0, 19, true, 0x81, 0xF7},   // S 0x80
        {1, 0, 20, true, 0x88, 0x1F7},  // S 0x84
        {1, 2, 6, true, 0x8C, 0x40},    // S 0x85
        {0, 0, 9, true, 0x81, 0x54},    // S 0x80
    };
    Case c{"Most150ControlTransferStates", {}, {}, {}};
    uint64_t time = 100;
    for (const Row& row : rows) {
      Most150Fields f{row.frameLength, 11, 7, 0x0302, row.preAck, 0x21, 0x0401, d4, 0xBEEF, row.cack};
      c.messages.push_back(most150Control(at(time), f));
      if (row.fragment) {
        FragmentFields g{row.ack, row.mask, 0x0401, 0x0302, row.preAck, row.cack, 7, 0x21, 0xBEEF, 4};
        c.objects.push_back(most150Fragment(79, time, g, d4));
      } else {
        c.objects.push_back(most150Message(76, time, 0x0401, 0x0302, row.ack, 0xBEEF, row.preAck, row.cack, 7, 0x21, d4));
      }
      ++time;
    }
    all.push_back(std::move(c));
  }
  // A control frame whose length word announces more data than the record holds: a message
  // object of the announced length, the missing bytes zero; as a fragment, the bytes present.
  all.push_back({"Most150ControlWithDataCutShort",
                 messages(most150Control(at(7), {19, 12, 1, 2, 0, 3, 4, d4, 0x55AA, 0}),
                          most150Control(at(8), {0, 12, 1, 2, 0, 3, 4, d4, 0x55AA, 0})),
                 {most150Message(76, 7, 4, 2, 0x01, 0x55AA, 0, 0, 1, 3, {0xD0, 0xD1, 0xD2, 0xD3, 0}),
                  most150Fragment(79, 8, {0x81, 0, 4, 2, 0, 0, 1, 3, 0x55AA, 5}, d4)},
                 {}});
  // Packet data: a whole one (R = L + 3) is a packet object of the data present, priority 0; a
  // cut one a packet fragment with the packet's valid mask.
  all.push_back({"Most150PacketData",
                 messages(most150Packet(at(30), {17, 14, 0, 0x0102, 0, 9, 0x0A0B, d4, 0x1357, 0}),
                          most150Packet(at(31), {12, 14, 0, 0x0102, 0, 9, 0x0A0B, d4, 0x1357, 0})),
                 {most150Message(77, 30, 0x0A0B, 0x0102, 0x01, 0x1357, 0, 0, 0, 9, d4),
                  most150Fragment(80, 31, {0x81, 0x25, 0x0A0B, 0x0102, 0, 0, 0, 9, 0x1357, 4}, d4)},
                 {}});
  // Ethernet packets: the MAC addresses with their first byte most significant; a packet of
  // fewer than six data bytes gives what it has of the source address.
  {
    const Bytes target = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    const Bytes frame = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
    const Bytes shortFrame = {0x0C, 0x0D, 0x0E};
    auto packet = [](uint64_t time, uint8_t ack, const Bytes& data, uint64_t sourceMac) {
      Object o(78, 2, time, 80);
      o.u16(40, 1).u64(48, sourceMac).u64(56, 0xA0A1A2A3A4A5).u8(64, 2).u8(66, ack).u32(68, 0xCAFEF00D);
      return o.u32(76, data.size()).data(data);
    };
    Object fragment(81, 2, 42, 88);
    fragment.u16(40, 1).u8(43, 0x81).u32(44, 0x95).u64(48, 0x021122334455).u64(56, 0xA0A1A2A3A4A5);
    fragment.u32(68, 0xCAFEF00D).u32(72, frame.size()).u32(76, 20).u32(80, frame.size()).data(frame);
    all.push_back({"Most150EthernetPackets",
                   messages(most150Ethernet(at(40), 26, 23, target, 0, frame, 0xCAFEF00D, 0),
                            most150Ethernet(at(41), 19, 16, target, 0, shortFrame, 0xCAFEF00D, 0),
                            most150Ethernet(at(42), 25, 33, target, 0, frame, 0xCAFEF00D, 0)),
                   {packet(40, 0x01, frame, 0x021122334455), packet(41, 0x01, shortFrame, 0x0C0D0E000000),
                    fragment},
                   {}});
  }
  // The allocation table: allocated entries first, the one just de-allocated last and then
  // gone; labels are 12 bits in the table.
  all.push_back({"Most150AllocationTable",
                 messages(most150Alloc(at(1), 12, 0x101, 4, 100), most150Alloc(at(2), 12, 0x205, 2, 98),
                          most150Alloc(at(3), 13, 0x101, 0, 102), most150Alloc(at(4), 12, 0x1102, 6, 96),
                          most150Alloc(at(5), 7, 0x205, 9, 96)),
                 {allocTable(1, 100, {0x01, 0x41, 4, 0}), allocTable(2, 98, {0x01, 0x01, 4, 0, 0x05, 0x42, 2, 0}),
                  allocTable(3, 102, {0x05, 0x02, 2, 0, 0x01, 0x81, 4, 0}),
                  allocTable(4, 96, {0x05, 0x02, 2, 0, 0x02, 0x41, 6, 0}),
                  allocTable(5, 96, {0x05, 0x02, 2, 0, 0x02, 0x01, 6, 0})},
                 {}});
  // MOST150 status: every event for the first record, then only the changes; the delay
  // register holds 93 - MDC in a byte.
  all.push_back({"Most150StatusChanges",
                 messages(mosttest::most150Status(at(1), true, true, 0x01, 5, 10, 2),
                          mosttest::most150Status(at(2), true, true, 0x01, 5, 10, 2),
                          mosttest::most150Status(at(3), true, true, 0x02, 5, 100, 2),
                          mosttest::most150Status(at(4), false, true, 0x02, 6, 100, 3)),
                 {lightLock(1, 1), systemEvent(1, 1, 1, 0), systemEvent(1, 2, 0, 0), registerEvent(1, 150, 83),
                  registerEvent(1, 144, 5), registerEvent(1, 135, 2), systemEvent(3, 1, 0, 1), systemEvent(3, 2, 1, 0),
                  registerEvent(3, 150, 249), registerEvent(4, 144, 6), registerEvent(4, 135, 3)},
                 {}});
  // A control frame that holds more than a MOST25 control object's 17 bytes is reported.
  all.push_back({"Most25ControlTooLongIsReported",
                 messages(mosttest::most25Control(at(9), 1, 2, 0, Bytes(18, 0x42))),
                 {},
                 {"invalid BLF 90"}});
  return all;
}

class MostObjects : public ::testing::Test {
 protected:
  std::vector<std::string> write(const Messages& messages, Events* events = nullptr,
                                 const MOSTPseudoMsgSettings* pseudo = nullptr) {
    BLFFile writer;
    if (events) writer.addListener(events);
    if (pseudo) writer.setMostPseudoMsgSettings(*pseudo);
    const std::string path = dir_.file("most.blf");
    blfobjtest::writeFile(writer, path, messages);
    return blfobjtest::readObjects(dir_, path);
  }
  testsupport::TempDir dir_;
};


TEST_F(MostObjects, RecordsBecomeTheirObjects) {
  for (Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Events events;
    EXPECT_EQ(write(c.messages, &events), blfobjtest::linesOf(c.objects));
    EXPECT_EQ(events.seen, c.events);
  }
}

// The MOST marker frame is a control frame of the family of the last MOST message; stream data
// and cut packets do not count, and before any MOST message there is none.
TEST_F(MostObjects, MarkerFrameFollowsTheLastMostFamily) {
  MOSTPseudoMsgSettings pseudo;
  pseudo.active = true;
  pseudo.sourceAddr = 0x10172;
  pseudo.targetAddr = 0x0281;
  pseudo.fktBlockId = 0x152;
  pseudo.fktId = 0x123;
  const Bytes markerData = {0x52, 0x00, 0x12, 0x30, 0x02, 0x02, 0x01};
  const Bytes d2 = {7, 8};
  Messages in;
  in.push_back(std::make_unique<MarkerMessage>(0x0102, at(1)));
  in.push_back(mosttest::most25Control(at(2), 0x0A, 0x0B, 1, d2));
  in.push_back(mosttest::most150Sync(at(3), 0x101, 2, {1, 2, 3, 4}));
  in.push_back(mosttest::most150(at(4), 17, 3, Bytes(20, 0)));
  in.push_back(std::make_unique<MarkerMessage>(0x0102, at(5)));
  in.push_back(mosttest::most150Status(at(6), true, true, 0, 0, 93, 0));
  in.push_back(std::make_unique<MarkerMessage>(0x0102, at(7)));
  Events events;
  const std::vector<Object> expected = {
      most25Control(2, 0x0A, 0x0B, d2, 1, 8, 0),
      most25Control(5, 0x0172, 0x0281, markerData, 0, 8, 0),
      lightLock(6, 1),
      systemEvent(6, 1, 0, 0),
      systemEvent(6, 2, 0, 0),
      registerEvent(6, 150, 0),
      registerEvent(6, 144, 0),
      registerEvent(6, 135, 0),
      // Frame length 0 differs from 14 + 7: a fragment.
      most150Fragment(79, 7, {0x81, 0, 0x0172, 0x0281, 0, 0, 0, 0, 0, 7}, markerData),
  };
  EXPECT_EQ(write(in, &events, &pseudo), blfobjtest::linesOf(expected));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"marker 258", "marker 258", "marker 258"}));

  pseudo.active = false;
  Messages quiet;
  quiet.push_back(mosttest::most25Control(at(2), 0x0A, 0x0B, 1, d2));
  quiet.push_back(std::make_unique<MarkerMessage>(1, at(3)));
  EXPECT_EQ(write(quiet, nullptr, &pseudo), blfobjtest::linesOf({most25Control(2, 0x0A, 0x0B, d2, 1, 8, 0)}));
}

// The status memory lives as long as the writer; a new file starts with every event again.
TEST_F(MostObjects, NewFileRepeatsTheFirstStatusEvents) {
  BLFFile writer;
  Messages first = messages(mosttest::most25Status(at(1), true, true, 3, 5));
  blfobjtest::writeFile(writer, dir_.file("a.blf"), first);
  Messages second = messages(mosttest::most25Status(at(2), true, true, 3, 5));
  blfobjtest::writeFile(writer, dir_.file("b.blf"), second);
  EXPECT_EQ(blfobjtest::readObjects(dir_, dir_.file("b.blf")),
            blfobjtest::linesOf({lightLock(2, 1), registerEvent(2, 144, 3), registerEvent(2, 150, 5)}));
}

}  // namespace BlfMostObjectsTest
