/*
 * Pins the text that printBusTypeName and printMostFrameKind stream for given codes, and the bit
 * layout of the integer that makeChannelKey packs.
 */
#include "messages/core/BusTypeNames.h"

#include <gtest/gtest.h>

#include <sstream>

#include "messages/core/ChannelKey.h"

namespace BusTypeNamesTest {

namespace {

TEST(BusTypeNames, NamesAndOutOfRangeCodes) {
  struct Case {
    int32_t code;
    const char* name;
  };
  const Case cases[] = {{0, "Unknown bus"}, {1, "CAN"},           {6, "Ethernet"}, {11, "CCP_XCP"},
                        {18, "LoggerIntern"}, {20, "WakeUpLine"}, {21, "Unknown bus"}, {-1, "Unknown bus"}};
  for (const Case& c : cases) {
    // A fresh stream per case, since text from earlier cases would otherwise pile up in the
    // comparison.
    std::ostringstream os;
    printBusTypeName(os, c.code);
    EXPECT_EQ(os.str(), c.name) << c.code;
  }
}

TEST(BusTypeNames, MostFrameKinds) {
  std::ostringstream os;
  printMostFrameKind(os, 9) << ' ';
  printMostFrameKind(os, 10) << ' ';
  printMostFrameKind(os, 3);
  EXPECT_EQ(os.str(), "OUT UNDEF MDP");
}

TEST(ChannelKey, LayoutOfTheKey) {
  // Channel in bits 0 to 7, bus type from bit 8, third argument from bit 32: 3 + (6 << 8) + (2 <<
  // 32).
  EXPECT_EQ(makeChannelKey(BUSID_ETHERNET, 3, 2), 0x0000000200000603ll);
  EXPECT_EQ(makeChannelKey(BUSID_ECL, 0, 0), 0x0E00);
  // The top bit is set here, so the signed key is negative.
  EXPECT_EQ(makeChannelKey(BUSID_CAN, 0xFF, 0xFFFFFFFFu), static_cast<int64_t>(0xFFFFFFFF000001FFull));
  // A negative bus type fills the upper bits, as it always did.
  EXPECT_EQ(makeChannelKey(-1, 1, 0), static_cast<int64_t>(0xFFFFFFFFFFFFFF01ull));
}

}  // namespace

}  // namespace BusTypeNamesTest
