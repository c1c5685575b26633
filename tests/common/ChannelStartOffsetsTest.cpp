/*
 * Drives the getters and setters of the start offsets through a table of member pointers, so one
 * loop checks a rule for each bus. An offset of 1 means no shift, and hasOffsets() turns true once
 * an offset is 2 or more. The mainboard number is kept beside the offsets but has no part in that
 * test.
 */
#include "common/ChannelStartOffsets.h"

#include <gtest/gtest.h>

namespace {

struct Field {
  const char* name;
  int32_t (ChannelStartOffsets::*get)() const;
  void (ChannelStartOffsets::*set)(int32_t);
};

// An offset is covered by the loops below only if it has a row here, with the getter and setter of
// the same field.
const Field kFields[] = {
    {"CAN", &ChannelStartOffsets::getCANOffset, &ChannelStartOffsets::setCANOffset},
    {"LIN", &ChannelStartOffsets::getLINOffset, &ChannelStartOffsets::setLINOffset},
    {"Serial", &ChannelStartOffsets::getSerialOffset, &ChannelStartOffsets::setSerialOffset},
    {"Ethernet", &ChannelStartOffsets::getEthernetOffset, &ChannelStartOffsets::setEthernetOffset},
    {"Analog", &ChannelStartOffsets::getAnalogOffset, &ChannelStartOffsets::setAnalogOffset},
    {"Gpio", &ChannelStartOffsets::getGpioOffset, &ChannelStartOffsets::setGpioOffset},
    {"EthernetFPGAE", &ChannelStartOffsets::getEthernetFPGAEOffset, &ChannelStartOffsets::setEthernetFPGAEOffset},
    {"Camera", &ChannelStartOffsets::getCameraOffset, &ChannelStartOffsets::setCameraOffset},
    {"FlexRay", &ChannelStartOffsets::getFlexRayOffset, &ChannelStartOffsets::setFlexRayOffset},
    {"CCPXCP", &ChannelStartOffsets::getCCPXCPOffset, &ChannelStartOffsets::setCCPXCPOffset},
    {"TTY", &ChannelStartOffsets::getTTYOffset, &ChannelStartOffsets::setTTYOffset},
    {"MII", &ChannelStartOffsets::getMIIOffset, &ChannelStartOffsets::setMIIOffset},
};

}  // namespace

TEST(ChannelStartOffsets, NewRecordStartsEveryBusAtOneWithoutMainboard) {
  const ChannelStartOffsets offsets;
  for (const Field& f : kFields) EXPECT_EQ((offsets.*f.get)(), 1) << f.name;
  EXPECT_EQ(offsets.getMainboardNumber(), 0);
  EXPECT_FALSE(offsets.hasOffsets());
}

// Each field alone decides the set test, and each setter writes only its own field.
TEST(ChannelStartOffsets, EachFieldOfTwoOrMoreCountsAsSet) {
  for (const Field& f : kFields) {
    // A new record for each row keeps the other fields at 1, so no earlier row can influence the
    // result.
    ChannelStartOffsets offsets;
    (offsets.*f.set)(2);
    EXPECT_TRUE(offsets.hasOffsets()) << f.name;
    // Rows are told apart by address, which works because both loops take them by reference.
    for (const Field& other : kFields) EXPECT_EQ((offsets.*other.get)(), &other == &f ? 2 : 1) << f.name << other.name;
    (offsets.*f.set)(0);
    EXPECT_EQ((offsets.*f.get)(), 1) << f.name << ": 0 is stored as 1";
    EXPECT_FALSE(offsets.hasOffsets()) << f.name;
  }
}

TEST(ChannelStartOffsets, MainboardNumberAloneDoesNotCountAsSet) {
  ChannelStartOffsets offsets;
  offsets.setMainboardNumber(7);
  EXPECT_EQ(offsets.getMainboardNumber(), 7);
  EXPECT_FALSE(offsets.hasOffsets());
  // Unlike the offsets, a 0 is kept as 0 here.
  offsets.setMainboardNumber(0);
  EXPECT_EQ(offsets.getMainboardNumber(), 0);
}
