/*
 * Checks how signal records turn a start bit, a width and a byte order into a start byte and a
 * byte count, which layouts they refuse, which defaults they carry and how they print. Each test
 * builds its own records and shares no state with the others. The compute calls return false for a
 * refused layout, so the derived bytes are compared only after a call that succeeded.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "filter/records/CANSignalDef.h"
#include "filter/records/EthernetSignalDef.h"
#include "filter/records/FlexRaySignalDef.h"
#include "filter/records/GPSSignalTables.h"
#include "filter/records/InputSignalDef.h"
#include "filter/records/LINSignalDef.h"

namespace SignalRecordsTest {
namespace {

// The two expectations are independent: bit 64 with width 1 spans one byte yet lies outside the
// window, so spanned is given for refused layouts too.
struct WindowCase {
  unsigned startbit;
  unsigned bits;
  bool bigEndian;
  bool fits;
  unsigned spanned;
};

// Little endian: 12/10 starts at bit 4 of byte 1, and 4 + 10 = 14 bits take 2 bytes. Big endian:
// the start bit is the most significant one, and the signal runs down to bit 0 of its byte and
// then into the next byte, so 7/64 fills eight bytes while 6/64 needs a ninth. Width 0 spans
// nothing and is refused.
TEST(SignalRecords, EightByteWindow) {
  const WindowCase cases[] = {
      {0, 0, false, false, 0},   {0, 1, false, true, 1},    {0, 64, false, true, 8},   {0, 65, false, false, 9},
      {1, 64, false, false, 9},  {56, 8, false, true, 1},   {57, 8, false, false, 2},  {12, 10, false, true, 2},
      {7, 64, true, true, 8},    {6, 64, true, false, 9},   {7, 16, true, true, 2},    {63, 1, false, true, 1},
      {64, 1, false, false, 1},  {56, 1, true, true, 1},    {55, 9, true, true, 2},    {63, 9, true, false, 2},   {4, 12, true, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.startbit << "/" << c.bits << (c.bigEndian ? " big" : " little"));
    EXPECT_EQ(signalFitsEightBytes(c.startbit, c.bits, c.bigEndian), c.fits);
    EXPECT_EQ(signalSpannedBytes(c.startbit, c.bits, c.bigEndian), c.spanned);
  }
  // The flip mirrors the bit within its byte and keeps the byte: 15, the top bit of byte 1,
  // becomes 8, its lowest.
  EXPECT_EQ(signalFlipBitInByte(0), 7u);
  EXPECT_EQ(signalFlipBitInByte(15), 8u);
}

// 100/12 starts in byte 100 / 8 = 12 at bit 4, and 4 + 12 = 16 bits give 2 bytes. 4/64 would touch
// 9 bytes and is refused although the payload has room for them.
TEST(SignalRecords, CanFdPosition) {
  struct Case {
    uint16_t startbit;
    uint8_t bits;
    bool bigEndian;
    bool ok;
    int startByte;
    int numBytes;
  };
  const Case cases[] = {
      {100, 12, false, true, 12, 2},  {4, 64, false, false, 0, 0},  {0, 64, false, true, 0, 8},
      {0, 0, false, false, 0, 0},     {0, 65, false, false, 0, 0},  {7, 64, true, true, 0, 8},
      {448, 64, false, true, 56, 8},  {504, 8, false, true, 63, 1},  {512, 8, false, false, 0, 0},  // beyond a 64-byte payload
      {2048, 8, false, false, 0, 0},  // its start byte would not even fit the field
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.startbit << "/" << int{c.bits});
    canSignalDef_t def;
    def.startbit = c.startbit;
    def.bits = c.bits;
    def.endian = c.bigEndian;
    def.canFD = true;
    EXPECT_EQ(def.computePosition(), c.ok);
    if (c.ok) {
      EXPECT_EQ(def.startByte, c.startByte);
      EXPECT_EQ(def.numBytes, c.numBytes);
    }
  }
}

TEST(SignalRecords, FlexRayPositionsAndCycles) {
  flexRaySignalDef_t def;
  def.bits = 16;
  flexRayPosition_t a;
  a.startBit = 20;
  a.baseCycle = 2;
  a.repetition = 4;
  flexRayPosition_t b;
  b.startBit = 8;
  b.baseCycle = 2;
  def.positions = {a, b};
  ASSERT_TRUE(def.computePositions());
  // Bit 20 is bit 4 of byte 2, and 4 + 16 = 20 bits reach into a third byte.
  EXPECT_EQ(def.positions[0].startByte, 2);
  EXPECT_EQ(def.positions[0].numBytes, 3);
  EXPECT_EQ(def.positions[1].repetition, 1);

  // Cycles below 64 only; a repetition that an 8-bit counter would wrap back below 64 ends.
  struct CycleCase {
    uint8_t base;
    uint8_t repetition;
    uint64_t cycles;
  };
  // Base 2 with repetition 4 marks cycles 2, 6, 10 and so on, one bit per hex digit. Repetition 0
  // acts like 1. For base 1, 1 + 255 is 0 in eight bits, which must not mark cycle 0.
  for (const auto& c : {CycleCase{2, 4, 0x4444444444444444ull}, CycleCase{2, 0, ~uint64_t{3}},
                        CycleCase{0, 128, 1}, CycleCase{1, 255, 2}, CycleCase{64, 1, 0}, CycleCase{63, 64, 1ull << 63}}) {
    SCOPED_TRACE(::testing::Message() << int{c.base} << "+" << int{c.repetition});
    flexRayPosition_t p;
    p.baseCycle = c.base;
    p.repetition = c.repetition;
    p.markCycles();
    EXPECT_EQ(p.cycles.to_ullong(), c.cycles);
  }

  // The positions are still the ones accepted above, so the width alone causes the refusal.
  for (uint8_t bits : {0, 65}) {
    SCOPED_TRACE(int{bits});
    def.bits = bits;
    EXPECT_FALSE(def.computePositions());
  }
  def.bits = 64;
  def.positions[0].startBit = 4;  // 9 bytes
  EXPECT_FALSE(def.computePositions());
  def.positions[0].startBit = 2048;  // start byte beyond its 8-bit field
  def.bits = 8;
  EXPECT_FALSE(def.computePositions());
}

TEST(SignalRecords, EthernetPositions) {
  ethernetSignalDef_t def;
  def.bits = 32;
  EXPECT_TRUE(def.computePositions());  // none
  ethernetPosition_t p;
  // 4000 / 8 = 500 is more than eight bits hold, so this start byte needs a wider field than that
  // of a FlexRay position.
  p.startBit = 4000;
  def.positions = {p};
  ASSERT_TRUE(def.computePositions());
  EXPECT_EQ(def.positions[0].startByte, 500);
  EXPECT_EQ(def.positions[0].numBytes, 4);
  for (uint8_t bits : {0, 65}) {
    def.bits = bits;
    EXPECT_FALSE(def.computePositions());
  }
  EXPECT_STREQ(ethernetSignalTypeName(3), "SOME/IP");
  EXPECT_STREQ(ethernetSignalTypeName(4), "");
}

TEST(SignalRecords, InputDefaultsAndGpsTables) {
  const inputSignalDef_t input;
  EXPECT_EQ(input.bits, 64);
  EXPECT_EQ(input.scale, 1.0);
  EXPECT_EQ(input.offset, 0.0);

  EXPECT_EQ(gpsSignalIds().size(), 9u);
  EXPECT_EQ(gpsSignalIds().begin()->first, "GPS.Altitude");
  EXPECT_EQ(gpsSignalIds().at("GPS.Time"), 0x0080000000000000ull);
  EXPECT_EQ(gpsValueTypes().at("GPS.Speed"), SVT_DOUBLE);
  EXPECT_EQ(gpsValueTypes().at("GPS.Date"), SVT_UNSIGNED);
  EXPECT_EQ(gpsUnits().at("GPS.Course"), "\xC2\xB0");
  EXPECT_EQ(gpsUnits().at("GPS.Latitude"), "");
  // Names are case-sensitive. The lookup uses count because at would throw for a missing name.
  EXPECT_EQ(gpsUnits().count("GPS.speed"), 0u);
  EXPECT_EQ(gpsStatusTexts().at(1), "Active");
}

TEST(SignalRecords, TextForms) {
  canSignalDef_t can;
  can.instance = "CAN.signal1";
  can.signal = "Speed";
  can.channel = 2;
  can.type = SVT_SIGNED;
  can.bits = 12;
  can.scale = 0.5;
  can.offset = 1;
  can.endian = true;
  can.mux = 3;
  can.msgId = 291;
  can.extended = true;
  can.valueDescriptionTable = {{0, "off"}};
  std::ostringstream out;
  out << can;
  // The value table breaks the line between qlxId and msgId. The byte position prints as 0 because
  // computePosition was not called.
  EXPECT_EQ(out.str(),
            "instance=CAN.signal1,signal=Speed,channel=2,unit=,type=signed,startbit=0,bits=12,scale=0.5,offset=1,"
            "endian=BIG,multiplexed=no,mux=3,qlxId=0\nvalue description table\n0: off,msgId=291,extended=yes,"
            "canFD=no,message=,sender=,pduId=none,startByte=0,numBytes=0");

  linSignalDef_t lin;
  lin.msgId = 33;
  lin.udn = "door";
  out.str("");
  out << lin;
  EXPECT_EQ(out.str(),
            "instance=,signal=,channel=0,unit=,type=unsigned,startbit=0,bits=0,scale=0,offset=0,endian=LITTLE,"
            "multiplexed=no,mux=0,qlxId=0,udn=door,msgId=33");

  flexRaySignalDef_t fr;
  out.str("");
  out << fr;
  EXPECT_NE(out.str().find("qlxId=0[no positions]"), std::string::npos);
  flexRayPosition_t p;
  p.isStatic = true;
  p.slot = 5;
  p.baseCycle = 61;
  p.repetition = 1;
  p.markCycles();
  p.hasPduId = true;
  p.pduId = 9;
  fr.positions = {p};
  out.str("");
  out << fr;
  // Cycles 0 to 60 are unmarked and leave just their commas, 61 of them, before the first number.
  EXPECT_NE(out.str().find("[startBit=0,type=static,slot=5,baseCycle=61,repetition=1,startByte=0,numBytes=0,"
                           "updateBit=none,pduId=9,cycle=" +
                           std::string(61, ',') + "61,62,63]"),
            std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace SignalRecordsTest
