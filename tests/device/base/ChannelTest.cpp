/*
 * Checks how a Channel turns its bus type, index, sub-kind, offset, mainboard number and mapping
 * into other forms, and how it is rebuilt from them. The forms are the type code, the 64-bit key,
 * the display name, the name in a formats file and the stream line. Most tests walk a table of
 * cases, and the failure message prints the case so that a broken row can be found. Several tables
 * depend on each other: the low byte of the key decides the FlexRay display name, and the formats
 * file name must be readable by initFromName. Equality of channels, used by the round-trip test,
 * is itself checked by the last test.
 */
#include "device/base/Channel.h"
#include "device/base/ChannelNames.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace ChannelTest {

namespace {

// The mainboard number is set with false as second argument, so no earlier number is saved. A
// channel built here therefore reports its current number as the saved one, which the test of
// saved numbers starts from.
Channel makeChannel(int32_t bus, uint8_t index, int32_t subKind = MOSTKIND_UNDEF, int32_t offset = 1,
                    uint32_t mainboard = 0) {
  Channel channel(bus, index, subKind, "ch");
  channel.setOffset(offset);
  channel.setMainboardNumber(mainboard, false);
  return channel;
}

// Goes through the stream operator of chtype_t, since that is where the constant names come from.
std::string text(chtype_t code) {
  std::ostringstream os;
  os << code;
  return os.str();
}

}  // namespace

// Every code of the table, both directions, with its constant name.
TEST(ChannelTypeCodes, TableMapsCodesToBusAndSubKind) {
  // Codes without a bus of their own, such as CH_DIAG, give bus 0 and sub-kind 0. The last two
  // rows are codes outside the table: they print as "?" and also give 0, so a caller can pass a
  // number that names no code.
  const struct {
    int32_t code;
    const char* name;
    int32_t bus;
    int32_t subKind;
  } cases[] = {
      {CH_UNDEFINED, "CH_UNDEFINED", 0, 0},
      {OBSOLETE_CH_CANLS, "OBSOLETE_CH_CANLS", 0, 0},
      {CH_CAN, "CH_CAN", BUSID_CAN, 0},
      {CH_LIN, "CH_LIN", BUSID_LIN, 0},
      {CH_SERIAL, "CH_SERIAL", BUSID_SERIAL, 0},
      {CH_ETHERNET, "CH_ETHERNET", BUSID_ETHERNET, 0},
      {CH_FLEXRAY, "CH_FLEXRAY", BUSID_FLEXRAY, 0},
      {CH_MOST25_CTRL, "CH_MOST25_CTRL", BUSID_MOST25, MOSTKIND_CTRL},
      {CH_MOST25_MDP, "CH_MOST25_MDP", BUSID_MOST25, MOSTKIND_MDP},
      {CH_MOST25_SYNC, "CH_MOST25_SYNC", BUSID_MOST25, MOSTKIND_SYNC},
      {CH_MOST150_CTRL, "CH_MOST150_CTRL", BUSID_MOST150, MOSTKIND_CTRL},
      {CH_MOST150_MDP, "CH_MOST150_MDP", BUSID_MOST150, MOSTKIND_MDP},
      {CH_MOST150_MEP, "CH_MOST150_MEP", BUSID_MOST150, MOSTKIND_MEP},
      {CH_MOST150_STREAM, "CH_MOST150_STREAM", BUSID_MOST150, MOSTKIND_SYNC},
      {CH_ANALOG_IN, "CH_ANALOG_IN", BUSID_ANALOG, MOSTKIND_IN},
      {CH_DIGITAL_IN, "CH_DIGITAL_IN", BUSID_GPIO, MOSTKIND_IN},
      {CH_CAMERA, "CH_CAMERA", BUSID_CAMERA, 0},
      {CH_CCPXCP, "CH_CCPXCP", BUSID_CCP_XCP, 0},
      {CH_DIAG, "CH_DIAG", 0, 0},
      {CH_GPS, "CH_GPS", BUSID_GPS, 0},
      {CH_ECL, "CH_ECL", BUSID_ECL, 0},
      {CH_COMPLEXFILTER, "CH_COMPLEXFILTER", BUSID_COMPLEXFILTER, 0},
      {CH_TTY, "CH_TTY", BUSID_TTY, 0},
      {CH_MII, "CH_MII", BUSID_MII, 0},
      {24, "?", 0, 0},
      {-1, "?", 0, 0},
  };
  for (const auto& c : cases) {
    // The cast selects the operator that prints names; a plain int32_t would print its digits.
    EXPECT_EQ(text(static_cast<chtype_t>(c.code)), c.name) << c.code;
    EXPECT_EQ(chTypeToChannelType(c.code), c.bus) << c.name;
    EXPECT_EQ(chTypeToSubKind(c.code), c.subKind) << c.name;
    // Back from bus and sub-kind: every code a bus type can give comes back unchanged.
    if (c.bus != 0) {
      // Codes with bus 0 are left out because several of them share that bus, so the bus cannot
      // tell which code was meant.
      EXPECT_EQ(makeChannel(c.bus, 0, c.subKind).getChType(), c.code) << c.name;
    }
  }
}

// The ways back that are not the inverse of the table.
TEST(ChannelTypeCodes, CodeOfUnusualBusAndSubKind) {
  // Covers pairs that no table row yields. On the two MOST buses with codes, STATUS falls back to
  // the control code, while a sub-kind the bus has no code for gives CH_UNDEFINED. Analog and GPIO
  // give their input code whatever the sub-kind here, so even MOSTKIND_OUT becomes CH_DIGITAL_IN,
  // and CAN ignores the sub-kind. Bus numbers outside the known ones, 21 and -3, must also end in
  // CH_UNDEFINED.
  const struct {
    int32_t bus;
    int32_t subKind;
    int32_t code;
  } cases[] = {
      {BUSID_MOST25, MOSTKIND_STATUS, CH_MOST25_CTRL}, {BUSID_MOST150, MOSTKIND_STATUS, CH_MOST150_CTRL},
      {BUSID_MOST25, MOSTKIND_MEP, CH_UNDEFINED},      {BUSID_MOST25, MOSTKIND_UNDEF, CH_UNDEFINED},
      {BUSID_MOST150, MOSTKIND_HS, CH_UNDEFINED},      {BUSID_ANALOG, MOSTKIND_UNDEF, CH_ANALOG_IN},
      {BUSID_GPIO, MOSTKIND_OUT, CH_DIGITAL_IN},       {BUSID_CAN, MOSTKIND_CTRL, CH_CAN},
      {BUSID_MOST50, MOSTKIND_CTRL, CH_UNDEFINED},     {BUSID_QRZ, 0, CH_UNDEFINED},
      {BUSID_LOGGERINTERN, 0, CH_UNDEFINED},           {BUSID_WAKEUPLINE, 0, CH_UNDEFINED},
      {21, 0, CH_UNDEFINED},                           {-3, 0, CH_UNDEFINED},
  };
  for (const auto& c : cases) EXPECT_EQ(makeChannel(c.bus, 0, c.subKind).getChType(), c.code) << c.bus << "/" << c.subKind;
}

TEST(Channel, NewChannelHasDefaults) {
  // The mapped index starts equal to the index although mapping is off. The logical number is
  // index plus offset, here 3 + 1 = 4, and the logical index is one less.
  const Channel channel(BUSID_CAN, 3, MOSTKIND_UNDEF, "Powertrain");
  EXPECT_STREQ(channel.getName(), "Powertrain");
  EXPECT_EQ(channel.getIndex(), 3);
  EXPECT_EQ(channel.getMainboardNumber(), 0u);
  EXPECT_EQ(channel.getOffset(), 1);
  EXPECT_FALSE(channel.getMappingActive());
  EXPECT_EQ(channel.getMappedChannelIndex(), 3);
  EXPECT_EQ(channel.getSavedMainboardNumber(), 0u);
  EXPECT_EQ(channel.getLogicalNumber(), 4);
  EXPECT_EQ(channel.getLogicalIndex(true), 3);
}

// Key = mainboard << 32 | bus << 8 | low byte.
TEST(Channel, UniqueKeyLowByte) {
  // The low byte is index + offset - 1, cut to 8 bits: 2 + 9 - 1 = 10 gives 0x0A, and 250 + 10 - 1
  // = 259 gives 3. For MOST150 the byte is the sub-kind instead, so index 6 and offset 9 leave no
  // trace in 0x804. The last row sets the sign bit of the key, which shows that the mainboard
  // number must be widened without losing its top bit.
  const struct {
    const char* what;
    Channel channel;
    int64_t key;
  } cases[] = {
      {"offset 1", makeChannel(BUSID_CAN, 2, 0, 1, 7), (int64_t{7} << 32) | 0x102},
      {"offset 9", makeChannel(BUSID_CAN, 2, 0, 9), 0x10A},
      {"offset 0 counts as 1", makeChannel(BUSID_LIN, 2, 0, 0), 0x502},
      {"MOST carries sub-kind", makeChannel(BUSID_MOST150, 6, MOSTKIND_MEP, 9), 0x804},
      {"wraps at 8 bits", makeChannel(BUSID_CAN, 250, 0, 10), 0x103},
      {"highest mainboard", makeChannel(BUSID_MII, 0, 0, 1, 0xFFFFFFFFu), static_cast<int64_t>(0xFFFFFFFF00001300u)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.channel.getUniqueKey(), c.key) << c.what;

  // With mapping active the low byte is the mapped index 4, not 2 + 9 - 1 = 10. The logical number
  // then follows as 4 + 1 = 5.
  Channel mapped = makeChannel(BUSID_CAN, 2, 0, 9);
  mapped.setMappingActive(true);
  mapped.setMappedChannelIndex(4);
  EXPECT_EQ(mapped.getUniqueKey(), 0x104);
  EXPECT_EQ(mapped.getLogicalNumber(), 5) << "mapping wins over the offset";
  EXPECT_EQ(mapped.getLogicalIndex(true), 4);
}

// Reading a key cannot restore everything: the offset is already folded into the low byte, so it
// comes back as 1 and the whole byte becomes the index. On the MOST buses the byte becomes the
// sub-kind and the index is 0. An unknown bus byte gives bus 0 but keeps the index, and -1 stands
// for no channel, with every number 0.
TEST(Channel, ReadBackFromKey) {
  const struct {
    const char* what;
    int64_t key;
    int32_t bus;
    uint8_t index;
    int32_t subKind;
    uint32_t mainboard;
  } cases[] = {
      {"no channel", -1, 0, 0, 0, 0},
      {"CAN", (int64_t{7} << 32) | 0x105, BUSID_CAN, 5, 0, 7},
      {"MOST150 sub-kind", 0x802, BUSID_MOST150, 0, MOSTKIND_SYNC, 0},
      {"MOST25 sub-kind", 0x305, BUSID_MOST25, 0, MOSTKIND_STATUS, 0},
      {"bus byte 21", 0x1509, 0, 9, 0, 0},
      {"bus byte 255", 0xFF09, 0, 9, 0, 0},
      {"top mainboard bit", static_cast<int64_t>(0x8000000000000101u), BUSID_CAN, 1, 0, 0x80000000u},
  };
  for (const auto& c : cases) {
    const Channel channel(c.key);
    EXPECT_EQ(channel.getChannelType(), c.bus) << c.what;
    EXPECT_EQ(channel.getIndex(), c.index) << c.what;
    EXPECT_EQ(channel.getSubKind(), c.subKind) << c.what;
    EXPECT_EQ(channel.getMainboardNumber(), c.mainboard) << c.what;
    EXPECT_STREQ(channel.getName(), "") << c.what;
    EXPECT_EQ(channel.getOffset(), 1) << c.what;
    EXPECT_EQ(channel.getMappedChannelIndex(), c.index) << c.what;
  }
  // A channel read from -1 has bus 0 and index 0, so its own key is 0 and not -1 again.
  EXPECT_EQ(Channel(int64_t{-1}).getChType(), CH_UNDEFINED);
  EXPECT_EQ(Channel(int64_t{-1}).getUniqueKey(), 0);
  // Keys of known buses come back unchanged.
  for (int64_t key : {int64_t{0x802}, (int64_t{7} << 32) | 0x105, int64_t{0x1300}})
    EXPECT_EQ(Channel(key).getUniqueKey(), key) << std::hex << key;
}

// Passing true saves the number being replaced, but just the first time: going from 4 to 5 saves
// 4, and going from 5 to 6 leaves that 4 in place. Until something is saved, the getter returns
// the current number, so 3 and then 4 are seen.
TEST(Channel, SavedMainboardNumberIsTheFirstOne) {
  Channel channel = makeChannel(BUSID_CAN, 0, 0, 1, 3);
  EXPECT_EQ(channel.getSavedMainboardNumber(), 3u) << "nothing saved: the current number";
  channel.setMainboardNumber(4, false);
  EXPECT_EQ(channel.getSavedMainboardNumber(), 4u);
  channel.setMainboardNumber(5, true);
  channel.setMainboardNumber(6, true);
  EXPECT_EQ(channel.getMainboardNumber(), 6u);
  EXPECT_EQ(channel.getSavedMainboardNumber(), 4u);
  const Channel copy = channel;
  EXPECT_EQ(copy.getSavedMainboardNumber(), 4u) << "copies carry the saved number";
}

// A FlexRay channel is named as the trace lines name the channel byte its records carry (its
// key's low byte): logger channel (byte / 2 + 1) and controller A or B. A formats file keeps the
// numbering such files always had.
TEST(Channel, DisplayNameAndStreamLine) {
  // Three numberings meet here. With byte = index + offset - 1, the display name uses byte / 2 + 1
  // and A for an even byte. The formats name uses n = byte + 1, n / 2 and A for an even n. For
  // index 2, byte 2 shows as "2A", while n = 3 is written as "1B". The stream line adds the offset
  // as it stands, so offset 0 with index 1 prints 1, and 255 + 1 wraps to 0.
  const struct {
    Channel channel;
    const char* display;
    const char* formatsFile;  // where it differs from the display name
    const char* line;
  } cases[] = {
      {makeChannel(BUSID_CAN, 0, 0, 1, 7), "CAN #1", nullptr, "[1] index 1 (phys 0) mbnr 7"},
      {makeChannel(BUSID_CAN, 2, 0, 9), "CAN #11", nullptr, "[1] index 11 (phys 2) mbnr 0"},
      {makeChannel(BUSID_FLEXRAY, 0), "FlexRay #1A", "FlexRay #0B", "[4] index 1 (phys 0) mbnr 0"},
      {makeChannel(BUSID_FLEXRAY, 1), "FlexRay #1B", "FlexRay #1A", "[4] index 2 (phys 1) mbnr 0"},
      {makeChannel(BUSID_FLEXRAY, 2), "FlexRay #2A", "FlexRay #1B", "[4] index 3 (phys 2) mbnr 0"},
      {makeChannel(BUSID_FLEXRAY, 3), "FlexRay #2B", "FlexRay #2A", "[4] index 4 (phys 3) mbnr 0"},
      // Numbered within a cluster; an offset of 0 counts as 1, as in the key.
      {makeChannel(BUSID_FLEXRAY, 0, 0, 3), "FlexRay #2A", "FlexRay #1B", "[4] index 3 (phys 0) mbnr 0"},
      {makeChannel(BUSID_FLEXRAY, 1, 0, 0), "FlexRay #1B", "FlexRay #0B", "[4] index 1 (phys 1) mbnr 0"},
      {makeChannel(BUSID_FLEXRAY, 255), "FlexRay #128B", "FlexRay #128A", "[4] index 0 (phys 255) mbnr 0"},
      {makeChannel(BUSID_MOST150, 0, MOSTKIND_CTRL), "MOST150 CTRL", nullptr, "[8] index 1 (phys 0) mbnr 0"},
      {makeChannel(BUSID_MOST25, 0, 42), "MOST25 UNDEF", nullptr, "[3] index 1 (phys 0) mbnr 0"},
      {makeChannel(BUSID_ANALOG, 2, MOSTKIND_IN), "Analog #3", nullptr, "[10] index 3 (phys 2) mbnr 0"},
      {makeChannel(99, 0), "Unknown bus #1", nullptr, "[99] index 1 (phys 0) mbnr 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.channel.getDisplayName(), c.display);
    EXPECT_EQ(c.channel.getFormatsFileName(), c.formatsFile != nullptr ? c.formatsFile : c.display) << c.display;
    std::ostringstream os;
    os << c.channel;
    EXPECT_EQ(os.str(), c.line) << c.display;
  }
  // The display name is the printed channel of the channel's records.
  for (uint8_t index : {0, 1, 2, 9, 200}) {
    // Ties the name to the text the trace message prints for the same byte, so a change of either
    // side alone fails here. Index 9, for example, is byte 9 and must read "5B" on both sides.
    const Channel channel = makeChannel(BUSID_FLEXRAY, index);
    EXPECT_EQ(channel.getDisplayName(),
              "FlexRay #" + FlexRayExtTraceMessage::channelText(static_cast<uint8_t>(channel.getUniqueKey() & 0xFF)));
  }
  // The key of this channel would use the mapped index 7, but the display name still comes from
  // index 0 and offset 1.
  Channel mapped = makeChannel(BUSID_CAN, 0);
  mapped.setMappingActive(true);
  mapped.setMappedChannelIndex(7);
  EXPECT_EQ(mapped.getDisplayName(), "CAN #1") << "the mapping takes no part";
}

// Read with one-based numbers unless the case says otherwise.
TEST(Channel, InitFromName) {
  // A one-based number n becomes index n - 1, and a zero-based one is taken as it is. FlexRay
  // first turns number and letter into 2 * number, plus 1 for B: "1B" is 3 and so index 2, and
  // "128A" is 256 and so index 255. "128B" would be index 256 and is refused. MOST names need no
  // number and leave the index alone. The bus name must come first, which is why "Powertrain CAN
  // 1" finds no bus.
  const struct {
    const char* name;
    bool zeroBased;
    bool ok;
    int32_t bus;
    int32_t subKind;
    uint8_t index;  // 200 when the name leaves the index alone
  } cases[] = {
      {"CAN #2", false, true, BUSID_CAN, 0, 1},
      {"CAN #2", true, true, BUSID_CAN, 0, 2},
      {"can_7", false, true, BUSID_CAN, 0, 6},
      {"FlexRay_1B", false, true, BUSID_FLEXRAY, 0, 2},
      {"FlexRay #1A", false, true, BUSID_FLEXRAY, 0, 1},
      {"FlexRay #1C", false, false, BUSID_FLEXRAY, 0, 200},
      {"FlexRay #1", false, false, BUSID_FLEXRAY, 0, 200},
      {"Analog IN 3", false, true, BUSID_ANALOG, MOSTKIND_IN, 2},
      {"mOsT150 ctrl", false, true, BUSID_MOST150, MOSTKIND_CTRL, 200},
      {"MOST25__ _SYNC", false, true, BUSID_MOST25, MOSTKIND_SYNC, 200},
      {"GPS", false, false, BUSID_GPS, 0, 200},
      {"Ethernet #256", false, true, BUSID_ETHERNET, 0, 255},
      {"Ethernet #255", true, true, BUSID_ETHERNET, 0, 255},
      {"Serial 0", true, true, BUSID_SERIAL, 0, 0},
      {"Powertrain CAN 1", false, false, 0, 0, 200},
      {"", false, false, 0, 0, 200},
      {"Unknown bus #1", false, false, 0, 0, 200},
      // Numbers no channel index holds are refused rather than wrapped to another channel.
      {"CAN #257", false, false, BUSID_CAN, 0, 200},
      {"CAN #256", true, false, BUSID_CAN, 0, 200},
      {"CAN #4294967298", false, false, BUSID_CAN, 0, 200},
      {"CAN #99999999999999999999999999", true, false, BUSID_CAN, 0, 200},
      {"FlexRay #128A", false, true, BUSID_FLEXRAY, 0, 255},
      {"FlexRay #128B", false, false, BUSID_FLEXRAY, 0, 200},
      {"FlexRay #127B", true, true, BUSID_FLEXRAY, 0, 255},
      {"FlexRay #99999999999999999999B", true, false, BUSID_FLEXRAY, 0, 200},
      {"CAN #0", false, false, BUSID_CAN, 0, 200},
      {"Analog IN 0", false, false, BUSID_ANALOG, MOSTKIND_IN, 200},
  };
  for (const auto& c : cases) {
    // The start values differ from the defaults, so the checks below can tell a field that was
    // reset from one that was left alone.
    Channel channel = makeChannel(BUSID_LIN, 200, MOSTKIND_HS, 9, 4);
    channel.setMappingActive(true);
    EXPECT_EQ(channel.initFromName(c.name, c.zeroBased), c.ok) << c.name;
    // The bus type is taken over even when the name is refused later: "GPS" without a number
    // returns false but leaves the channel on BUSID_GPS. A caller must go by the return value, not
    // by the bus type.
    EXPECT_EQ(channel.getChannelType(), c.bus) << c.name;
    if (c.bus != 0) {
      EXPECT_EQ(channel.getSubKind(), c.subKind) << c.name;
    }
    EXPECT_EQ(channel.getIndex(), c.index) << c.name;
    if (c.ok) {
      // An accepted name describes a whole channel, so the old mainboard number 4, the offset 9
      // and the mapping must go; otherwise they would shift the key of the new channel.
      EXPECT_EQ(channel.getMainboardNumber(), 0u) << c.name;
      EXPECT_EQ(channel.getOffset(), 1) << c.name;
      EXPECT_FALSE(channel.getMappingActive()) << c.name;
      EXPECT_EQ(channel.getMappedChannelIndex(), c.index) << c.name;
    } else {
      EXPECT_EQ(channel.getMainboardNumber(), 4u) << c.name << ": a refused name keeps the numbering";
    }
  }
}

// The name a formats file gives a channel reads back as the same channel.
TEST(Channel, FormatsFileNameRoundTrip) {
  for (int32_t bus : {BUSID_CAN, BUSID_SERIAL, BUSID_FLEXRAY, BUSID_LIN, BUSID_ETHERNET, BUSID_GPS, BUSID_TTY}) {
    for (uint8_t index : {0, 1, 2, 9, 200}) {
      const Channel channel = makeChannel(bus, index);
      // Starts from an unknown bus, so a match can come only from what was read from the name. The
      // names "ch" and "" differ, which does not matter because equality ignores them.
      Channel back(BUSID_UNKNOWN, 0, 0, "");
      ASSERT_TRUE(back.initFromName(channel.getFormatsFileName(), false)) << channel.getFormatsFileName();
      EXPECT_EQ(back, channel) << channel.getFormatsFileName();
    }
  }
}

// Two failures are kept apart: -1 means that no number was found, and kChannelNumberTooLarge means
// that one was found but does not fit. The value 18446744073709551617 is 2 to the power of 64 plus
// 1, which would turn into 1 if it wrapped. Parsing takes the first run of digits, so "#12x3"
// gives 12.
TEST(ChannelNames, ParseAndFormatNumbers) {
  EXPECT_EQ(parseChannelNumber("", BUSID_CAN), -1);
  EXPECT_EQ(parseChannelNumber("no digits", BUSID_CAN), -1);
  EXPECT_EQ(parseChannelNumber("#12x3", BUSID_CAN), 12);
  EXPECT_EQ(parseChannelNumber("007", BUSID_CAN), 7);
  EXPECT_EQ(parseChannelNumber("3B", BUSID_FLEXRAY), 7);
  EXPECT_EQ(parseChannelNumber("3b", BUSID_FLEXRAY), -1) << "the controller letter is upper case";
  EXPECT_EQ(parseChannelNumber("3", BUSID_FLEXRAY), -1);
  EXPECT_EQ(parseChannelNumber("18446744073709551617", BUSID_CAN), kChannelNumberTooLarge);
  // FlexRay: the logical number 3 is channel byte 2, logger channel 2, controller A.
  EXPECT_EQ(formatChannelNumber(3, BUSID_FLEXRAY), "2A");
  // In a formats file the logical number itself is halved: 3 / 2 = 1, and the odd rest gives B.
  EXPECT_EQ(formatFileChannelNumber(3, BUSID_FLEXRAY), "1B");
  EXPECT_EQ(formatChannelNumber(256, BUSID_CAN), "256");
  EXPECT_EQ(formatFileChannelNumber(256, BUSID_CAN), "256");
  EXPECT_EQ(findBusTypeByName("MOST150 CTRL"), BUSID_MOST150);
  EXPECT_EQ(findBusTypeByName("most50"), BUSID_MOST50);
  // A bus is found when the text begins with its whole name, in upper or lower case; a mere
  // beginning of a name does not count.
  EXPECT_EQ(findBusTypeByName("CA"), BUSID_UNKNOWN);
  EXPECT_EQ(findSubKindByName("status"), MOSTKIND_STATUS);
  EXPECT_EQ(findSubKindByName("#2"), MOSTKIND_UNDEF);
}

TEST(Channel, MessageIds) {
  const struct {
    int32_t bus;
    std::vector<uint16_t> ids;
  } cases[] = {
      {BUSID_CAN, {0x01, 0x0B}},    {BUSID_SERIAL, {0x03}},        {BUSID_MOST25, {0x14, 0x92}},
      {BUSID_FLEXRAY, {0x05}},      {BUSID_LIN, {0x06}},           {BUSID_ETHERNET, {0x04, 0x08}},
      {BUSID_MOST150, {0x10}},      {BUSID_ANALOG, {0x12}},        {BUSID_CCP_XCP, {0x17, 0x18, 0x19}},
      {BUSID_GPIO, {0x13}},         {BUSID_GPS, {0x16}},           {BUSID_ECL, {0x0A}},
      {BUSID_MII, {0x0E}},          {BUSID_TTY, {}},               {BUSID_CAMERA, {}},
      {BUSID_UNKNOWN, {}},
  };
  // Bus types without message ids must give an empty list rather than fail, as the rows for TTY,
  // camera and the unknown bus show.
  for (const auto& c : cases) EXPECT_EQ(makeChannel(c.bus, 0).getMessageIds(), c.ids) << c.bus;
}

TEST(Channel, EqualityAndOrderIgnoreNameAndMapping) {
  Channel a(BUSID_CAN, 1, 0, "one");
  Channel b(BUSID_CAN, 1, 0, "other name");
  b.setMappingActive(true);
  b.setMappedChannelIndex(9);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a < b || b < a);
  // Each of the five fields alone makes a difference, and bus type decides first.
  const Channel lower(BUSID_CAN, 1, 0, "");
  // Five copies of the same channel, each then raised in one field. If a field were missing from
  // the comparison, its copy would compare equal to lower and fail.
  std::vector<Channel> greater(5, lower);
  greater[0].setChannelType(BUSID_LIN);
  greater[1].setIndex(2);
  greater[2].setSubKind(1);
  greater[3].setMainboardNumber(1, false);
  greater[4].setOffset(2);
  for (const Channel& g : greater) {
    EXPECT_FALSE(lower == g) << g;
    EXPECT_TRUE(lower < g) << g;
    EXPECT_FALSE(g < lower) << g;
  }
  // The index speaks for the other order here, 9 against 0, so the result shows that the bus type
  // is compared first.
  Channel laterBus(BUSID_LIN, 0, 0, "");
  Channel higherIndex(BUSID_CAN, 9, 0, "");
  EXPECT_TRUE(higherIndex < laterBus);
}

}  // namespace ChannelTest
